// The text of a screen template without its screen codes: what the message log records
// of a message. Also the screen renderer's path without a screen.
#pragma once

#include <cstddef>
#include <string_view>

#include "format/engine.h"

namespace tx::format_detail {

// Collects the text pieces of a screen rendering (literal runs, fields, characters and the
// text of the centring and right-aligning codes) into one line of at most 512 bytes; screen
// codes are read with their parameters and otherwise ignored.
class screen_log_sink final : public sink {
 public:
  void text(std::string_view piece) override;
  void raw(std::string_view piece) override;
  void screen(const screen_op& op) override;
  std::string_view line() const { return std::string_view(line_, length_); }

 private:
  void append(std::string_view piece);
  char line_[512];
  std::size_t length_ = 0;
};

// Performs a screen code on the console's screen.
void act_on_screen(const screen_op& op);

}  // namespace tx::format_detail
