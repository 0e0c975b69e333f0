/*
 * Turns record text into pieces of web pages. CP437 bytes become escaped UTF-8 through a 256-entry
 * table that is built once, on first use. append_web_text switches between copying runs of plain
 * bytes and looking up one byte at a time in the table. same_run finds those runs, sixteen bytes a
 * step with SSE2, and the table serves as its fallback. The number, date and name appenders work
 * alone, each writing through a local buffer or straight onto out.
 */
#include "listing/web_text.h"

#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.h"
#include "support/date.h"

namespace tx {

namespace {

// What one CP437 byte becomes: at most six bytes ("&quot;", or up to three of UTF-8).
struct web_char {
  // Six bytes of text plus a zero; the table is value-initialized, so unused bytes stay zero.
  char text[7];
  std::uint8_t length;
  bool same;  // the byte stands for itself
};

using web_table = std::array<web_char, 256>;

// Sets w to the bytes of text.
void set_web_char(web_char& w, std::string_view text, int c) {
  std::memcpy(w.text, text.data(), text.size());
  w.length = static_cast<std::uint8_t>(text.size());
  // True only when the result is one byte equal to the input, so same_run can copy the byte as it
  // is.
  w.same = text.size() == 1 && text[0] == static_cast<char>(c);
}

web_table make_web_table() {
  web_table table{};
  for (int c = 0; c < 256; ++c) {
    web_char& w = table[c];
    switch (c) {
      // Markup characters are handled before the control test, and TAB is kept here so the control
      // rule below does not catch it.
      case '<': set_web_char(w, "&lt;", c); continue;
      case '>': set_web_char(w, "&gt;", c); continue;
      case '&': set_web_char(w, "&amp;", c); continue;
      case '"': set_web_char(w, "&quot;", c); continue;
      case '\'': set_web_char(w, "&#39;", c); continue;
      case '\t': set_web_char(w, "\t", c); continue;
      default: break;
    }
    // Other controls and DEL become a space here, not the screen glyphs that cp437_to_unicode
    // gives them.
    if (c < 0x20 || c == 0x7F) {
      set_web_char(w, " ", c);
      continue;
    }
    // The character's UTF-8 form (code page 437 lies in the Basic Multilingual Plane).
    std::string utf8;
    append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    set_web_char(w, utf8, c);
  }
  return table;
}

const web_table& web_chars() {
  static const web_table table = make_web_table();
  return table;
}

}  // namespace

namespace {

// The length of the run of bytes from `from` on that stand for themselves (printable ASCII
// other than the five escaped characters), sixteen a step where the machine allows.
std::size_t same_run(const std::uint8_t* p, std::size_t from, std::size_t n, const web_table& table) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
  const __m128i quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\'');
  // Only whole blocks of sixteen are tested; the rest goes to the table loop below.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed: bytes from 0x80 on are negative, so below the space like the controls.
    __m128i other = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, quot)));
    other = _mm_or_si128(other, _mm_cmpeq_epi8(v, apos));
    const int mask = _mm_movemask_epi8(other);
    // The lowest set mask bit marks the first byte that is not plain: a mask of 8 means three
    // plain bytes.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) - from;
  }
#endif
  while (i < n && table[p[i]].same) ++i;
  return i - from;
}

}  // namespace

void append_web_text(std::string& out, std::string_view text, const char* line_break) {
  const web_table& table = web_chars();
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // A run of bytes that stand for themselves is copied at once.
    const std::size_t run = same_run(p, i, n, table);
    if (run != 0) {
      out.append(text.data() + i, run);
      i += run;
      // Leaves before p[n] would be read.
      if (i == n) break;
    }
    const std::uint8_t c = p[i];
    // Tested before the table, which would otherwise turn CR and LF into spaces.
    if (line_break != nullptr && (c == '\r' || c == '\n')) {
      out.append(line_break);
      // CR LF is one line end: with "<br>", "a\r\nb" gives "a<br>b", but "a\n\rb" gives two
      // breaks.
      i += (c == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    out.append(table[c].text, table[c].length);
    ++i;
  }
}

void append_decimal(std::string& out, std::uint64_t value) {
  // Twenty places hold the largest 64-bit value; digits are written from the right end.
  char digits[20];
  char* p = digits + sizeof digits;
  // A do-while, so zero still writes "0".
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

void append_grouped(std::string& out, std::uint64_t value) {
  char digits[27];  // 20 digits and 6 commas
  char* p = digits + sizeof digits;
  int n = 0;
  do {
    // A comma goes before the fourth, seventh and later digits from the right: 1234567 gives
    // 1,234,567.
    if (n > 0 && n % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++n;
  } while (value != 0);
  out.append(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

void append_iso_date(std::string& out, const DateRec& date) {
  // The remainders keep each field to its width, so ten bytes always suffice: year 1994, month 7
  // and day 3 give 1994-07-03.
  const unsigned year = date.year % 10000u, month = date.month % 100u, day = date.day % 100u;
  const char text[10] = {static_cast<char>('0' + year / 1000),     static_cast<char>('0' + year / 100 % 10),
                         static_cast<char>('0' + year / 10 % 10),  static_cast<char>('0' + year % 10),
                         '-',
                         static_cast<char>('0' + month / 10),      static_cast<char>('0' + month % 10),
                         '-',
                         static_cast<char>('0' + day / 10),        static_cast<char>('0' + day % 10)};
  out.append(text, sizeof text);
}

void append_anchor_part(std::string& out, std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // At most 256 input bytes, each giving at most three output bytes.
  char text[3 * 256];
  std::size_t n = 0;
  for (const char ch : name.substr(0, 256)) {
    const auto c = static_cast<std::uint8_t>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
      text[n++] = ch;
    } else {
      // '_' is escaped too (as _5F), so an escape never matches plain text and different names
      // stay different: "A B" gives A_20B.
      text[n++] = '_';
      text[n++] = hex[c >> 4];
      text[n++] = hex[c & 0x0F];
    }
  }
  out.append(text, n);
}

void append_url_part(std::string& out, std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : name) {
    const auto c = static_cast<std::uint8_t>(ch);
    // The RFC 3986 unreserved set; every other byte, '/' included, is encoded, so a space becomes
    // %20.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
}

}  // namespace tx
