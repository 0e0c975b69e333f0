// Word wrap of long descriptions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx {

// Breaks text into lines of at most width characters, each line but the last closed
// with line_break, and normalises the spacing: leading spaces of every line are dropped,
// runs of spaces become one, and a sentence end ('.', '!' or '?' followed by a space) is
// followed by two spaces. Every line but the last is closed before it reaches the width;
// a word longer than that is cut into pieces of width - 1 characters. A width below 2 or
// an empty text gives the text unchanged.
//
// *lines (when lines is not null) is set to the number of lines produced (0 for an
// unchanged text), as a 16-bit count. Returns a new buffer from std::malloc, owned by
// the caller and released with std::free; it holds at least 2 * strlen(text) + 1 bytes
// and is large enough for the result for every width and break string. Null (with *lines
// 0) when the buffer cannot be allocated or text or line_break is null.
char* wrap_text(const char* text, std::int16_t* lines, std::int16_t width,
                const char* line_break);

// The room wrap_text_into needs for a text of text_len characters and a break string of
// break_len: enough for every width; 0 when it cannot be counted in a size_t.
std::size_t wrap_buffer_size(std::size_t text_len, std::size_t break_len);

// wrap_text into the caller's buffer `out` of wrap_buffer_size(text_len, break_len) bytes,
// without allocating: text holds text_len characters followed by a NUL, line_break
// break_len characters. Returns the length of the result, which is NUL-terminated in out.
std::size_t wrap_text_into(const char* text, std::size_t text_len, std::int16_t* lines,
                           std::int16_t width, const char* line_break, std::size_t break_len,
                           char* out);

}  // namespace tx
