// The two ways a user stops a run: the break key (Ctrl-C, or SIGTERM/SIGHUP), which ends
// it at once, and any other key during a record walk, which asks first.
#pragma once

#include "listing/listing_ui.h"

namespace tx {

// The text of the termination question and of the break notice.
inline constexpr char terminate_question[] = "\n   Terminate? (y/n)";
inline constexpr char break_notice[] = "Detected user interrupt.  Aborting...";

// The key check before each record. No key waiting: go_on. "+" and "-" are read and
// ignored. Any other key: the waiting keys (and the second byte of an extended key) are
// discarded and the termination question is asked in a window on top of the screen;
// "y" or "Y" gives stop, any other answer go_on with the screen below shown unchanged.
// stop_break when the question window cannot be had.
run_request check_keyboard();

}  // namespace tx
