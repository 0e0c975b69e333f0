// The terminal (ncursesw), and the stderr lines it holds back while it shows the screen.
#include "platform/terminal.h"

#include <langinfo.h>
#include <pthread.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "platform/signals.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these two would shadow our own names.
#undef columns
#undef lines

namespace tx {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto refresh_interval = std::chrono::milliseconds(50);
constexpr auto poll_interval = std::chrono::milliseconds(5);
constexpr int wait_slice_ms = 50;
constexpr int esc_delay_ms = 25;
constexpr int max_cells = 256 * 256;
// The smallest terminal that shows the whole PC screen.
constexpr int min_columns = 80;
constexpr int min_rows = 25;

// Set by SIGWINCH; the size is looked at again by the next drawing or key wait.
volatile sig_atomic_t g_resized = 0;
extern "C" void on_resize_signal(int) { g_resized = 1; }

// What a crash handler needs to give the terminal back: only plain data, constant
// initialised, so that it can be read from a signal handler at any time.
struct emergency_state {
  volatile sig_atomic_t active = 0;
  char restore_seq[256] = {};
  size_t restore_len = 0;
  struct termios tio = {};
  bool have_tio = false;
};
emergency_state g_emergency;

// How the 16 PC colours reach the terminal.
enum class colour_mode {
  none,      // no colours: reverse video for a background, bold for bright
  ansi8,     // the 8 ANSI colours, bold for bright
  ansi16,    // the 16 ANSI colours, in the terminal's own palette
  vga256,    // the nearest entries of the 256-colour cube to the VGA colours
  vga_rgb,   // the VGA colours themselves (24-bit)
};

// The terminal's state while it is in use, and the queued log lines.
struct terminal_state {
  bool active = false;
  // The terminal became smaller than the screen: curses is left and nothing is drawn or
  // read until it is large enough again.
  bool suspended = false;
  bool keys = false;
  bool exit_hook = false;
  SCREEN* screen = nullptr;
  int columns = 0;
  int rows = 0;
  std::vector<uint8_t> pending;  // cells to show
  std::vector<uint8_t> drawn;    // cells shown
  bool full_redraw = true;
  bool dirty = false;
  terminal_cursor cursor;
  bool blink = true;
  colour_mode colours = colour_mode::none;
  bool utf8 = true;  // the locale's character set is UTF-8: glyphs as Unicode
  std::vector<bool> pair_ready;
  clock_type::time_point last_refresh{};
  clock_type::time_point last_poll{};
  std::vector<std::string> log_queue;
  // Every curses call is made holding mu; the flusher shows deferred updates when the
  // program draws nothing for a while.
  std::mutex mu;
  std::condition_variable wake;
  std::thread flusher;
  bool stopping = false;
};

terminal_state& term() {
  static terminal_state t;
  return t;
}

// PC colour numbers (blue = 1, red = 4) in curses' numbering (red = 1, blue = 4).
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void append_cap(emergency_state& e, const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (e.restore_len + n >= sizeof e.restore_seq) return;
  std::memcpy(e.restore_seq + e.restore_len, s, n);
  e.restore_len += n;
}

// Whether the user's locale (LC_CTYPE from the environment, set here once) writes UTF-8.
bool locale_is_utf8() {
  static const bool utf8 = [] {
    setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && std::strcmp(cs, "UTF-8") == 0;
  }();
  return utf8;
}

// The VGA text-mode palette, PC colour numbers 0-15, as 0xRRGGBB: brown is a darkened
// yellow, and the greys are 0x555555 and 0xAAAAAA.
constexpr int vga_rgb_values[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The entries of the xterm 256-colour cube and grey ramp (16-255, the same on every such
// terminal, unlike 0-15) nearest to the VGA colours.
constexpr short vga_256_indexes[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};

// The terminal's colour number for PC colour c (0-15).
int colour_number(colour_mode m, int c) {
  switch (m) {
    case colour_mode::vga_rgb: return vga_rgb_values[c];
    case colour_mode::vga256: return vga_256_indexes[c];
    default: return pc_to_curses[c & 7] + (c & 8);
  }
}

// The curses attributes and colour pair of a PC attribute.
void curses_look(terminal_state& t, uint8_t a, attr_t* attrs, short* pair) {
  int fg = a & 0x0F;
  int bg = t.blink ? (a >> 4) & 0x07 : (a >> 4) & 0x0F;
  *attrs = A_NORMAL;
  *pair = 0;
  if (t.blink && (a & 0x80) != 0) *attrs |= A_BLINK;
  if (t.colours == colour_mode::ansi16 || t.colours == colour_mode::vga256 ||
      t.colours == colour_mode::vga_rgb) {
    int p = 1 + fg + 16 * bg;
    if (!t.pair_ready[p]) {
      init_extended_pair(p, colour_number(t.colours, fg), colour_number(t.colours, bg));
      t.pair_ready[p] = true;
    }
    *pair = static_cast<short>(p);
  } else if (t.colours == colour_mode::ansi8) {
    // Pair 0 is white on black; the other combinations have pairs of their own.
    int p = ((fg & 7) + 8 * (bg & 7)) ^ 7;
    if (p != 0 && !t.pair_ready[p]) {
      init_pair(static_cast<short>(p), pc_to_curses[fg & 7], pc_to_curses[bg & 7]);
      t.pair_ready[p] = true;
    }
    *pair = static_cast<short>(p);
    if (fg & 8) *attrs |= A_BOLD;
  } else {
    if (bg != 0) *attrs |= A_REVERSE;
    if (fg & 8) *attrs |= A_BOLD;
  }
}

// The letter of a CP437 frame or block character in the terminal's line-drawing set (the
// VT100 alternate character set that curses' ACS_ names stand for), or 0. Double lines
// become single ones: that set has no others.
char line_drawing_letter(uint8_t c) {
  static constexpr char box_glyphs[] =  // 0xB0-0xDF
      "haaxuuukkuxkjjjk"   // 0xB0
      "mvwtqnttmlvwtqnv"   // 0xC0
      "vwwmmllnnjl00000";  // 0xD0
  if (c >= 0xB0 && c <= 0xDF) return box_glyphs[c - 0xB0];
  switch (c) {
    case 0x04: return '`';  // diamond
    case 0x18: return '-';  // arrow up
    case 0x19: return '.';  // arrow down
    case 0x1A: return '+';  // arrow right
    case 0x1B: return ',';  // arrow left
    case 0x9C: return '}';  // pound sign
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus-minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // degree
    case 0xF9: return '~';  // bullet
    case 0xFA: return '~';
    case 0xFE: return '0';  // small block
    default: return 0;
  }
}

void draw_cell(terminal_state& t, int x, int y, uint8_t ch, uint8_t a) {
  attr_t attrs;
  short pair;
  curses_look(t, a, &attrs, &pair);
  wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
  if (!t.utf8) {
    // Without UTF-8: frames in the terminal's line-drawing set (or the ASCII stand-ins
    // curses keeps for a terminal without one), ASCII stand-ins for everything else.
    wc[0] = static_cast<unsigned char>(cp437_to_ascii(ch));
    if (char letter = line_drawing_letter(ch)) {
      const chtype acs = NCURSES_ACS(letter);
      wc[0] = static_cast<wchar_t>(acs & A_CHARTEXT);
      attrs |= acs & A_ALTCHARSET;
    }
  }
  cchar_t cc;
  setcchar(&cc, wc, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &cc);  // the bottom-right cell reports an error; it is drawn
}

// Writes a notice about the terminal as one line on stderr, after the program's name.
void terminal_notice(const std::string& text) {
  std::string line = "tallydex: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The size the tty reports; false when it reports none.
bool tty_size(int* columns, int* rows) {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  *columns = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

// What a terminal description says about the terminal.
struct terminal_traits {
  int colours = 0;
  int columns = 0;
  int rows = 0;
};

// Whether the terminal description name exists and can address the cursor; with its
// colour count and size. Leaves no description loaded.
bool describe_terminal(const std::string& name, terminal_traits* traits) {
  int err = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &err) != OK) return false;
  char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) &&
                           tigetflag(const_cast<char*>("hc")) <= 0 &&
                           tigetflag(const_cast<char*>("gn")) <= 0;
  traits->colours = tigetnum(const_cast<char*>("colors"));
  traits->columns = tigetnum(const_cast<char*>("cols"));
  traits->rows = tigetnum(const_cast<char*>("lines"));
  del_curterm(cur_term);
  return addressable;
}

void write_log_queue(terminal_state& t);

// Looks at the terminal's size after a SIGWINCH. Below 80 x 25 curses is left (the
// terminal shows the shell's screen and the queued log lines, then one notice) and the run
// goes on without screen and keys; at 80 x 25 or more the screen is drawn afresh.
void check_resize(terminal_state& t) {
  if (!g_resized || !t.active) return;
  g_resized = 0;
  int columns = 0, rows = 0;
  if (!tty_size(&columns, &rows)) return;
  if (columns < min_columns || rows < min_rows) {
    if (t.suspended) return;
    endwin();
    g_emergency.active = 0;
    t.suspended = true;
    write_log_queue(t);
    terminal_notice("The terminal was made " + std::to_string(columns) + " x " +
                    std::to_string(rows) +
                    ", smaller than the 80 x 25 screen: running without it until it is "
                    "large enough again.");
    return;
  }
  resizeterm(rows, columns);
  if (t.suspended) {
    t.suspended = false;
    g_emergency.active = 1;
    flushinp();  // what was typed meanwhile was not meant for the run
  }
  t.full_redraw = true;
  t.dirty = true;
}

void flush_now(terminal_state& t) {
  check_resize(t);
  if (!t.active || t.suspended) return;
  size_t n = t.pending.size();
  for (size_t i = 0; i + 1 < n; i += 2) {
    if (!t.full_redraw && t.pending[i] == t.drawn[i] && t.pending[i + 1] == t.drawn[i + 1])
      continue;
    int cell_index = static_cast<int>(i / 2);
    draw_cell(t, cell_index % t.columns, cell_index / t.columns, t.pending[i], t.pending[i + 1]);
  }
  t.drawn = t.pending;
  if (t.full_redraw) clearok(curscr, TRUE);
  t.full_redraw = false;
  if (t.cursor.shown) {
    uint8_t start = static_cast<uint8_t>(t.cursor.shape >> 8);
    uint8_t end = static_cast<uint8_t>(t.cursor.shape & 0xFF);
    curs_set(start + 2 <= end ? 2 : 1);  // a tall shape shows as a block
    wmove(stdscr, t.cursor.row, t.cursor.column);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  t.dirty = false;
  t.last_refresh = clock_type::now();
}

bool map_function_key(wint_t k, uint8_t* ch, uint8_t* scan) {
  struct entry {
    wint_t key;
    uint8_t ch;
    uint8_t scan;
  };
  static const entry curses_keys[] = {
      {KEY_UP, 0xE0, 0x48},    {KEY_DOWN, 0xE0, 0x50},  {KEY_LEFT, 0xE0, 0x4B},
      {KEY_RIGHT, 0xE0, 0x4D}, {KEY_HOME, 0xE0, 0x47},  {KEY_END, 0xE0, 0x4F},
      {KEY_PPAGE, 0xE0, 0x49}, {KEY_NPAGE, 0xE0, 0x51}, {KEY_IC, 0xE0, 0x52},
      {KEY_DC, 0xE0, 0x53},    {KEY_BACKSPACE, 0x08, 0x0E}, {KEY_ENTER, 0x0D, 0x1C},
      {KEY_BTAB, 0x00, 0x0F},  {KEY_F(11), 0x00, 0x85}, {KEY_F(12), 0x00, 0x86},
  };
  for (const entry& e : curses_keys) {
    if (e.key == k) {
      *ch = e.ch;
      *scan = e.scan;
      return true;
    }
  }
  for (int n = 1; n <= 10; ++n) {
    if (k == static_cast<wint_t>(KEY_F(n))) {  // F1-F10
      *ch = 0;
      *scan = static_cast<uint8_t>(0x3A + n);
      return true;
    }
    if (k == static_cast<wint_t>(KEY_F(12 + n))) {  // Shift-F1 to Shift-F10
      *ch = 0;
      *scan = static_cast<uint8_t>(0x53 + n);
      return true;
    }
  }
  return false;
}

bool map_char(wint_t c, uint8_t* ch, uint8_t* scan) {
  if (c == L'\r' || c == L'\n') {
    *ch = 0x0D;
  } else if (c == 0x7F) {
    *ch = 0x08;
  } else if (c < 0x80) {
    *ch = static_cast<uint8_t>(c);
  } else {
    int b = unicode_to_cp437(static_cast<char32_t>(c));
    if (b < 0) return false;
    *ch = static_cast<uint8_t>(b);
    *scan = 0;  // typed without a key of its own, as with Alt and the numeric pad
    return true;
  }
  *scan = pc_scan_code(*ch);
  return true;
}

void write_log_queue(terminal_state& t) {
  for (const std::string& line : t.log_queue) std::fwrite(line.data(), 1, line.size(), stderr);
  t.log_queue.clear();
  std::fflush(stderr);
}

void stop_at_exit() { terminal_stop(); }

void flusher_loop(terminal_state* t) {
  std::unique_lock<std::mutex> lock(t->mu);
  while (!t->stopping) {
    t->wake.wait_for(lock, refresh_interval);
    if (g_resized) flush_now(*t);
    if (t->active && t->dirty && clock_type::now() - t->last_refresh >= refresh_interval)
      flush_now(*t);
  }
}

// Starts the flusher as a worker (signals.h): the signals from outside reach the main
// flow, a fault on the flusher reaches the crash handler. When no thread can be had, a
// deferred update waits for the main flow's next call that shows it (see terminal_show).
void start_flusher(terminal_state& t) {
  t.stopping = false;
  start_worker(&t.flusher, [&t] { flusher_loop(&t); });
}

// Decides whether the terminal on stdout can show the 80 x 25 screen, and under which
// description (type): TERM's own, or its 24-bit colour variant (NAME-direct) when
// COLORTERM says the terminal has 24-bit colour and that variant is installed. When it
// cannot, says why in one line on stderr.
bool usable_terminal(std::string* type) {
  const char* env = std::getenv("TERM");
  *type = env != nullptr ? env : "";
  if (type->empty()) {
    terminal_notice("TERM is not set: running without the screen.");
    return false;
  }
  terminal_traits traits;
  if (*type == "dumb" || !describe_terminal(*type, &traits)) {
    terminal_notice("The terminal (TERM=" + *type + ") cannot show the screen: running without it.");
    return false;
  }
  int columns = traits.columns, rows = traits.rows;
  tty_size(&columns, &rows);
  const int colours = traits.colours;
  const int wanted_colours = 0x1000000;
  const char* colorterm = std::getenv("COLORTERM");
  if (colours < wanted_colours && colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    std::string base = *type;
    for (const char* suffix : {"-256color", "-88color", "-16color", "-color"}) {
      const size_t n = std::strlen(suffix);
      if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
        base.resize(base.size() - n);
        break;
      }
    }
    terminal_traits direct;
    if (describe_terminal(base + "-direct", &direct) && direct.colours >= wanted_colours)
      *type = base + "-direct";
  }
  if (columns < min_columns || rows < min_rows) {
    terminal_notice("The terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
                    ", smaller than the 80 x 25 screen: running without it.");
    return false;
  }
  return true;
}

// Starts the colours of the current curses screen and says how many it has; none when it
// has too few for the PC's sixteen (with eight, the default colours become white on black).
colour_mode start_colours() {
  if (!has_colors() || start_color() != OK) return colour_mode::none;
  if (COLORS >= 0x1000000 && COLOR_PAIRS > 256) return colour_mode::vga_rgb;
  if (COLORS >= 256 && COLOR_PAIRS > 256) return colour_mode::vga256;
  if (COLORS >= 16 && COLOR_PAIRS > 256) return colour_mode::ansi16;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    return colour_mode::ansi8;
  }
  return colour_mode::none;
}

// The bytes that give the terminal back from a signal handler: attributes off, the normal
// character set, the cursor shown and the alternate screen left.
void prepare_emergency_restore() {
  g_emergency.restore_len = 0;
  append_cap(g_emergency, "sgr0");
  append_cap(g_emergency, "rmacs");
  append_cap(g_emergency, "cnorm");
  append_cap(g_emergency, "rmcup");
}

}  // namespace

bool terminal_start() {
  terminal_state& t = term();
  std::unique_lock<std::mutex> lock(t.mu);
  if (t.active) return true;
  if (!isatty(STDOUT_FILENO)) return false;
  std::string type;
  if (!usable_terminal(&type)) return false;
  install_signal_handlers();
  g_emergency.have_tio = tcgetattr(STDOUT_FILENO, &g_emergency.tio) == 0;
  t.utf8 = locale_is_utf8();
  struct sigaction sa = {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize_signal;
  sa.sa_flags = SA_RESTART;  // a resize never breaks a read or write of the run
  sigaction(SIGWINCH, &sa, nullptr);  // before curses, which then keeps its own away
  g_resized = 0;
  t.screen = newterm(type.c_str(), stdout, stdin);
  if (t.screen == nullptr) {
    terminal_notice("The terminal (TERM=" + type + ") cannot show the screen: running without it.");
    return false;
  }
  set_term(t.screen);
  t.keys = isatty(STDIN_FILENO) != 0;
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(esc_delay_ms);
  curs_set(0);
  t.colours = start_colours();
  t.pair_ready.assign(257, false);
  t.full_redraw = true;
  t.suspended = false;
  t.drawn.clear();
  t.pending.clear();

  prepare_emergency_restore();
  t.active = true;
  g_emergency.active = 1;
  if (!t.exit_hook) {
    t.exit_hook = true;
    std::atexit(stop_at_exit);
  }
  lock.unlock();
  start_flusher(t);
  return true;
}

bool terminal_active() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.active;
}

bool terminal_has_keys() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.active && t.keys && !t.suspended;
}

void terminal_show(const uint8_t* cells, int columns, int rows, const terminal_cursor& cursor,
                   bool blink, bool force) {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!t.active || cells == nullptr || columns <= 0 || rows <= 0 || columns * rows > max_cells)
    return;
  size_t n = static_cast<size_t>(columns) * rows * 2;
  if (columns != t.columns || rows != t.rows || blink != t.blink) t.full_redraw = true;
  t.columns = columns;
  t.rows = rows;
  t.blink = blink;
  t.pending.assign(cells, cells + n);
  if (t.drawn.size() != n) t.drawn.assign(n, 0);
  t.cursor = cursor;
  t.dirty = true;
  if (force || clock_type::now() - t.last_refresh >= refresh_interval) flush_now(t);
}

void terminal_flush() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active && t.dirty) flush_now(t);
}

bool terminal_refresh_due() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.active && clock_type::now() - t.last_refresh >= refresh_interval;
}

void terminal_bell() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active && !t.suspended) beep();
}

bool terminal_read_key(uint8_t* ch, uint8_t* scan, int timeout_ms) {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (g_resized) flush_now(t);
  if (!t.active || !t.keys || t.suspended) return false;
  if (timeout_ms <= 0) {
    // Looking without waiting is done between records; look at the terminal only now
    // and then.
    auto now = clock_type::now();
    if (now - t.last_poll < poll_interval) return false;
    t.last_poll = now;
  } else if (t.dirty) {
    flush_now(t);
  }
  int remaining = std::max(timeout_ms, 0);
  do {
    int slice = std::min(remaining, wait_slice_ms);
    wtimeout(stdscr, slice);
    wint_t wc = 0;
    int r = wget_wch(stdscr, &wc);
    remaining -= slice;
    if (r == ERR) {
      if (break_requested()) return false;
      if (g_resized) {
        flush_now(t);
        if (t.suspended) return false;
      }
      continue;
    }
    if (r == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        g_resized = 1;
        flush_now(t);
        if (t.suspended) return false;
        continue;
      }
      if (map_function_key(wc, ch, scan)) return true;
      continue;
    }
    if (map_char(wc, ch, scan)) return true;
  } while (remaining > 0);
  return false;
}

void terminal_stop() {
  terminal_state& t = term();
  if (t.flusher.joinable()) {
    {
      std::lock_guard<std::mutex> lock(t.mu);
      t.stopping = true;
    }
    t.wake.notify_all();
    t.flusher.join();
  }
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active) {
    g_emergency.active = 0;
    if (!t.suspended) {
      if (t.dirty) flush_now(t);
      curs_set(1);
      endwin();
    }
    delscreen(t.screen);
    t.screen = nullptr;
    t.active = false;
    t.suspended = false;
    signal(SIGWINCH, SIG_DFL);
  }
  write_log_queue(t);
}

void terminal_emergency_restore() {
  if (!g_emergency.active) return;
  g_emergency.active = 0;
  ssize_t ignored = write(STDOUT_FILENO, g_emergency.restore_seq, g_emergency.restore_len);
  (void)ignored;
  if (g_emergency.have_tio) tcsetattr(STDOUT_FILENO, TCSANOW, &g_emergency.tio);
  // The queued log lines, as far as they can still be read.
  for (const std::string& line : term().log_queue) {
    ignored = write(STDERR_FILENO, line.data(), line.size());
  }
}

bool terminal_utf8_locale() { return locale_is_utf8(); }

void terminal_write_stderr(std::string line) {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active && !t.suspended) {
    t.log_queue.push_back(std::move(line));
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tx
