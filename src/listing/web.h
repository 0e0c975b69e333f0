// The web outputs of every level: a self-contained HTML5 page of the level's entries (the
// same entries and totals as its CONDENSED listing) and an Atom 1.0 feed of its newest
// uploads. Both are written through output_file like every listing; the page is streamed
// as the walk goes, the feed keeps at most feed_entry_limit entries until its level ends.
//
// Page layout: a header (board name, the level, the creation date, a filter box hidden
// until the script shows it), a table of contents at the master and area levels, then one
// <section id="aN"> per area holding one <section id="aN-sM"> per subject, each with a
// heading, a <table class="files"> whose body holds one row per entry and a
// <p class="totals">; the area's and (on the master page) the board's totals follow. An
// entry's row: <tr id="fN-M-NAME"> (class "new" when new), then the cells name, size (an
// offline file's with its bytes in data-value), upload date, downloads, last access, and
// the summary in <b> with the description, if any, in a <p> that keeps its line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/date.h"

namespace tx {

struct file_entry;
struct entry_texts;
class output_file;

// The most entries a feed holds: the newest ones.
inline constexpr std::size_t feed_entry_limit = 500;

// The web texts of the record being listed: built once, written to every level's page.
struct web_entry_texts {
  std::string anchor;      // the row's id, unique within the subject
  std::string cells;       // the row after its start tag: its cells
  std::string last_name;   // the previous record's name in the subject, for repeated names
  std::uint32_t repeats = 0;
};

// Forgets the names of the previous subject's records (a new subject starts).
void start_web_subject(web_entry_texts& out);

// Builds only the row's id for the record e of subject `subject` in area `area` (what a
// feed needs when no page is written): "fA-S-NAME", a name met again right after itself
// in the subject with "__2", "__3"...
void build_web_anchor(const file_entry& e, std::uint16_t area, std::uint16_t subject, web_entry_texts& out);

// Builds the row's id and cells for the record e of subject `subject` in area `area`,
// whose listing texts build_entry_texts made in texts (the size column).
void build_web_entry(const file_entry& e, const entry_texts& texts, std::uint16_t area,
                     std::uint16_t subject, web_entry_texts& out);

// Writes the row to a page (null: nothing), marked new when is_new.
void write_web_row(output_file* page, const web_entry_texts& w, bool is_new);

// The text of a page's start, up to and including its table of contents opening.
struct web_page_start {
  std::string board;        // escaped board name
  std::string title;        // escaped text of the level, e.g. "Area 3 - Games"
  std::string feed_href;    // the level's feed (a relative URL), or empty
  DateRec today;
};

// Writes a page's head and header (board name, level, creation date, filter tools).
void write_page_start(output_file* page, const web_page_start& start);
// Writes the table of contents from its entries: pairs of an id and an escaped title,
// nested subjects under their area. Empty: nothing.
struct web_toc_item {
  std::string id;
  std::string title;
  std::vector<web_toc_item> subjects;
};
void write_page_contents(output_file* page, const std::vector<web_toc_item>& items);
// Opens the page's main part (after the contents).
void write_main_start(output_file* page);
// Writes the start of an area's section: <section id="ID"> and an h2 heading.
void write_area_start(output_file* page, const std::string& id, const std::string& title);
// Writes the start of a subject's section and its table head, headings at level `rank`.
void write_subject_start(output_file* page, const std::string& id, const std::string& title, int rank);
// Ends a subject's table and section with its totals line.
void write_subject_end(output_file* page, std::uint32_t files, std::uint64_t bytes);
// Ends an area's section with its totals line.
void write_area_end(output_file* page, std::uint32_t files, std::uint64_t bytes);
// Ends the page; with_totals, the totals line of every area listed precedes the end.
void write_page_end(output_file* page, bool with_totals, std::uint32_t files, std::uint64_t bytes);

// One entry of a feed, built when the entry is taken.
struct web_feed_item {
  std::uint16_t date = 0;    // DOS date of the upload
  std::uint64_t order = 0;   // the order in which the walk met it
  std::string id;            // the name its UUID is made from
  std::string updated;       // RFC 3339
  std::string title;         // escaped "NAME - summary"
  std::string content;       // escaped description
  std::string link;          // escaped URL, or empty
};

// The feed of one level while its entries are gathered: the newest feed_entry_limit
// entries uploaded on or after the cut-off, oldest first dropped.
class web_feed {
 public:
  // Starts gathering for a level with cut-off `cutoff` (a DOS date); link_prefix is what
  // each entry's link starts with (the page's URL and '#'), empty for no links.
  void start(std::uint16_t cutoff, std::string link_prefix);
  // Whether an entry uploaded on `date` is kept (it may push out an older one).
  bool wants(std::uint16_t date) const;
  // Keeps the entry built for the record e (wants() said yes); the anchor is its row's id.
  void add(const file_entry& e, const std::string& board, std::uint16_t area, std::uint16_t subject,
           const std::string& anchor);
  // Writes the feed: the head from the fields below, then the entries newest first
  // (in the walk's order within a day), and forgets them.
  void write(output_file* out, const DateRec& today);

  std::string id_name;     // what the feed's id is made from
  std::string title;       // escaped
  std::string author;      // escaped board name
  std::string self_link;   // escaped URLs, or empty
  std::string page_link;

 private:
  std::uint16_t cutoff_ = 0;
  std::string link_prefix_;
  std::uint64_t next_order_ = 0;
  std::vector<web_feed_item> items_;  // a heap: its front is the first to be dropped
};

// The name-based UUID text of a feed entry or feed: "urn:uuid:" and the version 5 UUID of
// name in this program's namespace.
std::string web_urn(const std::string& name);

}  // namespace tx
