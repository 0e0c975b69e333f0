#include "support/wrap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tx {

namespace {

bool ends_sentence(char ch) { return ch == '.' || ch == '!' || ch == '?'; }

// The characters that end a run of ordinary text: the space, LF and the terminating NUL.
constexpr auto run_stops = [] {
  std::array<bool, 256> stops{};
  stops[' '] = stops['\n'] = stops['\0'] = true;
  return stops;
}();
bool ends_run(char ch) { return run_stops[static_cast<unsigned char>(ch)]; }

// Copies the run of ordinary characters at in to out, at most room of them, and returns
// how many it copied. Reads stay below read_end and writes below write_end; bytes written
// beyond the returned count are scratch, overwritten by later output or left after the
// result's NUL. On little-endian hosts eight characters are looked at in one step.
std::ptrdiff_t copy_run(const char* in, char* out, std::ptrdiff_t room, const char* read_end,
                        const char* write_end) {
  std::ptrdiff_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::ptrdiff_t blocks_end = std::min(read_end - in, write_end - out) - 8;
    while (n <= blocks_end) {
      std::uint64_t v;
      std::memcpy(&v, in + n, 8);
      std::memcpy(out + n, &v, 8);
      // The high bit of the lowest byte below 0x21 (every character that ends a run is
      // one; higher flags may be false).
      const std::uint64_t low = (v - ones * 0x21) & ~v & highs;
      if (low == 0) {
        n += 8;
      } else {
        n += std::countr_zero(low) / 8;
        if (n >= room || ends_run(in[n])) break;
        ++n;  // an ordinary control character
      }
      if (n >= room) return room;
    }
    if (n >= room) return room;
  }
  while (n < room && !ends_run(in[n])) {
    out[n] = in[n];
    ++n;
  }
  return n;
}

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

  const char* const read_end = text + text_len + 1;  // just after the NUL
  const char* const write_end = buffer + size;
  const char* in = text;  // the next text character
  char* out = buffer;     // the next output position
  char previous = '\0';   // the last character written, kept across lines
  for (;;) {
    char* const line_start = out;
    char* const line_end = line_start + width;
    char* break_at = line_start;  // line_start: no break point yet
    const char* resume = in;      // where reading goes on after the break point
    while (*in == ' ') ++in;      // a line never begins with a space
    while (out < line_end) {
      // A run of ordinary characters, copied as far as the line has room.
      const std::ptrdiff_t n = copy_run(in, out, line_end - out, read_end, write_end);
      if (n > 0) {
        in += n;
        out += n;
        previous = in[-1];
        if (out == line_end) break;
      }
      const char ch = *in;
      if (ch == ' ') {
        // One space, or two after a sentence end; the spaces after it are dropped.
        if (ends_sentence(previous)) {
          *out++ = ' ';
          *out++ = ' ';
          previous = ' ';
        } else if (previous != ' ') {
          *out++ = ' ';
          previous = ' ';
        }
        break_at = out - 1;
        resume = ++in;
        if (out < line_end) {
          while (*in == ' ') ++in;
          resume = in;
        }
        continue;
      }
      // LF or the terminating NUL: written, and the line ends on it.
      *out++ = ch;
      previous = ch;
      break_at = out - 1;
      break;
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
