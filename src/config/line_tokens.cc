/*
 * Cuts configuration lines into tokens in place and reads numbers and keywords from them. Case
 * folding touches only ASCII a-z, so every other byte compares exactly as written. A line_tokens
 * keeps only a cursor into the caller's buffer, which must stay alive and writable while tokens
 * are taken.
 */
#include "config/line_tokens.h"

#include <cstddef>
#include <cstring>

namespace tx {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// White space here is space plus tab, LF, VT, FF and CR, the characters from '\t' to '\r'.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

char* line_tokens::next(const char* separators) {
  char* p = rest_;
  while (*p != '\0' && std::strchr(separators, *p) != nullptr) ++p;
  if (*p == '\0') {
    rest_ = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && std::strchr(separators, *p) == nullptr) ++p;
  // Only the one separator right after the token is overwritten; p steps past it so the next call
  // starts beyond it. At the end of the line p stays on the NUL, so rest_ never passes it.
  if (*p != '\0') *p++ = '\0';
  rest_ = p;
  return token;
}

std::int32_t read_number(const char* text) {
  const char* p = text;
  while (is_white(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  // Unsigned arithmetic makes the 32-bit wrap defined: "-5" gives value 5, then 0u - 5 is
  // 0xFFFFFFFB, which reads back as -5.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

bool number_beyond_16_bits(const char* text) {
  const char* p = text;
  while (is_white(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    // The check runs after each digit, before the value can wrap back below the limit: "65536"
    // returns true at its fifth digit. The sign is skipped, so "-70000" is also true.
    if (value > 0xFFFFu) return true;
  }
  return false;
}

bool starts_with_nocase(const char* text, const char* word, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (fold(text[i]) != fold(word[i])) return false;
    // This test comes after the equality test, so a word shorter than n matches only when text
    // ends at the same place.
    if (word[i] == '\0') return true;
  }
  return true;
}

bool equals_nocase(const char* token, const char* word) {
  for (;; ++token, ++word) {
    if (fold(*token) != fold(*word)) return false;
    if (*word == '\0') return true;
  }
}

void upper_case(char* text) {
  for (; *text != '\0'; ++text) *text = fold(*text);
}

}  // namespace tx
