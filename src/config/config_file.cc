// The program's configuration file.
//
// Plain DOS text, read line by line into a 512-byte buffer. A line longer than 511
// characters is refused whole (an error; none of it is read). A line is recognised by its
// first characters alone, compared without regard to case with each keyword of the current
// phase in table order; any other line is a comment. Tokens are separated by runs of space, CR and LF (a tab belongs to a token).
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
//   URL base   (both phases; the whole word "URL" only, so no older comment line that
//               merely begins with these letters changes meaning)
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"
#include "config/mistakes.h"
#include "config/options.h"
#include "platform/cp437.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr int config_line_size = 512;

enum class keyword { fast, area, board, master, main, separator, private_level, ignore, subject, url };

struct keyword_entry {
  const char* word;
  std::size_t match_length;  // characters compared at the start of the line
  keyword id;
  bool whole_word = false;   // the keyword must be followed by a separator or the line's end
};

constexpr keyword_entry phase1_keywords[] = {
    {"FAST", 4, keyword::fast},           {"AREA", 4, keyword::area},
    {"BOARD", 5, keyword::board},         {"MASTER", 6, keyword::master},
    {"MAIN", 4, keyword::main},           {"SEPARATOR", 9, keyword::separator},
    {"PRIVATE", 7, keyword::private_level}, {"IGNORE", 6, keyword::ignore},
    {"URL", 3, keyword::url, true},
};

constexpr keyword_entry phase2_keywords[] = {
    {"AREA", 4, keyword::area},           {"SUBJ", 4, keyword::subject},
    {"MASTER", 6, keyword::master},       {"MAIN", 4, keyword::main},
    {"SEPARATOR", 9, keyword::separator}, {"PRIVATE", 7, keyword::private_level},
    {"IGNORE", 6, keyword::ignore},       {"URL", 3, keyword::url, true},
};

// True when c ends a word of the configuration: a separator of tokens (a tab is none) or
// the line's end.
bool ends_word(char c) { return c == '\0' || c == ' ' || c == '\r' || c == '\n'; }

template <std::size_t N>
const keyword_entry* match_keyword(const char* line, const keyword_entry (&table)[N]) {
  for (const keyword_entry& entry : table) {
    if (!starts_with_nocase(line, entry.word, entry.match_length)) continue;
    if (!entry.whole_word || ends_word(line[entry.match_length])) return &entry;
  }
  return nullptr;
}

// BOARD: the text between the first two double quotes after the keyword, at most 127
// characters. A line without the pair is refused.
void read_board_line(const char* line, run_settings& settings, config_ui& ui) {
  const char* open = std::strchr(line + 5, '"');
  const char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
  if (close == nullptr) {
    ui.refuse("BOARD without a name in double quotes is skipped");
    return;
  }
  std::size_t length = static_cast<std::size_t>(close - open - 1);
  if (length > board_name_size - 1) length = board_name_size - 1;
  std::memcpy(settings.board_name, open + 1, length);
  settings.board_name[length] = '\0';
}

// MAIN: the filebase and lock paths from the directory; in phase 1 also the host
// configuration found there. A line without a directory, or one too long for the paths,
// is refused.
void read_main_line(char* line, run_settings& settings, bool load_host, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  const char* dir = tokens.next();
  if (dir == nullptr) {
    ui.refuse("MAIN without a folder is skipped");
    return;
  }
  if (!set_filebase_paths(settings, dir)) {
    ui.refuse("MAIN folder is too long for the filebase path (at most " +
              std::to_string(path_buffer_size - 10) + " characters); the line is skipped");
    return;
  }
  if (!load_host) return;
  std::string prefix(dir);
  if (prefix.back() != '\\') prefix += '\\';
  load_host_config(settings, prefix.c_str());
}

// URL: where the web pages and feeds are served (their folder's URL); a '/' is added when
// it does not end in one. A line without the URL is refused.
void read_url_line(char* line, run_settings& settings, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  const char* base = tokens.next();
  if (base == nullptr) {
    ui.refuse("URL without an address is skipped");
    return;
  }
  settings.url_base = base;
  if (settings.url_base.back() != '/') settings.url_base += '/';
  if (const char* extra = tokens.next()) {
    ui.warn(std::string("URL takes one address; \"") + extra + "\" and what follows are skipped");
  }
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
// a number is refused.
void read_private_line(char* line, run_settings& settings, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  const char* value = tokens.next();
  if (value == nullptr) {
    ui.refuse("PRIVATE without a level is skipped");
    return;
  }
  auto level = static_cast<std::int16_t>(read_number(value));
  settings.private_level = level != 0 ? level : default_private_level;
}

// The subject number of a SUBJECT line, read from its second token as the SUBJECT reader
// reads it; subject_template for a template line (or a line without a number).
std::int32_t explicit_subject_number(const char* line) {
  std::string copy(line);
  line_tokens tokens(copy.data());
  tokens.next();
  const char* token = tokens.next();
  if (token == nullptr || token[0] < '0' || token[0] > '9') return subject_template;
  return read_number(token);
}

// Remembers the line of every area number, and of every explicit subject number of the
// current area, and warns when one comes again.
class duplicate_check {
 public:
  explicit duplicate_check(config_ui& ui) : ui_(ui) {}

  void area_added(const area_def& area) {
    subjects_.clear();
    const auto [it, added] = areas_.emplace(area.number, ui_.place.line);
    if (!added) {
      ui_.warn("area " + std::to_string(area.number) + " was already defined on line " +
               std::to_string(it->second) + "; its listings are made twice");
    }
  }

  void subject_added(const area_def& area, std::int32_t number) {
    if (number == subject_template) return;
    const auto [it, added] = subjects_.emplace(number, ui_.place.line);
    if (!added) {
      ui_.warn("subject " + std::to_string(number) + " of area " + std::to_string(area.number) +
               " was already defined on line " + std::to_string(it->second) +
               "; the subject is listed twice");
    }
  }

 private:
  config_ui& ui_;
  std::map<std::int32_t, int> areas_;     // area number -> its first line
  std::map<std::int32_t, int> subjects_;  // subject number of the current area -> its first line
};

// The readers of the configuration's lines, with what they keep from one line to the
// next: the phase and the area and subject numbers seen.
class line_readers {
 public:
  line_readers(collection* areas, run_settings& settings, config_ui& ui)
      : areas_(areas), settings_(settings), ui_(ui), duplicates_(ui) {}

  // Reads one line of the configuration: a line of a keyword of the current phase by its
  // reader, any other as a comment. Not config_ok when the run must end.
  config_result read_line(char* line) {
    const keyword_entry* entry =
        phase2_ ? match_keyword(line, phase2_keywords) : match_keyword(line, phase1_keywords);
    if (entry == nullptr) {
      check_comment_line(line, phase2_, ui_);
      return config_ok;
    }
    switch (entry->id) {
      case keyword::fast:
        settings_.fast_mode = 1;
        break;
      case keyword::area:
        read_area(line);
        break;
      case keyword::board:
        read_board_line(line, settings_, ui_);
        break;
      case keyword::master:
        read_master_line(line, settings_, ui_);
        break;
      case keyword::main:
        read_main_line(line, settings_, !phase2_, ui_);
        break;
      case keyword::separator:
        read_separator_line(line, settings_);
        break;
      case keyword::private_level:
        read_private_line(line, settings_, ui_);
        break;
      case keyword::ignore:
        return read_ignore(line);
      case keyword::subject:
        read_subject(line);
        break;
      case keyword::url:
        read_url_line(line, settings_, ui_);
        break;
    }
    return config_ok;
  }

 private:
  // AREA: the area, checked against the numbers seen; it starts phase 2.
  void read_area(char* line) {
    const std::uint16_t before = areas_->count;
    read_area_line(line, areas_, settings_, ui_);
    if (areas_->count != before) duplicates_.area_added(*current_area(areas_));
    phase2_ = true;
  }

  // SUBJECT: a subject of the current area, checked against the numbers seen.
  void read_subject(char* line) {
    area_def* area = current_area(areas_);
    const std::uint16_t before = area != nullptr ? area->subjects.count : 0;
    const std::int32_t number = explicit_subject_number(line);
    read_subject_line(line, areas_, ui_);
    if (area != nullptr && area->subjects.count != before) duplicates_.subject_added(*area, number);
  }

  // IGNORE: names ignored everywhere in phase 1, in the current area in phase 2.
  config_result read_ignore(char* line) {
    if (!phase2_) return read_ignore_line(line, &settings_.program_ignores, ui_);
    if (area_def* area = current_area(areas_)) return read_ignore_line(line, &area->ignores, ui_);
    return config_ok;
  }

  collection* areas_;
  run_settings& settings_;
  config_ui& ui_;
  duplicate_check duplicates_;
  bool phase2_ = false;
};

// A read-only stream over text held in memory; null when it cannot be had (or the text is empty).
class memory_text_stream {
 public:
  explicit memory_text_stream(const std::string& text)
      : stream_(text.empty() ? nullptr : fmemopen(const_cast<char*>(text.data()), text.size(), "r")) {}
  ~memory_text_stream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  memory_text_stream(const memory_text_stream&) = delete;
  memory_text_stream& operator=(const memory_text_stream&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
};

// The first characters of a line as an error quotes them: without its line end.
std::string quoted_start(const char* line) {
  std::string start(line, std::strcspn(line, "\r\n"));
  if (start.size() > config_ui::line_start_length) start.resize(config_ui::line_start_length);
  return start;
}

// After `line` was read into the full buffer without its line end: reads on to the end
// of the line. True when the line fits the buffer after all (its LF, or the end of the
// text, comes next), false when the line is longer and the rest has been passed over.
bool skip_rest_of_line(dos_text_reader& reader, const char* line) {
  if (std::strchr(line, '\n') != nullptr || std::strlen(line) < config_line_size - 1) return true;
  char rest[config_line_size];
  if (reader.gets(rest, config_line_size) == nullptr || rest[0] == '\n') return true;
  while (std::strchr(rest, '\n') == nullptr && reader.gets(rest, config_line_size) != nullptr) {
  }
  return false;
}

}  // namespace

void read_master_line(char* line, run_settings& settings, config_ui& ui) {
  listing_set& set = settings.master_outputs;
  release_listing_set(set);
  set = listing_set{};
  line_tokens tokens(line);
  tokens.next();
  stray_words strays;
  while (const char* token = tokens.next()) {
    if (take_option_file(tokens, token, "CONDENSED", &set.condensed.file_name, ui) ||
        take_option_file(tokens, token, "ENHANCED", &set.enhanced.file_name, ui) ||
        take_option_file(tokens, token, "RAW", &set.raw.file_name, ui) ||
        take_option_file(tokens, token, "BULLETIN", &set.bulletin.file_name, ui) ||
        take_new_option(tokens, token, set.new_files, &settings.master_new_since, ui) ||
        take_web_option(tokens, token, set, ui)) {
      strays.option_taken();
    } else {
      strays.skip(token, ui);  // any other token is skipped
    }
  }
}

config_result read_configuration(std::FILE* stream, const char* name, collection* areas,
                                  run_settings& settings, config_ui& ui) {
  const place_scope at_file(ui, name);
  // The whole file, made into CP437 text when it was saved as UTF-8.
  const std::string bytes = read_rest(stream);
  const sysop_text decoded = decode_sysop_text(bytes);
  auto unmapped = decoded.unmapped.begin();
  memory_text_stream text(decoded.text);
  dos_text_reader reader(text.stream());

  char line[config_line_size];
  int next_line = 1;  // the number of the line the next line read starts
  line_readers readers(areas, settings, ui);
  while (text.stream() != nullptr && reader.gets(line, config_line_size) != nullptr) {
    ui.place.line = next_line;
    ui.line_start = quoted_start(line);
    const bool too_long = !skip_rest_of_line(reader, line);
    ++next_line;
    for (; unmapped != decoded.unmapped.end() && unmapped->line < next_line; ++unmapped) {
      ui.warning(config_place{name, unmapped->line}, unmapped_warning(unmapped->code));
    }
    if (too_long) {
      ui.refuse("line longer than " + std::to_string(config_line_size - 1) +
                " characters is skipped whole");
      continue;
    }
    if (const config_result result = readers.read_line(line); result != config_ok) return result;
  }
  ui.line_start.clear();
  return config_ok;
}


}  // namespace tx

namespace tx {

bool main_line_finds_host_config(std::FILE* stream) {
  const off_t start = ftello(stream);
  if (start < 0) return true;
  const std::string bytes = read_rest(stream);
  // A stream that fails here fails the reader too, which says so.
  const bool read = std::ferror(stream) == 0;
  const bool rewound = fseeko(stream, start, SEEK_SET) == 0;
  if (!read || !rewound) return true;
  const std::string text_bytes = decode_sysop_text(bytes).text;
  memory_text_stream text(text_bytes);
  dos_text_reader reader(text.stream());
  char line[config_line_size];
  while (text.stream() != nullptr && reader.gets(line, config_line_size) != nullptr) {
    if (!skip_rest_of_line(reader, line)) continue;
    const keyword_entry* entry = match_keyword(line, phase1_keywords);
    if (entry != nullptr && entry->id == keyword::area) return false;
    if (entry == nullptr || entry->id != keyword::main) continue;
    line_tokens tokens(line);
    tokens.next();
    const char* dir = tokens.next();
    if (dir == nullptr) continue;  // refused
    std::string prefix(dir);
    if (prefix.back() != '\\') prefix += '\\';
    if (prefix.size() + std::strlen("dummylok") >= path_buffer_size) continue;  // refused
    if (std::FILE* f = dos_fopen(prefix + "nebbbs.cnf", "rb")) {
      std::fclose(f);
      return true;
    }
  }
  return false;
}

}  // namespace tx
