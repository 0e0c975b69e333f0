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

#if defined(__SSE2__)
// A line of ordinary text at a time. Over a window of the text, masks of its spaces, its
// control characters and its sentence ends tell where runs of spaces must shrink to one
// space; the line is then copied in a chunk or two and broken at its last space, as
// fill_line and end_line would break it. Text that needs more (a sentence end before a
// space, LF, the text's end, another control character, a window too short) is left to
// them: nothing is kept of what the fast way wrote then.

using window_mask = unsigned __int128;
constexpr int window_size = 128;

struct window_masks {
  window_mask spaces = 0;
  window_mask controls = 0;   // bytes below 0x20: LF, NUL and the other control characters
  window_mask sentences = 0;  // '.', '!' and '?'
};

// The masks of the 16 bytes at in, placed at bit 16 * k.
template <int k>
void scan_block(const char* in, std::uint64_t (&spaces)[2], std::uint64_t (&controls)[2],
                std::uint64_t (&sentences)[2]) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
  const auto bits = [](__m128i b) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(b))) << (16 * (k % 4));
  };
  spaces[k / 4] |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
  controls[k / 4] |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
  sentences[k / 4] |= bits(_mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')), _mm_cmpeq_epi8(v, _mm_set1_epi8('!'))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8('?'))));
}

window_masks scan_window(const char* in) {
  std::uint64_t spaces[2] = {}, controls[2] = {}, sentences[2] = {};
  scan_block<0>(in, spaces, controls, sentences);
  scan_block<1>(in, spaces, controls, sentences);
  scan_block<2>(in, spaces, controls, sentences);
  scan_block<3>(in, spaces, controls, sentences);
  scan_block<4>(in, spaces, controls, sentences);
  scan_block<5>(in, spaces, controls, sentences);
  scan_block<6>(in, spaces, controls, sentences);
  scan_block<7>(in, spaces, controls, sentences);
  const auto join = [](const std::uint64_t (&m)[2]) {
    return (static_cast<window_mask>(m[1]) << 64) | m[0];
  };
  return {join(spaces), join(controls), join(sentences)};
}

// Copies n bytes (at most window_size) 16 at a time: up to 15 bytes after them are
// written too, and read from within the window.
void copy_blocks(char* out, const char* in, int n) {
  for (int k = 0; k < n; k += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
  }
}

int lowest_bit(window_mask m) {
  const auto low = static_cast<std::uint64_t>(m);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(m >> 64));
}

int highest_bit(window_mask m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(m));
}

// Bits [0, n) set (n up to window_size).
window_mask bits_below(int n) {
  return n >= window_size ? ~window_mask{0} : (window_mask{1} << n) - 1;
}

// What fast_line did.
enum class fast_result { left, line, last_line };

// The text at in as a window of window_size + 16 readable bytes: the text itself, or near
// its end a copy in padded filled up with NULs, which end the text there as its own NUL does.
const char* fast_window(const char* in, const char* read_end, char* padded) {
  if (read_end - in >= window_size + 16) return in;
  const int n = static_cast<int>(std::min<std::ptrdiff_t>(read_end - in, window_size));
  for (int k = 0; k < window_size + 16; k += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(padded + k), _mm_setzero_si128());
  }
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(padded + k),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
  }
  for (; k < n; ++k) padded[k] = in[k];
  return padded;
}

// A line copied from a window: how much was written and read, where its last space was
// written and read (-1 when none), and whether it ends at the text's end; left when the
// window holds text for fill_line and end_line.
struct window_line {
  bool left = false;
  int written = 0;
  int read = 0;
  int last_space_out = -1;
  int last_space_in = -1;
  bool at_end = false;
};

// Copies up to width characters of the window to out, runs of spaces shrunk to one, in
// chunks between the spaces that follow a space.
window_line copy_window_line(const window_masks& m, const char* window, char* out, int width) {
  const window_mask extra_spaces = m.spaces & (m.spaces << 1);  // a space after a space
  // The first control character: the text's end (its NUL), or one left to fill_line.
  const int first_control = m.controls != 0 ? lowest_bit(m.controls) : window_size;
  window_line l;
  int& o = l.written;
  int& i = l.read;
  for (;;) {
    // Up to the next space that follows a space, as far as the line has room.
    const window_mask ahead = extra_spaces & ~bits_below(i);
    int chunk_end = std::min(ahead != 0 ? lowest_bit(ahead) : window_size, i + (width - o));
    if (first_control <= chunk_end) {
      if (window[first_control] != '\0') return window_line{.left = true};
      chunk_end = first_control;
      l.at_end = true;
    }
    if (chunk_end >= window_size) return window_line{.left = true};
    const window_mask chunk_spaces = m.spaces & bits_below(chunk_end) & ~bits_below(i);
    if (chunk_spaces != 0) {
      l.last_space_in = highest_bit(chunk_spaces);
      l.last_space_out = o + (l.last_space_in - i);
    }
    copy_blocks(out + o, window + i, chunk_end - i);
    o += chunk_end - i;
    i = chunk_end;
    if (l.at_end || o == width) return l;
    // The spaces after the first of a run are dropped.
    const window_mask words = ~m.spaces & ~bits_below(i);
    if (words == 0) return window_line{.left = true};
    i = lowest_bit(words);
  }
}

// Writes the next line of ordinary text and its break, or the text's last line and its
// NUL; left (w unchanged) when the text at w.in needs fill_line and end_line.
fast_result fast_line(wrap_cursor& w, int width, const char* line_break, std::size_t break_len) {
  const char* in = w.in;
  while (*in == ' ') ++in;
  if (width >= window_size - 16 ||
      w.write_end - w.out < static_cast<std::ptrdiff_t>(width + break_len + 16)) {
    return fast_result::left;
  }
  alignas(16) char padded[window_size + 16];
  const char* window = fast_window(in, w.read_end, padded);
  const window_masks m = scan_window(window);
  const window_line l = copy_window_line(m, window, w.out, width);
  if (l.left) return fast_result::left;
  // No sentence end before a space may lie in what was read, and (but for the text's end)
  // no control character, the character after the line included.
  if ((m.sentences & (m.spaces >> 1) & bits_below(l.read)) != 0) return fast_result::left;
  if (l.at_end) {
    w.out[l.written] = '\0';
    w.out += l.written + 1;
    return fast_result::last_line;
  }
  if ((m.controls & bits_below(l.read + 1)) != 0) return fast_result::left;
  int line_length;
  int next;
  if (l.last_space_out < 0) {
    // A word too long for the line: its last character goes to the next line.
    line_length = width - 1;
    next = l.read - 1;
  } else {
    // The break replaces the last space.
    line_length = l.last_space_out;
    next = l.last_space_in + 1;
  }
  w.previous = w.out[l.written - 1];
  std::memcpy(w.out + line_length, line_break, break_len);
  w.out += line_length + static_cast<std::ptrdiff_t>(break_len);
  w.in = in + next;
  return fast_result::line;
}
#else
enum class fast_result { left, line, last_line };
fast_result fast_line(wrap_cursor&, int, const char*, std::size_t) { return fast_result::left; }
#endif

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
  bool finished = false;
  while (!finished) {
    line_count = static_cast<std::int16_t>(line_count + 1);
    const fast_result fast = fast_line(w, width, line_break, break_len);
    if (fast == fast_result::last_line) break;
    if (fast == fast_result::line) continue;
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
