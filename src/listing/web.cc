#include "listing/web.h"

#include <algorithm>
#include <cstring>

#include "filebase/file_entry.h"
#include "listing/entries.h"
#include "listing/listing_file.h"
#include "listing/web_assets.h"
#include "listing/web_text.h"
#include "platform/output_file.h"
#include "support/sha1.h"

namespace tx {

namespace {

// The namespace of every name-based UUID this program makes (a random version 4 UUID,
// fixed once): 3f1c7a52-8e0b-4d6a-9b57-2c64e1f08d93.
constexpr uuid_bytes web_namespace = {0x3f, 0x1c, 0x7a, 0x52, 0x8e, 0x0b, 0x4d, 0x6a,
                                      0x9b, 0x57, 0x2c, 0x64, 0xe1, 0xf0, 0x8d, 0x93};

// The description's line ends in a page (kept by its style) and in a feed.
constexpr const char* page_line_break = "\n";
constexpr const char* feed_line_break = "\n";

// The head of every page, up to the title's text.
constexpr const char* page_head =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
// The header's filter tools: hidden until the script shows them.
constexpr const char* page_tools =
    "<div id=\"tools\" hidden><label>Filter <input type=\"search\" id=\"filter\" "
    "aria-label=\"Filter files\"></label> <span id=\"shown\" aria-live=\"polite\"></span></div>\n";
// The table head of every subject's table: the four sortable columns, then the others.
constexpr const char* table_head =
    "<thead><tr><th scope=\"col\" data-sort=\"name\">Name</th>"
    "<th scope=\"col\" data-sort=\"size\">Size</th>"
    "<th scope=\"col\" data-sort=\"date\">Uploaded</th>"
    "<th scope=\"col\" data-sort=\"downloads\">Downloads</th>"
    "<th scope=\"col\">Last access</th><th scope=\"col\">Description</th></tr></thead>\n<tbody>\n";

void put(output_file* out, const std::string& text) {
  if (out != nullptr) out->write(text.data(), text.size());
}

void put(output_file* out, const char* text) { write_text(out, text); }

// "Files: 1,234 · Bytes: 5,678" as a totals paragraph with the exact figures as data.
std::string totals_line(std::uint32_t files, std::uint64_t bytes, const char* label) {
  std::string line = "<p class=\"totals\" data-files=\"";
  append_decimal(line, files);
  line += "\" data-bytes=\"";
  append_decimal(line, bytes);
  line += "\">";
  line += label;
  line += "Files: ";
  append_grouped(line, files);
  line += " \xC2\xB7 Bytes: ";
  append_grouped(line, bytes);
  line += "</p>\n";
  return line;
}

// The RFC 3339 time of midnight UTC of a date.
std::string midnight_utc(const DateRec& date) {
  std::string text;
  append_iso_date(text, date);
  text += "T00:00:00Z";
  return text;
}

// The heap order of feed items: true when a is dropped before b (older, or met later on
// the same day).
bool dropped_first(const web_feed_item& a, const web_feed_item& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.order > b.order;
}

// std::push_heap keeps the largest in front: the item dropped first is the "largest".
bool heap_less(const web_feed_item& a, const web_feed_item& b) { return dropped_first(b, a); }

}  // namespace

std::string web_urn(const std::string& name) {
  return "urn:uuid:" + uuid_text(name_uuid(web_namespace, name));
}

void start_web_subject(web_entry_texts& out) {
  out.last_name.clear();
  out.repeats = 0;
}

void build_web_anchor(const file_entry& e, std::uint16_t area, std::uint16_t subject, web_entry_texts& out) {
  std::string& id = out.anchor;
  id.assign("f");
  append_decimal(id, area);
  id += '-';
  append_decimal(id, subject);
  id += '-';
  append_anchor_part(id, e.name);
  if (!out.last_name.empty() && out.last_name == e.name) {
    // A name met again in the subject: "__2", "__3"... ('_' is followed by two hex
    // digits in every other place, so the suffix cannot meet another name's id).
    id += "__";
    append_decimal(id, ++out.repeats + 1);
  } else {
    out.last_name.assign(e.name);
    out.repeats = 0;
  }
}

void build_web_entry(const file_entry& e, const entry_texts& texts, std::uint16_t area,
                     std::uint16_t subject, web_entry_texts& out) {
  build_web_anchor(e, area, subject, out);

  // Cells without their optional end tags (a cell ends at the next, a row at the next row
  // or the table's end), and no attribute the cell's text already says: the pages are
  // large, and each byte is written at three levels. The sort keys are read from the
  // cells' texts; only an offline file's cell, which shows no size, carries its bytes.
  std::string& c = out.cells;
  c.assign("<td>");
  append_web_text(c, e.name);
  if (e.offline()) {
    c += "<td data-value=\"";
    append_decimal(c, e.size);
    c += "\">OFFLINE";
  } else {
    c += "<td>";
    append_grouped(c, e.size);
    // From 10,000,000 bytes on the listings show megabytes: the same text beside the bytes.
    if (e.size >= 10000000) {
      const char* unit = texts.size_text.data();
      while (*unit == ' ') ++unit;
      c += " (";
      c += unit;
      c += ')';
    }
  }
  DateRec date;
  e.upload_calendar(&date);
  c += "<td>";
  append_iso_date(c, date);
  c += "<td>";
  append_grouped(c, static_cast<std::uint32_t>(e.access_count < 0 ? 0 : e.access_count));
  c += "<td>";
  days_to_date(e.last_access_day(), &date);
  append_iso_date(c, date);
  c += "<td><b>";
  append_web_text(c, e.summary);
  c += "</b>";
  if (!e.description.empty()) {
    // Line ends stay line ends: the paragraph keeps them (white-space: pre-wrap).
    c += "<p>";
    append_web_text(c, e.description, page_line_break);
    c += "</p>";
  }
  c += '\n';
}

void write_web_row(output_file* page, const web_entry_texts& w, bool is_new) {
  if (page == nullptr) return;
  static constexpr std::string_view plain = "<tr id=\"";
  static constexpr std::string_view marked = "<tr class=\"new\" id=\"";
  const std::string_view start = is_new ? marked : plain;
  page->write(start.data(), start.size());
  page->write(w.anchor.data(), w.anchor.size());
  page->write("\">", 2);
  page->write(w.cells.data(), w.cells.size());
}

void write_page_start(output_file* page, const web_page_start& start) {
  if (page == nullptr) return;
  std::string text = page_head;
  text += start.title;
  text += " \xE2\x80\x94 ";
  text += start.board;
  text += "</title>\n";
  if (!start.feed_href.empty()) {
    text += "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"";
    text += start.feed_href;
    text += "\">\n";
  }
  text += "<style>\n";
  text += web_page_style;
  text += "</style>\n</head>\n<body>\n<header>\n<h1>";
  text += start.board;
  text += "</h1>\n<p class=\"level\">";
  text += start.title;
  text += "</p>\n<p class=\"created\">Created <time datetime=\"";
  std::string date;
  append_iso_date(date, start.today);
  text += date;
  text += "\">";
  text += date;
  text += "</time></p>\n";
  text += page_tools;
  text += "</header>\n";
  put(page, text);
}

void write_page_contents(output_file* page, const std::vector<web_toc_item>& items) {
  if (page == nullptr || items.empty()) return;
  std::string text = "<nav aria-label=\"Contents\">\n<h2>Contents</h2>\n<ul>\n";
  for (const web_toc_item& item : items) {
    text += "<li><a href=\"#" + item.id + "\">" + item.title + "</a>";
    if (!item.subjects.empty()) {
      text += "\n<ul>\n";
      for (const web_toc_item& s : item.subjects) {
        text += "<li><a href=\"#" + s.id + "\">" + s.title + "</a></li>\n";
      }
      text += "</ul>\n";
    }
    text += "</li>\n";
  }
  text += "</ul>\n</nav>\n";
  put(page, text);
}

void write_main_start(output_file* page) { put(page, "<main>\n"); }

void write_area_start(output_file* page, const std::string& id, const std::string& title) {
  if (page == nullptr) return;
  put(page, "<section class=\"area\" id=\"" + id + "\">\n<h2>" + title + "</h2>\n");
}

void write_subject_start(output_file* page, const std::string& id, const std::string& title, int rank) {
  if (page == nullptr) return;
  const std::string h = "h" + std::to_string(rank);
  std::string text = "<section class=\"subject\" id=\"" + id + "\">\n<" + h + ">" + title + "</" + h + ">\n";
  text += "<table class=\"files\">\n<caption>Files of " + title + "</caption>\n";
  text += table_head;
  put(page, text);
}

void write_subject_end(output_file* page, std::uint32_t files, std::uint64_t bytes) {
  if (page == nullptr) return;
  put(page, "</tbody>\n</table>\n" + totals_line(files, bytes, "") + "</section>\n");
}

void write_area_end(output_file* page, std::uint32_t files, std::uint64_t bytes) {
  if (page == nullptr) return;
  put(page, totals_line(files, bytes, "Area totals: ") + "</section>\n");
}

void write_page_end(output_file* page, bool with_totals, std::uint32_t files, std::uint64_t bytes) {
  if (page == nullptr) return;
  std::string text = "</main>\n";
  if (with_totals) text += "<footer>\n" + totals_line(files, bytes, "All areas: ") + "</footer>\n";
  text += "<script>\n";
  text += web_page_script;
  text += "</script>\n</body>\n</html>\n";
  put(page, text);
}

void web_feed::start(std::uint16_t cutoff, std::string link_prefix) {
  cutoff_ = cutoff;
  link_prefix_ = std::move(link_prefix);
  next_order_ = 0;
  items_.clear();
}

bool web_feed::wants(std::uint16_t date) const {
  if (date < cutoff_) return false;
  if (items_.size() < feed_entry_limit) return true;
  // Full: only an entry newer than the first to be dropped (a later one of the same day
  // comes after it in the walk's order, so it would be dropped first itself).
  return date > items_.front().date;
}

void web_feed::add(const file_entry& e, const std::string& board, std::uint16_t area, std::uint16_t subject,
                   const std::string& anchor) {
  web_feed_item item;
  item.date = e.upload_dos_date();
  item.order = next_order_++;
  DateRec date;
  e.upload_calendar(&date);
  std::string iso;
  append_iso_date(iso, date);
  std::string name = board;
  name += '\n';
  append_decimal(name, area);
  name += '\n';
  append_decimal(name, subject);
  name += '\n';
  name.append(e.name);
  name += '\n';
  name += iso;
  item.id = std::move(name);  // made a UUID when the feed is written: most items are dropped
  item.updated = iso + "T00:00:00Z";
  append_web_text(item.title, e.name);
  if (!e.summary.empty()) {
    item.title += " - ";
    append_web_text(item.title, e.summary);
  }
  append_web_text(item.content, e.description, feed_line_break);
  if (!link_prefix_.empty()) item.link = link_prefix_ + anchor;
  if (items_.size() >= feed_entry_limit) {
    std::pop_heap(items_.begin(), items_.end(), heap_less);
    items_.pop_back();
  }
  items_.push_back(std::move(item));
  std::push_heap(items_.begin(), items_.end(), heap_less);
}

void web_feed::write(output_file* out, const DateRec& today) {
  std::sort(items_.begin(), items_.end(),
            [](const web_feed_item& a, const web_feed_item& b) { return dropped_first(b, a); });
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  text += "<id>" + web_urn(id_name) + "</id>\n";
  text += "<title>" + title + "</title>\n";
  text += "<updated>" + (items_.empty() ? midnight_utc(today) : items_.front().updated) + "</updated>\n";
  text += "<author><name>" + author + "</name></author>\n";
  text += "<generator>TALLYDEX</generator>\n";
  if (!self_link.empty()) text += "<link rel=\"self\" type=\"application/atom+xml\" href=\"" + self_link + "\"/>\n";
  if (!page_link.empty()) text += "<link rel=\"alternate\" type=\"text/html\" href=\"" + page_link + "\"/>\n";
  put(out, text);
  for (const web_feed_item& item : items_) {
    text = "<entry>\n<id>" + web_urn(item.id) + "</id>\n<title>" + item.title + "</title>\n<updated>" + item.updated +
           "</updated>\n";
    if (!item.link.empty()) text += "<link rel=\"alternate\" type=\"text/html\" href=\"" + item.link + "\"/>\n";
    text += "<content type=\"text\">" + item.content + "</content>\n</entry>\n";
    put(out, text);
  }
  put(out, "</feed>\n");
  items_.clear();
  items_.shrink_to_fit();
}

}  // namespace tx
