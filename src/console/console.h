// The console: one object holding the text screen, the keyboard and the window manager.
//
// The vid_, kbd_ and win_ functions act on the current console. A program has one; a test
// makes its own with scoped_console and reads the screen through it. Without a display the
// console runs headless: the screen is kept and nothing is drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "console/keyboard.h"
#include "console/screen.h"

namespace tx {

struct console_state;  // defined in console/console_state.h

// Where the screen is shown (the terminal in production).
class display {
 public:
  virtual ~display() = default;
  // Shows the screen. Unless force is set a display may defer the update (at most a short
  // moment), so that a burst of operations is drawn once.
  virtual void show(const console_state& con, bool force) = 0;
  virtual void bell() = 0;
  // True when a show now would be put on the display at once rather than deferred.
  virtual bool refresh_due() const { return false; }
};

// One console: screen, keyboard and windows.
class console {
 public:
  console();
  ~console();
  console(const console&) = delete;
  console& operator=(const console&) = delete;

  // The cell at an absolute screen position (blank when off the screen).
  cell at(int column, int row) const;
  // Absolute screen position of the hardware cursor and whether it is shown.
  bool cursor_shown() const;
  int cursor_column() const;
  int cursor_row() const;
  // Times the bell sounded.
  int bells() const;

  void set_display(display* d);
  void set_keys(key_source* keys);

  console_state& state() { return *state_; }
  const console_state& state() const { return *state_; }

 private:
  std::unique_ptr<console_state> state_;
};

// The console the free functions act on (a program-wide one unless a test set its own).
console& current_console();
// Makes c current (null: the program-wide one) and returns the previous one.
console* set_current_console(console* c);

// A fresh console, current for the lifetime of this object (for tests).
class scoped_console {
 public:
  scoped_console() : previous_(set_current_console(&con_)) {}
  ~scoped_console() { set_current_console(previous_); }
  console& operator*() { return con_; }
  console* operator->() { return &con_; }

 private:
  console con_;
  console* previous_;
};

// Shows the program-wide console on the terminal and reads keys from it when stdout
// is a terminal; otherwise the console stays headless with no keys. Returns true when the
// terminal is in use. Call before vid_init.
bool console_use_terminal();
// Draws whatever is pending on the terminal now.
void console_flush();
// True when the next drawing would reach the terminal at once (its last refresh lies far
// enough back); never for a headless console. Lets a caller draw a row that changes
// often only when it would be seen.
bool console_refresh_due();
// Draws what is pending and gives the terminal back (normal screen, cursor, modes);
// queued log lines are then written to stderr. Harmless when called again or headless.
void console_release_terminal();

}  // namespace tx
