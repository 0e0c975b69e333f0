#include "listing/totals.h"

#include <cstring>

#include "format/format.h"
#include "listing/assembly.h"

namespace tx {

namespace {

// frame, "   Files: ", files in 14, 30 spaces, "Bytes: ", bytes in 15, frame.
constexpr const char* subject_totals_template =
    "\x02\xff\xfb   Files: \xe0\xe5\x0e\x84\x01\x1e\x02 Bytes: \xe0\xe8\x0f\x84\x02\xff\xfb";
// frame, "   Files: ", files in 14, 29 spaces, "Bytes: ", bytes in 15, a space, frame.
constexpr const char* area_totals_template =
    "\x02\xff\xfb   Files: \xe0\xe5\x0e\x84\x01\x1d Bytes: \xe0\xe8\x0f\x84 \x02\xff\xfb";
constexpr std::size_t totals_line_size = 78;

constexpr const char* program_centre = "\xb5TALLYDEX v1.3 \xc6";
constexpr int program_line_width = 77;

void render_totals(const char* tmpl, std::uint8_t frame, const level_totals& t, char* out) {
  tprint_buffer(totals_line_size, nullptr, out, tmpl, {frame, t.files, &t.bytes, frame});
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
  render_totals(subject_totals_template, subject_frame, t, out);
}

void render_area_totals_line(const level_totals& t, char* out) {
  render_totals(area_totals_template, area_frame, t, out);
}

void render_program_line(char* out) {
  const int centre_length = static_cast<int>(std::strlen(program_centre));
  const int left = (program_line_width - centre_length) / 2;
  char* p = out;
  *p++ = '\xc8';
  std::memset(p, 0xCD, left);
  p += left;
  std::memcpy(p, program_centre, centre_length);
  p += centre_length;
  const int right = program_line_width - 1 - left - centre_length;
  std::memset(p, 0xCD, right);
  p += right;
  std::memcpy(p, "\xbc\r\n", 4);
}

}  // namespace tx
