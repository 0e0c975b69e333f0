#include "driver/screen_ui.h"

#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "driver/interrupt.h"
#include "driver/progress.h"
#include "driver/run_report.h"
#include "format/format.h"
#include "platform/host_path.h"
#include "platform/signals.h"

namespace tx {

namespace {

// goto(3,22) · text <- arg
constexpr char status_text_template[] = "\x91\x03\x16\x03\xff\xfc";

// The attribute of a listing message on the status row.
std::uint8_t status_attribute(status_kind kind) {
  switch (kind) {
    case status_kind::error: return attr_error;
    case status_kind::scan: return attr_scan;
    case status_kind::notice: break;
  }
  return attr_notice;
}

}  // namespace

void progress_ui::show_listing_cell(int index, const char* text) {
  tx::show_listing_cell(index, text);
}
void progress_ui::show_area_number(std::int32_t number) { tx::show_area_number(number); }
void progress_ui::show_subject_number(std::int32_t number) { tx::show_subject_number(number); }
void progress_ui::show_statistics(const level_totals& master, const level_totals& area,
                                  const level_totals& subject) {
  tx::show_statistics(master, area, subject);
}
void progress_ui::show_subject_statistics(std::uint32_t files, const counter64& bytes) {
  tx::show_subject_statistics(files, bytes);
}
void progress_ui::show_current_file(const char* name, const char* date_text, std::uint32_t size) {
  tx::show_current_file(name, date_text, size);
}
void progress_ui::show_status(status_kind kind, const char* text) {
  tx::show_status(status_attribute(kind), text);
}
void progress_ui::print_status_text(const char* text) {
  tprint_status(status_text_template, text);
}
void progress_ui::wait_key() { kbd_getch(); }
run_request progress_ui::check_keyboard() { return tx::check_keyboard(); }
bool progress_ui::break_requested() { return tx::break_requested(); }
void progress_ui::report_error(const std::string& line) { report_.error(line); }
void progress_ui::report_repeated_error(const std::string& line) {
  report_.repeated_error(line);
}

}  // namespace tx
