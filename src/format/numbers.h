// Numbers as text, for the fields that show a number in full when it outgrows its width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx {

// Room for the longest grouped text of a 64-bit number (26 characters) and its NUL.
inline constexpr std::size_t grouped_text_size = 27;

// Writes the decimal text of value with ',' between groups of three digits ("1,234,567"),
// NUL-terminated, into out, which holds grouped_text_size bytes. Returns its length.
std::size_t grouped_text(std::uint64_t value, char* out);

}  // namespace tx
