// The terminal (ncursesw) and the message log.
#include "platform/terminal.h"

#include <langinfo.h>
#include <pthread.h>
#include <locale.h>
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
#include "platform/msg_log.h"
#include "platform/pc_keys.h"
#include "platform/signals.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace tx {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto kRefreshInterval = std::chrono::milliseconds(50);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr int kWaitSliceMs = 50;
constexpr int kEscDelayMs = 25;
constexpr int kMaxCells = 256 * 256;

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

// The terminal's state while it is in use, and the queued log lines.
struct terminal_state {
  bool active = false;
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
  bool colour16 = false;
  bool colour8 = false;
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
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void append_cap(emergency_state& e, const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (e.restore_len + n >= sizeof e.restore_seq) return;
  std::memcpy(e.restore_seq + e.restore_len, s, n);
  e.restore_len += n;
}

void use_utf8_locale() {
  setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs != nullptr && std::strcmp(cs, "UTF-8") == 0) return;
  if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) setlocale(LC_CTYPE, "en_US.UTF-8");
}

// The curses attributes and colour pair of a PC attribute.
void curses_look(terminal_state& t, uint8_t a, attr_t* attrs, short* pair) {
  int fg = a & 0x0F;
  int bg = t.blink ? (a >> 4) & 0x07 : (a >> 4) & 0x0F;
  *attrs = A_NORMAL;
  *pair = 0;
  if (t.blink && (a & 0x80) != 0) *attrs |= A_BLINK;
  if (t.colour16) {
    int p = 1 + fg + 16 * bg;
    if (!t.pair_ready[p]) {
      init_pair(static_cast<short>(p), static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)),
                static_cast<short>(kPcToCurses[bg & 7] + (bg & 8)));
      t.pair_ready[p] = true;
    }
    *pair = static_cast<short>(p);
  } else if (t.colour8) {
    // Pair 0 is white on black; the other combinations have pairs of their own.
    int p = ((fg & 7) + 8 * (bg & 7)) ^ 7;
    if (p != 0 && !t.pair_ready[p]) {
      init_pair(static_cast<short>(p), kPcToCurses[fg & 7], kPcToCurses[bg & 7]);
      t.pair_ready[p] = true;
    }
    *pair = static_cast<short>(p);
    if (fg & 8) *attrs |= A_BOLD;
  } else {
    if (bg != 0) *attrs |= A_REVERSE;
    if (fg & 8) *attrs |= A_BOLD;
  }
}

void draw_cell(terminal_state& t, int x, int y, uint8_t ch, uint8_t a) {
  attr_t attrs;
  short pair;
  curses_look(t, a, &attrs, &pair);
  wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, wc, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &cc);  // the bottom-right cell reports an error; it is drawn
}

void flush_now(terminal_state& t) {
  if (!t.active) return;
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
  static const entry kKeys[] = {
      {KEY_UP, 0xE0, 0x48},    {KEY_DOWN, 0xE0, 0x50},  {KEY_LEFT, 0xE0, 0x4B},
      {KEY_RIGHT, 0xE0, 0x4D}, {KEY_HOME, 0xE0, 0x47},  {KEY_END, 0xE0, 0x4F},
      {KEY_PPAGE, 0xE0, 0x49}, {KEY_NPAGE, 0xE0, 0x51}, {KEY_IC, 0xE0, 0x52},
      {KEY_DC, 0xE0, 0x53},    {KEY_BACKSPACE, 0x08, 0x0E}, {KEY_ENTER, 0x0D, 0x1C},
      {KEY_BTAB, 0x00, 0x0F},  {KEY_F(11), 0x00, 0x85}, {KEY_F(12), 0x00, 0x86},
  };
  for (const entry& e : kKeys) {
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
    t->wake.wait_for(lock, kRefreshInterval);
    if (t->active && t->dirty && clock_type::now() - t->last_refresh >= kRefreshInterval)
      flush_now(*t);
  }
}

// Starts the flusher with every signal blocked, so that signals reach the main flow.
void start_flusher(terminal_state& t) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  t.stopping = false;
  t.flusher = std::thread(flusher_loop, &t);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool terminal_start() {
  terminal_state& t = term();
  std::unique_lock<std::mutex> lock(t.mu);
  if (t.active) return true;
  if (!isatty(STDOUT_FILENO)) return false;
  install_signal_handlers();
  g_emergency.have_tio = tcgetattr(STDOUT_FILENO, &g_emergency.tio) == 0;
  use_utf8_locale();
  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) return false;
  set_term(t.screen);
  t.keys = isatty(STDIN_FILENO) != 0;
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  curs_set(0);
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS > 256) {
      t.colour16 = true;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      t.colour8 = true;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
  }
  t.pair_ready.assign(257, false);
  t.full_redraw = true;
  t.drawn.clear();
  t.pending.clear();

  g_emergency.restore_len = 0;
  append_cap(g_emergency, "sgr0");
  append_cap(g_emergency, "cnorm");
  append_cap(g_emergency, "rmcup");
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
  return t.active && t.keys;
}

void terminal_show(const uint8_t* cells, int columns, int rows, const terminal_cursor& cursor,
                   bool blink, bool force) {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!t.active || cells == nullptr || columns <= 0 || rows <= 0 || columns * rows > kMaxCells)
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
  if (force || clock_type::now() - t.last_refresh >= kRefreshInterval) flush_now(t);
}

void terminal_flush() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active && t.dirty) flush_now(t);
}

void terminal_bell() {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active) beep();
}

bool terminal_read_key(uint8_t* ch, uint8_t* scan, int timeout_ms) {
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (!t.active || !t.keys) return false;
  if (timeout_ms <= 0) {
    // Looking without waiting is done between records; look at the terminal only now
    // and then.
    auto now = clock_type::now();
    if (now - t.last_poll < kPollInterval) return false;
    t.last_poll = now;
  } else if (t.dirty) {
    flush_now(t);
  }
  int remaining = std::max(timeout_ms, 0);
  do {
    int slice = std::min(remaining, kWaitSliceMs);
    wtimeout(stdscr, slice);
    wint_t wc = 0;
    int r = wget_wch(stdscr, &wc);
    remaining -= slice;
    if (r == ERR) {
      if (break_requested()) return false;
      continue;
    }
    if (r == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        t.full_redraw = true;
        flush_now(t);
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
    if (t.dirty) flush_now(t);
    g_emergency.active = 0;
    curs_set(1);
    endwin();
    delscreen(t.screen);
    t.screen = nullptr;
    t.active = false;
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

namespace {
msg_notice_sink g_notice_sink = nullptr;
void* g_notice_context = nullptr;
}  // namespace

void msg_set_notice_sink(msg_notice_sink sink, void* context) {
  g_notice_sink = sink;
  g_notice_context = context;
}

void msg_log(std::string_view cp437_text) {
  std::string text(cp437_text);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return;
  size_t last = text.find_last_not_of(' ');
  const std::string line = cp437_to_utf8(std::string_view(text).substr(first, last - first + 1));
  if (g_notice_sink != nullptr) {
    g_notice_sink(g_notice_context, line);
    return;
  }
  msg_emit(line);
}

void msg_emit(std::string_view utf8_line) {
  std::string line(utf8_line);
  line += '\n';
  terminal_state& t = term();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.active) {
    t.log_queue.push_back(std::move(line));
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tx
