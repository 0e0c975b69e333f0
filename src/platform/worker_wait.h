// The wait of a worker thread for its next piece of work.
#pragma once

#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tx {

// Waits on `changed`, holding `hold`, until ready() holds, with `sleeping` set meanwhile.
// Whoever makes ready() hold notifies `changed` when `sleeping` is set (read under the same
// lock); no wake-up is lost, as the flag is set and the wait begun with the lock held
// throughout. `sleeping` and whatever ready() reads are guarded by the mutex `hold` holds;
// the callers' annotations check that they hold it.
//
// The worker goes to sleep at once. Napping first (20 naps of 50 us, so that work handed
// over in a stream finds it awake) did not pay: on 200,000-entry boards listed with FAST on
// 2 cores, runs without the naps took 0.88 times the CPU and 0.97 times the wall time of
// runs with them (random record order; walk order: 0.97 and 0.93), medians of 15 pairs.
template <class Ready>
void wait_for_work(std::condition_variable& changed, mutex_lock& hold, bool& sleeping,
                   Ready ready) NO_THREAD_SAFETY_ANALYSIS {
  if (ready()) return;
  sleeping = true;
  while (!ready()) hold.wait(changed);
  sleeping = false;
}

}  // namespace tx
