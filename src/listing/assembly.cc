#include "listing/assembly.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "format/format.h"
#include "listing/boxes.h"
#include "listing/bulletin.h"
#include "listing/listing_file.h"
#include "listing/totals.h"
#include "listing/walk.h"
#include "listing/web.h"
#include "listing/web_text.h"
#include "platform/cp437.h"
#include "platform/host_path.h"
#include "support/date.h"

namespace tx {

namespace {

constexpr const char* none_text = "None";
constexpr const char* scanning_text = "Scanning file dates...";
constexpr const char* header_failed_text = "Can't open header file.  Using standard header.";
// Titles of the boxes, rendered into a buffer:
// "File Listing for Area " · int32 <- arg, left in 6
constexpr const char* area_title_template = "File Listing for Area \xe5\x06\x80";
// "Subject " · int32 <- arg, left in 4 · " - " · text <- arg
constexpr const char* subject_title_template = "Subject \xe5\x04\x80 - \x03\xff\xfc";
// "File Listing For Subject " · int32 <- arg, left in 4
constexpr const char* untitled_subject_template = "File Listing For Subject \xe5\x04\x80";
// Lines of a header file are read up to this many characters (the rest continues as the
// next line).
constexpr int header_line_size = 1024;
constexpr std::size_t bulletin_line_size = 256;

void show_cell(listing_state& st, listing_level level, listing_format format, const char* text) {
  if (st.ui != nullptr) st.ui->show_listing_cell(listing_cell(level, format), text);
}

// Opens an area or subject CONDENSED, ENHANCED or RAW listing unless it is up to date: an
// existing file whose DOS date is above the reference date (the newest upload it lists)
// is left as it is.
// Opens the slot's file unless it has no name or is newer than `reference` (counted as up
// to date). True when it was to be written (it may have failed to open).
bool open_unless_up_to_date(listing_state& st, output_slot& slot, std::uint16_t request,
                            std::uint16_t reference) {
  const char* name = slot.file_name;
  if (!has_name(name)) return false;
  const std::string host = host_path(name);
  settle_target(st, host);
  if (listing_up_to_date(existing_file_dos_date(host), reference)) {
    ++st.tally.up_to_date;
    return false;
  }
  open_mapped_listing(st, name, host, request, &slot.stream);
  return true;
}

void open_level_listing(listing_state& st, output_slot& slot, listing_level level,
                        listing_format format, std::uint16_t request, std::uint16_t reference) {
  const bool written = open_unless_up_to_date(st, slot, request, reference);
  show_cell(st, level, format, written ? slot.file_name : none_text);
}

// Opens an area or subject NEW listing. It is never up to date, since files drop out of it
// as days pass: one whose file exists is always rewritten, so that it does not keep files
// that are no longer new; a missing one is created only when `something_new`.
void open_new_listing(listing_state& st, output_slot& slot, listing_level level,
                      std::uint16_t request, bool something_new) {
  const char* name = slot.file_name;
  if (!has_name(name)) {
    show_cell(st, level, format_new, none_text);
    return;
  }
  const std::string host = host_path(name);
  settle_target(st, host);
  if (!something_new && existing_file_dos_date(host) < 0) {
    show_cell(st, level, format_new, none_text);
    return;
  }
  open_mapped_listing(st, name, host, request, &slot.stream);
  mark_listing(st, slot.stream, st.area_scan_incomplete, st.area_scan_cut);
  show_cell(st, level, format_new, name);
}

// Writes the parts `before` to the stream, records the position where the next part begins
// (a placeholder line) in *pos, then writes the parts `after`. Returns whether the stream
// was open (and so got its placeholder).
bool write_section(output_file* stream, std::initializer_list<const char*> before,
                   std::int64_t* pos, std::initializer_list<const char*> after) {
  if (stream == nullptr) return false;
  for (const char* part : before) write_text(stream, part);
  *pos = listing_position(stream);
  for (const char* part : after) write_text(stream, part);
  return true;
}

// Reports a header file that cannot be opened or read, with its host path and the reason.
void report_header_error(listing_state& st, const char* name, const char* step, int error) {
  if (st.ui == nullptr) return;
  st.ui->report_error(std::string("Can't ") + step + " header file " + host_path_error(name, error));
}

// The text of a header file as it goes into the listings: read as the configuration is
// (a UTF-8 byte order mark skipped, UTF-8 text made CP437), and each line that ends in a
// bare LF ended with CR LF instead, so the listing keeps one kind of line end.
std::string header_file_text(std::FILE* f) {
  const std::string bytes = read_rest(f);
  const std::string text = decode_sysop_text(bytes).text;
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Copies the lines of a header file to every target stream; with `accumulate` they also
// become the area's header text. False (after a notice) when the file does not open.
// Each line goes out up to a NUL it may hold, in pieces of at most header_line_size - 1
// bytes, as a line-by-line read delivers it.
bool copy_header_file(listing_state& st, const char* name, std::initializer_list<output_file*> targets,
                      bool accumulate) {
  std::FILE* f = dos_fopen(name, "rb");
  if (f == nullptr) {
    report_header_error(st, name, "open", errno);
    if (st.ui != nullptr) st.ui->show_status(status_kind::notice, header_failed_text);
    return false;
  }
  const std::string text = header_file_text(f);
  if (std::ferror(f)) report_header_error(st, name, "read", errno);
  std::fclose(f);
  if (accumulate) st.area_header_text.clear();
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = std::min(lf == std::string::npos ? text.size() : lf + 1,
                                     at + header_line_size - 1);
    line.assign(text, at, end - at);
    at = end;
    const char* piece = line.c_str();
    if (accumulate) st.area_header_text.append(piece);
    for (output_file* t : targets) write_text(t, piece);
  }
  return true;
}

void copy_text(const char* text, char* out, std::size_t capacity) {
  std::size_t n = std::min(std::strlen(text), capacity);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// ---- The web pages and feeds ----

// CP437 text (null: empty) as the web outputs write it.
std::string web_text(const char* text) {
  std::string out;
  if (text != nullptr) append_web_text(out, text);
  return out;
}

// "Area N - title", or "Area N" without a title; escaped.
std::string area_heading(const area_def& area) {
  std::string text = "Area ";
  append_decimal(text, static_cast<std::uint16_t>(area.number));
  if (area.title != nullptr && area.title[0] != '\0') text += " - " + web_text(area.title);
  return text;
}

// "Subject N - title", or "Subject N" without a title; escaped.
std::string subject_heading(const subject_def& subject) {
  std::string text = "Subject ";
  append_decimal(text, static_cast<std::uint16_t>(subject.number));
  if (subject.title != nullptr && subject.title[0] != '\0') text += " - " + web_text(subject.title);
  return text;
}

// The ids of an area's and a subject's sections: "aN" and "aN-sM".
std::string area_id(const area_def& area) {
  std::string id = "a";
  append_decimal(id, static_cast<std::uint16_t>(area.number));
  return id;
}

std::string subject_id(const area_def& area, const subject_def& subject) {
  std::string id = area_id(area);
  id += "-s";
  append_decimal(id, static_cast<std::uint16_t>(subject.number));
  return id;
}

// The last part of a DOS path (after its last '\', '/' or ':'): the name a web server
// serves the file by, in the folder of the others.
std::string_view file_part(const char* dos_path) {
  const std::string_view path(dos_path);
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A relative URL of an output beside the page (escaped for an attribute).
std::string relative_url(const char* dos_path) {
  std::string url;
  append_url_part(url, file_part(dos_path));
  return url;
}

// The URL of an output under the configured base (escaped), or empty without one.
std::string served_url(const listing_state& st, const char* dos_path) {
  if (st.url_base.empty() || !has_name(dos_path)) return {};
  std::string url;
  append_web_text(url, st.url_base);
  url += relative_url(dos_path);
  return url;
}

// Opens a level's web page: the master page always, an area's or subject's unless it is
// newer than `reference`, the newest upload it lists (as for the text listings).
void open_web_page(listing_state& st, output_slot& slot, bool master, std::uint16_t reference) {
  if (!master) {
    open_unless_up_to_date(st, slot, listing_request_large, reference);
  } else if (has_name(slot.file_name)) {
    open_listing(st, slot.file_name, listing_request_large, &slot.stream);
  }
}

// Writes the start of a level's page: head, header and (at the master and area levels)
// its contents, then opens its main part.
void start_web_page(listing_state& st, const listing_set& set, const std::string& title,
                    const std::vector<web_toc_item>& contents) {
  output_file* page = set.html.stream;
  if (page == nullptr) return;
  web_page_start start;
  start.board = st.web_board;
  start.title = title;
  if (has_name(set.feed.file_name)) start.feed_href = relative_url(set.feed.file_name);
  st.read_today(&start.today);
  write_page_start(page, start);
  write_page_contents(page, contents);
  write_main_start(page);
}

// The contents entries of an area's subjects.
std::vector<web_toc_item> subject_contents(area_def& area) {
  std::vector<web_toc_item> items;
  coll_seek(&area.subjects, 0);
  while (auto* s = static_cast<subject_def*>(coll_next(&area.subjects, nullptr))) {
    if (s->number == subject_template) continue;
    items.push_back({subject_id(area, *s), subject_heading(*s), {}});
  }
  return items;
}

// Opens a level's feed (rewritten by every run, like a NEW listing) and starts gathering
// its entries; `key` names the level in the feed's id, `what` in its title.
void open_web_feed(listing_state& st, listing_set& set, web_feed& feed, const std::string& key,
                   const std::string& what) {
  if (has_name(set.feed.file_name)) open_listing(st, set.feed.file_name, listing_request_small, &set.feed.stream);
  const std::string page =
      set.feed.stream != nullptr && has_name(set.html.file_name) ? served_url(st, set.html.file_name) : std::string();
  feed.start(set.feed_since, page.empty() ? std::string() : page + "#");
  if (set.feed.stream == nullptr) return;
  feed.id_name = std::string(st.board_name != nullptr ? st.board_name : "") + "\nfeed\n" + key;
  feed.title = st.web_board.empty() ? what : st.web_board + " \xE2\x80\x94 " + what;
  feed.author = st.web_board.empty() ? std::string("TALLYDEX") : st.web_board;
  feed.self_link = served_url(st, set.feed.file_name);
  feed.page_link = page;
}

// Writes a level's feed and closes it.
void finish_web_feed(listing_state& st, listing_set& set, web_feed& feed) {
  if (set.feed.stream != nullptr) {
    DateRec today;
    st.read_today(&today);
    feed.write(set.feed.stream, today);
  }
  close_listing(st, &set.feed.stream);
}

void close_set(listing_state& st, listing_set& set) {
  close_listing(st, &set.condensed.stream);
  close_listing(st, &set.enhanced.stream);
  close_listing(st, &set.raw.stream);
  close_listing(st, &set.new_files.stream);
  close_listing(st, &set.html.stream);
  close_listing(st, &set.feed.stream);
}

void date_scan(listing_state& st, area_def& area) {
  if (st.ui != nullptr) st.ui->show_status(status_kind::scan, scanning_text);
  std::fill(st.newest_dates.begin(), st.newest_dates.end(), 0);
  st.area_newest = 0;
  st.area_scan_incomplete = false;
  st.area_scan_cut = false;
  const std::uint16_t area_number = static_cast<std::uint16_t>(area.number);
  coll_seek(&area.subjects, 0);
  while (auto* s = static_cast<subject_def*>(coll_next(&area.subjects, nullptr))) {
    const std::uint16_t number = static_cast<std::uint16_t>(s->number);
    bool found = false;
    std::uint16_t date = newest_subject_date(st, number, area_number, &area.ignores, &found);
    if (!found) continue;
    st.newest_dates[number] = date;
    if (date > st.area_newest) st.area_newest = date;
  }
  if (st.ui != nullptr) st.ui->show_status(status_kind::notice, "");
}

// Renders the area's box (upper part into line_buffer, lower part into trailer_buffer), its
// "New Files since" line, and the copies kept for the subject listings of the area.
void render_area_box(listing_state& st, const area_def& area) {
  if (area.title != nullptr && area.title[0] != '\0') {
    copy_text(area.title, st.box_title.data(), box_title_size - 1);
  } else {
    tprint_buffer(box_title_size, nullptr, st.box_title.data(), area_title_template,
                  {area.number});
  }
  DateRec today;
  st.read_today(&today);
  date_mmddyy(today.day, today.month, today.year, st.today_text.data());
  render_area_box_upper(st.box_title.data(), st.today_text.data(), st.line_buffer.data(),
                        line_buffer_size);
  render_new_since_line(area.new_since, st.area_new_line.data(), new_line_size);
  render_area_box_lower(st.trailer_buffer.data(), trailer_buffer_size);
  copy_text(st.line_buffer.data(), st.area_box_copy.data(), area_box_copy_size);
  copy_text(st.trailer_buffer.data(), st.area_trailer_copy.data(), trailer_buffer_size);
  st.area_header_text.assign(st.line_buffer.data());
  st.area_header_text.append(st.trailer_buffer.data());
}

// Writes a placeholder section into a master listing and records where it stands.
void write_master_section(output_file* stream, std::initializer_list<const char*> before,
                          totals_placeholder& placeholder, std::initializer_list<const char*> after) {
  placeholder.written = write_section(stream, before, &placeholder.pos, after);
}

// The standard header of an area without a HEADER file: its box in the area's and the
// master listings (each with a placeholder for the area's totals line) and its line in the
// bulletins.
void standard_area_header(listing_state& st, area_def& area) {
  listing_set& mo = *st.master_outputs;
  render_area_box(st, area);
  const char* line = st.line_buffer.data();
  const char* trailer = st.trailer_buffer.data();
  write_section(area.outputs.enhanced.stream, {line, double_blank_line},
                &area.enhanced_totals_pos, {trailer});
  write_section(area.outputs.condensed.stream, {line, double_blank_line},
                &area.condensed_totals_pos, {trailer});
  write_section(area.outputs.new_files.stream,
                {line, st.area_new_line.data(), double_blank_line}, &area.new_totals_pos,
                {trailer});
  master_area_placeholders& master = st.master_area;
  write_master_section(mo.new_files.stream,
                       {st.area_box_copy.data(), st.master_new_line.data(), double_blank_line},
                       master.new_files, {st.area_trailer_copy.data()});
  write_master_section(mo.condensed.stream, {line, double_blank_line}, master.condensed,
                       {trailer});
  write_master_section(mo.enhanced.stream, {line, double_blank_line}, master.enhanced,
                       {trailer});

  char forum_line[bulletin_line_size + 1];
  render_forum_line(area.number, area.title, forum_line);
  append_bulletin(st.master_bulletin, forum_line);
  append_bulletin(st.area_bulletin, forum_line);
}

void area_totals(listing_state& st, area_def& area) {
  listing_set& mo = *st.master_outputs;
  const run_counters& c = st.counters;
  char line[line_buffer_size + 1];
  render_area_totals_line(c.area_stats, line);
  patch_text(area.outputs.enhanced.stream, area.enhanced_totals_pos, line);
  patch_text(area.outputs.condensed.stream, area.condensed_totals_pos, line);
  const master_area_placeholders& master = st.master_area;
  if (master.enhanced.written) patch_text(mo.enhanced.stream, master.enhanced.pos, line);
  if (master.condensed.written) patch_text(mo.condensed.stream, master.condensed.pos, line);
  if (area.outputs.new_files.stream != nullptr && c.area_new_totals.files > 0) {
    render_area_totals_line(c.area_new_totals, line);
    patch_text(area.outputs.new_files.stream, area.new_totals_pos, line);
  }
  if (master.new_files.written && c.area_master_new_totals.files > 0) {
    render_area_totals_line(c.area_master_new_totals, line);
    patch_text(mo.new_files.stream, master.new_files.pos, line);
  }
}

// Which listings of one level received a placeholder for the subject's totals line.
struct level_placeholders {
  bool enhanced = false;
  bool condensed = false;
  bool new_files = false;
};

// The placeholders of the current subject's totals line, by level.
struct subject_placeholders {
  level_placeholders subject;
  level_placeholders area;
  level_placeholders master;
};

// The listings a subject is written to: its own, its area's and the master's, and the NEW
// listings of the three levels that get a section of it (null where none does).
struct subject_outputs {
  listing_set& subject;
  listing_set& area;
  listing_set& master;
  level_streams new_sections;
  walk_targets::level_feeds feeds;  // the feeds that gather the subject's entries
};

// Renders the subject's box: its upper part into line_buffer, its lower part into
// trailer_buffer.
void render_subject_box(listing_state& st, const subject_def& subject) {
  if (subject.title != nullptr && subject.title[0] != '\0') {
    tprint_buffer(box_title_size, nullptr, st.box_title.data(), subject_title_template,
                  {subject.number, subject.title});
  } else {
    tprint_buffer(box_title_size, nullptr, st.box_title.data(), untitled_subject_template,
                  {subject.number});
  }
  render_subject_box_upper(st.box_title.data(), st.line_buffer.data(), line_buffer_size);
  render_subject_box_lower(st.trailer_buffer.data(), trailer_buffer_size);
}

// Writes the rendered subject box into one level's ENHANCED listing (the separator line
// after it) and CONDENSED listing.
level_placeholders write_subject_box(listing_state& st, listing_set& set) {
  const char* line = st.line_buffer.data();
  const char* trailer = st.trailer_buffer.data();
  level_placeholders placed;
  placed.enhanced = write_section(set.enhanced.stream, {line}, &set.enhanced.patch_pos,
                                  {trailer, st.separator_line.data()});
  placed.condensed =
      write_section(set.condensed.stream, {line}, &set.condensed.patch_pos, {trailer});
  return placed;
}

// Writes the rendered subject box into the NEW section of one level (null: none).
bool write_subject_new_box(listing_state& st, output_file* new_section, output_slot& new_files) {
  return write_section(new_section, {st.line_buffer.data()}, &new_files.patch_pos,
                       {st.trailer_buffer.data()});
}

// Writes the subject's box into its own, the area's and the master listings, and into the
// NEW sections of out.
subject_placeholders standard_subject_header(listing_state& st, const subject_def& subject,
                                             subject_outputs& out) {
  render_subject_box(st, subject);
  subject_placeholders ph;
  ph.subject = write_subject_box(st, out.subject);
  ph.area = write_subject_box(st, out.area);
  ph.master = write_subject_box(st, out.master);
  ph.subject.new_files =
      write_subject_new_box(st, out.new_sections.subject, out.subject.new_files);
  ph.area.new_files = write_subject_new_box(st, out.new_sections.area, out.area.new_files);
  ph.master.new_files =
      write_subject_new_box(st, out.new_sections.master, out.master.new_files);
  return ph;
}

// The subject's heading in every listing it is written to: its HEADER file when it has one
// that opens, else the standard box with placeholders for its totals lines.
subject_placeholders subject_header(listing_state& st, const subject_def& subject,
                                    subject_outputs& out) {
  const char* header = out.subject.header.file_name;
  if (has_name(header) &&
      copy_header_file(st, header,
                       {out.subject.enhanced.stream, out.subject.condensed.stream,
                        out.new_sections.subject, out.area.enhanced.stream,
                        out.area.condensed.stream, out.new_sections.area,
                        out.master.enhanced.stream, out.master.condensed.stream,
                        out.new_sections.master},
                       false)) {
    return subject_placeholders{};
  }
  return standard_subject_header(st, subject, out);
}

// Writes a totals line over the placeholders of one level's ENHANCED and CONDENSED listings.
void patch_level_totals(listing_set& set, const level_placeholders& placed, const char* line) {
  if (placed.enhanced) patch_text(set.enhanced.stream, set.enhanced.patch_pos, line);
  if (placed.condensed) patch_text(set.condensed.stream, set.condensed.patch_pos, line);
}

// Writes the subject's NEW totals line of one level over its placeholder, when the level's
// NEW section was started and holds files.
void patch_new_totals(output_slot& new_files, bool placed, const level_totals& totals,
                      char* line) {
  if (!placed || totals.files == 0) return;
  render_subject_totals_line(totals, line);
  patch_text(new_files.stream, new_files.patch_pos, line);
}

void subject_totals(listing_state& st, subject_outputs& out, const subject_placeholders& ph) {
  const run_counters& c = st.counters;
  char line[line_buffer_size + 1];
  render_subject_totals_line(c.subject_stats, line);
  patch_level_totals(out.subject, ph.subject, line);
  patch_level_totals(out.area, ph.area, line);
  patch_level_totals(out.master, ph.master, line);
  patch_new_totals(out.subject.new_files, ph.subject.new_files, c.subject_new_totals, line);
  patch_new_totals(out.area.new_files, ph.area.new_files, c.subject_area_new_totals, line);
  patch_new_totals(out.master.new_files, ph.master.new_files, c.subject_master_new_totals,
                   line);
}

// Clears the subject's counters and shows its number and empty statistics.
void start_subject(listing_state& st, const subject_def& subject) {
  run_counters& c = st.counters;
  c.subject_stats.clear();
  c.subject_new_totals.clear();
  c.subject_area_new_totals.clear();
  c.subject_master_new_totals.clear();
  if (st.ui != nullptr) {
    st.ui->show_subject_number(subject.number);
    st.ui->show_subject_statistics(0, counter64());
  }
  render_new_since_line(subject.new_since, st.subject_new_line.data(), new_line_size);
}

// Opens the subject's own listings, each unless it is up to date for the subject's newest
// upload, and shows them in the SUBJECT row.
void open_subject_listings(listing_state& st, subject_def& subject, std::uint16_t newest) {
  listing_set& so = subject.outputs;
  open_level_listing(st, so.condensed, level_subject, format_condensed, listing_request_small, newest);
  open_level_listing(st, so.enhanced, level_subject, format_enhanced, listing_request_large, newest);
  open_level_listing(st, so.raw, level_subject, format_raw, listing_request_small, newest);
  open_new_listing(st, so.new_files, level_subject, listing_request_small,
                   newest >= subject.new_since);
  st.enhanced_open.subject = so.enhanced.stream != nullptr;
  open_web_page(st, so.html, false, newest);
}

// The area's heading at the top of the subject's own ENHANCED, CONDENSED and NEW listings.
void write_area_heading(listing_state& st, listing_set& so) {
  write_text(so.enhanced.stream, st.area_header_text.c_str());
  write_text(so.condensed.stream, st.area_header_text.c_str());
  // The subject NEW listing's heading, written whenever the listing is open.
  if (st.area_header_from_file) {
    // The area's own header, not the box of an earlier area.
    write_text(so.new_files.stream, st.area_header_text.c_str());
  } else {
    write_text(so.new_files.stream, st.area_box_copy.data());
    write_text(so.new_files.stream, st.subject_new_line.data());
    write_text(so.new_files.stream, st.area_trailer_copy.data());
  }
}

// The NEW listings that get a section of the subject: those whose cut-off the subject's
// newest file reaches. Its records go to no other NEW listing.
level_streams new_sections(const listing_state& st, const area_def& area,
                           const subject_def& subject, std::uint16_t newest) {
  const listing_set& mo = *st.master_outputs;
  return {reaches_cutoff(newest, subject.new_since) ? subject.outputs.new_files.stream : nullptr,
          reaches_cutoff(newest, area.new_since) ? area.outputs.new_files.stream : nullptr,
          reaches_cutoff(newest, st.master_new_since) ? mo.new_files.stream : nullptr};
}

// The feeds that gather the subject's entries: those whose cut-off the subject's newest
// listed file reaches (as the NEW listings get a section).
walk_targets::level_feeds feed_sections(listing_state& st, const area_def& area, const subject_def& subject,
                                        std::uint16_t newest) {
  const listing_set& mo = *st.master_outputs;
  return {reaches_cutoff(newest, subject.outputs.feed_since) ? &st.subject_feed : nullptr,
          reaches_cutoff(newest, area.outputs.feed_since) ? &st.area_feed : nullptr,
          reaches_cutoff(newest, mo.feed_since) ? &st.master_feed : nullptr};
}

// The subject's own page and feed started, and its section started on the pages of the
// three levels.
void web_subject_start(listing_state& st, area_def& area, subject_def& subject, subject_outputs& out) {
  start_web_subject(st.web);
  const std::string heading = subject_heading(subject);
  const std::string id = subject_id(area, subject);
  start_web_page(st, out.subject, area_heading(area) + " \xC2\xB7 " + heading, {});  // a middle dot
  open_web_feed(st, out.subject, st.subject_feed, id, "new files of " + heading);
  mark_listing(st, out.subject.feed.stream, st.area_scan_incomplete, st.area_scan_cut);
  write_subject_start(out.subject.html.stream, id, heading, 2);
  write_subject_start(out.area.html.stream, id, heading, 3);
  write_subject_start(out.master.html.stream, id, heading, 3);
}

// Where the record walk writes the subject's entries.
walk_targets subject_walk_targets(const area_def& area, const subject_def& subject,
                                  const subject_outputs& out) {
  walk_targets t;
  t.subject = static_cast<std::uint16_t>(subject.number);
  t.area = static_cast<std::uint16_t>(area.number);
  t.subject_new_since = subject.new_since;
  t.area_new_since = area.new_since;
  t.enhanced = {out.subject.enhanced.stream, out.area.enhanced.stream, out.master.enhanced.stream};
  t.condensed = {out.subject.condensed.stream, out.area.condensed.stream,
                 out.master.condensed.stream};
  t.raw = {out.subject.raw.stream, out.area.raw.stream, out.master.raw.stream};
  t.new_files = out.new_sections;
  t.html = {out.subject.html.stream, out.area.html.stream, out.master.html.stream};
  t.feeds = {out.subject.feed.stream != nullptr ? out.feeds.subject : nullptr,
             out.area.feed.stream != nullptr ? out.feeds.area : nullptr,
             out.master.feed.stream != nullptr ? out.feeds.master : nullptr};
  return t;
}

// After the walk: the statistics, the subject's totals lines, its listings closed and its
// line in the bulletins.
void finish_subject(listing_state& st, const subject_def& subject, subject_outputs& out,
                    const subject_placeholders& ph) {
  flush_stats(st);
  subject_totals(st, out, ph);
  const level_totals& totals = st.counters.subject_stats;
  for (listing_set* set : {&out.subject, &out.area, &out.master}) {
    write_subject_end(set->html.stream, totals.files, totals.bytes.value());
  }
  write_page_end(out.subject.html.stream, false, 0, 0);
  finish_web_feed(st, out.subject, st.subject_feed);
  close_set(st, out.subject);
  char line[bulletin_line_size + 1];
  render_subject_line(subject.number, subject.title, st.counters.subject_stats, line);
  append_bulletin(st.area_bulletin, line);
  append_bulletin(st.master_bulletin, line);
}

run_request assemble_subject(listing_state& st, area_def& area, subject_def& subject) {
  start_subject(st, subject);
  const std::uint16_t newest = st.newest_dates[static_cast<std::uint16_t>(subject.number)];
  open_subject_listings(st, subject, newest);
  write_area_heading(st, subject.outputs);
  subject_outputs out{subject.outputs, area.outputs, *st.master_outputs,
                      new_sections(st, area, subject, newest), feed_sections(st, area, subject, newest)};
  const subject_placeholders ph = subject_header(st, subject, out);
  web_subject_start(st, area, subject, out);
  run_request r = walk_subject(st, subject_walk_targets(area, subject, out));
  if (r != run_request::go_on) return r;
  finish_subject(st, subject, out, ph);
  return run_request::go_on;
}

// Clears the area's counters and shows its number.
void start_area(listing_state& st, const area_def& area) {
  run_counters& c = st.counters;
  c.area_stats.clear();
  c.area_new_totals.clear();
  c.area_master_new_totals.clear();
  if (st.ui != nullptr) st.ui->show_area_number(area.number);
}

// Opens the area's listings, each unless it is up to date for the area's newest upload, and
// its bulletin, and shows them in the AREA row.
void open_area_listings(listing_state& st, area_def& area) {
  listing_set& ao = area.outputs;
  const std::uint16_t newest = st.area_newest;
  open_level_listing(st, ao.condensed, level_area, format_condensed, listing_request_large, newest);
  open_level_listing(st, ao.enhanced, level_area, format_enhanced, listing_request_large, newest);
  open_level_listing(st, ao.raw, level_area, format_raw, listing_request_small, newest);
  open_new_listing(st, ao.new_files, level_area, listing_request_large, newest >= area.new_since);
  create_bulletin(st, ao.bulletin.file_name, &st.area_bulletin);
  st.enhanced_open.area = ao.enhanced.stream != nullptr;
  open_web_page(st, ao.html, false, newest);
  const std::string heading = area_heading(area);
  start_web_page(st, ao, heading, ao.html.stream != nullptr ? subject_contents(area) : std::vector<web_toc_item>{});
  open_web_feed(st, ao, st.area_feed, area_id(area), "new files of " + heading);
  mark_listing(st, ao.feed.stream, st.area_scan_incomplete, st.area_scan_cut);
  write_area_start(ao.html.stream, area_id(area), heading);
  write_area_start(st.master_outputs->html.stream, area_id(area), heading);
}

// The area's heading in its own and the master listings: its HEADER file when it has one
// that opens (it becomes the area's header text), else the standard box.
void area_header(listing_state& st, area_def& area) {
  listing_set& mo = *st.master_outputs;
  listing_set& ao = area.outputs;
  st.area_header_from_file =
      has_name(ao.header.file_name) &&
      copy_header_file(st, ao.header.file_name,
                       {ao.enhanced.stream, ao.condensed.stream, mo.enhanced.stream,
                        mo.condensed.stream},
                       true);
  st.master_area = master_area_placeholders{};
  if (!st.area_header_from_file) standard_area_header(st, area);
}

// Lists every subject of the area, each taken out of its subjects front first.
run_request assemble_subjects(listing_state& st, area_def& area) {
  subject_def subject;
  while (coll_pop_first(&area.subjects, &subject) != 0) {
    if (st.ui != nullptr && st.ui->break_requested()) {
      release_subject(subject);
      return run_request::stop_break;
    }
    run_request r = assemble_subject(st, area, subject);
    release_subject(subject);
    if (r != run_request::go_on) return r;
  }
  return run_request::go_on;
}

// After the subjects: the area's totals lines, its listings closed, its totals in the
// bulletins and its bulletin closed.
void finish_area(listing_state& st, area_def& area) {
  if (!st.area_header_from_file) area_totals(st, area);
  const level_totals& totals = st.counters.area_stats;
  write_area_end(area.outputs.html.stream, totals.files, totals.bytes.value());
  write_area_end(st.master_outputs->html.stream, totals.files, totals.bytes.value());
  write_page_end(area.outputs.html.stream, false, 0, 0);
  finish_web_feed(st, area.outputs, st.area_feed);
  close_set(st, area.outputs);
  char lines[bulletin_line_size + 1];
  render_area_totals(st.counters.area_stats, lines);
  append_bulletin(st.area_bulletin, lines);
  append_bulletin(st.master_bulletin, lines);
  close_listing(st, &st.area_bulletin);
}

// The master page with its contents (every area still to be listed, with its subjects)
// and the master feed.
void web_master_setup(listing_state& st) {
  listing_set& mo = *st.master_outputs;
  st.web_board = web_text(st.board_name);
  open_web_page(st, mo.html, true, 0);
  std::vector<web_toc_item> contents;
  if (mo.html.stream != nullptr && st.areas != nullptr) {
    coll_seek(st.areas, 0);
    while (auto* area = static_cast<area_def*>(coll_next(st.areas, nullptr))) {
      contents.push_back({area_id(*area), area_heading(*area), subject_contents(*area)});
    }
  }
  start_web_page(st, mo, "All files", contents);
  open_web_feed(st, mo, st.master_feed, "master", "new files");
}

}  // namespace

listing_state::listing_state() : newest_dates(65536, 0) {
  description_map = control_bytes_as_spaces;
  area_header_text.reserve(header_line_size);
}

void build_separator_line(listing_state& st, std::uint8_t separator_char) {
  render_separator_line(separator_char, st.separator_line.data());
}

void master_setup(listing_state& st) {
  listing_set& mo = *st.master_outputs;
  struct {
    output_slot& slot;
    listing_format format;
  } const levels[3] = {{mo.condensed, format_condensed},
                       {mo.enhanced, format_enhanced},
                       {mo.raw, format_raw}};
  for (const auto& l : levels) {
    open_listing(st, l.slot.file_name, listing_request_large, &l.slot.stream);
    show_cell(st, level_master, l.format, l.slot.stream != nullptr ? l.slot.file_name : none_text);
  }
  show_cell(st, level_master, format_new,
            has_name(mo.new_files.file_name) ? mo.new_files.file_name : none_text);
  open_listing(st, mo.new_files.file_name, listing_request_large, &mo.new_files.stream);
  render_new_since_line(st.master_new_since, st.master_new_line.data(), new_line_size);
  st.counters.subject_master_new_totals.clear();
  st.counters.area_master_new_totals.clear();
  st.enhanced_open.master = mo.enhanced.stream != nullptr;
  create_bulletin(st, mo.bulletin.file_name, &st.master_bulletin);
  web_master_setup(st);
}

run_request assemble_area(listing_state& st, area_def& area) {
  start_area(st, area);
  date_scan(st, area);
  open_area_listings(st, area);
  area_header(st, area);
  const run_request r = assemble_subjects(st, area);
  if (r != run_request::go_on) return r;
  finish_area(st, area);
  return run_request::go_on;
}

void master_end(listing_state& st) {
  listing_set& mo = *st.master_outputs;
  if (st.master_bulletin != nullptr) {
    char lines[bulletin_line_size + 1];
    render_grand_totals(st.counters.master_stats, lines);
    append_bulletin(st.master_bulletin, lines);
  }
  const level_totals& totals = st.counters.master_stats;
  write_page_end(mo.html.stream, true, totals.files, totals.bytes.value());
  finish_web_feed(st, mo, st.master_feed);
  close_set(st, mo);
  close_listing(st, &st.master_bulletin);
  finish_closed_listings(st);
}

void abandon_listings(listing_state& st) {
  if (st.master_outputs != nullptr) {
    listing_set& mo = *st.master_outputs;
    for (output_slot* slot : {&mo.condensed, &mo.enhanced, &mo.raw, &mo.new_files, &mo.html, &mo.feed}) {
      for (const listing_state::pending_output& o : st.unfinished) {
        if (slot->stream == o.file.get()) slot->stream = nullptr;
      }
    }
  }
  st.master_bulletin = nullptr;
  st.area_bulletin = nullptr;
  abandon_unfinished(st);
}

}  // namespace tx
