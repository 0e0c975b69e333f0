#include "listing/boxes.h"

#include <string>

#include "support/frames.h"
#include "format/format.h"
#include "listing/entries.h"
#include "listing/totals.h"
#include "support/date.h"

namespace tx {

namespace {

// A box line: left corner or side, 76 fill characters, right corner or side, and CR LF
// unless bare.
std::string box_line(std::uint8_t left, std::uint8_t fill, std::uint8_t right,
                     bool bare = false) {
  std::string line(1, static_cast<char>(left));
  line.append(76, static_cast<char>(fill));
  line.push_back(static_cast<char>(right));
  if (!bare) line.append("\r\n");
  return line;
}

// The top, bottom and blank lines of a frame.
std::string top_line(const box_frame& f) { return box_line(f.top_left, f.top, f.top_right); }
std::string bottom_line(const box_frame& f) {
  return box_line(f.bottom_left, f.bottom, f.bottom_right);
}
std::string blank_line(const box_frame& f, bool bare = false) {
  return box_line(f.left, ' ', f.right, bare);
}

const std::string double_top_line = top_line(area_box_frame);
const std::string single_top_line = top_line(subject_box_frame);
const std::string single_bottom_line = bottom_line(subject_box_frame);
const std::string single_blank_line = blank_line(subject_box_frame);
const std::string single_blank_line_bare = blank_line(subject_box_frame, true);
const std::string double_blank = blank_line(area_box_frame);
const std::string double_blank_bare = blank_line(area_box_frame, true);

// An empty line, the top, a blank line, the centred title, "Listing created on" and the
// date; into a buffer:
// CR LF · text <- arg · text <- arg · char <- arg · text <- arg, centred in 76 · char <- arg · CR LF
// char <- arg · 24 × ' ' · "Listing created on " · text <- arg · 25 × ' ' · char <- arg · CR LF
constexpr const char* area_upper_template =
    "\r\n\x03\xff\xfc\x03\xff\xfc\x02\xff\xfb\xfbL\xc0\x02\xff\xfb\r\n"
    "\x02\xff\xfb\x01\x18 Listing created on \x03\xff\xfc\x01\x19 \x02\xff\xfb\r\n";
// The placeholder, the bottom line; an empty line:
// text <- arg · CR LF · text <- arg · CR LF
constexpr const char* box_lower_template = "\x03\xff\xfc\r\n\x03\xff\xfc\r\n";
// An empty line, the top, a blank line, the centred title, a blank line:
// CR LF · text <- arg · text <- arg · char <- arg · text <- arg, centred in 76 · char <- arg · CR LF
// text <- arg
constexpr const char* subject_upper_template =
    "\r\n\x03\xff\xfc\x03\xff\xfc\x02\xff\xfb\xfbL\xc0\x02\xff\xfb\r\n\x03\xff\xfc";
// frame, 26 spaces, "New Files since ", the date, 26 spaces, frame:
// char <- arg · 26 × ' ' · "New Files since " · text <- arg · 26 × ' ' · char <- arg · CR LF
constexpr const char* new_since_template =
    "\x02\xff\xfb\x01\x1a New Files since \x03\xff\xfc\x01\x1a \x02\xff\xfb\r\n";

}  // namespace

const char* const double_blank_line = double_blank.c_str();
const char* const double_blank_line_bare = double_blank_bare.c_str();

void render_area_box_upper(const char* title, const char* today_text, char* out,
                           std::uint16_t size) {
  const std::string listed = listed_text(title);
  tprint_buffer(size, nullptr, out, area_upper_template,
                {double_top_line, double_blank_line, area_frame, listed.c_str(), area_frame,
                 area_frame, today_text, area_frame});
}

void render_area_box_lower(char* out, std::uint16_t size) {
  char program_line[83];
  render_program_line(program_line);
  tprint_buffer(size, nullptr, out, box_lower_template, {double_blank_line_bare, program_line});
}

void render_subject_box_upper(const char* title, char* out, std::uint16_t size) {
  const std::string listed = listed_text(title);
  tprint_buffer(size, nullptr, out, subject_upper_template,
                {single_top_line, single_blank_line, subject_frame, listed.c_str(), subject_frame,
                 single_blank_line});
}

void render_subject_box_lower(char* out, std::uint16_t size) {
  tprint_buffer(size, nullptr, out, box_lower_template,
                {single_blank_line_bare, single_bottom_line});
}

void render_new_since_line(std::uint16_t date, char* out, std::uint16_t size) {
  DateRec d;
  packed_to_date(date, &d);
  char text[9];
  date_mmddyy(d.day, d.month, d.year, text);
  tprint_buffer(size, nullptr, out, new_since_template, {area_frame, text, area_frame});
}

}  // namespace tx
