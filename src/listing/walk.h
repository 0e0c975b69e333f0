// The two walks of the listing side through the filebase: the date scan, which finds the
// newest upload date of one subject of an area through the date index, and the record
// walk, which lists every entry of one subject of an area in the subject index's order.
#pragma once

#include <cstdint>

#include "filebase/isam.h"
#include "listing/listing_ui.h"

namespace tx {

struct listing_state;
struct collection;
class output_file;
class web_feed;

// How the date scan of one subject ended (see scan_subject_dates).
struct subject_date_scan {
  int rc = 0;                 // 0, or the ISAM code of the search or step that ended it
  bool record_error = false;  // rc is the data file's: a record could not be read
  bool found = false;         // a listed entry was found; date is its upload date
  std::uint16_t date = 0;

  // The scan ended with an error, not at the subject's or the index's end.
  bool failed() const { return rc != 0 && rc != isam_err::no_key; }
};

// The date scan's walk through the date index for subject `subject` of area `area`: from
// its newest key back, each record read into `buffer` (record_buffer_size bytes), to the
// first entry that is listed at `private_level` and whose name is in neither ignore list
// (either may be null). It ends there, at the first record of another subject or area, at
// the index's end (rc no_key), or at an ISAM error (failed()). The date scan of a run and
// `tallydex --check` walk the index with this one function.
subject_date_scan scan_subject_dates(isam_kit& kit, int file_number, std::uint8_t* buffer,
                                     std::int16_t private_level, collection* program_ignores,
                                     collection* area_ignores, std::uint16_t subject,
                                     std::uint16_t area);

// A key search or step of the record walk (in the subject index) that found no key: the
// ISAM error that cut the walk short, or 0 at the normal end (no further key: the index
// holds none beyond, or none at all). The record walk and `tallydex --check` decide with it.
inline int key_walk_error(const isam_kit& kit) { return kit.low_level_error(); }

// The newest upload date (a DOS date) of the entries of subject `subject` in area `area`
// that are listed (not private) and whose names are in neither ignore list; found reports
// whether there is one. An ISAM error other than the index's end ends the scan of the
// subject and is reported as a read error of the filebase; the NEW listings that the scan
// decides are marked (see listing_state::area_scan_incomplete and area_scan_cut).
std::uint16_t newest_subject_date(listing_state& st, std::uint16_t subject, std::uint16_t area,
                                  collection* area_ignores, bool* found);

// True when an upload of DOS date `date` is new for the NEW cut-off `cutoff` (0: the level
// has no NEW listing). DOS dates compare unsigned: the years from 2044 on have the top
// bit set.
inline bool reaches_cutoff(std::uint16_t date, std::uint16_t cutoff) {
  return cutoff != 0 && date >= cutoff;
}

// The listings of one format at the three levels.
struct level_streams {
  output_file* subject;
  output_file* area;
  output_file* master;
};

// Where the entries of one subject go, and the NEW cut-offs of its subject and area.
// new_files holds only the NEW listings in which the subject's section was started (its
// box or its HEADER text was written there); the others are null.
struct walk_targets {
  std::uint16_t subject;  // low 16 bits of the numbers
  std::uint16_t area;
  std::uint16_t subject_new_since;
  std::uint16_t area_new_since;
  level_streams enhanced, condensed, raw, new_files;
  level_streams html;     // the web pages
  // The feeds that gather the subject's new entries (null where none does).
  struct level_feeds {
    web_feed* subject;
    web_feed* area;
    web_feed* master;
  } feeds;
  // Whether any web page is fed: the rows' cells are built only then.
  bool pages() const { return html.subject != nullptr || html.area != nullptr || html.master != nullptr; }
  // Whether any web page or feed is fed: the rows' ids are made only then.
  bool web() const { return pages() || feeds.subject != nullptr || feeds.area != nullptr || feeds.master != nullptr; }
};

// Lists every entry of the subject: checks the keyboard before each record, leaves out
// private entries, counts the listed ones, writes their entries to every level and their
// CONDENSED entry to the NEW listings of new_files for which they are new, counting them
// in those listings' NEW totals. A record that cannot be read is skipped with the ISAM
// error on the status row (the open listings are dated back). A search or step in the
// subject index that ends with an error ends the walk: the error is reported and the open
// listings, which miss the rest of the subject, never replace existing files. The records
// are read in batches in file order (see filebase/record_batch.h), the next batch while one
// is listed, and listed in key order.
// Returns go_on, or the stop request.
run_request walk_subject(listing_state& st, const walk_targets& t);

}  // namespace tx
