/*
 * Shows configuration errors on the progress screen's status row and, for some of them, waits for
 * a key; warnings are not drawn but go to the message log with their place. Every drawn message is
 * formatted from a template by tprint_status, which never writes past status_end_column. The
 * area-line and memory errors go through show_status with the error attribute. After its key, the
 * area-line error redraws the row empty in the notice attribute.
 */
#include "config/screen_ui.h"

#include <cstdint>
#include <initializer_list>

#include "console/keyboard.h"
#include "format/format.h"
#include "platform/msg_log.h"

namespace tx {

namespace {

// An AREA line rejected; the argument is the line, which reads as its keyword.
constexpr const char* area_error_template = "ERROR in AREA line: \xfb\x14\x80  Press ANY KEY.";
// Width of the formatted area-line message; the buffer in area_line_error holds one more byte for
// the terminator.
constexpr std::uint16_t area_error_size = 80;

constexpr const char* subject_error_template = "\x91\x03\x16" "ERROR in SUBJECT line: \xfb" "2\x80";
constexpr const char* ignore_file_template = "\x91\x03\x16" "ERROR: Can't open ignore file (\x03\xff\xfc).";
constexpr const char* no_gen_dir_template =
    "\x91\x03\x16" "No GEN directory specified for area \xe5\x06\x80  Aborting...  Press ANY KEY.";
constexpr const char* no_memory_text = "Insufficient memory available.  Aborting...  Press ANY KEY.";

// The progress screen's status row, as driver/progress draws it (these messages move to
// the driver beside it).
constexpr std::uint8_t attr_error = 0x9E;
// Used to blank the status row again once an area-line error has been seen.
constexpr std::uint8_t attr_notice = 0x1E;
// Passed as the last column a status message may reach.
constexpr int status_end_column = 79;
constexpr char status_template[] = "\x91\x03\x16\xffL \x1eL\x10\xff\xfc\x03\xff\xfc";

// The list lives until this call returns, so fmt_args may point into it for the whole formatting.
void tprint_status(const char* tmpl, std::initializer_list<fmt_arg> args) {
  tprint_message_until(status_end_column, tmpl, fmt_args(args.begin(), args.size()));
}

// The status template takes two arguments: the attribute, by address, and the text.
void show_status(std::uint8_t attr, const char* text) {
  tprint_status(status_template, {&attr, text});
}

}  // namespace

void screen_config_ui::warning(const config_place& where, std::string_view text) {
  msg_log(place_line(where, "warning", text));
}

void screen_config_ui::area_line_error(const char* line) {
  char text[area_error_size + 1];
  // The line is formatted into a local buffer first, so that it can be drawn in the error
  // attribute like the other status texts.
  tprint_buffer(area_error_size, nullptr, text, area_error_template, {line});
  show_status(attr_error, text);
  // Holds the error on screen until a key comes; the row is cleared only afterwards.
  kbd_getch();
  show_status(attr_notice, "");
}

void screen_config_ui::subject_line_error(const char* line) {
  tprint_status(subject_error_template, {line});
}

void screen_config_ui::ignore_file_error(const char* file_name) {
  tprint_status(ignore_file_template, {file_name});
}

void screen_config_ui::no_gen_directory(std::int32_t area_number) {
  tprint_status(no_gen_dir_template, {area_number});
  // The key wait comes before prepare_subjects returns config_no_gen_dir and stops at this area.
  kbd_getch();
}

void screen_config_ui::no_memory() {
  show_status(attr_error, no_memory_text);
  kbd_getch();
}

}  // namespace tx
