#include "support/wrap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tx {

namespace {

bool ends_sentence(char ch) { return ch == '.' || ch == '!' || ch == '?'; }

// Room for the worst case. Every text character puts at most two characters into the
// result (a space after a sentence end becomes two), every closed line consumes at least
// one text character and adds one break string, and a line never writes ahead further
// than the text it has read. So 2 * L + L * B + 1 bytes always suffice, whatever the
// width; never less than 2 * L + 1.
std::size_t wrap_buffer_size(std::size_t text_len, std::size_t break_len) {
  if (text_len > (SIZE_MAX - 1) / (2 + break_len)) return 0;
  return text_len * (2 + break_len) + 1;
}

}  // namespace

char* wrap_text(const char* text, std::int16_t* lines, std::int16_t width,
                const char* line_break) {
  std::int16_t line_count = 0;
  if (lines != nullptr) *lines = 0;
  if (text == nullptr || line_break == nullptr) return nullptr;
  const std::size_t text_len = std::strlen(text);
  const std::size_t break_len = std::strlen(line_break);
  const std::size_t size = wrap_buffer_size(text_len, break_len);
  char* const buffer = (size != 0) ? static_cast<char*>(std::malloc(size)) : nullptr;
  if (buffer == nullptr) return nullptr;

  if (text_len == 0 || width < 2) {
    std::memcpy(buffer, text, text_len + 1);
    return buffer;
  }

  const char* in = text;  // the next text character
  char* out = buffer;     // the next output position
  char previous = '\0';   // the last character written, kept across lines
  for (;;) {
    char* const line_start = out;
    char* break_at = line_start;  // line_start: no break point yet
    const char* resume = in;      // where reading goes on after the break point
    while (out - line_start < width) {
      const char ch = *in;
      if (out == line_start && ch == ' ') {
        ++in;
        continue;
      }
      if (ends_sentence(previous) && ch == ' ') {
        *out++ = ' ';
        *out++ = ' ';
        previous = ' ';
      }
      if (!(previous == ' ' && ch == ' ')) {
        *out++ = ch;
        previous = ch;
      }
      if (ch == '\n' || ch == '\0') {
        break_at = out - 1;
        break;
      }
      if (ch == ' ') {
        break_at = out - 1;
        resume = in + 1;
      }
      ++in;
    }

    const char ch = *in;
    bool finished = false;
    if (break_at == line_start && ch != '\n' && ch != '\0') {
      // A word too long for the line: its last character goes to the next line.
      --out;
      --in;
    } else if (ch == '\n') {
      // The LF stays where it was written and the break string follows it.
      ++in;
      finished = (*in == '\0');
    } else if (ch == '\0') {
      if (out[-1] != '\0') *out = '\0';  // unless the loop wrote it
      finished = true;
    } else {
      // Everything after the break point goes back; the break replaces that space.
      out = break_at;
      in = resume;
    }
    if (ch != '\0') {
      std::memcpy(out, line_break, break_len);
      out += break_len;
    }
    line_count = static_cast<std::int16_t>(line_count + 1);
    if (finished) {
      if (ch != '\0') *out = '\0';
      break;
    }
  }
  if (lines != nullptr) *lines = line_count;
  return buffer;
}

}  // namespace tx
