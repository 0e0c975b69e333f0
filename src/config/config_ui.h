// What the configuration readers show the user.
//
// The readers never draw and never wait for a key on their own: each message they can cause
// is one call here. The run driver implements it on the progress screen (the configuration's
// side of driver/screen_ui.h) and hands it down; `--check` collects the messages as text;
// tests use a recording fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tx {

// Where a reader stands: the file it reads (the configuration as named on the command
// line; any other file by the DOS path the configuration gave) and the 1-based line, 0 for
// the file as a whole.
struct config_place {
  std::string file;
  int line = 0;
};

// One line for a log or a terminal: "file:line: kind: text" ("file: kind: text" for line 0).
std::string place_line(const config_place& where, std::string_view kind, std::string_view text);

class config_ui {
 public:
  virtual ~config_ui() = default;

  // The place the readers are at; they keep it up to date for the warnings.
  config_place place;

  // The first characters of the configuration line being read (at most
  // line_start_length, without its line end), as written: what an error about the line
  // quotes. The configuration reader keeps it up to date with `place`.
  std::string line_start;
  static constexpr std::size_t line_start_length = 60;

  // A likely mistake that changes nothing the run does (the configuration means what it
  // always meant). Never waits for a key and never ends the run. `text` is CP437.
  virtual void warning(const config_place& where, std::string_view text) = 0;

  // A warning at the current place.
  void warn(std::string_view text) { warning(place, text); }

  // Something the configuration asks for that the run cannot do as written: a line or an
  // option that is refused (skipped), or a file it names that cannot be read. Never waits
  // for a key and never ends the run by itself; a run that finishes after one ends with
  // exit code 2. `text` is CP437.
  virtual void error(const config_place& where, std::string_view text) = 0;

  // The current line is refused, in whole or in part: an error at the current place that
  // says why (`why`) and quotes the line's first characters.
  void refuse(std::string_view why);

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
