// The console object, output routing between window cells and the screen, and the link
// to the terminal.
#include "console/console.h"

#include "console/console_state.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace tx {

// terminal_show reads the video array as raw bytes, two per cell, so this layout must not change.
static_assert(sizeof(cell) == 2, "a cell is a character byte and an attribute byte");

namespace {

bool on_screen(int column, int row) {
  return column >= 0 && column < screen_columns && row >= 0 && row < screen_rows;
}

// Shows the screen on the terminal.
class terminal_display : public display {
 public:
  // Passes the video buffer as bytes, the hardware cursor, and whether attribute bit 7 means
  // blink, which is the negation of bright_background.
  void show(const console_state& con, bool force) override {
    terminal_show(reinterpret_cast<const uint8_t*>(&con.video[0][0]), screen_columns,
                  screen_rows, hardware_cursor(con), !con.bright_background, force);
  }
  void bell() override { terminal_bell(); }
  bool refresh_due() const override { return terminal_refresh_due(); }
};

// Keys from the terminal, with one key of look-ahead so that a key can be tested for
// without taking it.
class terminal_keys : public key_source {
 public:
  // A key read with zero timeout is held in key_ until take_key clears has_, so repeated tests do
  // not use up keys.
  bool key_waiting() override {
    if (!has_) has_ = terminal_read_key(&key_.ch, &key_.scan, 0);
    return has_;
  }
  // Returns the held key; key_waiting or wait_key must have reported one first, or the stale key_
  // is returned.
  pc_key take_key() override {
    has_ = false;
    return key_;
  }
  // Returns false only when the terminal gives no keys. After a timed-out wait it still returns
  // true, and kbd_getch then asks key_waiting again.
  bool wait_key(int timeout_ms) override {
    if (has_) return true;
    if (!terminal_has_keys()) return false;
    has_ = terminal_read_key(&key_.ch, &key_.scan, timeout_ms);
    return true;
  }

 private:
  pc_key key_;
  bool has_ = false;
};

// The program-wide objects: its console and the terminal's display and key source.
struct program_console {
  console con;
  terminal_display shown;
  terminal_keys keys;
  // Redirected by set_current_console; the free functions act on whatever this points to.
  console* current = &con;
};

program_console& program() {
  static program_console p;
  return p;
}

}  // namespace

console::console() : state_(std::make_unique<console_state>()) {}
console::~console() = default;

// A position off the screen gives a blank cell with attribute 0x07 instead of indexing outside
// video.
cell console::at(int column, int row) const {
  if (!on_screen(column, row)) return cell{' ', 0x07};
  return state_->video[row][column];
}

bool console::cursor_shown() const { return hardware_cursor(*state_).shown; }
int console::cursor_column() const { return hardware_cursor(*state_).column; }
int console::cursor_row() const { return hardware_cursor(*state_).row; }
int console::bells() const { return state_->bells; }
void console::set_display(display* d) { state_->out = d; }
void console::set_keys(key_source* keys) { state_->keys = keys; }

console& current_console() { return *program().current; }

// Null restores the program-wide console. The previous one is returned so scoped_console can put
// it back.
console* set_current_console(console* c) {
  program_console& p = program();
  console* previous = p.current;
  p.current = c != nullptr ? c : &p.con;
  return previous;
}

console_state& con_state() { return current_console().state(); }

// With a window current, the cell goes into that window's own buffer at its offset from the outer
// rectangle. For example, an outer origin of (10,5) and a write at (12,7) gives index 2*ow+2.
void surface_put(console_state& c, int column, int row, cell v) {
  if (c.current != nullptr) {
    int ox, oy, ow, oh;
    wm_outer(c.current, &ox, &oy, &ow, &oh);
    int x = column - ox, y = row - oy;
    if (x < 0 || x >= ow || y < 0 || y >= oh) return;
    wm_cells(c.current)[y * ow + x] = v;
    if (!on_screen(column, row)) return;
    // A direct window also writes to video. Otherwise the row is only marked, and console_sync
    // rebuilds it from the window stack.
    if (wm_current_is_direct(c)) {
      c.video[row][column] = v;
    } else {
      // One bit per screen row.
      c.dirty_rows |= 1u << row;
    }
    return;
  }
  // The desktop: straight onto the screen, where no window hides it.
  if (!on_screen(column, row)) return;
  // Desktop output under a window is dropped so that the window stays visible.
  if (c.wm != nullptr && wm_covers(c, column, row)) return;
  c.video[row][column] = v;
}

cell surface_get(const console_state& c, int column, int row) {
  if (c.current != nullptr) {
    int ox, oy, ow, oh;
    wm_outer(c.current, &ox, &oy, &ow, &oh);
    int x = column - ox, y = row - oy;
    // Outside the current window a read yields a blank in the effective fill attribute.
    if (x < 0 || x >= ow || y < 0 || y >= oh) return cell{' ', c.s.fill_eff};
    return wm_cells(c.current)[y * ow + x];
  }
  if (!on_screen(column, row)) return cell{' ', c.s.fill_eff};
  return c.video[row][column];
}

void console_sync(console_state& c, bool force) {
  if (c.dirty_rows != 0) {
    uint32_t rows = c.dirty_rows;
    // The mask is taken and cleared before the rebuild, so rows marked during it are kept for the
    // next sync.
    c.dirty_rows = 0;
    wm_rebuild_rows(c, rows);
  }
  // A headless console only rebuilds; nothing is drawn.
  if (c.out != nullptr) c.out->show(c, force);
}

terminal_cursor hardware_cursor(const console_state& c) {
  // With a window manager, the cursor follows the top window's state, not the current window's.
  const screen_state& s = c.wm != nullptr ? wm_top_state(c) : c.s;
  terminal_cursor h;
  h.shape = s.cursor_shape;
  rect8 w = effective_window(s);
  // The absolute position is the area origin plus the effective window origin plus the cursor
  // offset.
  h.column = s.area_column + w.column + s.cursor_column;
  h.row = s.area_row + w.row + s.cursor_row;
  // Hidden when switched off, outside the window, or off the screen.
  h.shown = !s.cursor_hidden && s.cursor_column < w.width && s.cursor_row < w.height &&
            on_screen(h.column, h.row);
  return h;
}

bool console_use_terminal() {
  // Signal handlers are installed even when the terminal then fails to start.
  install_signal_handlers();
  program_console& p = program();
  if (!terminal_start()) {
    p.con.set_keys(nullptr);
    return false;
  }
  p.con.set_display(&p.shown);
  // Keys are attached only when the terminal provides them; otherwise kbd_getch returns
  // kbd_no_key.
  p.con.set_keys(terminal_has_keys() ? &p.keys : nullptr);
  return true;
}

void console_flush() { console_sync(con_state(), true); }

bool console_refresh_due() {
  const console_state& c = con_state();
  return c.out != nullptr && c.out->refresh_due();
}

// Always acts on the program-wide console, not the current one. After the first call out is null,
// so a repeat skips the sync.
void console_release_terminal() {
  program_console& p = program();
  if (p.con.state().out != nullptr) console_sync(p.con.state(), true);
  p.con.set_display(nullptr);
  p.con.set_keys(nullptr);
  terminal_stop();
}

}  // namespace tx
