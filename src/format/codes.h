// The code bytes of the template language, named once for the engine that parses them and
// the screen renderer that acts on the screen codes.
//
// A code byte stands where literal text or a code is expected; which bytes are literal
// depends on the renderer (engine.cc). Codes of the alternate table follow FC_ALT. The
// parameters each code takes are listed beside it: "byte" is a one-byte parameter (inline,
// or a reference to the argument list after 0xFF), "text" a text parameter, "W F" a field's
// width and flags.
#pragma once

#include <cstdint>

namespace tx::format_detail {

// Codes of the main table.
enum fc_code : std::uint8_t {
  // Every renderer.
  FC_REPEAT = 0x01,  // byte N: the next item N times (0 counts as 1)
  FC_CHAR = 0x02,    // byte C: the character C, raw
  FC_TEXT = 0x03,    // text: the text, raw, at most 126 characters
  FC_LOOP = 0x04,    // the bytes up to the next NUL are a body rendered N times
  FC_CALL = 0x05,    // renders (template, argument block) pairs from the list, then goes on
  FC_JUMP = 0x06,    // goes on with a (template, argument block) pair from the list

  // Screen renderer only (in the other renderers these bytes are literal text).
  FC_BELL = 0x07,         // sound the bell
  FC_BACKSTEP = 0x08,     // cursor one step back
  FC_TAB = 0x09,          // cursor to the next column that is a multiple of 8
  FC_LINEFEED = 0x0A,     // next row, same column; the window scrolls on its last row
  FC_NEWLINE = 0x0B,      // carriage return and line feed
  FC_FORMFEED = 0x0C,     // clear the window with the fill attribute
  FC_CR = 0x0D,           // cursor to column 0
  FC_ATTR = 0x10,         // byte: the text attribute
  FC_BACKGROUND = 0x13,   // byte: the background colour (high nibble)
  FC_STEP = 0x16,         // cursor one step in the output direction
  FC_UP = 0x17,           // cursor one row up
  FC_RIGHT = 0x18,        // cursor one column right
  FC_LEFT = 0x19,         // cursor one column left
  FC_DOWN = 0x1A,         // cursor one row down
  FC_BLANKEND = 0x1D,     // blank to the end of the row with the fill attribute
  FC_BLANKROW = 0x1E,     // blank the whole row with the fill attribute
  FC_BLANKN = 0x1F,       // byte N: blank N cells from the cursor
  FC_CLEAR = 0x80,        // clear the window with the fill attribute
  FC_CURSORON = 0x81,     // show the cursor
  FC_CURSOROFF = 0x82,    // hide the cursor
  FC_FILLATTR = 0x83,     // byte: the fill attribute for clearing and scrolling
  FC_DIRDOWN = 0x84,      // output advances downwards
  FC_DIRLEFT = 0x85,      // output advances leftwards
  FC_DIRRIGHT = 0x86,     // output advances rightwards (the default)
  FC_DIRUP = 0x87,        // output advances upwards
  FC_FOREGROUND = 0x88,   // byte: the foreground colour (low nibble)
  FC_LASTROW = 0x89,      // cursor to the last row of the window, column kept
  FC_BOTTOMRIGHT = 0x8A,  // cursor to the bottom-right corner of the window
  FC_TOPLEFT = 0x8B,      // cursor to the top-left corner of the window
  FC_FIRSTCOLUMN = 0x8C,  // cursor to column 0
  FC_LASTCOLUMN = 0x8D,   // cursor to the last column, row kept
  FC_TOPROW = 0x8E,       // cursor to the top row, column kept
  FC_COLUMN = 0x8F,       // byte column: cursor to that column of the current row
  FC_ROW = 0x90,          // byte row: cursor to that row
  FC_GOTO = 0x91,         // byte column, byte row: cursor to that position
  FC_CHARRUN = 0x92,      // byte C, byte N: C written N times, raw, advancing the cursor
  FC_CENTRE = 0x93,       // byte W, text: the text centred in a field of W, raw
  FC_RIGHTALIGN = 0x94,   // byte W, text: the text right-aligned in a field of W, raw
  FC_WINDOW = 0x95,       // byte column, row, width, height: the user window
  FC_USERWINDOW = 0x96,   // the user window becomes active (cursor home)
  FC_FULLSCREEN = 0x97,   // the full screen becomes active again (cursor home)
  FC_MOVE = 0x98,         // byte column step, byte row step (signed): cursor moved by them
  FC_ATTRTOFILL = 0x99,   // the text attribute becomes the fill attribute

  // Every renderer: fields and prefixes.
  FC_UNSIGNED = 0xE0,        // prefix: the next integer code reads its value unsigned
  FC_INT8 = 0xE1,            // 8-bit integer by value, W F
  FC_INT8_PTR = 0xE2,        // 8-bit integer through a pointer, W F
  FC_INT16 = 0xE3,           // 16-bit integer by value, W F
  FC_INT16_PTR = 0xE4,       // 16-bit integer through a pointer, W F
  FC_INT32 = 0xE5,           // 32-bit integer by value, W F
  FC_INT32_PTR = 0xE6,       // 32-bit integer through a pointer, W F
  FC_INT64 = 0xE7,           // 64-bit integer by value, W F
  FC_INT64_PTR = 0xE8,       // 64-bit integer through a pointer, W F
  FC_CHARFIELD = 0xF9,       // a character by value in a field, W F
  FC_CHARFIELD_PTR = 0xFA,   // a character through a pointer in a field, W F
  FC_STRFIELD = 0xFB,        // a text (far pointer) in a field, W F
  FC_STRFIELD_PTR = 0xFC,    // a text (near after FC_NEAR) in a field, W F
  FC_NEAR = 0xFD,            // prefix: pointer arguments of the next code are near
  FC_FAR = 0xFE,             // prefix: pointer arguments of the next code are far
  FC_ALT = 0xFF,             // prefix: the next byte is a code of the alternate table
};

// Codes of the alternate table (after FC_ALT), screen renderer only.
enum fc_alt_code : std::uint8_t {
  FC_RECOLOREND = 0x40,     // byte attribute: recolour from the cursor to the end of the row
  FC_RECOLORROW = 0x41,     // byte attribute: recolour the whole row
  FC_RECOLORN = 0x42,       // byte attribute, byte N: recolour N cells from the cursor
  FC_RECOLORWIN = 0x43,     // byte attribute: recolour the whole window
  FC_FILLROW = 0x4A,        // byte C, byte attribute: fill from the cursor to the row's end
  FC_FILLWHOLEROW = 0x4B,   // byte C, byte attribute: fill the whole row
  FC_FILLN = 0x4C,          // byte C, byte attribute, byte N: fill N cells from the cursor
  FC_FILLWIN = 0x4D,        // byte C, byte attribute: fill the whole window
};

// Where a parameter is expected, this byte makes it a reference to the argument list; a
// selector follows it.
inline constexpr std::uint8_t PARAM_REF = 0xFF;

// Selectors after PARAM_REF.
enum fc_selector : std::uint8_t {
  SEL_VALUE = 0xFB,    // the next argument is the value (a text parameter: a far pointer)
  SEL_FAR = 0xFC,      // the next argument is a far pointer to the value
  SEL_NEAR = 0xFD,     // the next argument is a near pointer to the value
  SEL_BYTE_FF = 0xFF,  // not a reference: the inline byte 0xFF
};

// Field flags (the F of a field).
enum fc_field_flag : std::uint8_t {
  FF_LEFT = 0x80,         // left-justified: padded on the right to the width
  FF_RIGHT = 0x40,        // right-justified: padded on the left
  FF_CENTRE = FF_LEFT | FF_RIGHT,  // centred; an odd pad character goes to the right
  FF_ZEROS = 0x20,        // (neither of the above) right-justified, padded with "0"
  FF_PLUS = 0x10,         // integers: "+" before a positive number
  FF_CURRENCY = 0x08,     // integers: "$" before the number
  FF_GROUPS = 0x04,       // integers: "," between groups of three digits
  FF_SCI_IF_WIDE = 0x02,  // integers: scientific form when the fixed one does not fit
  FF_SCI = 0x01,          // integers: scientific form
  FF_LOWER = 0x02,        // strings and characters: lower case (wins over upper)
  FF_UPPER = 0x01,        // strings and characters: upper case
};

}  // namespace tx::format_detail
