/*
 * Implements the screen side of a run. progress_ui holds the two frequent updates, statistics and
 * the current file, in waiting slots. A slot is drawn only when console_refresh_due allows it, or
 * before any other screen output, so nothing appears ahead of a held update. The other progress_ui
 * calls draw the pending slots and then forward to the tx:: screen functions, while errors go to
 * the run report. screen_config_ui shows configuration problems on the status row or in the
 * message log. reporting_config_ui also writes them to the report and, for some of them, still
 * shows the screen text.
 */
#include "driver/screen_ui.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "driver/interrupt.h"
#include "driver/progress.h"
#include "driver/run_report.h"
#include "format/format.h"
#include "platform/cp437.h"
#include "platform/host_path.h"
#include "platform/msg_log.h"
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
    // The notice case breaks out to the shared return, which also covers any value outside the
    // listed cases.
    case status_kind::notice: break;
  }
  return attr_notice;
}

// An AREA line rejected; the argument is the line, which reads as its keyword:
// "ERROR in AREA line: " · text <- arg, left in 20 · "  Press ANY KEY."
constexpr const char* area_error_template = "ERROR in AREA line: \xfb\x14\x80  Press ANY KEY.";
// area_line_error uses a buffer of this many characters plus one for the terminator.
constexpr std::uint16_t area_error_size = 80;

// goto(3,22) · "ERROR in SUBJECT line: " · text <- arg, left in 50
constexpr const char* subject_error_template = "\x91\x03\x16" "ERROR in SUBJECT line: \xfb" "2\x80";
// goto(3,22) · "ERROR: Can't open ignore file (" · text <- arg · ")."
constexpr const char* ignore_file_template = "\x91\x03\x16" "ERROR: Can't open ignore file (\x03\xff\xfc).";
// goto(3,22) · "No GEN directory specified for area " · int32 <- arg, left in 6 ·
//   "  Aborting...  Press ANY KEY."
constexpr const char* no_gen_dir_template =
    "\x91\x03\x16" "No GEN directory specified for area \xe5\x06\x80  Aborting...  Press ANY KEY.";
constexpr const char* no_memory_text = "Insufficient memory available.  Aborting...  Press ANY KEY.";

}  // namespace

void progress_ui::draw_pending() {
  // Statistics are drawn before the current file. Each flag is cleared first, so one update is
  // drawn at most once.
  if (statistics_.waiting) {
    statistics_.waiting = false;
    tx::show_statistics(statistics_.master, statistics_.area, statistics_.subject);
  }
  if (current_file_.waiting) {
    current_file_.waiting = false;
    tx::show_current_file(current_file_.name.c_str(), current_file_.date_text.c_str(),
                          current_file_.size);
  }
}

void progress_ui::show_listing_cell(int index, const char* text) {
  draw_pending();
  tx::show_listing_cell(index, text);
}
void progress_ui::show_area_number(std::int32_t number) {
  draw_pending();
  tx::show_area_number(number);
}
void progress_ui::show_subject_number(std::int32_t number) {
  draw_pending();
  tx::show_subject_number(number);
}
void progress_ui::show_statistics(const level_totals& master, const level_totals& area,
                                  const level_totals& subject) {
  // Only the newest totals are kept. Updates that arrive between refreshes overwrite one another,
  // so a burst of calls costs one draw per refresh.
  statistics_.waiting = true;
  statistics_.master = master;
  statistics_.area = area;
  statistics_.subject = subject;
  if (console_refresh_due()) draw_pending();
}
void progress_ui::show_subject_statistics(std::uint32_t files, const counter64& bytes) {
  draw_pending();
  tx::show_subject_statistics(files, bytes);
}
void progress_ui::show_current_file(const char* name, const char* date_text, std::uint32_t size) {
  current_file_.waiting = true;
  // The texts are copied because the held update may be drawn after the caller's buffers have
  // changed.
  current_file_.name.assign(name);
  current_file_.date_text.assign(date_text);
  current_file_.size = size;
  if (console_refresh_due()) draw_pending();
}
void progress_ui::show_status(status_kind kind, const char* text) {
  draw_pending();
  tx::show_status(status_attribute(kind), text);
}
void progress_ui::print_status_text(const char* text) {
  draw_pending();
  tprint_status(status_text_template, {text});
}
void progress_ui::wait_key() {
  draw_pending();
  kbd_getch();
}
run_request progress_ui::check_keyboard() {
  // A key read shows the screen, and its question opens a window over it.
  if (kbd_hit() == 0) return run_request::go_on;
  // Nothing is drawn when no key is waiting, which keeps this frequent poll cheap.
  draw_pending();
  return tx::check_keyboard();
}
bool progress_ui::break_requested() { return tx::break_requested(); }
// Errors go to the report rather than the status row, so they count toward the run's error total.
void progress_ui::report_error(const std::string& line) { report_.error(line); }
void progress_ui::report_repeated_error(const std::string& line) {
  report_.repeated_error(line);
}

// ---- screen_config_ui ----

void screen_config_ui::warning(const config_place& where, std::string_view text) {
  // Configuration warnings and errors become place lines in the message log, not text on the
  // status row.
  msg_log(place_line(where, "warning", text));
}

void screen_config_ui::error(const config_place& where, std::string_view text) {
  msg_log(place_line(where, "error", text));
}

void screen_config_ui::area_line_error(const char* line) {
  char text[area_error_size + 1];
  tprint_buffer(area_error_size, nullptr, text, area_error_template, {line});
  tx::show_status(attr_error, text);
  // The run waits for a key so the rejected line stays readable. The status row is then cleared
  // with the notice attribute so the error does not linger.
  kbd_getch();
  tx::show_status(attr_notice, "");
}

void screen_config_ui::subject_line_error(const char* line) {
  tprint_status(subject_error_template, {line});
}

void screen_config_ui::ignore_file_error(const char* file_name) {
  tprint_status(ignore_file_template, {file_name});
}

void screen_config_ui::no_gen_directory(std::int32_t area_number) {
  tprint_status(no_gen_dir_template, {area_number});
  // The key wait keeps this message on the screen until the watcher answers.
  kbd_getch();
}

void screen_config_ui::no_memory() {
  tx::show_status(attr_error, no_memory_text);
  kbd_getch();
}

// ---- reporting_config_ui ----

void reporting_config_ui::warning(const config_place& where, std::string_view text) {
  // place_line text is CP437 and is converted to UTF-8 for stderr and the log. These overrides
  // replace the message-log path; they do not add to it.
  report_.located_warning(cp437_to_utf8(place_line(where, "warning", text)));
}

void reporting_config_ui::error(const config_place& where, std::string_view text) {
  report_.located_error(cp437_to_utf8(place_line(where, "error", text)));
}

void reporting_config_ui::ignore_file_error(const char* file_name) {
  // errno is captured on entry, before the report's own work can change it, so the message gives
  // the reason the open failed. The screen text follows for a watcher.
  const int error = errno;
  report_.error("Can't open ignore file " + host_path_error(file_name, error));
  screen_config_ui::ignore_file_error(file_name);
}

void reporting_config_ui::no_gen_directory(std::int32_t area_number) {
  // The report line comes before the screen call, because that call blocks on a key.
  report_.error("No GEN directory specified for area " + std::to_string(area_number) +
                "; the run ends");
  screen_config_ui::no_gen_directory(area_number);
}

void reporting_config_ui::no_memory() {
  report_.error("Insufficient memory available; the run ends");
  screen_config_ui::no_memory();
}

}  // namespace tx
