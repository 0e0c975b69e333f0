// A worker thread that faults while the program holds the real terminal.
//
//   worker_crash_demo MARK OUTPUT
// takes the terminal, shows "WORKER DEMO" and waits for a key; then makes the output
// writer's thread fault as it starts (a write to a page that may not be touched). The
// crash handler is to give the terminal back and run the crash hook, which writes "crash
// hook ran" to the file MARK, before the process ends with the signal. Prints "no fault" and ends with 0 if
// the thread did not fault.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/output_file.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

const char* g_mark = nullptr;

// The crash hook: async-signal-safe calls only.
void leave_mark() {
  const int fd = ::open(g_mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  static const char text[] = "crash hook ran\n";
  if (::write(fd, text, sizeof text - 1) < 0) { /* nothing more can be done in a handler */ }
  ::close(fd);
}

// Run first on the worker thread: a fault of the thread's own code, a write to a page that
// may not be touched (a fault the sanitizers let through to the signal).
void fault_on_worker() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tx;
  if (argc != 3) return 2;
  g_mark = argv[1];
  install_signal_handlers();
  set_crash_hook(&leave_mark);
  if (!terminal_start()) return 3;
  // "WORKER DEMO" in yellow on blue in the top row of an 80 x 25 screen.
  std::vector<std::uint8_t> cells(80 * 25 * 2, 0);
  const char title[] = "WORKER DEMO";
  for (int i = 0; i < 80 * 25; ++i) {
    const bool in_title = i < static_cast<int>(sizeof title) - 1;
    cells[2 * i] = in_title ? static_cast<std::uint8_t>(title[i]) : ' ';
    cells[2 * i + 1] = 0x1E;
  }
  terminal_show(cells.data(), 80, 25, terminal_cursor{}, true, true);
  std::uint8_t ch = 0, scan = 0;
  while (!terminal_read_key(&ch, &scan, 1000)) {
  }

  set_worker_start_hook(&fault_on_worker);
  auto writer = std::make_shared<output_writer>();
  output_file out(writer);
  if (!out.open(argv[2])) return 4;
  out.write("x", 1);
  out.finish(false);   // hands the file over: the writer's thread starts, and faults
  writer->wait_idle();
  terminal_stop();
  std::printf("no fault\n");
  return 0;
}
