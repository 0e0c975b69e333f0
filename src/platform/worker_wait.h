// The wait of a worker thread for its next piece of work.
#pragma once

#include <chrono>
#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tx {

// How long a worker naps at a time, and how many times, before it sleeps until it is
// woken: work handed over in a stream finds it awake, and the thread that hands the work
// over does not pay for waking it.
inline constexpr std::chrono::microseconds worker_nap_length{50};
inline constexpr int worker_max_naps = 20;

// Waits on `changed`, holding `hold`, until ready() holds: first in naps, then, with
// `sleeping` set, until woken. Whoever makes ready() hold notifies `changed` when
// `sleeping` is set (read under the same lock); then no wake-up is lost, as the flag is set
// and the wait begun with the lock held throughout. `sleeping` and whatever ready() reads
// are guarded by the mutex `hold` holds; the callers' annotations check that they hold it.
template <class Ready>
void wait_for_work(std::condition_variable& changed, mutex_lock& hold, bool& sleeping,
                   Ready ready) NO_THREAD_SAFETY_ANALYSIS {
  for (int naps = 0; naps < worker_max_naps && !ready(); ++naps) {
    hold.wait_for(changed, worker_nap_length);
  }
  if (ready()) return;
  sleeping = true;
  while (!ready()) hold.wait(changed);
  sleeping = false;
}

}  // namespace tx
