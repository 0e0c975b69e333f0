// fbdump --json: every record of a filebase as one JSON object per line, in the order of
// one index. Texts are turned from code page 437 into UTF-8 with "\n" line ends; dates
// into ISO 8601 (Gregorian) dates.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fbdump/fbdump.h"
#include "fbdump/filebase_view.h"
#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "platform/cp437.h"

namespace tx::fbdump {

namespace {

// CP437 text as UTF-8 with every CR LF, and every CR alone, turned into "\n".
std::string json_text(std::string_view cp437) {
  // Each CR LF pair, and each CR standing alone, becomes a single "\n", while an LF standing alone
  // is kept as it is; for example "a\r\nb\rc" becomes "a\nb\nc". The line ends are settled on the
  // CP437 bytes first, and the whole text is turned into UTF-8 only afterwards.
  std::string lines;
  lines.reserve(cp437.size());
  for (size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] != '\r') {
      lines += cp437[i];
      continue;
    }
    lines += '\n';
    // Skipping the LF here is what keeps a CR LF pair from giving two line ends.
    if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
  }
  return cp437_to_utf8(lines);
}

// ordered_json keeps the keys in the order they are set, so every exported line lists its fields
// in this same order.
nlohmann::ordered_json entry_object(const file_entry& e) {
  nlohmann::ordered_json j;
  j["name"] = json_text(e.name);
  j["area"] = e.area;
  j["subject"] = e.subject;
  j["uploaded"] = iso_date(e.upload_day());
  j["size"] = e.size;
  j["offline"] = e.offline();
  j["location"] = json_text(e.location);
  j["access_level"] = e.access_level;
  j["access_count"] = e.access_count;
  // A last_access of 0 is written as JSON null rather than being turned into a date.
  if (e.last_access == 0)
    j["last_access"] = nullptr;
  else
    j["last_access"] = iso_date(e.last_access_day());
  j["summary"] = json_text(e.summary);
  j["description"] = json_text(e.description);
  return j;
}

}  // namespace

int run_json(const std::string& stem, const char* index_name, std::FILE* out, std::FILE* err) {
  const named_index* chosen = find_index(index_name);
  if (!chosen) {
    std::fprintf(err, "fbdump: unknown index %s\n", index_name);
    return 2;
  }
  opened_filebase fb;
  fb.report = err;
  int rc = fb.open(stem);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot open %s (%s)\n", stem.c_str(), isam_error_text(rc).c_str());
    return 5;
  }
  // The chosen index's key number is the data file's number plus that index's offset.
  const int key_number = fb.f + chosen->offset;
  uint8_t key[isam_max_key];
  const uint8_t first[isam_max_key] = {};
  static uint8_t record[record_buffer_size];
  unsigned long failures = 0;
  std::string line;
  for (uint32_t pos = fb.kit.seek_key_ge(key_number, first, key); pos != 0;
       pos = fb.kit.step_key_forward(key_number, key)) {
    size_t length = 0;
    rc = fb.kit.read_var_record(fb.f, pos, record, sizeof record, &length);
    // A record that cannot be read is reported and counted, and the walk goes on with the next
    // key, so the export has a gap but is not cut off.
    if (rc != 0) {
      std::fprintf(err, "fbdump: record %lu skipped: unreadable (%s)\n",
                   static_cast<unsigned long>(pos), isam_error_text(rc).c_str());
      ++failures;
      continue;
    }
    line = entry_object(decode_file_entry(record, length)).dump();
    line += '\n';
    // A short write ends the export at once with 1, with no further records tried.
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      std::fprintf(err, "fbdump: writing the export failed\n");
      return 1;
    }
  }
  // The walk ends when a step gives position 0. A nonzero low-level error at that point means it
  // stopped early, not at the last key.
  if (fb.kit.low_level_error() != 0) {
    std::fprintf(err, "fbdump: the walk of %s ended early (%s)\n", chosen->name,
                 isam_error_text(fb.kit.low_level_error()).c_str());
    ++failures;
  }
  if (std::fflush(out) != 0) {
    std::fprintf(err, "fbdump: writing the export failed\n");
    return 1;
  }
  // Gives 1 when any record was skipped, when the walk stopped early, or when the opened filebase
  // counted internal errors, which it reports on err.
  return failures != 0 || fb.internal_errors != 0 ? 1 : 0;
}

}  // namespace tx::fbdump
