#include "listing/walk.h"

#include <cstring>
#include <string>
#include <utility>

#include "config/config.h"
#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "filebase/record_batch.h"
#include "format/format.h"
#include "listing/assembly.h"
#include "listing/entries.h"
#include "listing/listing_file.h"
#include "listing/totals.h"
#include "listing/web.h"
#include "support/collection.h"

namespace tx {

namespace {

// Rendered into a buffer for the status row:
// "Can't read file entry.  Error code = " · int16 <- arg, left in 4 · "."
constexpr const char* read_failed_template =
    "Can't read file entry.  Error code = \xe3\x04\x80.";
// The statistics window is refreshed after this many files unless in FAST mode.
constexpr std::uint32_t stats_batch_limit = 10;

bool is_ignored(collection* program_ignores, collection* area_ignores, const file_entry& e) {
  char name[14];
  std::size_t n = e.name.size() < 13 ? e.name.size() : 13;
  std::memcpy(name, e.name.data(), n);
  name[n] = '\0';
  return (program_ignores != nullptr && coll_find(program_ignores, name) != nullptr) ||
         (area_ignores != nullptr && coll_find(area_ignores, name) != nullptr);
}

// Writes the ENHANCED, CONDENSED and RAW entries to the listings of every level.
void write_entries(const walk_targets& t, const entry_texts& texts, std::size_t condensed_length) {
  const std::size_t raw_length = std::strlen(texts.raw.data());
  for (output_file* const level_streams::*level :
       {&level_streams::subject, &level_streams::area, &level_streams::master}) {
    write_text(t.enhanced.*level, texts.enhanced.data(), texts.enhanced.size());
    write_text(t.condensed.*level, texts.condensed.data(), condensed_length);
    write_text(t.raw.*level, texts.raw.data(), raw_length);
  }
}

// Writes the CONDENSED entry to the NEW sections for which the record is new, counting it
// in their NEW totals.
void write_new_entries(listing_state& st, const walk_targets& t, const file_entry& e,
                       std::size_t condensed_length) {
  run_counters& c = st.counters;
  const char* condensed = st.entry.condensed.data();
  const std::uint16_t date = st.entry.upload_dos_date;
  if (t.new_files.subject != nullptr && reaches_cutoff(date, t.subject_new_since)) {
    write_text(t.new_files.subject, condensed, condensed_length);
    c.subject_new_totals.count(e.size);
  }
  if (t.new_files.area != nullptr && reaches_cutoff(date, t.area_new_since)) {
    write_text(t.new_files.area, condensed, condensed_length);
    c.area_new_totals.count(e.size);
    c.subject_area_new_totals.count(e.size);
  }
  if (t.new_files.master != nullptr && reaches_cutoff(date, st.master_new_since)) {
    write_text(t.new_files.master, condensed, condensed_length);
    c.subject_master_new_totals.count(e.size);
    c.area_master_new_totals.count(e.size);
  }
}

// Writes the record's row to the web pages of every level (marked new by each level's NEW
// cut-off) and offers it to the feeds; with feeds only, just the row's id is made.
void write_web_entries(listing_state& st, const walk_targets& t, const file_entry& e) {
  if (t.pages()) {
    build_web_entry(e, st.entry, t.area, t.subject, st.web);
  } else {
    build_web_anchor(e, t.area, t.subject, st.web);
  }
  const std::uint16_t date = st.entry.upload_dos_date;
  write_web_row(t.html.subject, st.web, reaches_cutoff(date, t.subject_new_since));
  write_web_row(t.html.area, st.web, reaches_cutoff(date, t.area_new_since));
  write_web_row(t.html.master, st.web, reaches_cutoff(date, st.master_new_since));
  for (web_feed* feed : {t.feeds.subject, t.feeds.area, t.feeds.master}) {
    if (feed != nullptr && feed->wants(date)) feed->add(e, st.web_board, t.area, t.subject, st.web.anchor);
  }
}

// Shows the record as the current file and, after every batch of files, the statistics
// (neither in FAST mode).
void show_progress(listing_state& st, const entry_texts& texts, std::uint32_t size) {
  if (st.fast_mode) return;
  if (st.ui != nullptr) {
    st.ui->show_current_file(texts.name.data(), texts.upload_text.data(), size);
  }
  if (st.counters.stats_batch.files >= stats_batch_limit) flush_stats(st);
}

// Counts one listed record, writes its entries to every level and selects it for the NEW
// sections of this subject that were started.
void list_entry(listing_state& st, const walk_targets& t, const file_entry& e) {
  count_listed_file(st.counters, e.size);
  entry_texts& texts = st.entry;
  build_entry_texts(e, texts);
  if (st.enhanced_open.any()) {
    build_enhanced_entry(e, st.description_map, st.separator_line.data(), texts);
  }
  show_progress(st, texts, e.size);
  const std::size_t condensed_length = texts.condensed_length;
  write_entries(t, texts, condensed_length);
  write_new_entries(st, t, e, condensed_length);
  if (t.web()) write_web_entries(st, t, e);
  texts.enhanced.clear();
}

// Shows a read error of the filebase on the status row: the ISAM error code rc.
void show_read_error(listing_state& st, status_kind kind, int rc) {
  char message[81];
  tprint_buffer(80, nullptr, message, read_failed_template, {static_cast<std::int16_t>(rc)});
  if (st.ui != nullptr) st.ui->show_status(kind, message);
}

// Says that a record could not be read: on the status row, and once (counted) for the run.
void report_record_error(listing_state& st, int rc) {
  show_read_error(st, status_kind::notice, rc);
  if (st.ui != nullptr) {
    st.ui->report_repeated_error("Can't read a file entry of the filebase " +
                                 st.filebase_name + ": ISAM error code " + std::to_string(rc));
  }
}

// A record that cannot be read is skipped (listing the buffer's previous contents again
// would repeat a record): the listings are marked incomplete and the ISAM error shown.
void report_unreadable_record(listing_state& st, int rc) {
  mark_unfinished_incomplete(st);
  report_record_error(st, rc);
}

// Says that a search or step in index `index` (its name in messages) ended with the
// kit's error rc instead of a key or the index's end: on the status row, and once (counted)
// for the run, with the index file's host path and what rc means.
void report_index_error(listing_state& st, const char* index, int rc) {
  show_read_error(st, status_kind::error, rc);
  if (st.ui != nullptr) {
    st.ui->report_repeated_error(std::string("Can't read the ") + index + " of the filebase " +
                                 st.filebase_index_name + ": ISAM error " +
                                 std::to_string(rc) + " (" + isam_error_text(rc) +
                                 "); the listings it fed do not replace the old ones");
  }
}

// The subject index could not be walked to the subject's end: the listings the walk feeds
// (all open ones) never replace an existing file.
void cut_subject_walk(listing_state& st, int rc) {
  mark_unfinished_cut(st);
  report_index_error(st, "subject index (sub_idx)", rc);
}

// The date scan of a subject ended with the ISAM error rc: a record that could not be read
// (record) or the date index not walked to its end. The scan decides
// which NEW listings get a section of the subject, so the master NEW listing and the NEW
// listings of the area to be opened are marked: dated back, or kept from replacing old ones.
void report_scan_failure(listing_state& st, int rc, bool record) {
  output_file* master_new =
      st.master_outputs != nullptr ? st.master_outputs->new_files.stream : nullptr;
  mark_listing(st, master_new, record, !record);
  if (st.master_outputs != nullptr) mark_listing(st, st.master_outputs->feed.stream, record, !record);
  if (record) {
    st.area_scan_incomplete = true;
    report_record_error(st, rc);
  } else {
    st.area_scan_cut = true;
    report_index_error(st, "date index (date_idx)", rc);
  }
}

}  // namespace

subject_date_scan scan_subject_dates(isam_kit& kit, int file_number, std::uint8_t* buffer,
                                     std::int16_t private_level, collection* program_ignores,
                                     collection* area_ignores, std::uint16_t subject,
                                     std::uint16_t area) {
  subject_date_scan scan;
  const int date_key = file_number + date_idx;
  std::uint8_t target[date_key_length];
  make_date_target(subject, area, target);
  scan.rc = kit.seek_record_le(date_key, target, buffer, record_buffer_size);
  while (scan.rc == 0) {
    file_entry e = decode_file_entry(buffer, filebase_record_length);
    if (e.subject != subject || e.area != area) return scan;
    if (e.listed(private_level) && !is_ignored(program_ignores, area_ignores, e)) {
      scan.found = true;
      scan.date = e.upload_dos_date();
      return scan;
    }
    scan.rc = kit.step_record_back(date_key, buffer, record_buffer_size);
  }
  // "No key" is the scan's normal end: no key at or below the target, or none before the
  // current one. Any other code ended it early; the data file's code is a record that
  // could not be read.
  scan.record_error = scan.failed() && kit.isam_error_file() == file_number;
  return scan;
}

std::uint16_t newest_subject_date(listing_state& st, std::uint16_t subject, std::uint16_t area,
                                  collection* area_ignores, bool* found) {
  const subject_date_scan scan =
      scan_subject_dates(*st.kit, st.file_number, st.record_buffer.data(), st.private_level,
                         st.program_ignores, area_ignores, subject, area);
  *found = scan.found;
  if (scan.failed()) report_scan_failure(st, scan.rc, scan.record_error);
  return scan.date;
}

namespace {

// The break and key checks made before each record, and once more when the subject's keys
// end with a key of another subject. go_on, or the stop request.
run_request check_keys(listing_state& st) {
  if (st.ui == nullptr) return run_request::go_on;
  if (st.ui->break_requested()) return run_request::stop_break;
  return st.ui->check_keyboard();
}

// Where a subject's key walk stands: the next key and its record's position (0 when the
// index ends), and whether a key of another subject ended the walk.
struct key_walk {
  int sub_key = 0;
  std::uint32_t pos = 0;
  std::uint8_t key[sub_key_length] = {};
  bool other_subject = false;

  bool more() const { return pos != 0 && !other_subject; }
};

// Puts the positions of the subject's next keys into batch until it is full or the keys end.
void gather_batch(listing_state& st, const walk_targets& t, key_walk& w, record_batch& batch) {
  batch.clear();
  while (w.pos != 0 && !batch.full()) {
    if (!key_pair_matches(w.key, t.subject, t.area)) {
      w.other_subject = true;
      return;
    }
    batch.add(w.pos);
    w.pos = st.kit->step_key_forward(w.sub_key, w.key);
    if (w.pos == 0) {
      if (const int rc = key_walk_error(*st.kit); rc != 0) cut_subject_walk(st, rc);
    }
  }
}

// Gathers the next batch of the walk and starts reading it, on the reader's thread when
// there is one.
void start_batch(listing_state& st, const walk_targets& t, key_walk& w, record_batch& batch) {
  gather_batch(st, t, w, batch);
  batch.plan();
  if (st.reader->is_open()) {
    st.reader->start(batch);
  } else {
    batch.read_spans(*st.kit, st.file_number);
  }
}

// Waits for the batch's reads and settles its records.
void finish_batch(listing_state& st, record_batch& batch) {
  st.reader->wait();
  batch.settle(*st.kit, st.file_number, record_buffer_size);
}

// Lists the fetched records of a batch in key order, each after the key check; one that
// could not be read is reported and skipped. go_on, or the stop request.
run_request list_batch(listing_state& st, const walk_targets& t, const record_batch& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const run_request r = check_keys(st);
    if (r != run_request::go_on) return r;
    if (batch.result(i) != 0) {
      report_unreadable_record(st, batch.result(i));
      continue;
    }
    const file_entry e = decode_file_entry(batch.data(i), batch.length(i));
    if (e.listed(st.private_level)) list_entry(st, t, e);
  }
  return run_request::go_on;
}

}  // namespace

run_request walk_subject(listing_state& st, const walk_targets& t) {
  st.counters.stats_batch.clear();
  if (st.reader == nullptr) {
    st.reader = std::make_unique<batch_reader>();
    st.reader->open(*st.kit, st.file_number);
  }
  key_walk w;
  w.sub_key = st.file_number + sub_idx;
  std::uint8_t target[sub_key_length];
  make_subject_target(t.subject, t.area, target);
  w.pos = st.kit->seek_key_ge(w.sub_key, target, w.key);
  if (w.pos == 0) {
    if (const int rc = key_walk_error(*st.kit); rc != 0) cut_subject_walk(st, rc);
    return run_request::go_on;
  }
  // The subject's keys in batches: their records read in file order, listed in key order,
  // the next batch read while one is listed. The first batch is read here while the
  // reader starts on the second.
  record_batch* current = &st.batches[0];
  record_batch* next = &st.batches[1];
  gather_batch(st, t, w, *current);
  bool more = w.more();
  if (more) start_batch(st, t, w, *next);
  current->fetch(*st.kit, st.file_number, record_buffer_size);
  for (;;) {
    const run_request r = list_batch(st, t, *current);
    if (r != run_request::go_on) {
      st.reader->wait();  // the next batch is no longer read into when the walk ends
      return r;
    }
    if (!more) break;
    std::swap(current, next);
    finish_batch(st, *current);
    more = w.more();
    if (more) start_batch(st, t, w, *next);
  }
  // The key of another subject that ended the walk had its key check too.
  return w.other_subject ? check_keys(st) : run_request::go_on;
}

}  // namespace tx
