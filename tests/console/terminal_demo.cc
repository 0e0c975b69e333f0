// A small program on the real terminal: draws coloured cells in the main window, waits
// for keys and reports them. With "crash" it aborts after the first key instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/msg_log.h"

int main(int argc, char** argv) {
  using namespace tx;
  bool crash = argc > 1 && std::strcmp(argv[1], "crash") == 0;
  console_use_terminal();
  vid_init();
  kbd_init();
  static uint8_t workspace alignas(16)[win_workspace_size];
  win_init(workspace);
  vid_set_fill(0x0E);
  vid_cursor_off();
  vid_clear();
  std::unique_ptr<uint8_t[]> mem(new uint8_t[win_size(&main_window_spec)]);
  win_open(&main_window_spec, mem.get());

  vid_goto(2, 1);
  vid_set_attr(0x1E);
  vid_puts("Hello ");
  vid_set_attr(0x4F);
  vid_puts("RED");
  vid_goto(2, 3);
  vid_set_attr(0x1F);
  vid_write_raw("\xC9\xCD\xBB \x01 \xE0");
  vid_goto(2, 5);
  vid_set_attr(0x9E);
  vid_puts("BLINK");
  msg_log("Demo message \x9a");

  int first = kbd_getch();
  if (crash) std::abort();
  // Two quick updates, then nothing for a while: the second shows all the same.
  vid_goto(2, 7);
  vid_puts("EARLY");
  vid_puts(" LATE");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int second = kbd_getch();
  int third = kbd_getch();
  console_release_terminal();
  std::printf("done keys=%d,%d,%d\n", first, second, third);
  return 0;
}
