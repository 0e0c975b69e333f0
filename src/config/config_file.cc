// The program's configuration file.
//
// Plain DOS text, read line by line into a 512-byte buffer (a longer line continues as
// the next one). A line is recognised by its first characters alone, compared without
// regard to case with each keyword of the current phase in table order; any other line is
// a comment. Tokens are separated by runs of space, CR and LF (a tab belongs to a token).
//
//   phase 1 (up to the first AREA line)   phase 2 (from the first AREA line on)
//   FAST                                  AREA
//   AREA       (ends phase 1)             SUBJ(ECT)
//   BOARD "name"                          MASTER options...
//   MASTER options...                     MAIN dir        (paths only)
//   MAIN dir   (paths and host config)    SEPARATOR c
//   SEPARATOR c                           PRIVATE n
//   PRIVATE n                             IGNORE names    (into the current area)
//   IGNORE names (program-wide)
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"
#include "config/options.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr int config_line_size = 512;

enum class keyword { fast, area, board, master, main, separator, private_level, ignore, subject };

struct keyword_entry {
  const char* word;
  std::size_t match_length;  // characters compared at the start of the line
  keyword id;
};

constexpr keyword_entry phase1_keywords[] = {
    {"FAST", 4, keyword::fast},           {"AREA", 4, keyword::area},
    {"BOARD", 5, keyword::board},         {"MASTER", 6, keyword::master},
    {"MAIN", 4, keyword::main},           {"SEPARATOR", 9, keyword::separator},
    {"PRIVATE", 7, keyword::private_level}, {"IGNORE", 6, keyword::ignore},
};

constexpr keyword_entry phase2_keywords[] = {
    {"AREA", 4, keyword::area},           {"SUBJ", 4, keyword::subject},
    {"MASTER", 6, keyword::master},       {"MAIN", 4, keyword::main},
    {"SEPARATOR", 9, keyword::separator}, {"PRIVATE", 7, keyword::private_level},
    {"IGNORE", 6, keyword::ignore},
};

template <std::size_t N>
const keyword_entry* match_keyword(const char* line, const keyword_entry (&table)[N]) {
  for (const keyword_entry& entry : table) {
    if (starts_with_nocase(line, entry.word, entry.match_length)) return &entry;
  }
  return nullptr;
}

// BOARD: the text between the first two double quotes after the keyword, at most 127
// characters. A line without the pair is skipped.
void read_board_line(const char* line, run_settings& settings) {
  const char* open = std::strchr(line + 5, '"');
  if (open == nullptr) return;
  const char* close = std::strchr(open + 1, '"');
  if (close == nullptr) return;
  std::size_t length = static_cast<std::size_t>(close - open - 1);
  if (length > board_name_size - 1) length = board_name_size - 1;
  std::memcpy(settings.board_name, open + 1, length);
  settings.board_name[length] = '\0';
}

// MAIN: the filebase and lock paths from the directory; in phase 1 also the host
// configuration found there. A line without a directory, or one too long for the paths,
// is skipped.
void read_main_line(char* line, run_settings& settings, bool load_host) {
  line_tokens tokens(line);
  tokens.next();
  const char* dir = tokens.next();
  if (dir == nullptr || !set_filebase_paths(settings, dir)) return;
  if (!load_host) return;
  std::string prefix(dir);
  if (prefix.back() != '\\') prefix += '\\';
  load_host_config(settings, prefix.c_str());
}

// SEPARATOR: the first character of what follows the one separator after the keyword,
// with only CR and LF separating; nothing there selects a space.
void read_separator_line(char* line, run_settings& settings) {
  line_tokens tokens(line);
  tokens.next();
  const char* argument = tokens.next("\r\n");
  settings.separator_char = argument != nullptr ? static_cast<std::uint8_t>(argument[0]) : ' ';
}

// PRIVATE: the level is the low 16 bits of the number; 0 means the default. A line without
// a number is skipped.
void read_private_line(char* line, run_settings& settings) {
  line_tokens tokens(line);
  tokens.next();
  const char* value = tokens.next();
  if (value == nullptr) return;
  auto level = static_cast<std::int16_t>(read_number(value));
  settings.private_level = level != 0 ? level : default_private_level;
}

}  // namespace

void read_master_line(char* line, run_settings& settings) {
  listing_set& set = settings.master_outputs;
  release_listing_set(set);
  set = listing_set{};
  line_tokens tokens(line);
  tokens.next();
  while (const char* token = tokens.next()) {
    // Any other token is skipped.
    static_cast<void>(take_option_file(tokens, token, "CONDENSED", &set.condensed.file_name) ||
                      take_option_file(tokens, token, "ENHANCED", &set.enhanced.file_name) ||
                      take_option_file(tokens, token, "RAW", &set.raw.file_name) ||
                      take_option_file(tokens, token, "BULLETIN", &set.bulletin.file_name) ||
                      take_new_option(tokens, token, set.new_files, &settings.master_new_since));
  }
}

config_result read_configuration(std::FILE* stream, collection* areas, run_settings& settings,
                                  config_ui& ui) {
  dos_text_reader reader(stream);
  char line[config_line_size];
  bool phase2 = false;
  while (reader.gets(line, config_line_size) != nullptr) {
    const keyword_entry* entry =
        phase2 ? match_keyword(line, phase2_keywords) : match_keyword(line, phase1_keywords);
    if (entry == nullptr) continue;
    config_result result = config_ok;
    switch (entry->id) {
      case keyword::fast:
        settings.fast_mode = 1;
        break;
      case keyword::area:
        read_area_line(line, areas, settings, ui);
        phase2 = true;
        break;
      case keyword::board:
        read_board_line(line, settings);
        break;
      case keyword::master:
        read_master_line(line, settings);
        break;
      case keyword::main:
        read_main_line(line, settings, !phase2);
        break;
      case keyword::separator:
        read_separator_line(line, settings);
        break;
      case keyword::private_level:
        read_private_line(line, settings);
        break;
      case keyword::ignore:
        if (!phase2) {
          result = read_ignore_line(line, &settings.program_ignores, ui);
        } else if (area_def* area = current_area(areas)) {
          result = read_ignore_line(line, &area->ignores, ui);
        }
        break;
      case keyword::subject:
        read_subject_line(line, areas, ui);
        break;
    }
    if (result != config_ok) return result;
  }
  return config_ok;
}

}  // namespace tx
