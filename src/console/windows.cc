// The window manager: window records in caller memory, the stack, composition of the
// screen from the stack, opening and closing.
#include "console/windows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/console_state.h"
#include "support/frames.h"

namespace tx {

// One window; lives at the start of the window's memory, its cells right after
// win_record_size bytes.
struct window_record {
  // Neighbours in the stack; the bottom window has no below, and the top window has no above.
  window_record* below = nullptr;
  window_record* above = nullptr;
  screen_state saved;  // the screen state while the window is not current
  // The outer rectangle is in absolute screen coordinates and may lie partly off the screen;
  // composition and row_mask clip it.
  int16_t column = 0;  // outer rectangle
  int16_t row = 0;
  uint8_t width = 0;
  uint8_t height = 0;
  // The shadow rectangle is absolute, computed from the window origin plus the WindowSpec offsets.
  int16_t shadow_column = 0;  // shadow rectangle
  int16_t shadow_row = 0;
  uint8_t shadow_width = 0;
  uint8_t shadow_height = 0;
  // A handle in the range first_handle to last_handle, unique among open windows.
  uint16_t handle = 0;
  bool has_frame = false;
  bool has_shadow = false;
  uint8_t attr = 0;
  // A frame side is drawn only where its inset is at least 1; the interior is the outer rectangle
  // minus all four insets.
  uint8_t inset_top = 0, inset_right = 0, inset_bottom = 0, inset_left = 0;
  box_frame frame = {};
  uint8_t frame_attr = 0;
  // A 3 x 3 pattern indexed by row part times 3 plus column part, each part being first, middle or
  // last.
  uint8_t shadow_chars[9] = {};
  uint8_t shadow_attr = 0;
  uint8_t shadow_mode = 0;  // one of the shadow_attr_* values below
};

// The manager's anchor, at the start of the workspace.
struct wm_core {
  // Not linked into the stack. It holds the desktop handle and the screen state saved while no
  // window is current.
  window_record desktop;            // the desktop's handle and saved screen state
  window_record* bottom = nullptr;  // open windows, bottom of the stack first
  window_record* top = nullptr;
  uint8_t desktop_attr = 0x07;      // background: spaces in this attribute
  // Composition scratch space inside the workspace, one screen row wide.
  cell* row_buffer = nullptr;       // one screen row under composition
};

static_assert(sizeof(window_record) <= win_record_size, "a window record fits its 134 bytes");

namespace {

// Workspace layout: the anchor in the first two record sizes, then two row buffers. row_buffer
// points at the first of them.
constexpr size_t core_bytes = 2 * win_record_size;
constexpr size_t row_buffer_bytes = 288;
static_assert(sizeof(wm_core) <= core_bytes, "the manager's anchor fits its workspace part");
static_assert(core_bytes + 2 * row_buffer_bytes == win_workspace_size, "workspace layout");
static_assert(row_buffer_bytes >= screen_columns * sizeof(cell), "a row buffer holds a row");

// 4095 handles; lowest_free_handle keeps one flag per handle on the stack.
constexpr int first_handle = 0x8001;
constexpr int last_handle = 0x8FFF;
// A side of 255 in a WindowSpec stands for 254, both when sizing and when opening.
constexpr int max_outer_side = 254;

// Set from shadow_attr: 0xFE and 0xFF keep the underlying attribute, 0xF0 to 0xFD replace only its
// foreground nibble, and lower values replace it whole.
constexpr uint8_t shadow_attr_keep = 0, shadow_attr_foreground = 1, shadow_attr_replace = 2;
// A shadow character equal to either value leaves the underlying character in place.
constexpr uint8_t shadow_keep_char1 = 0xFE, shadow_keep_char2 = 0xFF;

// The built-in frame sets, from frame_single (0xFFFE) down to frame_half_block (0xFFF9).
constexpr const box_frame* frame_sets[6] = {&box_single, &box_double, &box_double_side,
                                            &box_double_top, &box_block, &box_half_block};
// The 3 x 3 pattern used for shadow_block.
constexpr uint8_t shadow_block_chars[9] = {0xDC, 0xDC, 0xDC, 0xDB, 0xDF, 0xDF, 0xDF, 0xDB, 0xDB};

// Eight spaces, copied as the main window's frame characters.
constexpr uint8_t main_frame[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

uint8_t outer_side(uint8_t v) { return v == 255 ? max_outer_side : v; }

// Records are built with placement new, so caller memory must be aligned. Misaligned memory makes
// win_init do nothing and win_open return -1.
bool aligned_for(const void* p, size_t alignment) {
  return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

window_record* find_open(const wm_core& wm, int handle) {
  for (window_record* w = wm.bottom; w != nullptr; w = w->above)
    if (w->handle == handle) return w;
  return nullptr;
}

// Reuses the lowest freed handle: after opening 0x8001 to 0x8003 and closing 0x8002, the next open
// gets 0x8002. Returns -1 only when all 4095 handles are in use.
int lowest_free_handle(const wm_core& wm) {
  constexpr int handle_count = last_handle - first_handle + 1;
  bool used[handle_count] = {};
  for (const window_record* w = wm.bottom; w != nullptr; w = w->above)
    used[w->handle - first_handle] = true;
  for (int i = 0; i < handle_count; ++i)
    if (!used[i]) return first_handle + i;
  return -1;
}

// Screen rows (as a bit mask) covered by rows [row, row + height).
uint32_t row_mask(int row, int height) {
  uint32_t mask = 0;
  // Rows are clipped to the screen: row -2 with height 5 gives rows 0 to 2, mask 0x7.
  for (int y = std::max(row, 0); y < std::min(row + height, screen_rows); ++y) mask |= 1u << y;
  return mask;
}

uint32_t rows_of(const window_record& w) {
  // The shadow rows are included, so closing or opening a window also recomposes the rows its
  // shadow touched.
  uint32_t mask = row_mask(w.row, w.height);
  if (w.has_shadow) mask |= row_mask(w.shadow_row, w.shadow_height);
  return mask;
}

// Index (0 first, 1 middle, 2 last) of position i in a run of n.
int pattern_index(int i, int n) {
  // Checking first wins, so a run of 1 always uses the first entry, and a run of 2 uses first then
  // last.
  if (i == 0) return 0;
  if (i == n - 1) return 2;
  return 1;
}

void apply_shadow(const window_record& w, int y, cell* row) {
  // The caller must pass a row inside the shadow rectangle; columns are clipped to the screen
  // here.
  int ry = y - w.shadow_row;
  int pattern_row = pattern_index(ry, w.shadow_height) * 3;
  int x0 = std::max<int>(w.shadow_column, 0);
  int x1 = std::min<int>(w.shadow_column + w.shadow_width, screen_columns);
  for (int x = x0; x < x1; ++x) {
    cell& under = row[x];
    uint8_t ch = w.shadow_chars[pattern_row + pattern_index(x - w.shadow_column, w.shadow_width)];
    if (ch != shadow_keep_char1 && ch != shadow_keep_char2) under.ch = ch;
    // In keep mode the attribute is untouched. In foreground mode, shadow_attr 0xF8 over 0x1F
    // gives 0x18.
    if (w.shadow_mode == shadow_attr_foreground) {
      under.attr = static_cast<uint8_t>((under.attr & 0xF0) | (w.shadow_attr & 0x0F));
    } else if (w.shadow_mode == shadow_attr_replace) {
      under.attr = w.shadow_attr;
    }
  }
}

void save_current(console_state& c) {
  if (c.current != nullptr) {
    c.current->saved = c.s;
  } else {
    c.wm->desktop.saved = c.s;
  }
}

// The frame of the window: the WindowSpec's own characters or a built-in set, or none.
void fill_frame(window_record& w, const WindowSpec& ws) {
  // A frame attribute of 0xFF means the window's own attribute, so w.attr must be set before this
  // runs.
  w.frame_attr = ws.frame_attr == 0xFF ? w.attr : ws.frame_attr;
  if (ws.frame_chars != nullptr) {
    std::memcpy(&w.frame, ws.frame_chars, sizeof w.frame);
    w.has_frame = true;
  } else if (ws.frame_set <= frame_single && ws.frame_set >= frame_half_block) {
    w.frame = *frame_sets[frame_single - ws.frame_set];
    w.has_frame = true;
  }
}

// The shadow of the window: its attribute mode, characters and rectangle (the block set
// makes it one row taller and its attribute foreground-only).
void fill_shadow(window_record& w, const WindowSpec& ws) {
  uint8_t flags = ws.shadow_flags;
  w.shadow_attr = ws.shadow_attr;
  // The mode is set even when the shadow is off; the record just never uses it then.
  if (ws.shadow_attr >= 0xFE) {
    w.shadow_mode = shadow_attr_keep;
  } else if (ws.shadow_attr >= 0xF0) {
    w.shadow_mode = shadow_attr_foreground;
  } else {
    w.shadow_mode = shadow_attr_replace;
  }
  if ((flags & shadow_flag_off) == 0) {
    if (ws.shadow_chars != nullptr) {
      std::memcpy(w.shadow_chars, ws.shadow_chars, sizeof w.shadow_chars);
      w.has_shadow = true;
    } else if (ws.shadow_set == shadow_transparent) {
      std::memset(w.shadow_chars, shadow_keep_char1, sizeof w.shadow_chars);
      w.has_shadow = true;
    } else if (ws.shadow_set == shadow_block) {
      std::memcpy(w.shadow_chars, shadow_block_chars, sizeof w.shadow_chars);
      w.has_shadow = true;
      // The taller flag is local, so it changes only the rectangle below. A replace attribute is
      // narrowed to foreground only.
      flags |= shadow_flag_taller;
      if (w.shadow_mode == shadow_attr_replace) w.shadow_mode = shadow_attr_foreground;
    }
  }
  // The rectangle is computed even without a shadow. For the question window it lies at (28, 10),
  // size 24 x 5.
  w.shadow_column = static_cast<int16_t>(w.column + ws.shadow_column);
  w.shadow_row = static_cast<int16_t>(w.row + ws.shadow_row);
  w.shadow_width = static_cast<uint8_t>(w.width + ((flags & shadow_flag_wider) ? 1 : 0));
  w.shadow_height = static_cast<uint8_t>(w.height + ((flags & shadow_flag_taller) ? 1 : 0));
}

void fill_record(window_record& w, const WindowSpec& ws, const console_state& c, int handle) {
  w.handle = static_cast<uint16_t>(handle);
  w.column = ws.column;
  w.row = ws.row;
  w.width = outer_side(ws.width);
  w.height = outer_side(ws.height);
  w.inset_top = ws.inset_top;
  w.inset_bottom = ws.inset_bottom;
  // Insets that do not fit are cleared in pairs: height 5 with top 3 and bottom 3 clears both.
  // This keeps interior_state's subtractions from going below zero.
  if (w.inset_top + w.inset_bottom > w.height) w.inset_top = w.inset_bottom = 0;
  w.inset_left = ws.inset_left;
  w.inset_right = ws.inset_right;
  if (w.inset_left + w.inset_right > w.width) w.inset_left = w.inset_right = 0;
  // 0xFF takes the current requested fill attribute, untranslated; translation happens when the
  // window's state is refreshed.
  w.attr = ws.attr == 0xFF ? c.s.fill : ws.attr;
  fill_frame(w, ws);
  fill_shadow(w, ws);
}

// Draws one side of the frame: an optional corner, then a run of side characters, in the
// given direction from (column, row) of the outer rectangle.
void draw_side(int column, int row, uint16_t direction, bool corner, uint8_t corner_ch,
               uint8_t side_ch, int run) {
  // Coordinates are relative to the whole outer rectangle, because opening_state sets the window
  // to it. vid_repeat moves the cursor in the set direction, which lays out the run.
  vid_goto(column, row);
  vid_set_direction(direction);
  if (corner) vid_repeat(corner_ch, 1);
  vid_repeat(side_ch, run);
}

void draw_frame(const window_record& w) {
  // Each side draws the corner it starts from only if the side before it exists, and its run
  // excludes corners owned by its neighbours. Each corner is therefore drawn once.
  bool t = w.inset_top >= 1, r = w.inset_right >= 1, b = w.inset_bottom >= 1,
       l = w.inset_left >= 1;
  const box_frame& f = w.frame;
  int width = w.width, height = w.height;
  // With all insets at 1 and width 24: top left corner at column 0, then 22 top characters; the
  // right side starts at (23, 0) with the top-right corner and runs 3 rows down.
  if (t) draw_side(0, 0, dir_right, l, f.top_left, f.top, width - l - r);
  if (r) draw_side(width - 1, 0, dir_down, t, f.top_right, f.right, height - t - b);
  if (b) draw_side(width - 1, height - 1, dir_left, r, f.bottom_right, f.bottom, width - r - l);
  if (l) draw_side(0, height - 1, dir_up, b, f.bottom_left, f.left, height - b - t);
}

// Puts a window on top of the stack.
void push_on_top(wm_core& wm, window_record* w) {
  // The new record's above is already null from its construction; an empty stack makes it the
  // bottom as well.
  w->below = wm.top;
  if (wm.top != nullptr) {
    wm.top->above = w;
  } else {
    wm.bottom = w;
  }
  wm.top = w;
}

// The screen state of a window being opened: its attribute, no overrides, rightward
// output, output set to the whole outer rectangle while it is cleared and framed; the
// translation table, cursor state and shape as the WindowSpec asks or as `current` has them.
screen_state opening_state(const window_record& w, const WindowSpec& ws,
                           const screen_state& current) {
  // Starts from a default state, so cursor, direction, overrides and the user-window flag take
  // their defaults. Only the translation table, cursor visibility and cursor shape can come from
  // the current state.
  screen_state s;
  s.table = ws.keep_translation ? current.table : ws.translation;
  s.attr = s.fill = w.attr;
  if (ws.cursor == win_cursor_shown) {
    s.cursor_hidden = false;
  } else if (ws.cursor == win_cursor_hidden) {
    s.cursor_hidden = true;
  } else {
    s.cursor_hidden = current.cursor_hidden;
  }
  // 0xFFFF keeps the current shape.
  s.cursor_shape = ws.cursor_shape == 0xFFFF ? current.cursor_shape : ws.cursor_shape;
  s.area_column = w.column;
  s.area_row = w.row;
  s.area_width = w.width;
  s.area_height = w.height;
  // While the window is cleared and framed, output covers the whole outer rectangle, frame cells
  // included.
  s.full = s.user = rect8{0, 0, w.width, w.height};
  refresh_attrs(s);
  return s;
}

// The state `s` with the window's interior as the active window, the cursor at its home.
screen_state interior_state(const window_record& w, screen_state s) {
  // Insets are already limited by fill_record, so these sizes cannot go below zero.
  s.area_column = static_cast<int16_t>(w.column + w.inset_left);
  s.area_row = static_cast<int16_t>(w.row + w.inset_top);
  s.area_width = static_cast<uint8_t>(w.width - w.inset_left - w.inset_right);
  s.area_height = static_cast<uint8_t>(w.height - w.inset_top - w.inset_bottom);
  s.full = s.user = rect8{0, 0, s.area_width, s.area_height};
  // Any user window of the opening state is replaced by the interior and deactivated.
  s.user_active = false;
  s.cursor_column = s.cursor_row = 0;
  return s;
}

}  // namespace

cell* wm_cells(window_record* w) {
  // Cells start win_record_size bytes in and are stored row by row, width cells per row, as
  // wm_rebuild_rows reads them.
  return reinterpret_cast<cell*>(reinterpret_cast<uint8_t*>(w) + win_record_size);
}

void wm_outer(const window_record* w, int* column, int* row, int* width, int* height) {
  *column = w->column;
  *row = w->row;
  *width = w->width;
  *height = w->height;
}

bool wm_current_is_direct(const console_state& c) {
  const window_record* w = c.current;
  // True only for the current window when it is also the top of the stack and lies wholly on the
  // screen.
  return w != nullptr && w == c.wm->top && w->column >= 0 && w->row >= 0 &&
         w->column + w->width <= screen_columns && w->row + w->height <= screen_rows;
}

bool wm_covers(const console_state& c, int column, int row) {
  // Shadows count as covering; both rectangles are tested for every open window.
  for (const window_record* w = c.wm->bottom; w != nullptr; w = w->above) {
    if (column >= w->column && column < w->column + w->width && row >= w->row &&
        row < w->row + w->height)
      return true;
    if (w->has_shadow && column >= w->shadow_column &&
        column < w->shadow_column + w->shadow_width && row >= w->shadow_row &&
        row < w->shadow_row + w->shadow_height)
      return true;
  }
  return false;
}

void wm_rebuild_rows(console_state& c, uint32_t rows) {
  wm_core& wm = *c.wm;
  cell* buf = wm.row_buffer;
  // Each marked row starts as desktop blanks. Windows are then laid on from bottom to top, so
  // higher windows and their shadows cover lower ones.
  for (int y = 0; y < screen_rows; ++y) {
    if ((rows & (1u << y)) == 0) continue;
    std::fill(buf, buf + screen_columns, cell{' ', wm.desktop_attr});
    for (window_record* w = wm.bottom; w != nullptr; w = w->above) {
      // A window's shadow goes on before its cells, so where the two overlap the window's own
      // cells show.
      if (w->has_shadow && y >= w->shadow_row && y < w->shadow_row + w->shadow_height)
        apply_shadow(*w, y, buf);
      if (y < w->row || y >= w->row + w->height) continue;
      const cell* src = wm_cells(w) + (y - w->row) * w->width;
      int x0 = std::max<int>(w->column, 0);
      int x1 = std::min<int>(w->column + w->width, screen_columns);
      for (int x = x0; x < x1; ++x) buf[x] = src[x - w->column];
    }
    // Only rows whose bit is set are copied to video; the rest keep their previous contents.
    std::copy(buf, buf + screen_columns, c.video[y]);
  }
}

const screen_state& wm_top_state(const console_state& c) {
  const window_record* top = c.wm->top;
  // The current window's live state is c.s; saved is only written when another window is selected
  // or opened.
  if (top == nullptr || top == c.current) return c.s;
  return top->saved;
}

// Covers the whole screen with no insets, so no frame side is drawn. Its transparent shadow at
// offset 0 lies under the window itself.
const WindowSpec main_window_spec = {
    .column = 0,
    .row = 0,
    .width = 80,
    .height = 25,
    .attr = 0x1F,
    .frame_chars = main_frame,
    .frame_attr = 0x1F,
    .shadow_column = 0,
    .shadow_row = 0,
    .shadow_flags = 0,
    .shadow_set = shadow_transparent,
    .shadow_attr = 0x08,
    .keep_translation = true,
    .cursor = win_cursor_hidden,
    .cursor_shape = 0xFFFF,
};

// A 24 x 5 window with a one-cell double frame, leaving a 22 x 3 interior. Its shadow attribute
// 0x08 is below 0xF0, so it replaces the underlying attribute.
const WindowSpec question_window_spec = {
    .column = 27,
    .row = 9,
    .width = 24,
    .height = 5,
    .attr = 0x6E,
    .inset_top = 1,
    .inset_right = 1,
    .inset_bottom = 1,
    .inset_left = 1,
    .frame_set = frame_double,
    .frame_attr = 0x6E,
    .shadow_column = 1,
    .shadow_row = 1,
    .shadow_flags = 0,
    .shadow_set = shadow_transparent,
    .shadow_attr = 0x08,
    .keep_translation = true,
    .cursor = win_cursor_hidden,
    .cursor_shape = 0xFFFF,
};

void win_init(void* workspace) {
  console_state& c = con_state();
  // Null or misaligned workspace leaves c.wm as it was, so win_open keeps failing if the manager
  // was never set up.
  if (workspace == nullptr || !aligned_for(workspace, alignof(wm_core))) return;
  auto* base = static_cast<uint8_t*>(workspace);
  // A second call builds a new anchor with an empty stack; any record open until then is no longer
  // reachable.
  wm_core* wm = new (base) wm_core();
  wm->desktop.handle = static_cast<uint16_t>(win_desktop);
  // The desktop background takes the effective fill attribute at this moment.
  wm->desktop_attr = c.s.fill_eff;
  wm->row_buffer = reinterpret_cast<cell*>(base + core_bytes);
  c.wm = wm;
  c.current = nullptr;
  c.dirty_rows = 0;
}

uint16_t win_size(const WindowSpec* ws) {
  if (ws == nullptr) return 0;
  // Two bytes per cell: a 24 x 5 window needs win_record_size plus 240 bytes. A 255 x 255 request
  // counts as 254 x 254, exceeds 0xFFFF and yields 0.
  uint32_t bytes = win_record_size + 2u * outer_side(ws->width) * outer_side(ws->height);
  return bytes > 0xFFFF ? 0 : static_cast<uint16_t>(bytes);
}

int win_open(const WindowSpec* ws, void* memory) {
  console_state& c = con_state();
  // memory must hold at least win_size bytes; only null pointers and alignment are checked here.
  if (c.wm == nullptr || ws == nullptr || memory == nullptr ||
      !aligned_for(memory, alignof(window_record)))
    return -1;
  int handle = lowest_free_handle(*c.wm);
  if (handle < 0) return -1;

  // The outgoing state is saved before current changes, so selecting or closing later restores it.
  save_current(c);
  window_record* w = new (memory) window_record();
  fill_record(*w, *ws, c, handle);
  push_on_top(*c.wm, w);
  c.current = w;
  c.s = opening_state(*w, *ws, c.s);
  vid_clear();
  // vid_set_attr translates the frame attribute and adds overrides, which the fresh state leaves
  // at none. The window attribute is restored afterwards, and the direction is reset because
  // draw_frame leaves it on the last side's direction.
  if (w->has_frame) {
    vid_set_attr(w->frame_attr);
    draw_frame(*w);
    vid_set_attr(w->attr);
    vid_set_direction(dir_right);
  }
  c.s = interior_state(*w, c.s);
  // The shadow rows are marked as well, since the shadow changes cells outside the window.
  c.dirty_rows |= rows_of(*w);
  console_sync(c);
  return handle;
}

void* win_close(int handle) {
  console_state& c = con_state();
  if (c.wm == nullptr || handle == win_desktop) return nullptr;
  window_record* w = find_open(*c.wm, handle);
  if (w == nullptr) return nullptr;

  if (w->below != nullptr) {
    w->below->above = w->above;
  } else {
    c.wm->bottom = w->above;
  }
  if (w->above != nullptr) {
    w->above->below = w->below;
  } else {
    c.wm->top = w->below;
  }
  // The new current window is the top of the stack, not the one current before this window opened.
  // Closing a non-current window leaves the current one alone.
  if (w == c.current) {
    c.current = c.wm->top;
    c.s = c.current != nullptr ? c.current->saved : c.wm->desktop.saved;
  }
  c.dirty_rows |= rows_of(*w);
  console_sync(c);
  // Returns the caller's memory, since the record sits at its start, so the caller can reuse it.
  return w;
}

int win_select(int handle) {
  console_state& c = con_state();
  if (c.wm == nullptr) return -1;
  window_record* w = nullptr;
  if (handle != win_desktop) {
    w = find_open(*c.wm, handle);
    if (w == nullptr) return -1;
  }
  // Selecting never changes stack order; a lower window becomes current without being raised.
  if (w == c.current) return 0;
  save_current(c);
  c.current = w;
  c.s = w != nullptr ? w->saved : c.wm->desktop.saved;
  console_sync(c);
  return 0;
}

int win_current() {
  const console_state& c = con_state();
  if (c.wm == nullptr) return -1;
  return c.current != nullptr ? c.current->handle : win_desktop;
}

}  // namespace tx
