// What the configuration readers show the user.
//
// The readers never draw on their own: each message they can cause is one call here. The
// run driver hands down screen_config_ui (config/screen_ui.h), which renders the messages on
// the progress screen through the format engine; tests use a recording fake.
#pragma once

#include <cstdint>

namespace tx {

class config_ui {
 public:
  virtual ~config_ui() = default;

  // An AREA line whose number token is not a number. `line` is the cut-up line, so it
  // reads as its first token. Shown on the status row as an error; waits for a key and
  // clears the status row again.
  virtual void area_line_error(const char* line) = 0;

  // A SUBJECT line with a number token that reads as 0. Written at the status row's
  // position; no wait, not cleared.
  virtual void subject_line_error(const char* line) = 0;

  // An ignore file that does not open. Written at the status row's position; no wait.
  virtual void ignore_file_error(const char* file_name) = 0;

  // An area without a file directory: shown, then waits for a key. The run ends.
  virtual void no_gen_directory(std::int32_t area_number) = 0;

  // A name of an ignore list could not be stored: shown as an error on the status row,
  // then waits for a key. The run ends.
  virtual void no_memory() = 0;
};

}  // namespace tx
