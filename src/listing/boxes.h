// The header boxes of the listings: the double-lined area box, the single-lined subject box
// and the "New Files since" line of the NEW listings. Every box line is 78 characters plus
// CR LF. A box comes in two parts: the upper part (up to and including the title lines) and
// the lower part, whose first line is the blank placeholder that a totals line is later
// written over.
#pragma once

#include <cstdint>

namespace tx {

// Fixed box lines.
extern const char* const double_blank_line;          // 0xBA, 76 spaces, 0xBA, CR LF
extern const char* const double_blank_line_bare;     // the same without CR LF

// Renders the area box's upper part (an empty line, the top, a blank line, the title
// centred in 76 columns, the "Listing created on" line) into out of size + 1 bytes. The
// titles of both boxes are written without control bytes (see control_bytes_as_spaces).
void render_area_box_upper(const char* title, const char* today_text, char* out,
                           std::uint16_t size);
// Renders the area box's lower part (placeholder, program line, an empty line).
void render_area_box_lower(char* out, std::uint16_t size);

// Renders the subject box's upper part (an empty line, the top, a blank line, the title
// centred, a blank line) and its lower part (placeholder, bottom line, an empty line).
void render_subject_box_upper(const char* title, char* out, std::uint16_t size);
void render_subject_box_lower(char* out, std::uint16_t size);

// Renders the "New Files since MM/DD/YY" box line of cut-off `date` (a DOS date) into out
// of size + 1 bytes.
void render_new_since_line(std::uint16_t date, char* out, std::uint16_t size);

}  // namespace tx
