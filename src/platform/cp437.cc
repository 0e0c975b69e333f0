#include "platform/cp437.h"

namespace tx {

namespace {

// Glyphs of 0x00-0x1F as the PC screen shows them (0x00 is a blank).
constexpr char32_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// 0x80-0xFF.
constexpr char32_t high_glyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t del_glyph = 0x2302;

// ASCII stand-ins for 0x00-0x1F and 0x80-0xFF: a letter for an accented letter, the
// nearest sign for a symbol, '+', '-', '=' and '|' for box drawing, '#' for blocks.
constexpr char low_ascii[33] = " oO*****#o#mf***><|!PS-|^v><L-^v";
// Each string holds one byte more than its entries, for the terminating zero; the comments give
// the first byte of each row of sixteen.
constexpr char high_ascii[129] =
    "CueaaaaceeeiiiAA"  // 0x80
    "EaAooouuyOUcLYPf"  // 0x90
    "aiounNao?--%%!<>"  // 0xA0
    "###|++++++|+++++"  // 0xB0
    "++++-++++++++=++"  // 0xC0
    "+++++++++++#####"  // 0xD0
    "aBGpSsutFOOd8fen"  // 0xE0
    "=+><||/~o..vn2# "; // 0xF0

}  // namespace

char32_t cp437_to_unicode(uint8_t c) {
  if (c < 0x20) return low_glyphs[c];
  if (c == 0x7F) return del_glyph;
  // 0x20 to 0x7E are their own code points.
  if (c < 0x80) return c;
  return high_glyphs[c - 0x80];
}

int unicode_to_cp437(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  // A linear search; the upper table is searched first, so it wins for any code that appears in
  // both tables.
  for (int i = 0; i < 128; ++i)
    if (high_glyphs[i] == u) return 0x80 + i;
  // Starts at 1, because entry 0 is the space, which the ASCII test above has already returned as
  // 0x20.
  for (int i = 1; i < 32; ++i)
    if (low_glyphs[i] == u) return i;
  if (u == del_glyph) return 0x7F;
  return -1;
}

char cp437_to_ascii(uint8_t c) {
  if (c < 0x20) return low_ascii[c];
  if (c == 0x7F) return '^';
  if (c < 0x80) return static_cast<char>(c);
  return high_ascii[c - 0x80];
}

// The branch follows how many bits u needs: 0xE9 takes two bytes, 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Only these three controls pass through; the other controls become their screen glyphs, and
    // NUL becomes a space.
    if (c == '\t' || c == '\r' || c == '\n') {
      out += ch;
    } else {
      append_utf8(out, cp437_to_unicode(c));
    }
  }
  return out;
}

std::string cp437_to_ascii_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    out += c == '\t' || c == '\r' || c == '\n' ? ch : cp437_to_ascii(c);
  }
  return out;
}

}  // namespace tx

namespace tx {

namespace {

// The next character of a UTF-8 text at p (before end): its code and length, or length 0
// when the bytes there are not a valid (shortest-form, non-surrogate) UTF-8 sequence.
struct utf8_char {
  char32_t code;
  std::size_t length;
};

// Needs p < end, since p[0] is read before any length check. The lead byte's pattern sets the
// length and its payload bits, and each continuation byte must match 10xxxxxx.
utf8_char next_utf8(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  if (b < 0x80) return {b, 1};
  std::size_t n;
  char32_t code;
  char32_t least;
  if ((b & 0xE0) == 0xC0) {
    n = 2, code = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, code = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, code = b & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is invalid.
  if (static_cast<std::size_t>(end - p) < n) return {0, 0};
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (p[i] & 0x3F);
  }
  // least rejects overlong forms: C0 80 gives code 0, which is below 0x80, so the length is 0.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, n};
}

// The ASCII text of the typographic characters a word processor or editor puts in for
// plain ones; null for any other character.
const char* ascii_form(char32_t u) {
  switch (u) {
    // String literals, so the returned pointer stays valid for the caller.
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:
    case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2002: case 0x2003: case 0x2009: case 0x202F: return " ";
    default: return nullptr;
  }
}

}  // namespace

sysop_text decode_sysop_text(std::string_view bytes) {
  sysop_text out;
  // Only a leading mark is dropped, and the returned text leaves it out even when nothing else
  // changes.
  if (bytes.substr(0, utf8_bom.size()) == utf8_bom) bytes.remove_prefix(utf8_bom.size());
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  bool beyond_ascii = false;
  for (const unsigned char* p = begin; p < end;) {
    const utf8_char c = next_utf8(p, end);
    // One invalid sequence anywhere makes the whole text count as CP437 already.
    if (c.length == 0) {
      out.text.assign(bytes);
      return out;
    }
    beyond_ascii = beyond_ascii || c.code >= 0x80;
    p += c.length;
  }
  // Pure ASCII reads the same in both encodings, so converted stays false.
  if (!beyond_ascii) {
    out.text.assign(bytes);
    return out;
  }
  out.converted = true;
  out.text.reserve(bytes.size());
  int line = 1;
  for (const unsigned char* p = begin; p < end;) {
    const utf8_char c = next_utf8(p, end);
    // No length check here: the first pass has shown that every sequence is valid.
    p += c.length;
    if (c.code < 0x80) {
      out.text += static_cast<char>(c.code);
      // Lines are counted only at LF; each unmapped entry carries this count.
      if (c.code == '\n') ++line;
    } else if (const char* ascii = ascii_form(c.code)) {
      out.text += ascii;
    } else if (const int b = unicode_to_cp437(c.code); b >= 0) {
      out.text += static_cast<char>(b);
    } else {
      out.text += '?';
      // Every unmapped character is recorded with its line, repeats included.
      out.unmapped.push_back({c.code, line});
    }
  }
  return out;
}

}  // namespace tx
