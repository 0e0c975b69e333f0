#include "listing/totals.h"

#include <cstring>

#include "format/format.h"
#include "format/numbers.h"
#include "listing/assembly.h"

namespace tx {

namespace {

// frame, "   Files: ", files in 14, a run of spaces (30 while the bytes fit), "Bytes: ",
// the bytes' text in a field of its own width (15 while it fits), frame:
// char <- arg · "   Files: " · uint32 <- arg, left in 14, grouped · arg × ' ' · "Bytes: " ·
//   text <- arg, left in arg · char <- arg
constexpr const char* subject_totals_template =
    "\x02\xff\xfb   Files: \xe0\xe5\x0e\x84\x01\xff\xfb\x02 Bytes: \xfb\xff\xfb\x80\x02\xff\xfb";
// frame, "   Files: ", files in 14, a run of spaces (29 while the bytes fit), "Bytes: ",
// the bytes' text in a field of its own width (15 while it fits), a space, frame:
// char <- arg · "   Files: " · uint32 <- arg, left in 14, grouped · arg × ' ' · "Bytes: " ·
//   text <- arg, left in arg · " " · char <- arg
constexpr const char* area_totals_template =
    "\x02\xff\xfb   Files: \xe0\xe5\x0e\x84\x01\xff\xfb\x02 Bytes: \xfb\xff\xfb\x80 \x02\xff\xfb";
constexpr std::size_t totals_line_size = 78;
// The byte field and the run of spaces before "Bytes:" in the two kinds of line.
constexpr std::size_t bytes_field_width = 15;
constexpr std::size_t subject_spaces = 30;
constexpr std::size_t area_spaces = 29;

// The program's name in the bottom line of an area box: 0xB5 (╡) "TALLYDEX v1.3 " 0xC6 (╞)
constexpr const char* program_centre = "\xb5TALLYDEX v1.3 \xc6";
constexpr int program_line_width = 77;

// A byte total as long as its field or shorter is padded to the field; a longer one is
// shown in full and takes its extra characters from the run of spaces, so the line keeps
// its 78 characters and its frame. (A file count, 13 characters at most, always fits its
// field of 14.)
void render_totals(const char* tmpl, std::uint8_t frame, std::size_t spaces,
                   const level_totals& t, char* out) {
  char bytes[grouped_text_size];
  const std::size_t length = grouped_text(t.bytes.value(), bytes);
  const std::size_t width = length > bytes_field_width ? length : bytes_field_width;
  const auto run = static_cast<std::uint8_t>(spaces - (width - bytes_field_width));
  tprint_buffer(totals_line_size, nullptr, out, tmpl,
                {frame, t.files, run, bytes, static_cast<std::uint8_t>(width), frame});
}

}  // namespace

void count_listed_file(run_counters& c, std::uint32_t size) { c.stats_batch.count(size); }

void flush_stats(listing_state& st) {
  run_counters& c = st.counters;
  for (level_totals* t : {&c.subject_stats, &c.area_stats, &c.master_stats}) {
    t->files += c.stats_batch.files;
    t->bytes.add(c.stats_batch.bytes);
  }
  c.stats_batch.clear();
  if (st.ui != nullptr) st.ui->show_statistics(c.master_stats, c.area_stats, c.subject_stats);
}

void render_subject_totals_line(const level_totals& t, char* out) {
  render_totals(subject_totals_template, subject_frame, subject_spaces, t, out);
}

void render_area_totals_line(const level_totals& t, char* out) {
  render_totals(area_totals_template, area_frame, area_spaces, t, out);
}

void render_program_line(char* out) {
  const int centre_length = static_cast<int>(std::strlen(program_centre));
  const int left = (program_line_width - centre_length) / 2;
  const box_frame& frame = area_box_frame;
  char* p = out;
  *p++ = static_cast<char>(frame.bottom_left);
  std::memset(p, frame.bottom, left);
  p += left;
  std::memcpy(p, program_centre, centre_length);
  p += centre_length;
  const int right = program_line_width - 1 - left - centre_length;
  std::memset(p, frame.bottom, right);
  p += right;
  *p++ = static_cast<char>(frame.bottom_right);
  std::memcpy(p, "\r\n", 3);
}

}  // namespace tx
