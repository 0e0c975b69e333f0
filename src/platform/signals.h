// Signals: the break request and the way out on a crash.
//
// SIGINT (Ctrl-C), SIGTERM and SIGHUP only set a flag; the main flow polls it between
// records, in every key wait and between stages, and a write to a FIFO or device that has
// to wait for room gives up when it is set (see output_file.h), so a run whose reader
// stopped reading still ends. SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
// and the other signals that end a process (SIGQUIT, SIGALRM, SIGUSR1, ...) give the
// terminal back, run the crash hook and then end the process with the same signal.
// SIGPIPE and SIGXFSZ are ignored: the write that caused them fails and is reported.
//
// Worker threads are started with start_worker, which keeps the asynchronous signals (the
// break signals, SIGWINCH, SIGPIPE, SIGXFSZ) away from them, so those reach the main thread
// only; a fault on a worker (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is handled there like
// one on the main thread: terminal given back, crash hook run.
#pragma once

#include <functional>
#include <thread>

namespace tx {

// Installs the handlers. Harmless when called again.
void install_signal_handlers();

// True once a break signal arrived (and until clear_break_request). Any thread may ask.
bool break_requested();
// The last break signal that arrived, 0 if none.
int break_signal();
void clear_break_request();

// A function run on a crash signal after the terminal has been given back and before the
// process ends with that signal; it may use only async-signal-safe calls. Null: none.
using crash_hook = void (*)();
void set_crash_hook(crash_hook hook);

// Sets the break request as a break signal would (for tests and for the key that stands
// for the break key).
void request_break(int signal_number);

// Starts `body` on a thread of its own, into *thread, with the asynchronous signals
// blocked on it (the calling thread's mask is unchanged afterwards). False, and *thread
// untouched, when no thread can be had.
bool start_worker(std::thread* thread, std::function<void()> body);

// Runs `hook` first on every worker thread started from now on (null: none). For tests: a
// fault made on a worker, or a look at its signal mask.
void set_worker_start_hook(void (*hook)());

}  // namespace tx
