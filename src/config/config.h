// The configuration of a run: the run settings, the area and subject records, and the
// readers that fill them from the program's configuration file, the host BBS's
// configuration ("nebbbs.cnf"), its forum table ("forum.dat"), each area's "dirs" file and
// the ignore files.
//
// Every path read from these files is a DOS path and is opened through dos_fopen; text
// files are read as DOS text (dos_text_reader). Texts the records point to (file names,
// titles, directories) are heap copies made with std::malloc and owned by their record;
// release_area / release_listing_set free them when a holder wants to give them back.
// Areas and subjects live in fixed-size collections, which copy them byte for byte: each
// such record is trivially copyable (checked below), and a copy moves what it owns with it,
// so after a copy only one of the two is used and released.
//
// Messages are shown through a config_ui (config/config_ui.h). No reader ends the program:
// a stop that the configuration demands is returned as a config_result, which the run
// driver turns into the exit code with config_exit_code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "support/collection.h"

namespace tx {

class config_ui;
class output_file;

// One listing output. A slot whose file_name is null is not produced; a slot whose stream
// is null is skipped by every write, patch and close.
struct output_slot {
  char* file_name;          // heap copy of the configured name, or null
  output_file* stream;      // the open listing, null until the listing side opens it
  std::int64_t patch_pos;   // where the listing side later writes over a placeholder line
};

// The eight outputs of one level, in this fixed order. MASTER never sets header; a subject
// never sets bulletin.
struct listing_set {
  output_slot condensed;
  output_slot enhanced;
  output_slot raw;
  output_slot bulletin;
  output_slot header;       // only file_name is used: a text file copied to the top
  output_slot new_files;
  output_slot html;         // the level's web page
  output_slot feed;         // the level's Atom feed of new uploads
  std::uint16_t feed_since; // DOS date cut-off of the feed, 0 when none
};

enum slot_kind : int {
  slot_condensed = 0,
  slot_enhanced = 1,
  slot_raw = 2,
  slot_bulletin = 3,
  slot_header = 4,
  slot_new_files = 5,
  slot_html = 6,
  slot_feed = 7,
};
inline constexpr int listing_slot_count = 8;

// The slot of a set by its kind.
output_slot& listing_slot(listing_set& set, slot_kind kind);
const output_slot& listing_slot(const listing_set& set, slot_kind kind);

// One subject of an area. It lives in a fixed-size collection.
struct subject_def {
  std::int32_t number;      // subject number; subject_template (-1) marks a template
  std::uint16_t new_since;  // DOS date cut-off of the NEW listing, 0 when none
  char* title;              // from the area's "dirs" file; null when it has no line for it
  listing_set outputs;      // condensed, enhanced, raw, header, new_files
};
static_assert(std::is_trivially_copyable_v<subject_def>, "subjects live in a fixed-size collection");

inline constexpr std::int32_t subject_template = -1;

// One area (forum) of the run, made by an AREA line. It lives in the fixed-size
// collection `areas`; after a copy only one of the two may be used.
struct area_def {
  std::int32_t number;      // forum number; 0 is the main board
  std::uint16_t new_since;  // DOS date cut-off of the area's NEW listing, 0 when none
  listing_set outputs;
  std::int64_t condensed_totals_pos;  // filled by the listing side; 0 here
  std::int64_t enhanced_totals_pos;
  std::int64_t new_totals_pos;
  char* title;              // heap text, or null
  char* gen_dir;            // the area's file directory (DOS path), or null
  collection subjects;      // subject_def elements
  collection ignores;       // upper-cased names (string elements, byte-wise order)
};
static_assert(std::is_trivially_copyable_v<area_def>, "areas live in a fixed-size collection");

inline constexpr std::size_t board_name_size = 128;   // 127 characters and a NUL
inline constexpr std::size_t path_buffer_size = 80;   // 79 characters and a NUL
inline constexpr std::size_t host_config_size = 1860;
inline constexpr std::int16_t default_private_level = 110;
inline constexpr std::uint8_t default_separator_char = 0xC4;

// The run-wide settings that the configuration fills; fixed once it has been read.
// Constructed with the initial values of a run that sets nothing; the destructor frees
// the heap names it owns (master file names, program_ignores) and closes no stream.
struct run_settings {
  run_settings();
  ~run_settings();
  run_settings(const run_settings&) = delete;
  run_settings& operator=(const run_settings&) = delete;

  std::uint16_t fast_mode = 0;                 // FAST: no per-file screen refresh
  std::int16_t private_level = default_private_level;  // entries at or above are left out
  std::uint8_t separator_char = default_separator_char;
  char board_name[board_name_size] = {};
  listing_set master_outputs = {};
  std::uint16_t master_new_since = 0;          // DOS date, 0 when none
  collection program_ignores;                  // upper-cased names ignored in every area
  char filebase_path[path_buffer_size] = {};   // directory + "files"
  char lock_path[path_buffer_size] = {};       // directory + "dummylok"
  std::uint8_t host_config[host_config_size] = {};  // the first 1860 bytes of nebbbs.cnf
  char host_data_dir[path_buffer_size] = {};   // host data directory, ends in '\' unless empty
  std::string url_base;                        // URL: where the web pages are served, or empty
};

// Results of the readers. Each stop has already shown its message and waited for a key;
// the caller only has to end the run with config_exit_code(result).
enum config_result : int {
  config_ok = 0,
  config_no_gen_dir = 1,   // an area has no file directory ("No GEN directory ...")
  config_no_memory = 2,    // an ignored name could not be stored ("Insufficient memory ...")
};

// The exit code of a run that ends with result r: 0 for config_ok, 1 for every stop.
int config_exit_code(config_result r);

// ---- Collections ----

// Sets up `areas` for area_def elements (no comparison).
collection* init_area_collection(collection* areas);
// Sets up a list of names: managed string elements ordered byte-wise (case-sensitive).
collection* init_name_collection(collection* names);

// Frees the heap file names of a set's slots and clears them (streams are left alone).
void release_listing_set(listing_set& set);
// Frees what a subject owns (title, file names).
void release_subject(subject_def& subject);
// Frees what an area owns: texts, file names, every subject and the ignore list.
void release_area(area_def& area);
// Removes every area of `areas` and releases it.
void release_areas(collection* areas);

// ---- Host configuration (nebbbs.cnf, forum.dat) ----

// Opens prefix + "nebbbs.cnf" (prefix empty: the current directory) for binary reading.
// When it opens: host_config becomes its first 1860 bytes (zero-filled beyond a shorter
// file) and host_data_dir its text at offset 232, cut at the first space, with '\'
// appended; true. When it does not open nothing changes: false, no message.
bool load_host_config(run_settings& settings, const char* prefix);

// The start-up step: load_host_config from the current directory and, when it was read,
// filebase_path = host_data_dir + "files" and lock_path = host_data_dir + "dummylok".
// True when nebbbs.cnf was read.
bool load_startup_host_config(run_settings& settings);

// filebase_path = dir + '\' (unless dir ends in one) + "files", lock_path likewise with
// "dummylok". False, and nothing changed, when either would not fit its 80-byte buffer.
bool set_filebase_paths(run_settings& settings, const char* dir);

// ---- The configuration file ----

// Reads the whole configuration stream (opened with dos_fopen "rt"), in its two phases,
// filling settings and `areas` (set up with init_area_collection). A file saved as UTF-8
// (valid UTF-8 with characters beyond ASCII) is read as its CP437 form, and a UTF-8 byte
// order mark at its start is skipped. Likely mistakes are warned about with `name` (the
// configuration as the user named it) and the line; a line longer than 511 characters is
// refused whole. Returns config_ok, or
// config_no_memory when an ignored name could not be stored (the run must end).
config_result read_configuration(std::FILE* stream, const char* name, collection* areas,
                                 run_settings& settings, config_ui& ui);

// Whether a MAIN line before the first AREA line of the configuration stream names a
// folder whose nebbbs.cnf opens: the reader then reads the host configuration there, in
// place of one missing from the current directory. The lines are read as
// read_configuration reads them, and the stream is put back where it was. True, with
// nothing read, when the stream cannot be positioned (a pipe): the run then goes on as
// it always did.
bool main_line_finds_host_config(std::FILE* stream);

// The line readers, each given one line of the configuration (cut up while it is read).
// A line or option they refuse is an error of ui (config_ui::refuse) and is skipped.
// MASTER: replaces all master file names.
void read_master_line(char* line, run_settings& settings, config_ui& ui);
// AREA: adds one area after the cursor of `areas`; a line whose forum number is not a
// number or is beyond 65535 is refused, shows the AREA error and adds nothing.
void read_area_line(char* line, collection* areas, const run_settings& settings, config_ui& ui);
// SUBJECT: adds one subject (or a template) to the current area; a line without anything
// after the keyword, or whose number is beyond 65535 (or wraps to 0), is refused, the
// latter also with the SUBJECT error.
void read_subject_line(char* line, collection* areas, config_ui& ui);
// IGNORE: adds the names on the line, and those of "@file" tokens, to `target`.
config_result read_ignore_line(char* line, collection* target, config_ui& ui);
// Adds each line of an ignore file, cut to 12 characters and upper-cased, to `target`.
// A file that does not open shows the ignore-file error and gives config_ok.
config_result read_ignore_file(const char* file_name, collection* target, config_ui& ui);

// ---- Subjects ----

// Orders subjects by the difference of the low 16 bits of their numbers, as a signed
// 16-bit value; the template (-1) sorts before every positive number below 32768.
int compare_subject_numbers(const void* a, const void* b);

// After the configuration: for every area, checks its file directory, reads its "dirs"
// file, expands a subject template into one subject per numbered line, sorts the subjects
// and attaches their titles. config_no_gen_dir when an area has no file directory (the
// message has been shown and a key waited for).
config_result prepare_subjects(collection* areas, config_ui& ui);

// Reads every HEADER file named by the areas and their subjects and warns about each
// character that has no CP437 form (it will be written as '?'); with report_missing an
// error about each file that does not open. Changes nothing.
void check_header_files(collection* areas, config_ui& ui, bool report_missing);

// The DOS packed date `days` days before today (local time).
std::uint16_t new_since_date(std::int32_t days);

}  // namespace tx
