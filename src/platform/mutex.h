// A mutex the thread-safety analysis knows as a lock (std::mutex is not annotated in every
// standard library), the guard that holds it within one scope, and the waits on a
// condition variable under that guard.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace tx {

class CAPABILITY("mutex") mutex {
 public:
  mutex() = default;
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;

  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }

 private:
  friend class mutex_lock;
  std::mutex m_;
};

// Holds a mutex from its construction to the end of its scope; it may let go of it for a
// while in between (unlock, then lock) and waits on condition variables with it.
class SCOPED_CAPABILITY mutex_lock {
 public:
  explicit mutex_lock(mutex& m) ACQUIRE(m) : hold_(m.m_) {}
  ~mutex_lock() RELEASE() {}
  mutex_lock(const mutex_lock&) = delete;
  mutex_lock& operator=(const mutex_lock&) = delete;

  void unlock() RELEASE() { hold_.unlock(); }
  void lock() ACQUIRE() { hold_.lock(); }

  // Waits until `changed` is notified (or wakes spuriously): the mutex is let go while
  // waiting and held again on return, so the caller checks its condition again.
  void wait(std::condition_variable& changed) { changed.wait(hold_); }
  // The same, for at most `limit`.
  template <class Rep, class Period>
  void wait_for(std::condition_variable& changed, std::chrono::duration<Rep, Period> limit) {
    changed.wait_for(hold_, limit);
  }

 private:
  std::unique_lock<std::mutex> hold_;
};

}  // namespace tx
