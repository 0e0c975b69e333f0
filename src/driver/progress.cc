#include "driver/progress.h"

#include <cstring>
#include <string_view>

#include "support/frames.h"
#include "console/screen.h"
#include "format/format.h"
#include "format/name.h"
#include "format/numbers.h"

namespace tx {

namespace {

// Grid cell positions, by level x 4 + format (CONDENSED, ENHANCED, RAW, NEW).
struct grid_cell {
  std::uint8_t attr, column, row;
};
constexpr grid_cell grid_cells[12] = {
    {0x1B, 20, 4}, {0x1B, 35, 4}, {0x1B, 50, 4}, {0x1B, 65, 4},
    {0x1B, 20, 5}, {0x1B, 35, 5}, {0x1B, 50, 5}, {0x1B, 65, 5},
    {0x1B, 20, 6}, {0x1B, 35, 6}, {0x1B, 50, 6}, {0x1B, 65, 6},
};

// The frames of the pane styles. The double-top style's top-left corner is 0xD6 (a
// double-side corner), as the progress screen has always drawn it.
constexpr box_frame pane_double_top_frame{0xD6, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3};
constexpr const box_frame* pane_frames[3] = {&pane_double_top_frame, &box_single, &box_double};

// goto(3,22) · fill 76 × ' ' in 0x1E · attr <- arg · text <- arg
constexpr char status_template[] = "\x91\x03\x16\xffL \x1eL\x10\xff\xfc\x03\xff\xfc";
static_assert(status_column == 3 && status_row == 22 && status_width == 76,
              "status_template goes to (3, 22) and clears 76 cells");

// The static layout, drawn once on the screen:
// goto(0,0) · fill row with ' ' in 0x6E · attr 0x6E · "    TALLYDEX v1.3"
constexpr char title_row_template[] =
    "\x91\x00\x00\xffK \x6e\x10\x6e    TALLYDEX v1.3";
// goto(22,3) · attr 0x1F · "CONDENSED" · column(37) · "ENHANCED" · column(54) · "RAW" ·
//   column(69) · "NEW"
constexpr char column_headings[] =
    "\x91\x16\x03\x10\x1f" "CONDENSED\x8f%ENHANCED\x8f" "6RAW\x8f" "ENEW";
// goto(3,4) · attr 0x1F · "MASTER" · goto(3,5) · "AREA" · goto(3,6) · "SUBJECT"
constexpr char grid_labels[] =
    "\x91\x03\x04\x10\x1fMASTER\x91\x03\x05" "AREA\x91\x03\x06SUBJECT";
// goto(3,11) · attr 0x1F · "MASTER" · goto(3,12) · "AREA" · goto(3,13) · "SUBJECT"
constexpr char statistics_labels[] =
    "\x91\x03\x0b\x10\x1fMASTER\x91\x03\x0c" "AREA\x91\x03\rSUBJECT";
// goto(27,11) · attr 0x1F · "Files:" · goto(27,12) · "Files:" · goto(27,13) · "Files:" ·
//   goto(55,11) · "Bytes:" · goto(55,12) · "Bytes:" · goto(55,13) · "Bytes:"
constexpr char statistics_fields[] =
    "\x91\x1b\x0b\x10\x1f" "Files:\x91\x1b\x0c" "Files:\x91\x1b\rFiles:\x91" "7\x0b" "Bytes:\x91"
    "7\x0c" "Bytes:\x91" "7\rBytes:";
// goto(3,18) · attr 0x1F · "File:" · column(30) · "Date:" · column(54) · "Size:"
constexpr char current_file_labels[] =
    "\x91\x03\x12\x10\x1f" "File:\x8f\x1e" "Date:\x8f" "6Size:";
// goto(0,24) · fill row with ' ' in 0x6E
constexpr char last_row_template[] = "\x91\x00\x18\xffK \x6e";

// A grid cell, with its attribute, column and row from grid_cells:
// attr <- arg · goto(arg,arg) · text <- arg, centred in 12
constexpr char cell_none_template[] = "\x10\xff\xfc\x91\xff\xfc\xff\xfc\xfb\x0c\xc0";
// The name upper-cased and right-justified in 8 columns, the extension upper-cased and
// left-justified in 4, into a buffer; drawn raw, so that any byte of a path shows as its
// glyph:
// text <- arg, upper, right in 8 · text <- arg, upper, left in 4
constexpr char cell_text_template[] = "\xfb\x08" "A\xfb\x04\x81";
// attr <- arg · goto(arg,arg) · text <- arg
constexpr char cell_name_template[] = "\x10\xff\xfc\x91\xff\xfc\xff\xfc\x03\xff\xfc";
// attr <- arg · goto(arg,arg) · 12 × ' '
constexpr char cell_clear_template[] = "\x10\xff\xfc\x91\xff\xfc\xff\xfc\x01\x0c\x02 ";
constexpr std::uint16_t cell_width = 12;

// The number fields below are drawn raw from texts that field_text has made exactly as
// wide as their fields.
// (12, 5) and (12, 12) in 0x1B: the area number in 5 columns:
// goto(12,5) · attr 0x1B · text <- arg · goto(12,12) · text <- arg
constexpr char area_number_template[] =
    "\x91\x0c\x05\x10\x1b\x03\xff\xfc\x91\x0c\x0c\x03\xff\xfc";
// (12, 6) and (12, 13) in 0x1B: the subject number in 5 columns:
// goto(12,6) · attr 0x1B · text <- arg · goto(12,13) · text <- arg
constexpr char subject_number_template[] =
    "\x91\x0c\x06\x10\x1b\x03\xff\xfc\x91\x0c\r\x03\xff\xfc";
// In 0x1B, rows 13, 12 and 11: files at column 34 (11 columns), bytes at column 62 (15):
// attr 0x1B · goto(34,13) · text <- arg · column(62) · text <- arg ·
//   goto(34,12) · text <- arg · column(62) · text <- arg ·
//   goto(34,11) · text <- arg · column(62) · text <- arg
constexpr char statistics_template[] =
    "\x10\x1b\x91\x22\r\x03\xff\xfc\x8f>\x03\xff\xfc\x91\x22\x0c\x03\xff\xfc\x8f>\x03\xff\xfc"
    "\x91\x22\x0b\x03\xff\xfc\x8f>\x03\xff\xfc";
// The first row of the statistics template (SUBJECT):
// attr 0x1B · goto(34,13) · text <- arg · column(62) · text <- arg
constexpr char subject_statistics_template[] =
    "\x10\x1b\x91\x22\r\x03\xff\xfc\x8f>\x03\xff\xfc";
// In 0x1B at row 18: the name at column 9 (12 columns), the date at 36, the size at 62
// (11 columns); every text drawn raw:
// attr 0x1B · goto(9,18) · text <- arg · column(36) · text <- arg · column(62) · text <- arg
constexpr char current_file_template[] =
    "\x10\x1b\x91\x09\x12\x03\xff\xfc\x8f$\x03\xff\xfc\x8f>\x03\xff\xfc";
// The current file's name for its cell, into a buffer:
// text <- arg, left in 12
constexpr char current_name_template[] = "\xfb\x0c\x80";

// Number texts without padding, into a buffer: a signed 16-bit number; a signed and an
// unsigned 32-bit number with groups:
// int16 <- arg
constexpr char int16_template[] = "\xe3\x00\x00";
// int32 <- arg, grouped
constexpr char int32_template[] = "\xe5\x00\x04";
// uint32 <- arg, grouped
constexpr char uint32_template[] = "\xe0\xe5\x00\x04";

constexpr std::size_t number_width = 5;   // area and subject numbers
constexpr std::size_t files_width = 11;   // file counts
constexpr std::size_t bytes_width = 15;   // byte totals
constexpr std::size_t size_width = 11;    // the current file's size

enum class justify { left, right };
enum class at_width { blank, shown };

// A number's text placed in a field of the screen, exactly `width` characters: padded to
// the field when it fits, else the whole field blank, so that no digit of an earlier value
// stays. A text as long as the field fits only where exact says `shown`.
struct field_text {
  field_text(std::string_view number, std::size_t width, justify j, at_width exact) {
    std::memset(text, ' ', width);
    text[width] = '\0';
    const bool fits =
        number.size() < width || (exact == at_width::shown && number.size() == width);
    if (!fits) return;
    const std::size_t at = j == justify::left ? 0 : width - number.size();
    std::memcpy(text + at, number.data(), number.size());
  }
  char text[grouped_text_size];
};

// The unpadded text of one number, rendered from one of the templates above.
std::string_view number_text(const char* tmpl, fmt_arg value, char (&out)[grouped_text_size]) {
  std::uint16_t length = 0;
  tprint_buffer(grouped_text_size - 1, &length, out, tmpl, {value});
  return std::string_view(out, length);
}

// One statistics row's two fields: files (signed) in 11, bytes in 15; a total as long as
// its field is shown.
struct statistics_row {
  explicit statistics_row(const level_totals& t)
      : files(number_text(int32_template, static_cast<std::int32_t>(t.files), files_number),
              files_width, justify::right, at_width::shown),
        bytes(std::string_view(bytes_number, grouped_text(t.bytes.value(), bytes_number)),
              bytes_width, justify::right, at_width::shown) {}
  char files_number[grouped_text_size];
  char bytes_number[grouped_text_size];
  field_text files;
  field_text bytes;
};

// A 16-bit number in the 5 columns of the area and subject numbers.
field_text number_field(std::int32_t number) {
  char digits[grouped_text_size];
  return field_text(number_text(int16_template, static_cast<std::int16_t>(number), digits),
                    number_width, justify::right, at_width::blank);
}

// What draw_pane changes and gives back: the window, the cursor's position and
// visibility, the output direction and the text attribute.
struct saved_screen_state {
  saved_screen_state() {
    vid_get_window(&win_row, &win_column, &win_height, &win_width);
    vid_where(&cur_column, &cur_row);
    direction = vid_get_direction();
    text_attr = vid_get_attr();
    vid_cursor_visible(&shown);
  }
  void restore() const {
    vid_set_window(win_row, win_column, win_height, win_width);
    vid_use_window();
    vid_goto(cur_column, cur_row);
    vid_set_direction(direction);
    vid_set_attr(text_attr);
    if (shown != 0) vid_cursor_on();
  }
  std::uint8_t win_row = 0, win_column = 0, win_height = 0, win_width = 0;
  std::uint8_t cur_column = 0, cur_row = 0;
  std::uint16_t direction = 0;
  std::uint8_t text_attr = 0;
  std::int16_t shown = 0;
};

// The frame of a pane that fills the current window, clockwise from the top-left corner,
// around the title of title_length characters centred in its top side.
void draw_pane_frame(int height, int width, int title_length, const box_frame& f) {
  const int before_title = (width - title_length - 2) / 2;
  vid_goto(0, 0);
  vid_repeat(f.top_left, 1);
  vid_repeat(f.top, before_title);
  vid_move(title_length, 0);
  vid_repeat(f.top, width - before_title - title_length - 2);
  vid_goto(width - 1, 0);
  vid_repeat(f.top_right, 1);
  vid_goto(width - 1, 1);
  vid_set_direction(dir_down);
  vid_repeat(f.right, height - 2);
  vid_goto(width - 1, height - 1);
  vid_repeat(f.bottom_right, 1);
  vid_goto(width - 2, height - 1);
  vid_set_direction(dir_left);
  vid_repeat(f.bottom, width - 2);
  vid_goto(0, height - 1);
  vid_repeat(f.bottom_left, 1);
  vid_goto(0, height - 2);
  vid_set_direction(dir_up);
  vid_repeat(f.left, height - 2);
}

}  // namespace

void draw_pane(int column, int row, int height, int width, pane_style style, const char* title,
               std::uint8_t attr) {
  const saved_screen_state saved;
  vid_cursor_off();
  // The pane's rectangle becomes the window, filled with spaces.
  vid_set_window(row, column, height, width);
  vid_use_window();
  vid_fill_window(' ', attr);
  vid_set_attr(attr);
  vid_set_direction(dir_right);
  // The title, raw and centred in the full width on the top row.
  const int title_length = title != nullptr ? static_cast<int>(std::strlen(title)) : 0;
  if (title_length > 0) {
    vid_goto((width - title_length) / 2, 0);
    vid_write_raw(title);
  }
  draw_pane_frame(height, width, title_length, *pane_frames[style]);
  saved.restore();
}

void draw_progress_screen() {
  draw_pane(0, 1, 8, 80, pane_single, " Listings Being Generated ", attr_pane);
  draw_pane(0, 9, 7, 80, pane_single, " File Statistics ", attr_pane);
  draw_pane(0, 16, 5, 80, pane_single, " Current File ", attr_pane);
  draw_pane(0, 21, 3, 80, pane_single, "", attr_pane);
  tprint_screen(title_row_template);
  tprint_screen(column_headings);
  tprint_screen(grid_labels);
  tprint_screen(statistics_labels);
  tprint_screen(statistics_fields);
  tprint_screen(current_file_labels);
  tprint_screen(last_row_template);
}

void show_listing_cell(int index, const char* text) {
  if (index < 0 || index >= 12) return;
  const grid_cell& c = grid_cells[index];
  const std::uint8_t* attr = &c.attr;
  const std::uint8_t* column = &c.column;
  const std::uint8_t* row = &c.row;
  tprint_screen(cell_clear_template, attr, column, row);
  if (text == nullptr || std::strcmp(text, "None") == 0) {
    tprint_screen(cell_none_template, attr, column, row, "None");
    return;
  }
  char base[80];
  char ext[80];
  path_base(base, sizeof base, text);
  path_ext(ext, sizeof ext, text);
  char shown[cell_width + 1];
  tprint_buffer(cell_width, nullptr, shown, cell_text_template, {base, ext});
  tprint_screen(cell_name_template, attr, column, row, shown);
}

void show_area_number(std::int32_t number) {
  const field_text n = number_field(number);
  tprint_screen(area_number_template, n.text, n.text);
}

void show_subject_number(std::int32_t number) {
  const field_text n = number_field(number);
  tprint_screen(subject_number_template, n.text, n.text);
}

void show_statistics(const level_totals& master, const level_totals& area,
                     const level_totals& subject) {
  const statistics_row s(subject), a(area), m(master);
  tprint_screen(statistics_template, s.files.text, s.bytes.text, a.files.text, a.bytes.text,
                m.files.text, m.bytes.text);
}

void show_subject_statistics(std::uint32_t files, const counter64& bytes) {
  level_totals t;
  t.files = files;
  t.bytes = bytes;
  const statistics_row s(t);
  tprint_screen(subject_statistics_template, s.files.text, s.bytes.text);
}

void show_status(std::uint8_t attr, const char* text) {
  tprint_status(status_template, {&attr, text != nullptr ? text : ""});
}

int tprint_status(const char* tmpl, fmt_args args) {
  return tprint_message_until(status_end_column, tmpl, args);
}

void show_current_file(const char* name, const char* date_text, std::uint32_t size) {
  char shown_name[cell_width + 1];
  tprint_buffer(cell_width, nullptr, shown_name, current_name_template, {name});
  char digits[grouped_text_size];
  const field_text shown_size(number_text(uint32_template, size, digits), size_width,
                              justify::left, at_width::blank);
  tprint_screen(current_file_template, shown_name, date_text, shown_size.text);
}

}  // namespace tx
