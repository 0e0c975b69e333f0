// The wait of a worker thread for its next piece of work.
#pragma once

#include <chrono>
#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tx {

// How long a worker naps at a time, and how many times, before it sleeps until it is
// woken: work handed over in a stream finds it awake, so the thread that hands it over
// seldom pays for a wake-up. On an otherwise idle 2-core machine, 200,000-entry boards
// listed at every level took 0.95 (FAST) and 0.93 (without FAST) times the wall time of
// runs without the naps, for the same CPU time (medians of 16 pairs). On a machine loaded
// by other work the naps cost instead (0.97 x the wall time and 0.88 x the CPU without
// them, measured at a load of 5 to 7); a listing run is the machine's main work at night.
inline constexpr std::chrono::microseconds worker_nap_length{50};
inline constexpr int worker_max_naps = 20;

// Waits on `changed`, holding `hold`, until ready() holds: first in naps, then, with
// `sleeping` set, until woken. Whoever makes ready() hold notifies `changed` when
// `sleeping` is set (read under the same lock); no wake-up is lost, as the flag is set and
// the wait begun with the lock held throughout, and a napping worker looks again within
// worker_nap_length. `sleeping` and whatever ready() reads are guarded by the mutex
// `hold` holds; the callers' annotations check that they hold it.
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
