// The configuration's messages on the progress screen.
#pragma once

#include "config/config_ui.h"

namespace tx {

// Renders each configuration message at the status row (column 3, row 22) of the current
// console through the format engine; every message also goes to the message log. Waits
// for a key where a message asks for one (at once when no keyboard is attached).
// Warnings are not drawn: each goes to the message log as one line with its place.
class screen_config_ui : public config_ui {
 public:
  void warning(const config_place& where, std::string_view text) override;
  void area_line_error(const char* line) override;
  void subject_line_error(const char* line) override;
  void ignore_file_error(const char* file_name) override;
  void no_gen_directory(std::int32_t area_number) override;
  void no_memory() override;
};

}  // namespace tx
