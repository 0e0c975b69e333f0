// The status row of the progress screen: where every notice and error message of a run
// is shown (column 3 of row 22, 76 cells wide).
#pragma once

#include <cstdint>

namespace tx {

// Attributes of status-row messages.
inline constexpr std::uint8_t attr_error = 0x9E;   // blinking yellow on blue: errors
inline constexpr std::uint8_t attr_notice = 0x1E;  // yellow on blue; empty text clears the row
inline constexpr std::uint8_t attr_scan = 0x1F;    // white on blue: "Scanning file dates..."

// The status row's cells are columns 3 to 78 of row 22; column 79 is the pane's frame.
inline constexpr int status_end_column = 79;

// Clears the 76 cells of the status row from column 3 in attribute 0x1E and writes text
// there in attribute attr, every byte as its glyph; a longer text is cut at the end of the
// row. The whole text also goes to the message log (an empty one does not).
void show_status(std::uint8_t attr, const char* text);

}  // namespace tx
