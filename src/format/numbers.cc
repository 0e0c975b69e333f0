#include "format/numbers.h"

#include "format/format.h"

namespace tx {

namespace {

// Unsigned 64-bit value, field width 0 (126) without justification: the text unpadded,
// with groups:
// uint64 <- arg, grouped
constexpr char grouped_template[] = "\xe0\xe7\x00\x04";

}  // namespace

std::size_t grouped_text(std::uint64_t value, char* out) {
  std::uint16_t length = 0;
  tprint_buffer(grouped_text_size - 1, &length, out, grouped_template, {value});
  return length;
}

}  // namespace tx
