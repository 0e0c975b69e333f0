// Ignore lists: names of filebase entries that do not count when the newest file of a
// subject is sought.
//
// Ignore file (DOS text): one name per line, read with a 128-byte buffer (a longer line
// continues as the next name). Of each line, without its final LF, only the first 12
// characters are used (an 8.3 DOS name), upper-cased. A blank line gives an empty name,
// which never matches.
#include <cstring>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"
#include "platform/host_path.h"
#include "support/path.h"

namespace tx {

namespace {

constexpr int ignore_line_size = 128;
constexpr std::size_t ignore_name_length = 12;

// Stores one name; a name that cannot be stored ends the run.
config_result add_name(collection* target, const char* name, config_ui& ui) {
  if (coll_insert(target, name) != nullptr) return config_ok;
  ui.no_memory();
  return config_no_memory;
}

}  // namespace

config_result read_ignore_file(const char* file_name, collection* target, config_ui& ui) {
  std::FILE* f = dos_fopen(file_name, "rt");
  if (f == nullptr) {
    ui.ignore_file_error(file_name);
    return config_ok;
  }
  dos_text_reader reader(f);
  char line[ignore_line_size];
  config_result result = config_ok;
  while (result == config_ok && reader.gets(line, ignore_line_size) != nullptr) {
    const std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    char name[ignore_name_length + 1];
    copy_bounded(name, line, ignore_name_length);
    upper_case(name);
    result = add_name(target, name, ui);
  }
  std::fclose(f);
  return result;
}

config_result read_ignore_line(char* line, collection* target, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  while (char* token = tokens.next()) {
    config_result result = config_ok;
    if (token[0] == '@') {
      if (token[1] != '\0') result = read_ignore_file(token + 1, target, ui);  // a bare '@' is skipped
    } else {
      upper_case(token);
      result = add_name(target, token, ui);
    }
    if (result != config_ok) return result;
  }
  return config_ok;
}

}  // namespace tx
