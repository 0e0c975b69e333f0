// The console's state: video memory, screen state, keyboard state and the window
// manager's anchor. Internal to the console library.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/terminal.h"

namespace tx {

// A rectangle in 8-bit coordinates (relative to the window manager's area).
struct rect8 {
  uint8_t column = 0;
  uint8_t row = 0;
  uint8_t width = 0;
  uint8_t height = 0;
};

// The screen state of one window: what the screen layer works with while that window is
// current, and what the window manager saves while it is not.
struct screen_state {
  // The area the window manager allows, in absolute screen coordinates.
  int16_t area_column = 0;
  int16_t area_row = 0;
  uint8_t area_width = screen_columns;
  uint8_t area_height = screen_rows;
  rect8 full{0, 0, screen_columns, screen_rows};  // full-screen window, relative to the area
  rect8 user{0, 0, screen_columns, screen_rows};  // user window, relative to the area
  bool user_active = false;
  uint8_t cursor_column = 0;  // relative to the window; may lie outside it
  uint8_t cursor_row = 0;
  int8_t step_column = 1;     // output direction
  int8_t step_row = 0;
  uint8_t attr = 0x07;        // requested text attribute
  uint8_t attr_eff = 0x07;    // translated, overrides ORed in
  uint8_t overrides = 0;      // bits 7 and 3
  uint8_t fill = 0x07;        // requested fill attribute
  uint8_t fill_eff = 0x07;    // translated
  bool cursor_hidden = false;
  uint16_t cursor_shape = 0x0607;
  const uint8_t* table = nullptr;  // attribute translation table, or none

  const rect8& window() const { return user_active ? user : full; }
};

struct window_record;
struct wm_core;

struct console_state {
  cell video[screen_rows][screen_columns];
  screen_state s;
  bool bright_background = false;  // attribute bit 7 means bright background, not blink
  bool probed = false;             // vid_init has taken the start attributes
  int bells = 0;
  display* out = nullptr;

  // Keyboard.
  key_source* keys = nullptr;
  kbd_idle_fn idle = nullptr;
  bool enhanced = false;
  bool pending = false;       // the second byte of an extended key is due
  uint8_t pending_code = 0;

  // Window manager: null until win_init. current is null while the desktop is current.
  wm_core* wm = nullptr;
  window_record* current = nullptr;
  uint32_t dirty_rows = 0;    // screen rows to rebuild from the window stack
};

// The current console's state.
console_state& con_state();

// --- Screen layer internals shared with the window manager -------------------------------

// The effective window rectangle: the active window clipped to the area (relative to it).
rect8 effective_window(const screen_state& s);
// Maps an attribute through the translation table.
uint8_t translate_attr(const screen_state& s, uint8_t attr);
// Recomputes the effective text and fill attributes from the requested ones.
void refresh_attrs(screen_state& s);
// Stores a cell at an absolute position of the current window's surface (its cells, or the
// screen for the desktop), keeping the screen up to date.
void surface_put(console_state& c, int column, int row, cell v);
cell surface_get(const console_state& c, int column, int row);
// Rebuilds the dirty screen rows and hands the screen to the display.
void console_sync(console_state& c, bool force = false);
// The hardware cursor: whether it is shown, its absolute column and row, and its shape.
terminal_cursor hardware_cursor(const console_state& c);

// Window manager hooks used by the screen layer.
// Whether the current window writes straight to the screen (top of stack, wholly on it).
bool wm_current_is_direct(const console_state& c);
// Whether an absolute screen cell is covered by a window or its shadow.
bool wm_covers(const console_state& c, int column, int row);
// Rebuilds the given screen rows from the window stack.
void wm_rebuild_rows(console_state& c, uint32_t rows);
// The screen state of the top-most window (the live one when it is current).
const screen_state& wm_top_state(const console_state& c);
// The cells and outer rectangle of a window record.
cell* wm_cells(window_record* w);
void wm_outer(const window_record* w, int* column, int* row, int* width, int* height);

}  // namespace tx
