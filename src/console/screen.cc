// The text screen: window, cursor, output direction, attributes, text, fills, scrolling.
#include "console/screen.h"

#include <algorithm>

#include "console/console_state.h"

namespace tx {

namespace {

// Control bytes that write_text acts on unless raw; every other byte is drawn as a character.
constexpr uint8_t nul_byte = 0x00, bel_byte = 0x07, bs_byte = 0x08, lf_byte = 0x0A, cr_byte = 0x0D;

// Window rectangles are relative to the area origin, so a cell's absolute position is area origin
// plus window origin plus cursor offset.
int window_abs_column(const screen_state& s, const rect8& w) { return s.area_column + w.column; }
int window_abs_row(const screen_state& s, const rect8& w) { return s.area_row + w.row; }

// The sum is truncated to uint8_t, so stepping left from column 0 gives 255. No uint8_t window
// width exceeds 255, so put_char then skips that cell instead of writing elsewhere.
void advance(screen_state& s) {
  s.cursor_column = static_cast<uint8_t>(s.cursor_column + s.step_column);
  s.cursor_row = static_cast<uint8_t>(s.cursor_row + s.step_row);
}

// Writes one character at the cursor in the effective text attribute and advances the
// cursor; a cell outside the window is not written.
void put_char(console_state& c, uint8_t ch) {
  screen_state& s = c.s;
  rect8 w = effective_window(s);
  // Only the write is clipped; the cursor still advances. Text running past the right edge is
  // dropped, and the cursor ends up outside the window.
  if (s.cursor_column < w.width && s.cursor_row < w.height) {
    surface_put(c, window_abs_column(s, w) + s.cursor_column, window_abs_row(s, w) + s.cursor_row,
                cell{ch, s.attr_eff});
  }
  advance(s);
}

// Calls f(absolute column, absolute row) for count cells of the cursor's row from
// column `from`, clipped to the window.
template <typename F>
void for_run(console_state& c, int from, int count, F f) {
  const screen_state& s = c.s;
  rect8 w = effective_window(s);
  // An empty or non-positive run does nothing. The end is clipped to the window width: with width
  // 80, from 75 and count 320, only columns 75 to 79 are touched.
  if (s.cursor_row >= w.height || from >= w.width || count <= 0) return;
  int end = std::min<int>(w.width, from + count);
  int row = window_abs_row(s, w) + s.cursor_row;
  for (int x = from; x < end; ++x) f(window_abs_column(s, w) + x, row);
}

// Calls f(absolute column, absolute row) for every cell of the window.
template <typename F>
void for_window(console_state& c, F f) {
  // Draws nothing when the clipped window has zero width or height.
  const screen_state& s = c.s;
  rect8 w = effective_window(s);
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) f(window_abs_column(s, w) + x, window_abs_row(s, w) + y);
}

void fill_window(console_state& c, cell v) {
  for_window(c, [&](int x, int y) { surface_put(c, x, y, v); });
}

// Moves the window's rows up (n > 0) or down (n < 0) by |n|, blanking the freed rows.
void scroll(console_state& c, int n) {
  const screen_state& s = c.s;
  rect8 w = effective_window(s);
  cell blank{' ', s.fill_eff};
  int h = w.height;
  int m = n < 0 ? -n : n;
  // A zero count, or one of at least the window height, blanks the whole window instead of
  // shifting it.
  if (m == 0 || m >= h) {
    fill_window(c, blank);
    return;
  }
  int x0 = window_abs_column(s, w), y0 = window_abs_row(s, w);
  // Upward scrolls copy top to bottom, so each source row is read before it is overwritten. With h
  // = 5 and n = 2, rows 0 to 2 take rows 2 to 4, and rows 3 and 4 become blank.
  if (n > 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w.width; ++x)
        surface_put(c, x0 + x, y0 + y, y + m < h ? surface_get(c, x0 + x, y0 + y + m) : blank);
  } else {
    // Downward scrolls copy bottom to top for the same reason. Going top-down would copy an
    // already shifted row again.
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w.width; ++x)
        surface_put(c, x0 + x, y0 + y, y - m >= 0 ? surface_get(c, x0 + x, y0 + y - m) : blank);
  }
}

void line_feed(console_state& c) {
  screen_state& s = c.s;
  rect8 w = effective_window(s);
  // The window scrolls only when the cursor is exactly on the last row; a cursor below the window
  // just moves further down. The column is never changed, so LF does not imply CR.
  if (w.height > 0 && s.cursor_row == w.height - 1) {
    scroll(c, 1);
  } else {
    s.cursor_row = static_cast<uint8_t>(s.cursor_row + 1);
  }
}

void bell(console_state& c) {
  // The count grows even when no output device is attached.
  ++c.bells;
  if (c.out != nullptr) c.out->bell();
}

void write_text(console_state& c, std::string_view text, bool raw) {
  for (char ch8 : text) {
    uint8_t ch = static_cast<uint8_t>(ch8);
    if (raw) {
      put_char(c, ch);
      continue;
    }
    switch (ch) {
      // NUL ends the whole text; later bytes are not processed.
      case nul_byte:
        return;
      case bel_byte:
        bell(c);
        break;
      // BS steps against the output direction and erases nothing.
      case bs_byte:
        c.s.cursor_column = static_cast<uint8_t>(c.s.cursor_column - c.s.step_column);
        c.s.cursor_row = static_cast<uint8_t>(c.s.cursor_row - c.s.step_row);
        break;
      case lf_byte:
        line_feed(c);
        break;
      case cr_byte:
        c.s.cursor_column = 0;
        break;
      default:
        put_char(c, ch);
    }
  }
}

void home(screen_state& s) {
  s.cursor_column = 0;
  s.cursor_row = 0;
}

// Runs op on the current console, then brings the screen up to date.
template <typename F>
void op(F f) {
  console_state& c = con_state();
  f(c);
  console_sync(c);
}

}  // namespace

rect8 effective_window(const screen_state& s) {
  // Clips the active rectangle to the area. With area width 80, a window at column 70 with width
  // 20 gets width 10, and one at column 85 gets width 0.
  rect8 w = s.window();
  w.width = w.column < s.area_width ? std::min<uint8_t>(w.width, s.area_width - w.column) : 0;
  w.height = w.row < s.area_height ? std::min<uint8_t>(w.height, s.area_height - w.row) : 0;
  return w;
}

uint8_t translate_attr(const screen_state& s, uint8_t attr) {
  // A table, when set, is indexed by the full attribute byte, so it needs 256 entries.
  return s.table != nullptr ? s.table[attr] : attr;
}

void refresh_attrs(screen_state& s) {
  // Overrides are ORed in after translation, so the table cannot remove them, and they apply to
  // text only, never to the fill. Call this after any change to attr, fill, overrides or table.
  s.attr_eff = static_cast<uint8_t>(translate_attr(s, s.attr) | s.overrides);
  s.fill_eff = translate_attr(s, s.fill);
}

void vid_init() {
  console_state& c = con_state();
  // Only attr, fill and cursor shape survive a reset; every other field takes its default.
  screen_state fresh;
  fresh.attr = c.s.attr;
  fresh.cursor_shape = c.s.cursor_shape;
  fresh.fill = c.s.fill;
  // The probe runs once per console, guarded by probed. Without bright background, bit 7 means
  // blink and is cleared: 0x9F becomes 0x1F.
  if (!c.probed) {
    // The attribute found at column 0, row 1 becomes the text and fill attribute.
    uint8_t found = c.video[1][0].attr;
    if (!c.bright_background) found &= 0x7F;
    fresh.attr = found;
    fresh.fill = found;
    c.probed = true;
  }
  c.s = fresh;
  refresh_attrs(c.s);
  console_sync(c);
}

void vid_prefer_direct() {}

void vid_clear() {
  op([](console_state& c) { fill_window(c, cell{' ', c.s.fill_eff}); });
}

void vid_cursor_off() {
  op([](console_state& c) { c.s.cursor_hidden = true; });
}

void vid_cursor_on() {
  op([](console_state& c) { c.s.cursor_hidden = false; });
}

uint8_t vid_get_fill() { return con_state().s.fill; }

void vid_set_fill(uint8_t attr) {
  screen_state& s = con_state().s;
  s.fill = attr;
  refresh_attrs(s);
}

uint8_t vid_get_attr() { return con_state().s.attr; }

void vid_set_attr(uint8_t attr) {
  screen_state& s = con_state().s;
  s.attr = attr;
  refresh_attrs(s);
}

void vid_goto(int column, int row) {
  op([&](console_state& c) {
    c.s.cursor_column = static_cast<uint8_t>(column);
    c.s.cursor_row = static_cast<uint8_t>(row);
  });
}

void vid_where(uint8_t* column, uint8_t* row) {
  const screen_state& s = con_state().s;
  if (column != nullptr) *column = s.cursor_column;
  if (row != nullptr) *row = s.cursor_row;
}

uint16_t vid_get_direction() {
  const screen_state& s = con_state().s;
  // Packs the steps in the dir_* layout: a left step of -1 reads back as 0x00FF, the same as
  // dir_left.
  return static_cast<uint16_t>(static_cast<uint8_t>(s.step_column) |
                               (static_cast<uint8_t>(s.step_row) << 8));
}

void vid_set_direction(uint16_t direction) {
  screen_state& s = con_state().s;
  // Each byte is read as signed, so 0xFF becomes a step of -1.
  s.step_column = static_cast<int8_t>(direction & 0xFF);
  s.step_row = static_cast<int8_t>(direction >> 8);
}

void vid_get_window(uint8_t* row, uint8_t* column, uint8_t* height, uint8_t* width) {
  // Returns the active rectangle unclipped, unlike effective_window.
  const rect8& w = con_state().s.window();
  if (row != nullptr) *row = w.row;
  if (column != nullptr) *column = w.column;
  if (height != nullptr) *height = w.height;
  if (width != nullptr) *width = w.width;
}

void vid_set_window(int row, int column, int height, int width) {
  op([&](console_state& c) {
    // rect8 takes column, row, width, height, while the parameters come in the order row, column,
    // height, width.
    c.s.user = rect8{static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                     static_cast<uint8_t>(width), static_cast<uint8_t>(height)};
    // An inactive user window is only stored; the cursor stays where it is.
    if (c.s.user_active) home(c.s);
  });
}

void vid_use_window() {
  op([](console_state& c) {
    c.s.user_active = true;
    home(c.s);
  });
}

void vid_use_full_screen() {
  op([](console_state& c) {
    c.s.user_active = false;
    home(c.s);
  });
}

void vid_cursor_visible(int16_t* shown) {
  if (shown != nullptr) *shown = con_state().s.cursor_hidden ? 0 : 1;
}

void vid_puts(const char* text) {
  if (text == nullptr) return;
  op([&](console_state& c) { write_text(c, std::string_view(text), false); });
}

void vid_putc(int ch) {
  // Only the low byte is written. A zero byte writes nothing, because NUL ends the text.
  char b = static_cast<char>(ch & 0xFF);
  op([&](console_state& c) { write_text(c, std::string_view(&b, 1), false); });
}

void vid_write(std::string_view text) {
  op([&](console_state& c) { write_text(c, text, false); });
}

void vid_write_raw(std::string_view text) {
  op([&](console_state& c) { write_text(c, text, true); });
}

void vid_repeat(uint8_t ch, int count) {
  op([&](console_state& c) {
    // Uses put_char directly, so control bytes are drawn rather than acted on. A count of zero or
    // less writes nothing.
    for (int i = 0; i < count; ++i) put_char(c, ch);
  });
}

void vid_bell() { bell(con_state()); }

void vid_fill(uint8_t ch, uint8_t attr, int count) {
  op([&](console_state& c) {
    // The fill attribute is translated but gets no overrides, unlike text written with put_char.
    cell v{ch, translate_attr(c.s, attr)};
    for_run(c, c.s.cursor_column, count, [&](int x, int y) { surface_put(c, x, y, v); });
  });
}

// 320 cells is more than any window width, so for_run clips the run at the row's end.
void vid_fill_to_end(uint8_t ch, uint8_t attr) { vid_fill(ch, attr, screen_columns * 4); }

void vid_fill_row(uint8_t ch, uint8_t attr) {
  op([&](console_state& c) {
    cell v{ch, translate_attr(c.s, attr)};
    for_run(c, 0, screen_columns * 4, [&](int x, int y) { surface_put(c, x, y, v); });
  });
}

void vid_fill_window(uint8_t ch, uint8_t attr) {
  op([&](console_state& c) { fill_window(c, cell{ch, translate_attr(c.s, attr)}); });
}

void vid_blank(int count) {
  op([&](console_state& c) {
    cell v{' ', c.s.fill_eff};
    for_run(c, c.s.cursor_column, count, [&](int x, int y) { surface_put(c, x, y, v); });
  });
}

void vid_blank_to_end() { vid_blank(screen_columns * 4); }

void vid_blank_row() {
  op([](console_state& c) {
    cell v{' ', c.s.fill_eff};
    for_run(c, 0, screen_columns * 4, [&](int x, int y) { surface_put(c, x, y, v); });
  });
}

namespace {

void recolor_run(console_state& c, int from, int count, uint8_t attr) {
  // The attribute is translated once, then applied to every cell of the run; characters are read
  // back and kept.
  uint8_t a = translate_attr(c.s, attr);
  for_run(c, from, count, [&](int x, int y) {
    cell v = surface_get(c, x, y);
    v.attr = a;
    surface_put(c, x, y, v);
  });
}

}  // namespace

void vid_recolor(uint8_t attr, int count) {
  op([&](console_state& c) { recolor_run(c, c.s.cursor_column, count, attr); });
}

void vid_recolor_to_end(uint8_t attr) { vid_recolor(attr, screen_columns * 4); }

void vid_recolor_row(uint8_t attr) {
  op([&](console_state& c) { recolor_run(c, 0, screen_columns * 4, attr); });
}

void vid_recolor_window(uint8_t attr) {
  op([&](console_state& c) {
    uint8_t a = translate_attr(c.s, attr);
    for_window(c, [&](int x, int y) {
      cell v = surface_get(c, x, y);
      v.attr = a;
      surface_put(c, x, y, v);
    });
  });
}

void vid_move(int column_step, int row_step) {
  op([&](console_state& c) {
    c.s.cursor_column = static_cast<uint8_t>(c.s.cursor_column + column_step);
    c.s.cursor_row = static_cast<uint8_t>(c.s.cursor_row + row_step);
  });
}

// Adds the signed steps, so the uint8_t cursor wraps just as it does in advance.
void vid_step() { vid_move(con_state().s.step_column, con_state().s.step_row); }

void vid_step_back() { vid_move(-con_state().s.step_column, -con_state().s.step_row); }

void vid_tab() {
  op([](console_state& c) {
    // Column 5 goes to 8, and column 8 goes to 16. From 248 upward the result, 256, wraps to
    // column 0.
    c.s.cursor_column = static_cast<uint8_t>((c.s.cursor_column / 8 + 1) * 8);
  });
}

void vid_newline() {
  op([](console_state& c) { line_feed(c); });
}

void vid_carriage_return() {
  op([](console_state& c) { c.s.cursor_column = 0; });
}

void vid_goto_column(int column) {
  op([&](console_state& c) { c.s.cursor_column = static_cast<uint8_t>(column); });
}

void vid_goto_row(int row) {
  op([&](console_state& c) { c.s.cursor_row = static_cast<uint8_t>(row); });
}

void vid_goto_top_left() {
  op([](console_state& c) { home(c.s); });
}

void vid_goto_top_row() {
  op([](console_state& c) { c.s.cursor_row = 0; });
}

void vid_goto_last_row() {
  op([](console_state& c) {
    // A zero-height window gives row 255, which lies outside any window, so output there is
    // clipped.
    c.s.cursor_row = static_cast<uint8_t>(effective_window(c.s).height - 1);
  });
}

void vid_goto_last_column() {
  op([](console_state& c) {
    c.s.cursor_column = static_cast<uint8_t>(effective_window(c.s).width - 1);
  });
}

void vid_goto_bottom_right() {
  op([](console_state& c) {
    rect8 w = effective_window(c.s);
    c.s.cursor_column = static_cast<uint8_t>(w.width - 1);
    c.s.cursor_row = static_cast<uint8_t>(w.height - 1);
  });
}

void vid_scroll_up(int n) {
  op([&](console_state& c) { scroll(c, n); });
}

void vid_scroll_down(int n) {
  op([&](console_state& c) { scroll(c, -n); });
}

uint8_t vid_get_overrides() { return con_state().s.overrides; }

void vid_set_overrides(uint8_t bits) {
  screen_state& s = con_state().s;
  // Only the blink and intensity bits are kept; any other bits passed in are dropped.
  s.overrides = bits & (attr_blink_bit | attr_intensity_bit);
  refresh_attrs(s);
}

void vid_set_foreground(uint8_t colour) {
  const screen_state& s = con_state().s;
  // Goes through vid_set_attr so the effective attribute is recomputed. With attr 0x1F and colour
  // 0x04 the result is 0x14.
  vid_set_attr(static_cast<uint8_t>((s.attr & 0xF0) | (colour & 0x0F)));
}

void vid_set_background(uint8_t colour) {
  const console_state& c = con_state();
  // Without bright background, bit 3 of the colour is dropped so that it cannot set blink: colour
  // 0x0C gives background 0x40.
  uint8_t bg = c.bright_background ? (colour & 0x0F) : (colour & 0x07);
  vid_set_attr(static_cast<uint8_t>((c.s.attr & 0x0F) | (bg << 4)));
}

void vid_attr_to_fill() {
  screen_state& s = con_state().s;
  s.fill = s.attr;
  // The fill never carries overrides, so they are cleared here too, and the text attribute now
  // equals the fill.
  s.overrides = 0;
  refresh_attrs(s);
}

bool vid_get_bright_background() { return con_state().bright_background; }

void vid_set_bright_background(bool on) {
  op([&](console_state& c) { c.bright_background = on; });
}

const uint8_t* vid_get_translation() { return con_state().s.table; }

void vid_set_translation(const uint8_t* table) {
  screen_state& s = con_state().s;
  // Only the pointer is kept; translate_attr reads the table on every later fill and attribute
  // change.
  s.table = table;
  refresh_attrs(s);
}

uint16_t vid_get_cursor_shape() { return con_state().s.cursor_shape; }

void vid_set_cursor_shape(uint16_t shape) {
  op([&](console_state& c) { c.s.cursor_shape = shape; });
}

cell vid_peek(int column, int row) { return current_console().at(column, row); }

}  // namespace tx
