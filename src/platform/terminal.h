// The terminal: shows the 80 x 25 cell screen on a TTY with ncursesw, reads its keys.
//
// The terminal is used only when stdout is a terminal: alternate screen, the 16 PC colours
// (blink as A_BLINK), CP437 characters as their Unicode glyphs. Keys are read in cbreak
// mode and turned into PC (character, scan code) pairs. Whatever way the program ends
// (return from main, exit, a crash signal), the terminal is given back.
#pragma once

#include <cstdint>
#include <string>

namespace tx {

// Where the hardware cursor stands.
struct terminal_cursor {
  bool shown = false;
  int column = 0;
  int row = 0;
  uint16_t shape = 0x0607;  // start and end scan line
};

// Starts the terminal when stdout is a terminal; returns whether it is in use. Harmless
// when called again.
bool terminal_start();
// Whether the terminal is in use.
bool terminal_active();
// Whether keys can be read from it (stdin is a terminal too).
bool terminal_has_keys();

// Shows cells (character and attribute pairs, row by row, columns x rows). Unless force is
// set, the terminal is refreshed at most every 50 ms: a deferred update is kept and shown
// by the next call after that time, by terminal_flush, before a key wait and at the end.
// blink: attribute bit 7 means blink (else bright background).
void terminal_show(const uint8_t* cells, int columns, int rows, const terminal_cursor& cursor,
                   bool blink, bool force);
void terminal_flush();
void terminal_bell();
// True when the terminal is in use and a terminal_show now would refresh it at once.
bool terminal_refresh_due();

// Waits up to timeout_ms (0: only looks) for a key; true with the key stored when one
// came. A break signal ends the wait early.
bool terminal_read_key(uint8_t* ch, uint8_t* scan, int timeout_ms);

// Gives the terminal back: normal screen, cursor and modes; then writes queued log lines.
// Harmless when called again or when the terminal was never started.
void terminal_stop();

// Gives the terminal back using only async-signal-safe calls (from a crash handler).
void terminal_emergency_restore();

// Whether the user's locale (LC_CTYPE from the environment, looked up once) writes UTF-8.
bool terminal_utf8_locale();

// Writes line (which ends in its newline) to stderr at once when the terminal is not in
// use; while it shows the screen, keeps the line until terminal_stop writes it.
void terminal_write_stderr(std::string line);

}  // namespace tx
