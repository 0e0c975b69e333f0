// The 80 x 25 PC text screen.
//
// The screen is a buffer of cells (a code-page-437 character and a text attribute each):
// this is the program's video memory. Every screen operation of the program works on it;
// the terminal (console.h) only shows it. The free functions below act on the current
// console (console.h) and never report errors: positions outside the window are accepted
// and simply clip output and hide the hardware cursor.
//
// Positions are 0-based and relative to the current window. The window lies inside the
// area the window manager allows (the interior of the current window-manager window, or
// the whole screen); its rectangle is clipped to that area for output.
//
// Attributes are the PC text attribute bytes: bits 0-3 foreground, bits 4-6 background,
// bit 7 blink (or bright background when blink is switched off).
#pragma once

#include <cstdint>
#include <string_view>

namespace tx {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

// One character cell: a code-page-437 character and its attribute.
struct cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const cell&, const cell&) = default;
};

// Output directions for vid_set_direction: low byte column step, high byte row step,
// both signed.
inline constexpr uint16_t dir_right = 0x0001;
inline constexpr uint16_t dir_down = 0x0100;
inline constexpr uint16_t dir_left = 0x00FF;
inline constexpr uint16_t dir_up = 0xFF00;

// Override bits ORed into the effective text attribute.
inline constexpr uint8_t attr_blink_bit = 0x80;
inline constexpr uint8_t attr_intensity_bit = 0x08;

// --- Operations called by the program ---------------------------------------------------

// Resets the screen state: whole-screen window, cursor (0, 0), direction right, no
// translation table, no overrides. The first call also takes the text and fill attribute
// from the cell at column 0, row 1 (bit 7 cleared while bit 7 means blink).
void vid_init();
// Direct writes are our only kind; kept so that the start-up sequence reads as it did.
void vid_prefer_direct();
// Fills the current window with spaces in the fill attribute; the cursor does not move.
void vid_clear();
void vid_cursor_off();
void vid_cursor_on();
uint8_t vid_get_fill();  // the requested fill attribute
// Sets the fill attribute (mapped through the translation table, no overrides).
void vid_set_fill(uint8_t attr);
uint8_t vid_get_attr();  // the requested text attribute
// Sets the text attribute (mapped through the translation table, overrides ORed in).
void vid_set_attr(uint8_t attr);
void vid_goto(int column, int row);
void vid_where(uint8_t* column, uint8_t* row);
uint16_t vid_get_direction();
void vid_set_direction(uint16_t direction);
// Stores, in this order, the window's row origin, column origin, height and width.
void vid_get_window(uint8_t* row, uint8_t* column, uint8_t* height, uint8_t* width);
// Defines the user window; when the user window is active it takes effect at once and the
// cursor moves to (0, 0).
void vid_set_window(int row, int column, int height, int width);
// Makes the user window active (cursor to (0, 0)).
void vid_use_window();
// Makes the full-screen window active again (cursor to (0, 0)).
void vid_use_full_screen();
// Stores 1 if the cursor is shown, else 0.
void vid_cursor_visible(int16_t* shown);
// Writes NUL-terminated text at the cursor, acting on control bytes (BEL, BS, LF, CR).
void vid_puts(const char* text);
// Writes one character at the cursor, acting on control bytes.
void vid_putc(int ch);

// --- Primitives of the format engine and the window manager -----------------------------

// Writes text at the cursor acting on control bytes: NUL ends the text; BEL sounds the
// bell; BS steps the cursor back; LF moves to the next row (on the window's last row the
// window scrolls up one row instead); CR moves to column 0. Other bytes are shown.
void vid_write(std::string_view text);
// Writes every byte of text as its screen character (control bytes included).
void vid_write_raw(std::string_view text);
// Writes ch count times, raw, advancing the cursor.
void vid_repeat(uint8_t ch, int count);
// Sounds the bell.
void vid_bell();

// Fills without moving the cursor, clipped at the window's right edge. The attribute goes
// through the translation table.
void vid_fill(uint8_t ch, uint8_t attr, int count);  // count cells from the cursor
void vid_fill_to_end(uint8_t ch, uint8_t attr);     // from the cursor to the row's end
void vid_fill_row(uint8_t ch, uint8_t attr);        // the cursor's whole row
void vid_fill_window(uint8_t ch, uint8_t attr);     // the whole window
// The same with spaces in the fill attribute.
void vid_blank(int count);
void vid_blank_to_end();
void vid_blank_row();

// Recolours cells (characters kept) without moving the cursor, clipped like the fills.
void vid_recolor(uint8_t attr, int count);
void vid_recolor_to_end(uint8_t attr);
void vid_recolor_row(uint8_t attr);
void vid_recolor_window(uint8_t attr);

// Cursor movement.
void vid_move(int column_step, int row_step);  // by an offset
void vid_step();                               // one step in the output direction
void vid_step_back();                          // one step against the output direction
void vid_tab();                                // to the next column that is a multiple of 8
void vid_newline();                            // LF as vid_write acts on it
void vid_carriage_return();                    // column 0
void vid_goto_column(int column);
void vid_goto_row(int row);
void vid_goto_top_left();
void vid_goto_top_row();        // column kept
void vid_goto_last_row();       // column kept
void vid_goto_last_column();    // row kept
void vid_goto_bottom_right();

// Scrolls the window up (down) by n rows, filling the freed rows with spaces in the fill
// attribute. n = 0 or n at least the window height clears the window.
void vid_scroll_up(int n);
void vid_scroll_down(int n);

// Attribute settings.
uint8_t vid_get_overrides();
void vid_set_overrides(uint8_t bits);  // only bits 7 and 3 count
void vid_set_foreground(uint8_t colour);  // low nibble, the rest kept
void vid_set_background(uint8_t colour);  // high nibble; above 7 only with bright background
void vid_attr_to_fill();  // the text attribute becomes the fill attribute; overrides cleared
bool vid_get_bright_background();
void vid_set_bright_background(bool on);  // bit 7 means bright background instead of blink
const uint8_t* vid_get_translation();
void vid_set_translation(const uint8_t* table);  // 256 bytes, or null for none
uint16_t vid_get_cursor_shape();
void vid_set_cursor_shape(uint16_t shape);  // high byte start line, low byte end line

// --- Inspection --------------------------------------------------------------------------

// The cell shown at an absolute screen position (a blank cell when off the screen).
cell vid_peek(int column, int row);

}  // namespace tx
