#include "listing/web_text.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "support/date.h"

namespace tx {

namespace {

// What one CP437 byte becomes: at most six bytes ("&quot;", or up to three of UTF-8).
struct web_char {
  char text[7];
  std::uint8_t length;
  bool same;  // the byte stands for itself
};

using web_table = std::array<web_char, 256>;

web_table make_web_table() {
  web_table table{};
  for (int c = 0; c < 256; ++c) {
    web_char& w = table[c];
    std::string text;
    switch (c) {
      case '<': text = "&lt;"; break;
      case '>': text = "&gt;"; break;
      case '&': text = "&amp;"; break;
      case '"': text = "&quot;"; break;
      case '\'': text = "&#39;"; break;
      case '\t': text = "\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          text = " ";
        } else {
          append_utf8(text, cp437_to_unicode(static_cast<std::uint8_t>(c)));
        }
    }
    std::memcpy(w.text, text.data(), text.size());
    w.length = static_cast<std::uint8_t>(text.size());
    w.same = text.size() == 1 && text[0] == static_cast<char>(c);
  }
  return table;
}

const web_table& web_chars() {
  static const web_table table = make_web_table();
  return table;
}

}  // namespace

void append_web_text(std::string& out, std::string_view text, const char* line_break) {
  const web_table& table = web_chars();
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // A run of bytes that stand for themselves is copied at once.
    std::size_t run = i;
    while (run < n && table[p[run]].same) ++run;
    if (run != i) {
      out.append(text.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    const std::uint8_t c = p[i];
    if (line_break != nullptr && (c == '\r' || c == '\n')) {
      out.append(line_break);
      i += (c == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    out.append(table[c].text, table[c].length);
    ++i;
  }
}

void append_decimal(std::string& out, std::uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

void append_grouped(std::string& out, std::uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    out += digits[--n];
    if (n > 0 && n % 3 == 0) out += ',';
  }
}

void append_iso_date(std::string& out, const DateRec& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(date.year) % 10000,
                static_cast<unsigned>(date.month) % 100, static_cast<unsigned>(date.day) % 100);
  out += text;
}

void append_anchor_part(std::string& out, std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : name) {
    const auto c = static_cast<std::uint8_t>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
      out += ch;
    } else {
      out += '_';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
}

void append_url_part(std::string& out, std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : name) {
    const auto c = static_cast<std::uint8_t>(ch);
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
