/*
 * Gathers the text of a screen rendering into a fixed line; screen codes add nothing except the
 * text of the centring and right-aligning ones.
 */
#include "format/screen_log.h"

#include <algorithm>

#include "format/codes.h"

namespace tx::format_detail {

void screen_log_sink::text(std::string_view piece) { append(piece); }
void screen_log_sink::raw(std::string_view piece) { append(piece); }
void screen_log_sink::screen(const screen_op& op) {
  if (!op.alt && (op.code == FC_CENTRE || op.code == FC_RIGHTALIGN)) append(op.text);
}
void screen_log_sink::append(std::string_view piece) {
  // Only what still fits in the 512 bytes is kept; the rest of the piece is dropped.
  const std::size_t n = std::min(piece.size(), sizeof line_ - length_);
  std::copy_n(piece.data(), n, line_ + length_);
  length_ += n;
}

}  // namespace tx::format_detail
