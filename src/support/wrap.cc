#include "support/wrap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where wrapping stands: the next text character, the next output position and the last
// character written, kept across lines; reads stay below read_end, writes below write_end.
struct wrap_cursor {
  const char* in;
  char* out;
  char previous;
  const char* const read_end;
  const char* const write_end;
};

// The last place a filled line may be broken: the character the break replaces or
// follows (line_start when there is none) and where reading goes on after it.
struct break_point {
  char* at;
  const char* resume;
};

// Fills one line, from line_start up to line_end at the most: runs of ordinary characters,
// one space between words (two after a sentence end; a line never begins with one), and an
// LF or the terminating NUL, which end the line.
break_point fill_line(wrap_cursor& w, char* const line_start, char* const line_end) {
  break_point last{line_start, w.in};
  while (*w.in == ' ') ++w.in;
  while (w.out < line_end) {
    // A run of ordinary characters, copied as far as the line has room.
    const std::ptrdiff_t n = copy_run(w.in, w.out, line_end - w.out, w.read_end, w.write_end);
    if (n > 0) {
      w.in += n;
      w.out += n;
      w.previous = w.in[-1];
      if (w.out == line_end) break;
    }
    const char ch = *w.in;
    if (ch == ' ') {
      // One space, or two after a sentence end; the spaces after it are dropped.
      if (ends_sentence(w.previous)) {
        *w.out++ = ' ';
        *w.out++ = ' ';
        w.previous = ' ';
      } else if (w.previous != ' ') {
        *w.out++ = ' ';
        w.previous = ' ';
      }
      last.at = w.out - 1;
      last.resume = ++w.in;
      if (w.out < line_end) {
        while (*w.in == ' ') ++w.in;
        last.resume = w.in;
      }
      continue;
    }
    // LF or the terminating NUL: written, and the line ends on it.
    *w.out++ = ch;
    w.previous = ch;
    last.at = w.out - 1;
    break;
  }
  return last;
}

// Ends a filled line at its break point and writes the break string after it (not after
// the text's end). True when the text is finished; the result is then NUL-terminated.
bool end_line(wrap_cursor& w, const break_point& last, const char* line_start,
              const char* line_break, std::size_t break_len) {
  const char ch = *w.in;
  bool finished = false;
  if (last.at == line_start && ch != '\n' && ch != '\0') {
    // A word too long for the line: its last character goes to the next line.
    --w.out;
    --w.in;
  } else if (ch == '\n') {
    // The LF stays where it was written and the break string follows it.
    ++w.in;
    finished = (*w.in == '\0');
  } else if (ch == '\0') {
    if (w.out[-1] != '\0') *w.out = '\0';  // unless the line wrote it
    finished = true;
  } else {
    // Everything after the break point goes back; the break replaces that space.
    w.out = last.at;
    w.in = last.resume;
  }
  if (ch != '\0') {
    std::memcpy(w.out, line_break, break_len);
    w.out += break_len;
  }
  if (finished && ch != '\0') *w.out = '\0';
  return finished;
}

// Lines of words. A text of up to marked_limit characters is marked once as a whole, a bit
// a character: the spaces the result keeps (the first of a run), the spaces it drops (the
// others), and the characters that need fill_line and end_line (a space after a sentence
// end, a control character). A line without the latter is cut from the marks alone, as
// fill_line and end_line would cut it: up to width characters of runs of spaces shrunk to
// one, broken at its last space, or a word too long for it before its last character, or
// the text's last line whole. Other lines, and every line of a longer text, are left to
// fill_line and end_line.

constexpr std::size_t marked_limit = 4096;
constexpr std::size_t mark_words = marked_limit / 64 + 1;  // the text's characters and its NUL

struct text_marks {
  std::size_t length = 0;  // of the text; 0 when it is not marked
  std::uint64_t kept_spaces[mark_words];
  std::uint64_t dropped_spaces[mark_words];
  std::uint64_t odd[mark_words];
};

// The marks of 64 characters at in (all of them readable): spaces, control characters and
// sentence ends.
struct word_marks {
  std::uint64_t spaces = 0;
  std::uint64_t controls = 0;
  std::uint64_t sentences = 0;
};

word_marks mark_word(const char* in) {
  word_marks m;
#if defined(__SSE2__)
  for (int k = 0; k < 64; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const auto bits = [k](__m128i b) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(b))) << k;
    };
    m.spaces |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    m.controls |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    m.sentences |= bits(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')), _mm_cmpeq_epi8(v, _mm_set1_epi8('!'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('?'))));
  }
#else
  for (int k = 0; k < 64; ++k) {
    const char c = in[k];
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (c == ' ') m.spaces |= bit;
    if (static_cast<unsigned char>(c) < 0x20) m.controls |= bit;
    if (ends_sentence(c)) m.sentences |= bit;
  }
#endif
  return m;
}

// Marks the text (text_len characters and a NUL), unless it is longer than marked_limit.
void mark_text(const char* text, std::size_t text_len, text_marks& m) {
  m.length = 0;
  if (text_len > marked_limit) return;
  std::uint64_t space_before = 0;     // the character before the word is a space
  std::uint64_t sentence_before = 0;  // ... a sentence end
  for (std::size_t w = 0; w * 64 <= text_len; ++w) {
    const std::size_t at = w * 64;
    const std::size_t n = text_len - at;  // characters of the text in this word
    word_marks k;
    if (n >= 64) {
      k = mark_word(text + at);
    } else {
      // The text's last characters, in a word filled up with NULs.
      std::uint64_t tail[8] = {};
      std::size_t c = 0;
      for (; c + 8 <= n; c += 8) std::memcpy(&tail[c / 8], text + at + c, 8);
      std::memcpy(reinterpret_cast<char*>(tail) + c, text + at + c, n - c);
      k = mark_word(reinterpret_cast<const char*>(tail));
      const std::uint64_t inside = (std::uint64_t{1} << n) - 1;
      k.spaces &= inside;
      k.controls &= inside;
      k.sentences &= inside;
    }
    const std::uint64_t dropped = k.spaces & ((k.spaces << 1) | space_before);
    m.kept_spaces[w] = k.spaces & ~dropped;
    m.dropped_spaces[w] = dropped;
    m.odd[w] = (k.spaces & ((k.sentences << 1) | sentence_before)) | k.controls;
    space_before = k.spaces >> 63;
    sentence_before = k.sentences >> 63;
  }
  m.length = text_len;
}

// The bits of the word holding bit `from` from it on; the bits of the word holding bit
// to - 1 up to it.
std::uint64_t bits_from(std::size_t from) { return ~std::uint64_t{0} << (from % 64); }
std::uint64_t bits_below(std::size_t to) {
  return to % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to % 64)) - 1;
}

// Whether any of the marks [from, to) is set (from < to).
bool any_marked(const std::uint64_t* marks, std::size_t from, std::size_t to) {
  std::size_t w = from / 64;
  const std::size_t last = (to - 1) / 64;
  std::uint64_t bits = marks[w] & bits_from(from);
  for (; w < last; bits = marks[++w]) {
    if (bits != 0) return true;
  }
  return (bits & bits_below(to)) != 0;
}

// The first of the marks [from, to) that is set, or to when none is (from < to).
std::size_t first_marked(const std::uint64_t* marks, std::size_t from, std::size_t to) {
  std::size_t w = from / 64;
  const std::size_t last = (to - 1) / 64;
  std::uint64_t bits = marks[w] & bits_from(from);
  for (;;) {
    if (w == last) bits &= bits_below(to);
    if (bits != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    if (w == last) return to;
    bits = marks[++w];
  }
}

// The last of the marks [from, to) that is set, or to when none is (from < to).
std::size_t last_marked(const std::uint64_t* marks, std::size_t from, std::size_t to) {
  const std::size_t first = from / 64;
  std::size_t w = (to - 1) / 64;
  std::uint64_t bits = marks[w] & bits_below(to);
  for (;;) {
    if (w == first) bits &= bits_from(from);
    if (bits != 0) return w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
    if (w == first) return to;
    bits = marks[--w];
  }
}

// Copies the characters [from, to) of the text that the result keeps (all but the dropped
// spaces) to out; returns where the copy ends.
char* copy_kept(char* out, const char* text, const text_marks& m, std::size_t from, std::size_t to) {
  while (from < to) {
    const std::size_t dropped = first_marked(m.dropped_spaces, from, to);
    std::memcpy(out, text + from, dropped - from);
    out += dropped - from;
    from = dropped;
    while (from < to && text[from] == ' ') ++from;
  }
  return out;
}

// What marked_line did.
enum class marked_result { left, line, last_line };

// Writes the next line and its break, or the text's last line and its NUL, from the marks;
// left (w unchanged) when the line needs fill_line and end_line, or the text is not marked.
marked_result marked_line(wrap_cursor& w, const char* text, const text_marks& m,
                          std::size_t width, const char* line_break, std::size_t break_len) {
  if (m.length == 0) return marked_result::left;
  if (static_cast<std::size_t>(w.write_end - w.out) < width + break_len + 1) {
    return marked_result::left;
  }
  const char* in = w.in;
  while (*in == ' ') ++in;
  const std::size_t i = static_cast<std::size_t>(in - text);
  const std::size_t end = m.length;
  // The place of the line's width-th character, when the text has that many: the first
  // place with width kept characters from i on.
  std::size_t full = i + width - 1;
  for (std::size_t from = i; full < end;) {
    // Each dropped space before it moves it one place on.
    const std::size_t dropped = first_marked(m.dropped_spaces, from, full + 1);
    if (dropped > full) break;
    ++full;
    from = dropped + 1;
  }
  if (full >= end) {
    // The last line: the rest of the text, and its NUL.
    if (i < end && any_marked(m.odd, i, end)) return marked_result::left;
    w.out = copy_kept(w.out, text, m, i, end);
    *w.out++ = '\0';
    return marked_result::last_line;
  }
  if (any_marked(m.odd, i, full + 1)) return marked_result::left;
  const char after = text[full + 1];
  if (after == '\0') {
    // A full last line.
    w.out = copy_kept(w.out, text, m, i, full + 1);
    *w.out++ = '\0';
    return marked_result::last_line;
  }
  if (static_cast<unsigned char>(after) < 0x20) return marked_result::left;
  // Broken at its last space, which the break replaces; or a word too long for the line,
  // whose last character goes to the next line.
  const std::size_t space = last_marked(m.kept_spaces, i, full + 1);
  const std::size_t line_end = space <= full ? space : full;
  w.out = copy_kept(w.out, text, m, i, line_end);
  std::memcpy(w.out, line_break, break_len);
  w.out += break_len;
  w.previous = text[full];
  w.in = text + (space <= full ? space + 1 : full);
  return marked_result::line;
}

}  // namespace

// Room for the worst case. Every text character puts at most two characters into the
// result (a space after a sentence end becomes two), every closed line consumes at least
// one text character and adds one break string, and a line never writes ahead further
// than the text it has read. So 2 * L + L * B + 1 bytes always suffice, whatever the
// width; never less than 2 * L + 1.
std::size_t wrap_buffer_size(std::size_t text_len, std::size_t break_len) {
  if (text_len > (SIZE_MAX - 1) / (2 + break_len)) return 0;
  return text_len * (2 + break_len) + 1;
}

std::size_t wrap_text_into(const char* text, std::size_t text_len, std::int16_t* lines,
                           std::int16_t width, const char* line_break, std::size_t break_len,
                           char* out) {
  std::int16_t line_count = 0;
  if (lines != nullptr) *lines = 0;
  if (text_len == 0 || width < 2) {
    std::memcpy(out, text, text_len);
    out[text_len] = '\0';
    return text_len;
  }
  // Reads stop just after the text's NUL; writes at the end of the buffer.
  wrap_cursor w{text, out, '\0', text + text_len + 1, out + wrap_buffer_size(text_len, break_len)};
  text_marks marks;
  mark_text(text, text_len, marks);
  bool finished = false;
  while (!finished) {
    line_count = static_cast<std::int16_t>(line_count + 1);
    const marked_result marked =
        marked_line(w, text, marks, static_cast<std::size_t>(width), line_break, break_len);
    if (marked == marked_result::last_line) break;
    if (marked == marked_result::line) continue;
    char* const line_start = w.out;
    const break_point last = fill_line(w, line_start, line_start + width);
    finished = end_line(w, last, line_start, line_break, break_len);
  }
  if (lines != nullptr) *lines = line_count;
  // The result ends at the NUL that the last line wrote, or that end_line put after it.
  return static_cast<std::size_t>(w.out - out) - (w.out[-1] == '\0' ? 1 : 0);
}

char* wrap_text(const char* text, std::int16_t* lines, std::int16_t width,
                const char* line_break) {
  if (lines != nullptr) *lines = 0;
  if (text == nullptr || line_break == nullptr) return nullptr;
  const std::size_t text_len = std::strlen(text);
  const std::size_t break_len = std::strlen(line_break);
  const std::size_t size = wrap_buffer_size(text_len, break_len);
  char* const buffer = (size != 0) ? static_cast<char*>(std::malloc(size)) : nullptr;
  if (buffer == nullptr) return nullptr;
  wrap_text_into(text, text_len, lines, width, line_break, break_len, buffer);
  return buffer;
}

}  // namespace tx
