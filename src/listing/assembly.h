// The listing assembly: turns the configured areas and subjects and the filebase records
// into the master, area and subject listings and the bulletins.
//
// The run driver owns one listing_state for the whole run, fills its wiring and settings,
// and calls master_setup once, assemble_area for every area taken out of `areas`, and
// master_end once. When the run is stopped early (the key check, the break key, a signal),
// the driver calls abandon_listings on its way out.
//
// Every listing and bulletin is written beside its file and put in place only when it is
// complete and every write succeeded; a failure is reported once through the ui's
// report_error and the run goes on with the other outputs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "filebase/filebase_def.h"
#include "filebase/record_batch.h"
#include "listing/counters.h"
#include "listing/entries.h"
#include "listing/listing_ui.h"
#include "listing/web.h"
#include "platform/host_path.h"
#include "platform/output_file.h"
#include "support/date.h"

namespace tx {

class isam_kit;
struct collection;
struct listing_set;
struct area_def;

// Capacities of the run's texts (characters, without the terminator).
inline constexpr std::size_t line_buffer_size = 1024;
inline constexpr std::size_t trailer_buffer_size = 2048;
inline constexpr std::size_t box_title_size = 128;
inline constexpr std::size_t area_box_copy_size = 512;
inline constexpr std::size_t new_line_size = 128;
inline constexpr std::size_t separator_line_size = 82;

// A blank line written into a listing for a totals line that is written over it later:
// where it begins, and whether it was written (its listing was open).
struct totals_placeholder {
  std::int64_t pos = 0;
  bool written = false;
};

// The placeholders of the current area's totals line in the master listings.
struct master_area_placeholders {
  totals_placeholder condensed;
  totals_placeholder enhanced;
  totals_placeholder new_files;
};

// Which levels have their ENHANCED listing open: entries are built for it only then.
struct enhanced_levels {
  bool master = false;
  bool area = false;
  bool subject = false;
  bool any() const { return master || area || subject; }
};

// The listing side's state of a run. One instance, owned by the driver, alive for the
// whole run.
struct listing_state {
  listing_state();

  // --- Wiring and run settings: filled by the driver before master_setup. ---
  listing_ui* ui = nullptr;
  isam_kit* kit = nullptr;
  int file_number = -1;                 // F; F + 2 is the subject index, F + 3 the date index
  bool fast_mode = false;
  std::int16_t private_level = 110;
  listing_set* master_outputs = nullptr;
  std::uint16_t master_new_since = 0;   // DOS date, 0 when the master level has no NEW
  collection* program_ignores = nullptr;
  const char* board_name = "";          // the board's name (CP437), for the web pages and feeds
  std::string url_base;                 // where the web pages are served ('/' at its end), or empty
  collection* areas = nullptr;          // the areas to be listed, for the master page's contents
  // The clock read for "today" in every area box and bulletin heading, each time one is
  // written (so a run that passes midnight dates its later areas with the new day).
  void (*read_today)(DateRec* out) = date_today;

  // --- Run-wide buffers. ---
  std::array<std::uint8_t, record_buffer_size + 1> record_buffer{};
  std::array<char, line_buffer_size + 1> line_buffer{};
  std::array<char, trailer_buffer_size + 1> trailer_buffer{};
  std::string area_header_text;   // the current area's whole header, for subject listings
  std::array<char, separator_line_size + 1> separator_line{};  // see build_separator_line
  std::array<std::uint8_t, 256> description_map{};  // control bytes (CR, LF...) to a space
  std::vector<std::uint16_t> newest_dates;           // 65536 DOS dates, by subject number
  std::uint16_t area_newest = 0;
  run_counters counters;
  entry_texts entry;   // the entries of the record being listed
  web_entry_texts web; // its row of the web pages
  std::string web_board;  // the board's name as the web pages write it
  // The feeds being gathered, by level: subject, area, master.
  web_feed subject_feed, area_feed, master_feed;
  // The records of the subject being walked, fetched in file order: the batch being listed
  // and the next one, read meanwhile by the reader's thread (none until the first walk).
  record_batch batches[2];
  std::unique_ptr<batch_reader> reader;

  // --- Working texts of the current area and subject. ---
  std::array<char, box_title_size + 1> box_title{};
  std::array<char, area_box_copy_size + 1> area_box_copy{};
  std::array<char, trailer_buffer_size + 1> area_trailer_copy{};
  std::array<char, new_line_size + 1> master_new_line{};
  std::array<char, new_line_size + 1> area_new_line{};
  std::array<char, new_line_size + 1> subject_new_line{};
  std::array<char, 10> today_text{};           // MM/DD/YY
  bool area_header_from_file = false;          // the current area's header came from a file
  master_area_placeholders master_area;  // the current area's totals in the master listings
  enhanced_levels enhanced_open;

  // --- Outputs opened and not yet put in place (discarded by abandon_listings), and
  // outputs closed that the writer has not yet finished with. ---
  std::shared_ptr<output_writer> writer = std::make_shared<output_writer>();
  struct pending_output {
    std::string name;                    // the DOS name, for messages
    std::unique_ptr<output_file> file;   // written beside its target until finished
    bool incomplete = false;             // records could not be read while it was written
    // An index walk that fed it was cut short: it never replaces an existing file (see
    // close_listing).
    bool cut = false;
  };
  std::vector<pending_output> unfinished;
  std::deque<pending_output> closing;    // in the order they were closed
  // How the current area's date scan went: records that could not be read, or the date
  // index not walked to its end. The NEW listings it decides (which subjects get a section)
  // are marked so when they are opened.
  bool area_scan_incomplete = false;
  bool area_scan_cut = false;
  // The host paths of the listings and bulletins put in place so far.
  std::vector<std::string> written_targets;
  output_file* master_bulletin = nullptr;  // the bulletins being written, null when none
  output_file* area_bulletin = nullptr;

  // --- What the run did with its outputs, for the run log's end line. ---
  struct output_tally {
    std::uint32_t written = 0;     // put in place
    std::uint32_t up_to_date = 0;  // left as they were, being newer than their files
    std::uint32_t failed = 0;      // refused, not openable, or failed while written
  } tally;

  // --- Filled by the driver: the filebase's data and index files (host paths) for
  // messages, and the run's inputs, which no output may replace. ---
  std::string filebase_name;
  std::string filebase_index_name;
  std::vector<file_identity> inputs;
  // Directories already cleared of stale temporary files in this run.
  std::set<std::string> swept_directories;
};

// Builds separator_line from the separator character: 79 copies and CR LF, or CR LF LF
// when the character is a space.
void build_separator_line(listing_state& st, std::uint8_t separator_char);

// Opens the master listings, shows them in the MASTER row, renders the master "New Files
// since" line, clears the master NEW counters and creates the master bulletin.
void master_setup(listing_state& st);

// Lists one area: the date scan, the area's listings (unless up to date), its header, every
// subject (taken out of the area's subjects front first), the area totals and bulletin
// lines. Returns go_on, or the stop request that ended the work early; the listings left
// open then stay in st.unfinished for abandon_listings.
run_request assemble_area(listing_state& st, area_def& area);

// Appends the grand totals to the master bulletin and closes the master listings.
void master_end(listing_state& st);

// For a run that ends early: closes every listing and bulletin still open without putting
// it in place, so each keeps its old contents (or stays missing) and no temporary file is
// left. Safe to call more than once.
void abandon_listings(listing_state& st);

}  // namespace tx
