#include "platform/signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <system_error>
#include <utility>

#include "platform/terminal.h"

namespace tx {

namespace {

// Read by the output writer's thread too (a write to a FIFO gives up once it is set), so an
// atomic that is lock-free and so safe to set in a handler.
std::atomic<int> g_break_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t g_installed = 0;
crash_hook volatile g_crash_hook = nullptr;

constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that end the process at once: the crashes, and the other signals whose default
// action is to end it. Each gives the terminal back and runs the crash hook first.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGQUIT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
// Signals ignored so that the failing call reports an error instead: a write to a FIFO
// without a reader (EPIPE), a write beyond the file size limit (EFBIG).
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// Signals that arrive from outside the thread, at any moment: the main thread takes them.
// The synchronous ones (a fault of the thread's own code) stay open on every thread, so
// the crash handler sees them wherever they happen.
constexpr int worker_blocked_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ};

std::atomic<void (*)()> g_worker_start_hook{nullptr};

extern "C" void on_break_signal(int sig) { g_break_signal.store(sig); }

// Gives the terminal back, then lets the signal take its default course.
extern "C" void on_crash_signal(int sig) {
  terminal_emergency_restore();
  if (crash_hook hook = g_crash_hook) hook();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
}

}  // namespace

void install_signal_handlers() {
  if (g_installed) return;
  g_installed = 1;
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_break_signal;
  sa.sa_flags = 0;  // no SA_RESTART: a wait for a key wakes up at once
  for (int sig : break_signals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_crash_signal;
  for (int sig : crash_signals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  for (int sig : ignored_signals) sigaction(sig, &sa, nullptr);
}

void set_crash_hook(crash_hook hook) { g_crash_hook = hook; }

bool break_requested() { return g_break_signal.load() != 0; }

int break_signal() { return g_break_signal.load(); }

void clear_break_request() { g_break_signal.store(0); }

void request_break(int signal_number) {
  g_break_signal.store(signal_number != 0 ? signal_number : SIGINT);
}

bool start_worker(std::thread* thread, std::function<void()> body) {
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  for (int sig : worker_blocked_signals) sigaddset(&blocked, sig);
  // A new thread inherits the mask of the thread that creates it.
  ::pthread_sigmask(SIG_BLOCK, &blocked, &saved);
  bool started = true;
  try {
    void (*hook)() = g_worker_start_hook.load();
    *thread = std::thread([hook, body = std::move(body)] {
      if (hook != nullptr) hook();
      body();
    });
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return started;
}

void set_worker_start_hook(void (*hook)()) { g_worker_start_hook.store(hook); }

}  // namespace tx
