// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tx {

// The Unicode character of a CP437 byte as the PC screen shows it: 0x00 a space,
// 0x01-0x1F and 0x7F their screen glyphs (smileys, arrows, ...), 0x80-0xFF the accented
// letters, box drawing, Greek and symbols.
char32_t cp437_to_unicode(uint8_t c);

// The CP437 byte of a Unicode character, or -1 when CP437 has none. ASCII maps to itself.
int unicode_to_cp437(char32_t u);

// An ASCII stand-in for a CP437 byte, for a terminal or a log without UTF-8: printable
// ASCII as it is, 0x00 a space, every other byte a printable ASCII character close to its
// glyph (a letter without its accent, '+' for a frame corner, '-' and '|' for its lines).
char cp437_to_ascii(uint8_t c);

// Appends the UTF-8 encoding of u.
void append_utf8(std::string& out, char32_t u);

// CP437 text as UTF-8: printable bytes as their glyphs; TAB, CR and LF as they are.
std::string cp437_to_utf8(std::string_view text);

// CP437 text in ASCII stand-ins; TAB, CR and LF as they are.
std::string cp437_to_ascii_text(std::string_view text);

// The UTF-8 byte order mark that some Linux and Windows editors put at the start of a file.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// A character of a UTF-8 text that CP437 has no form for.
struct unmapped_char {
  char32_t code;
  int line;  // 1-based line of the text it stood on
};

// Text a sysop may have saved with a Linux editor, made into the CP437 bytes the program
// works with. A UTF-8 byte order mark at the start is dropped. When the rest is valid UTF-8
// and holds a character beyond ASCII, every character becomes its CP437 byte: typographic
// quotes, dashes, the ellipsis and the non-breaking space their ASCII forms, a character
// with no CP437 form '?' (listed in `unmapped`). Anything else (ASCII, or bytes that are not
// valid UTF-8, which are taken as CP437 already) is returned unchanged.
struct sysop_text {
  std::string text;
  bool converted = false;              // the text was UTF-8 and has been converted
  std::vector<unmapped_char> unmapped;
};
sysop_text decode_sysop_text(std::string_view bytes);

}  // namespace tx
