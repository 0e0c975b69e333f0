// The wait of a worker thread for its next piece of work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tx {

// How long a worker naps at a time, and how many times, before it sleeps until it is
// woken: work handed over in a stream finds it awake, and the thread that hands the work
// over does not pay for waking it, which costs that thread more than the naps cost the
// worker.
inline constexpr std::chrono::microseconds worker_nap_length{50};
inline constexpr int worker_max_naps = 20;

// Waits on `changed`, holding `hold`, until ready() holds: first in naps, then, with
// `sleeping` set, until woken. Whoever makes ready() hold needs to notify `changed` only
// when `sleeping` is set (read under the same lock).
template <class Ready>
void wait_for_work(std::condition_variable& changed, std::unique_lock<std::mutex>& hold,
                   bool& sleeping, Ready ready) {
  for (int naps = 0; naps < worker_max_naps && !ready(); ++naps) {
    changed.wait_for(hold, worker_nap_length, ready);
  }
  if (ready()) return;
  sleeping = true;
  changed.wait(hold, ready);
  sleeping = false;
}

}  // namespace tx
