// Clang's thread-safety attributes, so that the compiler checks which lock guards what.
//
// A field shared between threads is declared GUARDED_BY(its mutex); a function that needs
// the lock held says REQUIRES(mutex), one that takes it itself EXCLUDES(mutex). Built with
// clang and -Wthread-safety, touching a guarded field without its lock, or calling such a
// function without it, does not compile. Other compilers see empty macros.
#pragma once

#if defined(__clang__)
#define TX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TX_THREAD_ATTRIBUTE(x)
#endif

// A type that is a lock (a capability), named in diagnostics as `x`.
#define CAPABILITY(x) TX_THREAD_ATTRIBUTE(capability(x))
// An object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY TX_THREAD_ATTRIBUTE(scoped_lockable)
// A field read and written only with the lock held.
#define GUARDED_BY(x) TX_THREAD_ATTRIBUTE(guarded_by(x))
// A pointer whose target is read and written only with the lock held.
#define PT_GUARDED_BY(x) TX_THREAD_ATTRIBUTE(pt_guarded_by(x))
// The caller holds the lock(s) / must not hold them.
#define REQUIRES(...) TX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// The function takes / lets go of the lock(s) (none named: the object itself).
#define ACQUIRE(...) TX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// The function returns a reference to the lock.
#define RETURN_CAPABILITY(x) TX_THREAD_ATTRIBUTE(lock_returned(x))
// The function is not checked (say why beside it).
#define NO_THREAD_SAFETY_ANALYSIS TX_THREAD_ATTRIBUTE(no_thread_safety_analysis)
