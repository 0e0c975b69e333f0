// The host BBS's configuration and forum table, and the AREA line that turns one forum
// into one area.
//
// nebbbs.cnf (binary; only its first 1860 bytes are read, a shorter file fills the rest
// of the buffer with zeros):
//   offset  content
//   206     NUL-terminated text: the main board's file directory (area 0's GEN directory)
//   232     NUL-terminated text: the host's data directory (forum.dat, and the filebase
//           unless a MAIN line places it)
// Of either text only the part before the first space is used.
//
// forum.dat (binary): records of 213 bytes; record k (counting from 1) is forum k. The
// main board, forum 0, has none.
//   offset  content
//   0       NUL-terminated text: the forum's name (whole, spaces included)
//   52      NUL-terminated text: the forum's file directory (cut at the first space)
// Texts are read within their record or buffer; one without a NUL ends there.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"
#include "config/mistakes.h"
#include "config/options.h"
#include "platform/host_path.h"
#include "support/path.h"

namespace tx {

namespace {

constexpr std::size_t host_main_dir_offset = 206;
constexpr std::size_t host_data_dir_offset = 232;
constexpr std::size_t forum_record_size = 213;
constexpr std::size_t forum_name_offset = 0;
constexpr std::size_t forum_dir_offset = 52;

// The NUL-terminated text at offset within a block of size bytes.
std::string_view text_at(const void* block, std::size_t size, std::size_t offset) {
  const char* p = static_cast<const char*>(block) + offset;
  const std::size_t room = size - offset;
  const void* nul = std::memchr(p, '\0', room);
  return std::string_view(p, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : room);
}

std::string_view cut_at_space(std::string_view text) { return text.substr(0, text.find(' ')); }

// Copies text into a path buffer when it fits; false (and nothing copied) otherwise.
bool store_path(char (&buffer)[path_buffer_size], std::string_view text) {
  if (text.size() >= path_buffer_size) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

// Reads record `number` of the forum table into record; false when the table does not
// open or has no such complete record.
bool read_forum_record(const run_settings& settings, std::int32_t number,
                       unsigned char (&record)[forum_record_size]) {
  if (number < 1) return false;
  const std::string path = std::string(settings.host_data_dir) + "forum.dat";
  std::FILE* f = dos_fopen(path, "rb");
  if (f == nullptr) return false;
  const auto offset = static_cast<long long>(number - 1) * static_cast<long long>(forum_record_size);
  const bool ok = fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                  std::fread(record, 1, forum_record_size, f) == forum_record_size;
  std::fclose(f);
  return ok;
}

enum class forum_lookup { found, missing };

// Warns when the area's file directory (its GEN folder) or the "dirs" file in it does not
// exist. An area without any directory is left to the subject set-up, which stops the run.
void check_area_folder(const area_def& area, config_ui& ui) {
  if (area.gen_dir == nullptr || area.gen_dir[0] == '\0') return;
  const host_entry folder = probe_dos_path(area.gen_dir);
  const std::string area_name = "area " + std::to_string(area.number);
  if (!folder.directory) {
    ui.warn("GEN folder " + std::string(area.gen_dir) + " of " + area_name + " does not exist (" +
            host_absolute(folder.path) + unmapped_drive_note(area.gen_dir) +
            "); without its \"dirs\" file the area gets no subjects or titles from it");
    return;
  }
  const std::string dirs = join_dir_file(area.gen_dir, "dirs");
  const host_entry file = probe_dos_path(dirs);
  if (!file.exists) {
    ui.warn("no \"dirs\" file " + dirs + " for " + area_name + " (" + host_absolute(file.path) +
            "); the area gets no subjects or titles from it");
  }
}

}  // namespace

bool set_filebase_paths(run_settings& settings, const char* dir) {
  std::string base(dir);
  if (!base.empty() && base.back() != '\\') base += '\\';
  const std::string files = base + "files";
  const std::string lock = base + "dummylok";
  if (files.size() >= path_buffer_size || lock.size() >= path_buffer_size) return false;
  store_path(settings.filebase_path, files);
  store_path(settings.lock_path, lock);
  return true;
}

bool load_host_config(run_settings& settings, const char* prefix) {
  const std::string path = std::string(prefix) + "nebbbs.cnf";
  std::FILE* f = dos_fopen(path, "rb");
  if (f == nullptr) return false;
  std::memset(settings.host_config, 0, sizeof settings.host_config);
  // A short file leaves the rest of the record zero.
  if (std::fread(settings.host_config, 1, sizeof settings.host_config, f) < sizeof settings.host_config) {}
  std::fclose(f);
  std::string dir(cut_at_space(text_at(settings.host_config, host_config_size, host_data_dir_offset)));
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  store_path(settings.host_data_dir, dir);
  return true;
}

bool load_startup_host_config(run_settings& settings) {
  if (!load_host_config(settings, "")) return false;
  set_filebase_paths(settings, settings.host_data_dir);
  return true;
}

namespace {

// Where an AREA line's area gets its folder and title unless its options name them: the
// host's configuration for the main board (0), its record of the forum table for any other
// forum. missing when the forum table has no record for it (nothing is set then).
forum_lookup take_host_names(area_def& area, const run_settings& settings) {
  const std::string board(settings.board_name);
  if (area.number == 0) {
    area.gen_dir = heap_copy(cut_at_space(text_at(settings.host_config, host_config_size, host_main_dir_offset)));
    area.title = heap_copy(board + " - Main Board");
    return forum_lookup::found;
  }
  unsigned char record[forum_record_size];
  if (!read_forum_record(settings, area.number, record)) return forum_lookup::missing;
  area.gen_dir = heap_copy(cut_at_space(text_at(record, forum_record_size, forum_dir_offset)));
  area.title = heap_copy(board + " - " + std::string(text_at(record, forum_record_size, forum_name_offset)));
  return forum_lookup::found;
}

// TITLE: the title is the text between the next two double quotes of the line; reading
// goes on after the token that holds the closing quote. Without the pair TITLE is refused
// (an error; it is skipped) and false.
bool take_title(line_tokens& tokens, area_def& area, config_ui& ui) {
  char* open = std::strchr(tokens.rest(), '"');
  char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
  if (close == nullptr) {
    ui.refuse("TITLE without a text in double quotes is skipped");
    return false;
  }
  replace_text(&area.title, std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)));
  tokens.resume_at(close - 1);
  tokens.next();
  return true;
}

// Which of the names the host gives an AREA line's options replaced.
struct area_names_given {
  bool gen = false;
  bool title = false;
};

// Reads the options of an AREA line after its number into the area: the listing file
// names, GEN, NEW and TITLE. Any other token is skipped.
area_names_given read_area_options(line_tokens& tokens, area_def& area, config_ui& ui) {
  listing_set& set = area.outputs;
  area_names_given given;
  stray_words strays;
  while (const char* token = tokens.next()) {
    if (take_option_file(tokens, token, "CONDENSED", &set.condensed.file_name, ui) ||
        take_option_file(tokens, token, "ENHANCED", &set.enhanced.file_name, ui) ||
        take_option_file(tokens, token, "HEADER", &set.header.file_name, ui) ||
        take_option_file(tokens, token, "RAW", &set.raw.file_name, ui)) {
      strays.option_taken();
      continue;
    }
    if (take_option_file(tokens, token, "GEN", &area.gen_dir, ui)) {
      given.gen = true;
      strays.option_taken();
      continue;
    }
    if (take_option_file(tokens, token, "BULLETIN", &set.bulletin.file_name, ui) ||
        take_new_option(tokens, token, set.new_files, &area.new_since, ui) ||
        take_web_option(tokens, token, set, ui)) {
      strays.option_taken();
      continue;
    }
    if (!equals_nocase(token, "TITLE")) {
      strays.skip(token, ui);  // any other token is skipped
      continue;
    }
    strays.option_taken();
    if (take_title(tokens, area, ui)) given.title = true;
  }
  return given;
}

}  // namespace

void read_area_line(char* line, collection* areas, const run_settings& settings, config_ui& ui) {
  line_tokens tokens(line);
  tokens.next();
  const char* number_token = tokens.next();
  const std::int32_t number = number_token != nullptr ? read_number(number_token) : 0;
  if (number_token == nullptr || (number == 0 && number_token[0] != '0')) {
    ui.refuse(number_token == nullptr ? "AREA line without a forum number is skipped"
                                      : "AREA line whose forum number is not a number is skipped");
    ui.area_line_error(line);
    return;
  }
  if (number_beyond_16_bits(number_token)) {
    ui.refuse("AREA line whose forum number is beyond 65535 is skipped");
    ui.area_line_error(line);
    return;
  }

  area_def record{};
  record.number = number;
  coll_init_records<subject_def>(&record.subjects);
  init_name_collection(&record.ignores);
  auto* area = static_cast<area_def*>(coll_insert(areas, &record));
  if (area == nullptr) return;

  const forum_lookup forum = take_host_names(*area, settings);
  const area_names_given given = read_area_options(tokens, *area, ui);
  if (number != 0 && forum == forum_lookup::missing && !(given.gen && given.title)) {
    const std::string table = std::string(settings.host_data_dir) + "forum.dat";
    ui.warn("forum " + std::to_string(number) + " has no record in " + table + " (" +
            host_absolute(host_path(table)) + unmapped_drive_note(table) + "); the area gets " +
            (given.title ? "no folder" : given.gen ? "no title" : "neither title nor folder"));
  }
  check_area_folder(*area, ui);
}

}  // namespace tx
