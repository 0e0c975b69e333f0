// The progress screen: the fixed full-screen display of a run (which listings are being
// written, running statistics, the current file, and the status row where every notice
// and error message of a run is shown).
//
// Everything is drawn in the current window (the run's full-screen main window) with the
// format engine. Positions are column, row from 0.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "format/format.h"
#include "listing/counters.h"

namespace tx {

// Attributes of the progress screen.
inline constexpr std::uint8_t attr_pane = 0x1F;    // white on blue: panes and labels
inline constexpr std::uint8_t attr_value = 0x1B;   // light cyan on blue: grid cells, numbers
inline constexpr std::uint8_t attr_title = 0x6E;   // yellow on brown: title and last row

// The status row: columns 3 to 78 of row 22, the interior of the status pane; column 79 is
// the pane's right frame.
inline constexpr int status_column = 3;
inline constexpr int status_row = 22;
inline constexpr int status_width = 76;
inline constexpr int status_end_column = status_column + status_width;

// Attributes of status-row messages.
inline constexpr std::uint8_t attr_error = 0x9E;   // blinking yellow on blue: errors
inline constexpr std::uint8_t attr_notice = 0x1E;  // yellow on blue; empty text clears the row
inline constexpr std::uint8_t attr_scan = 0x1F;    // white on blue: "Scanning file dates..."

// Frame styles of draw_pane.
enum pane_style : int { pane_double_top = 0, pane_single = 1, pane_double = 2 };

// Draws the whole static layout: four panes, title row, headings and labels.
void draw_progress_screen();

// Draws one framed pane (filled with spaces in attr, title centred in its top side). The
// window, cursor, direction, text attribute and cursor visibility are left as they were.
void draw_pane(int column, int row, int height, int width, pane_style style, const char* title,
               std::uint8_t attr);

// Shows a listing file name (base name right-justified in 8 columns, extension in 4, both
// upper-cased) or "None" (centred in 12) in grid cell 0-11 (level x 4 + format). The 12
// columns are cleared first, so no piece of a longer earlier name stays. Every byte of the
// name shows as its glyph; none moves the cursor.
void show_listing_cell(int index, const char* text);

// Number fields never keep a digit of an earlier value: a number whose text does not fit
// its field (as long as the field or longer) blanks the whole field instead. Only the
// statistics show a total exactly as long as its field.

// The area number in rows 5 and 12, the subject number in rows 6 and 13 (low 16 bits,
// signed, right-justified in 5 at column 12).
void show_area_number(std::int32_t number);
void show_subject_number(std::int32_t number);

// The three statistics rows (file counts and byte totals of master, area and subject):
// files signed, right-justified in 11 at column 34, bytes right-justified in 15 at column
// 62, both grouped.
void show_statistics(const level_totals& master, const level_totals& area,
                     const level_totals& subject);
// The SUBJECT statistics row only.
void show_subject_statistics(std::uint32_t files, const counter64& bytes);

// Clears the 76 cells of the status row in attribute 0x1E and writes text there in
// attribute attr, every byte as its glyph; a longer text is cut at the end of the row. The
// whole text also goes to the message log (an empty one does not).
void show_status(std::uint8_t attr, const char* text);

// Renders a message template on the screen like tprint_message, but no text is written
// from the status pane's right frame (column 79) on: a text too long for the status row is
// cut there. The message log gets the whole text.
int tprint_status(const char* tmpl, fmt_args args);
inline int tprint_status(const char* tmpl, std::initializer_list<fmt_arg> args) {
  return tprint_status(tmpl, fmt_args(args.begin(), args.size()));
}

// The Current File row at row 18: the name left-justified in 12 at column 9 (its bytes
// shown as glyphs), the upload date text at 36, the size (unsigned, grouped) left-justified
// in 11 at 62.
void show_current_file(const char* name, const char* date_text, std::uint32_t size);

}  // namespace tx
