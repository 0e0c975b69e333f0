// Overlapping framed windows over the text screen.
//
// Each window is a rectangle with its own cells, frame, drop shadow, attributes and saved
// screen state; windows are stacked, and the screen always shows the stack:
//   start with the desktop (spaces in the fill attribute current at win_init); then, for
//   every open window from the bottom to the top, apply its shadow to the shadow rectangle
//   and copy its cells over its outer rectangle.
// Screen output (screen.h) goes to the interior of the current window. The caller supplies
// the memory of the manager and of every window; the manager allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx {

// Handle of the desktop, below all windows. Windows get 0x8001-0x8FFF.
inline constexpr int win_desktop = 0x8000;

// Size of the workspace that win_init takes, and of a window's own record (the window's
// cells follow it in the window's memory).
inline constexpr size_t win_workspace_size = 844;
inline constexpr size_t win_record_size = 134;

// Frame character sets (WindowSpec::frame_set, used when frame_chars is null); their
// characters are the box frames of support/frames.h.
inline constexpr uint16_t frame_none = 0xFFFF;
inline constexpr uint16_t frame_single = 0xFFFE;       // box_single
inline constexpr uint16_t frame_double = 0xFFFD;       // box_double
inline constexpr uint16_t frame_double_side = 0xFFFC;  // box_double_side
inline constexpr uint16_t frame_double_top = 0xFFFB;   // box_double_top
inline constexpr uint16_t frame_block = 0xFFFA;        // box_block
inline constexpr uint16_t frame_half_block = 0xFFF9;   // box_half_block

// Shadow character sets (WindowSpec::shadow_set, used when shadow_chars is null).
inline constexpr uint16_t shadow_none = 0xFFFF;
inline constexpr uint16_t shadow_transparent = 0xFFFE;  // keeps every character underneath
inline constexpr uint16_t shadow_block = 0xFFFD;  // DC DC DC DB DF DF DF DB DB, one row taller

// Shadow flags.
inline constexpr uint8_t shadow_flag_off = 0x80;
inline constexpr uint8_t shadow_flag_wider = 0x02;
inline constexpr uint8_t shadow_flag_taller = 0x01;

// WindowSpec::cursor values; any other value keeps the cursor's state.
inline constexpr uint8_t win_cursor_shown = 0;
inline constexpr uint8_t win_cursor_hidden = 1;
inline constexpr uint8_t win_cursor_keep = 2;

// How a window is to look. Fields follow the 31-byte window record; pointers stand
// for the far pointers, and the sentinel words for the special pointer values.
struct WindowSpec {
  int16_t column = 0;        // outer top-left corner (may lie off the screen)
  int16_t row = 0;
  uint8_t width = 0;         // outer size; 255 is taken as 254
  uint8_t height = 0;
  uint8_t attr = 0xFF;       // text and fill attribute; 0xFF = the current fill attribute
  uint8_t inset_top = 0;     // interior = outer rectangle minus the insets
  uint8_t inset_right = 0;
  uint8_t inset_bottom = 0;
  uint8_t inset_left = 0;
  const uint8_t* frame_chars = nullptr;  // 8 characters: TL, top, TR, right, BR, bottom,
                                         // BL, left; null: frame_set decides
  uint16_t frame_set = frame_none;
  uint8_t frame_attr = 0xFF;  // 0xFF = the window attribute
  int8_t shadow_column = 0;   // shadow offset
  int8_t shadow_row = 0;
  uint8_t shadow_flags = shadow_flag_off;
  const uint8_t* shadow_chars = nullptr;  // 9 characters (3 x 3 pattern); 0xFE and 0xFF
                                          // keep the character underneath; null:
                                          // shadow_set decides
  uint16_t shadow_set = shadow_none;
  uint8_t shadow_attr = 0x08;  // 0xFE/0xFF keep; 0xF0-0xFD foreground only; else replace
  bool keep_translation = true;            // keep the current attribute translation table
  const uint8_t* translation = nullptr;    // else this one (null: none)
  uint8_t cursor = win_cursor_keep;
  uint16_t cursor_shape = 0xFFFF;          // 0xFFFF = keep
};

// The program's two windows: the full-screen main window and the termination question.
extern const WindowSpec main_window_spec;
extern const WindowSpec question_window_spec;

// Starts the manager with the desktop as the only, current window. The workspace must
// hold win_workspace_size bytes, aligned for any object, and live while the manager runs.
void win_init(void* workspace);
// Bytes of memory the window needs: win_record_size + 2 x width x height; 0 if that
// exceeds 65535 or ws is null.
uint16_t win_size(const WindowSpec* ws);
// Opens the window on top of the stack and makes it current. memory holds win_size(ws)
// bytes, aligned for any object. Returns its handle, or -1 (manager not started, no free
// handle, null arguments); nothing is drawn on failure.
int win_open(const WindowSpec* ws, void* memory);
// Closes a window: the screen below it is shown again, and if it was current the top-most
// remaining window becomes current with its saved screen state. Returns the window's
// memory, or null for the desktop, a handle of no open window, or before win_init.
void* win_close(int handle);
// Makes an open window (or the desktop) current without changing the stack. Returns 0,
// or -1 for a handle of no open window.
int win_select(int handle);
// The current window's handle (win_desktop before any window is opened), or -1 before
// win_init.
int win_current();

}  // namespace tx
