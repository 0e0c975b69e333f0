/*
 * Turns a subject template's file name into one subject's file name, using its own parser and
 * formatter for a single printf-style integer conversion instead of the C library.
 * format_subject_pattern copies plain text, collapses "%%", and hands each other '%' to
 * parse_conversion. It formats that conversion with format_integer; any pattern it cannot use
 * comes back unchanged. expand_subject_file splits the path, formats the name and its extension,
 * and joins the parts into a heap copy.
 */
#include "config/subject_pattern.h"

#include <cstring>

#include "config/options.h"
#include "support/path.h"

namespace tx {

namespace {

// Checked digit by digit in read_field, so a long field is refused before the int can overflow and
// padding stays small.
constexpr int max_field = 127;  // widest width or precision a pattern may ask for

struct conversion {
  std::size_t begin = 0;  // position of the '%'
  std::size_t end = 0;    // one past the conversion character
  bool left = false, plus = false, space = false, zero = false, alternate = false;
  int width = 0;
  int precision = -1;     // -1: none given
  char type = 0;
};

// Reads a decimal field of at most max_field; false when it is larger.
bool read_field(std::string_view s, std::size_t& i, int& out) {
  out = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    out = out * 10 + (s[i++] - '0');
    // For "128" the running value is 1, then 12, then 128, which exceeds 127, so the field is
    // refused.
    if (out > max_field) return false;
  }
  return true;
}

// Parses the conversion that starts with the '%' at s[i]; false when it is none of ours.
bool parse_conversion(std::string_view s, std::size_t i, conversion& c) {
  // Flags may come in any order and may repeat; each one only sets its bool.
  c.begin = i++;
  for (; i < s.size(); ++i) {
    const char f = s[i];
    if (f == '-') c.left = true;
    else if (f == '+') c.plus = true;
    else if (f == ' ') c.space = true;
    else if (f == '0') c.zero = true;
    else if (f == '#') c.alternate = true;
    else break;
  }
  if (!read_field(s, i, c.width)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!read_field(s, i, c.precision)) return false;
  }
  // A missing or other conversion character, as in "%5s" or a trailing "%3", makes the whole
  // pattern literal.
  if (i >= s.size() || std::strchr("diuoxX", s[i]) == nullptr) return false;
  c.type = s[i];
  c.end = i + 1;
  return true;
}

std::string format_integer(const conversion& c, std::int16_t value) {
  const bool is_signed = c.type == 'd' || c.type == 'i';
  const unsigned base = c.type == 'o' ? 8u : (c.type == 'x' || c.type == 'X') ? 16u : 10u;
  const char* digit_set = c.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  const bool negative = is_signed && value < 0;
  // A negative value is negated as int, so -32768 gives 32768. For u, o, x and X the bits are
  // reread as unsigned 16-bit, so -1 gives 65535.
  unsigned magnitude = is_signed ? static_cast<unsigned>(negative ? -static_cast<int>(value) : value)
                                 : static_cast<std::uint16_t>(value);

  std::string digits;
  for (unsigned v = magnitude; v != 0; v /= base) digits.insert(digits.begin(), digit_set[v % base]);
  // With an explicit precision, a value of 0 yields no digits, as in C ("%.0d" of 0 prints only
  // padding).
  if (c.precision < 0 && digits.empty()) digits = "0";
  if (c.precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(c.precision) - digits.size(), '0');
  // '#' with octal makes sure the first digit is 0.
  if (c.alternate && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');

  std::string prefix;
  if (negative) prefix = "-";
  else if (is_signed && c.plus) prefix = "+";
  else if (is_signed && c.space) prefix = " ";
  // A hex prefix is added only for nonzero values, so "%#x" of 0 prints "0".
  if (c.alternate && base == 16 && magnitude != 0) prefix += c.type == 'X' ? "0X" : "0x";

  const std::size_t length = prefix.size() + digits.size();
  // Example: "%05d" with -42 gives prefix "-" and digits "42", so length is 3, pad is 2, and the
  // result is "-0042".
  const std::size_t pad = c.width > static_cast<int>(length) ? static_cast<std::size_t>(c.width) - length : 0;
  if (c.left) return prefix + digits + std::string(pad, ' ');
  // Zero padding goes between the sign or prefix and the digits, and only when no precision was
  // given.
  if (c.zero && c.precision < 0) return prefix + std::string(pad, '0') + digits;
  return std::string(pad, ' ') + prefix + digits;
}

}  // namespace

std::string format_subject_pattern(std::string_view pattern, std::int16_t value) {
  std::string out;
  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    // "%%" yields one '%' and never counts as a conversion.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    conversion c;
    // A second conversion also makes the whole pattern literal.
    if (!parse_conversion(pattern, i, c) || ++conversions > 1) return std::string(pattern);
    out += format_integer(c, value);
    // The loop's ++i then lands on the character after the conversion.
    i = c.end - 1;
  }
  // A pattern without a conversion comes back as given, so any "%%" in it stays doubled. For
  // example, "S%03d.TXT" with 7 gives "S007.TXT".
  if (conversions != 1) return std::string(pattern);
  return out;
}

char* expand_subject_file(const char* pattern, std::int32_t number) {
  char drive[path_drive_max + 1];
  char directory[path_directory_max + 1];
  char name[path_name_max + 1];
  split_path(pattern, drive, directory, name, nullptr);

  // The extension is everything from the last '.' after the last separator, however long.
  std::string_view whole(pattern);
  std::string_view extension;
  // Walks back from the end and stops at the first separator, so a '.' in a directory name never
  // counts as the extension.
  for (std::size_t i = whole.size(); i-- > 0;) {
    if (whole[i] == '\\' || whole[i] == '/') break;
    if (whole[i] == '.') {
      extension = whole.substr(i);
      break;
    }
  }

  // Only the low 16 bits of number reach the pattern.
  const std::string file = format_subject_pattern(std::string(name) + std::string(extension),
                                                  static_cast<std::int16_t>(number));
  // Sized for all parts plus spare bytes for separators and the terminator.
  std::string path(std::strlen(drive) + std::strlen(directory) + file.size() + 3, '\0');
  join_path(path.data(), path.size(), drive, directory, file.c_str(), nullptr);
  // Returns heap_copy's result; the caller owns the copy.
  return heap_copy(path.c_str());
}

}  // namespace tx
