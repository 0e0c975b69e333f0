/*
 * Answers the check made before each record: a waiting key other than + or - opens a question
 * window, and the lowercased reply chooses between stopping and going on.
 */
#include "driver/interrupt.h"

#include <cstdlib>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/windows.h"

namespace tx {

run_request check_keyboard() {
  if (kbd_hit() == 0) return run_request::go_on;
  const int key = kbd_getch();
  if (key == '+' || key == '-') return run_request::go_on;
  kbd_flush();

  const std::uint16_t size = win_size(&question_window_spec);
  void* memory = size != 0 ? std::malloc(size) : nullptr;
  // A zero window size or failed allocation means the question cannot be asked, so the run stops
  // as on the break key.
  if (memory == nullptr) return run_request::stop_break;
  const int handle = win_open(&question_window_spec, memory);
  if (handle == -1) {
    std::free(memory);
    return run_request::stop_break;
  }
  vid_puts(terminate_question);
  // Lowercasing lets "Y" stop the run as "y" does.
  const int answer = to_lower(kbd_getch());
  win_close(handle);
  std::free(memory);
  return answer == 'y' ? run_request::stop : run_request::go_on;
}

}  // namespace tx
