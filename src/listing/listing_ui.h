// What the listing side shows on the progress screen and asks of the keyboard.
//
// The listing side runs without a screen of its own: every grid cell, number, statistics
// row, current file, status message and key check goes through this interface. The run
// driver implements it on the progress screen and hands it down; tests use a recording
// fake.
#pragma once

#include <cstdint>
#include <string>

#include "listing/counters.h"

namespace tx {

// What the key check between records asks the run to do.
enum class run_request {
  go_on,       // no key, or a key the run ignores, or the user declined to stop
  stop,        // the user confirmed the stop: the run ends with exit code 0
  stop_break,  // the run must end as after the break key (exit code 1)
};

// The kinds of status-row message of the listing side; the progress screen shows each in
// a colour of its own.
enum class status_kind {
  error,   // an error the user should see (an output that cannot be opened)
  notice,  // any other message; an empty notice clears the status row
  scan,    // "Scanning file dates..."
};

// Grid rows and columns of the "Listings Being Generated" pane; a cell's index is
// level * 4 + format.
enum listing_level : int { level_master = 0, level_area = 1, level_subject = 2 };
enum listing_format : int { format_condensed = 0, format_enhanced = 1, format_raw = 2, format_new = 3 };

inline constexpr int listing_cell(listing_level level, listing_format format) {
  return static_cast<int>(level) * 4 + static_cast<int>(format);
}

struct listing_ui {
  virtual ~listing_ui() = default;

  // Shows a file name (or "None") in grid cell index 0-11.
  virtual void show_listing_cell(int index, const char* text) = 0;
  // Shows the area number (low 16 bits, signed) in rows 5 and 12.
  virtual void show_area_number(std::int32_t number) = 0;
  // Shows the subject number (low 16 bits, signed) in rows 6 and 13.
  virtual void show_subject_number(std::int32_t number) = 0;
  // Shows the three statistics rows.
  virtual void show_statistics(const level_totals& master, const level_totals& area,
                               const level_totals& subject) = 0;
  // Shows the SUBJECT statistics row only.
  virtual void show_subject_statistics(std::uint32_t files, const counter64& bytes) = 0;
  // Shows the Current File row: name, upload date text (MM/DD/YY) and size (unsigned).
  virtual void show_current_file(const char* name, const char* date_text,
                                 std::uint32_t size) = 0;
  // Clears the status row and writes text there as a message of that kind (also logged).
  virtual void show_status(status_kind kind, const char* text) = 0;
  // Writes text at column 3 of the status row in the current attribute, without clearing
  // the row first (also logged).
  virtual void print_status_text(const char* text) = 0;
  // Waits for any key ("Press ANY KEY"); returns at once when no keyboard is attached.
  virtual void wait_key() = 0;
  // The key check before each record: reads a waiting key and, unless it is one the run
  // ignores, asks whether to stop.
  virtual run_request check_keyboard() = 0;
  // True once the break key (or a signal that ends the run) has been seen.
  virtual bool break_requested() = 0;

  // An error of the run for stderr and the run log, as one line with full host paths and
  // OS reasons; it makes the run end with the exit code of a run with errors.
  virtual void report_error(const std::string& line) = 0;
  // The same for an error that may come once per record: equal lines are counted and
  // written once, with their count, when the run ends.
  virtual void report_repeated_error(const std::string& line) = 0;
};

}  // namespace tx
