#include "config/screen_ui.h"

#include <cstdint>

#include "console/keyboard.h"
#include "format/format.h"
#include "format/status.h"
#include "platform/msg_log.h"

namespace tx {

namespace {

// An AREA line rejected; the argument is the line, which reads as its keyword.
constexpr const char* area_error_template = "ERROR in AREA line: \xfb\x14\x80  Press ANY KEY.";
constexpr std::uint16_t area_error_size = 80;

constexpr const char* subject_error_template = "\x91\x03\x16" "ERROR in SUBJECT line: \xfb" "2\x80";
constexpr const char* ignore_file_template = "\x91\x03\x16" "ERROR: Can't open ignore file (\x03\xff\xfc).";
constexpr const char* no_gen_dir_template =
    "\x91\x03\x16" "No GEN directory specified for area \xe5\x06\x80  Aborting...  Press ANY KEY.";
constexpr const char* no_memory_text = "Insufficient memory available.  Aborting...  Press ANY KEY.";

}  // namespace

void screen_config_ui::warning(const config_place& where, std::string_view text) {
  msg_log(place_line(where, "warning", text));
}

void screen_config_ui::area_line_error(const char* line) {
  char text[area_error_size + 1];
  tprint_buffer(area_error_size, nullptr, text, area_error_template, {line});
  show_status(attr_error, text);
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
  kbd_getch();
}

void screen_config_ui::no_memory() {
  show_status(attr_error, no_memory_text);
  kbd_getch();
}

}  // namespace tx
