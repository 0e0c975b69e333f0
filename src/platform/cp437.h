// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace tx
