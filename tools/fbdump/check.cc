// fbdump --check: a read-only integrity check of a filebase.
//
// The data file's record area is walked slot by slot from the end of its header; the
// positions of the records in use, in file order, are all the check keeps of it. Each
// index is then walked forward key by key (a walk that stops early or ends before the
// tree does is resumed by a search for the next greater key), and every key's record is
// read and its key rebuilt; a second kit searches for every key from the root. A
// backward walk must meet the same records in reverse. One bit per index and record
// says which indexes reach which records, so records that some index misses and records
// that none reaches ("lost") are found at the end. Memory grows with the number of
// records (a few bytes each), never with their contents; time is linear in the filebase.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbdump/fbdump.h"
#include "fbdump/filebase_view.h"
#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"

namespace tx::fbdump {

namespace {

constexpr uint16_t marker_in_use = 0xFAFA;
constexpr uint16_t marker_free = 0xFDFD;
constexpr uint16_t marker_other = 0xFBFB;
constexpr uint32_t slot_header_size = 6;
constexpr uint32_t file_header_size = 64;
constexpr uint8_t all_indexes = (1u << filebase_index_count) - 1;

// Header fields the check compares with what it finds.
constexpr int hdr_active = 20, hdr_logical_end = 28, hdr_key_type = 17, hdr_key_length = 58;

class checker {
 public:
  checker(opened_filebase& fb, opened_filebase* searcher, std::FILE* out)
      : fb_(fb), kit_(fb.kit), searcher_(searcher), out_(out) {}

  void run() {
    walk_record_area();
    for (int i = 0; i < filebase_index_count; ++i) check_index(i);
    check_reach();
  }
  unsigned long problems() const { return problems_; }
  size_t records() const { return records_.size(); }
  unsigned long keys() const { return keys_; }

 private:
  struct stray {
    uint32_t position;
    uint8_t indexes;
  };

  void problem(const std::string& line) {
    ++problems_;
    std::fprintf(out_, "%s\n", line.c_str());
  }

  static std::string number(uint64_t n) { return std::to_string(n); }

  std::string key_text(int index, const uint8_t* key, uint32_t position) const {
    return std::string(index_names[index].name) + ": key " + describe_key(index, key) +
           " -> record " + number(position);
  }

  // Reads the record at `position` into record_ (the fixed part zero-filled when the
  // record is shorter). 0 or the low-level error.
  int read_record(uint32_t position) {
    length_ = 0;
    int rc = kit_.read_var_record(fb_.f, position, record_, sizeof record_, &length_);
    if (rc == 0 && length_ < entry_field::fixed_part)
      std::memset(record_ + length_, 0, entry_field::fixed_part - length_);
    return rc;
  }

  // --- the data file ---------------------------------------------------------------

  void walk_record_area() {
    const uint8_t* h = kit_.file_header(fb_.f);
    const int64_t size = kit_.file_size(fb_.f);
    uint64_t end = static_cast<uint64_t>(le32(h + hdr_logical_end)) + 1;
    if (size >= 0 && end > static_cast<uint64_t>(size)) {
      problem("data: header's logical end " + number(end - 1) + " lies beyond the file's " +
              number(static_cast<uint64_t>(size)) + " bytes (file cut short)");
      end = static_cast<uint64_t>(size);
    }
    uint64_t slot = file_header_size;
    bool complete = true;
    while (slot + slot_header_size <= end) {
      const uint32_t data = static_cast<uint32_t>(slot + slot_header_size);
      isam_slot_header sh{};
      int rc = kit_.read_slot_header(fb_.f, data, &sh);
      if (rc != 0) {
        problem("data: slot at " + number(slot) + ": header unreadable (" +
                isam_error_text(rc) + "); the record area is not walked beyond it");
        complete = false;
        break;
      }
      if (sh.marker != marker_in_use && sh.marker != marker_free && sh.marker != marker_other) {
        char marker[8];
        std::snprintf(marker, sizeof marker, "0x%04X", sh.marker);
        problem("data: slot at " + number(slot) + ": damaged slot header (marker " + marker +
                "); the record area is not walked beyond it");
        complete = false;
        break;
      }
      const uint64_t next = static_cast<uint64_t>(data) + sh.space;
      if (sh.marker == marker_in_use) {
        records_.push_back(data);
        if (sh.length > sh.space)
          problem("data: record " + number(data) + ": data length " + number(sh.length) +
                  " overruns its slot of " + number(sh.space) + " bytes");
      }
      if (next > end) {
        problem("data: slot at " + number(slot) + ": its " + number(sh.space) +
                " bytes run past the end of the record area at " + number(end));
        complete = false;
        break;
      }
      slot = next;
    }
    walked_to_ = static_cast<uint32_t>(std::min<uint64_t>(slot, UINT32_MAX));
    area_complete_ = complete;
    if (complete && slot != end && end > file_header_size)
      problem("data: the record area ends " + number(end - slot) +
              " bytes short of a slot header, at " + number(slot));
    reached_.assign(records_.size(), 0);
    const uint32_t active = le32(h + hdr_active);
    if (complete && active != records_.size())
      problem("data: header counts " + number(active) + " records in use, the record area holds " +
              number(records_.size()));
  }

  // --- one index -----------------------------------------------------------------------

  // Key order of the index: bytes from the first, or from the last for compare method 1.
  int compare(const uint8_t* a, const uint8_t* b) const {
    if (backward_) {
      for (int j = key_length_ - 1; j >= 0; --j)
        if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
      return 0;
    }
    return std::memcmp(a, b, static_cast<size_t>(key_length_));
  }

  // The smallest key above `key`; false when `key` is the greatest possible.
  bool successor(const uint8_t* key, uint8_t* out) const {
    std::memcpy(out, key, static_cast<size_t>(key_length_));
    for (int n = 0; n < key_length_; ++n) {
      int j = backward_ ? n : key_length_ - 1 - n;
      if (out[j] != 0xFF) {
        ++out[j];
        return true;
      }
      out[j] = 0;
    }
    return false;
  }

  void check_index(int i) {
    const int k = fb_.f + 1 + i;
    const uint8_t* h = kit_.file_header(k);
    key_length_ = le16(h + hdr_key_length);
    backward_ = (h[hdr_key_type] & ~0x10) == 1;
    const std::string name = index_names[i].name;
    forward_.clear();

    uint8_t key[isam_max_key] = {}, last[isam_max_key] = {}, target[isam_max_key] = {};
    bool have_last = false;
    uint32_t last_position = 0;
    uint32_t position = kit_.seek_key_ge(k, target, key);
    if (position == 0 && kit_.low_level_error() != 0)
      problem(name + ": a search for the first key fails (" +
              isam_error_text(kit_.low_level_error()) + ")");
    while (position != 0) {
      for (; position != 0; position = kit_.step_key_forward(k, key)) {
        visit(i, k, key, position);
        std::memcpy(last, key, static_cast<size_t>(key_length_));
        last_position = position;
        have_last = true;
      }
      // The walk stopped or ended: a search for the next greater key must find none.
      const int stopped = kit_.low_level_error();
      if (!have_last || !successor(last, target)) {
        if (stopped != 0 && have_last)
          problem(key_text(i, last, last_position) + ": the forward walk stops after this key (" +
                  isam_error_text(stopped) + ")");
        break;
      }
      position = kit_.seek_key_ge(k, target, key);
      if (position == 0 || compare(key, last) <= 0) {
        if (stopped != 0)
          problem(key_text(i, last, last_position) + ": the forward walk stops after this key (" +
                  isam_error_text(stopped) + ")");
        break;
      }
      if (stopped != 0)
        problem(key_text(i, last, last_position) + ": the forward walk stops after this key (" +
                isam_error_text(stopped) + "); a search goes on at key " + describe_key(i, key) +
                " -> record " + number(position));
      else
        problem(key_text(i, last, last_position) +
                ": the right links end after this key, but a search finds key " +
                describe_key(i, key) + " -> record " + number(position) + " beyond it");
    }
    keys_ += forward_.size();

    walk_backward(i, k);

    const uint32_t active = le32(h + hdr_active);
    if (active != forward_.size())
      problem(name + ": header counts " + number(active) + " keys, the index holds " +
              number(forward_.size()));
  }

  // Checks one key of the forward walk: its record, the key the record gives, and that a
  // search from the root finds it.
  void visit(int i, int k, const uint8_t* key, uint32_t position) {
    forward_.push_back(position);
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    auto at = std::lower_bound(records_.begin(), records_.end(), position);
    if (at != records_.end() && *at == position) {
      uint8_t& reach = reached_[static_cast<size_t>(at - records_.begin())];
      if (reach & bit) problem(key_text(i, key, position) + ": a second key leads to this record");
      reach |= bit;
    } else {
      strays_.push_back({position, bit});
      if (position < walked_to_)
        problem(key_text(i, key, position) + ": no record of the data file starts here");
      else if (area_complete_)
        problem(key_text(i, key, position) + ": the position lies beyond the data file's " +
                "record area, which ends at " + number(walked_to_));
    }

    int rc = read_record(position);
    if (rc != 0) {
      problem(key_text(i, key, position) + ": record unreadable (" + isam_error_text(rc) + ")");
    } else {
      uint8_t rebuilt[isam_work_key_size];
      int n = kit_.build_key(k, record_, rebuilt, position);
      if (n == 0)
        problem(key_text(i, key, position) + ": the record gives no key (null key)");
      else if (std::memcmp(rebuilt, key, static_cast<size_t>(key_length_)) != 0)
        problem(key_text(i, key, position) + ": the record gives key " + describe_key(i, rebuilt) +
                " (stale index entry)");
    }

    if (searcher_) {
      const int sk = searcher_->f + 1 + i;
      uint32_t found = searcher_->kit.seek_key_exact(sk, key);
      if (found != position) {
        std::string what = found != 0 ? "record " + number(found) : "nothing";
        if (found == 0 && searcher_->kit.low_level_error() != 0)
          what += " (" + isam_error_text(searcher_->kit.low_level_error()) + ")";
        problem(key_text(i, key, position) + ": a search from the root for this key finds " +
                what);
      }
    }
  }

  // Walks the index from its last key back to its first; it must meet the forward walk's
  // records in reverse order.
  void walk_backward(int i, int k) {
    uint8_t key[isam_max_key], last[isam_max_key], target[isam_max_key];
    std::memset(target, 0xFF, sizeof target);
    size_t steps = 0;
    uint32_t last_position = 0;
    bool disagreed = false;
    for (uint32_t position = kit_.seek_key_le(k, target, key); position != 0;
         position = kit_.step_key_back(k, key)) {
      if (!disagreed) {
        const bool beyond = steps >= forward_.size();
        const uint32_t expected = beyond ? 0 : forward_[forward_.size() - 1 - steps];
        if (beyond || expected != position) {
          problem(key_text(i, key, position) + ": the backward walk meets this key where the " +
                  (beyond ? std::string("forward walk had none")
                          : "forward walk met record " + number(expected)));
          disagreed = true;
        }
      }
      std::memcpy(last, key, static_cast<size_t>(key_length_));
      last_position = position;
      ++steps;
    }
    const int stopped = kit_.low_level_error();
    if (stopped != 0) {
      if (steps == 0)
        problem(std::string(index_names[i].name) + ": the backward walk finds no key (" +
                isam_error_text(stopped) + ")");
      else
        problem(key_text(i, last, last_position) + ": the backward walk stops after this key (" +
                isam_error_text(stopped) + ")");
    } else if (!disagreed && steps < forward_.size()) {
      if (steps == 0)
        problem(std::string(index_names[i].name) + ": the backward walk finds no key, the " +
                "forward walk " + number(forward_.size()));
      else
        problem(key_text(i, last, last_position) + ": the left links end after this key, but " +
                "the forward walk met " + number(forward_.size() - steps) + " keys before it");
    }
  }

  // --- every record in every index -------------------------------------------------------

  // Reports the indexes that should hold a key for the record at `position` but do not
  // lead to it (`reached` has a bit for each index that does).
  void report_missing(uint32_t position, uint8_t reached) {
    int rc = read_record(position);
    if (rc != 0) {
      if (reached == 0)
        problem("data: record " + number(position) +
                ": reachable from no index (lost), and unreadable (" + isam_error_text(rc) + ")");
      return;  // every key that leads to it already reported it unreadable
    }
    const std::string fields = describe_record(record_, length_);
    if (reached == 0) {
      problem("data: record " + number(position) + " " + fields +
              ": reachable from no index (lost)");
      return;
    }
    for (int i = 0; i < filebase_index_count; ++i) {
      if (reached & (1u << i)) continue;
      uint8_t key[isam_work_key_size];
      if (kit_.build_key(fb_.f + 1 + i, record_, key, position) == 0) continue;  // null key
      problem(std::string(index_names[i].name) + ": key " + describe_key(i, key) + " -> record " +
              number(position) + " " + fields + ": missing from this index");
    }
  }

  void check_reach() {
    for (size_t r = 0; r < records_.size(); ++r)
      if (reached_[r] != all_indexes) report_missing(records_[r], reached_[r]);
    // Keys leading beyond the part of the record area that could be walked: their
    // records are judged by the indexes alone.
    std::sort(strays_.begin(), strays_.end(),
              [](const stray& a, const stray& b) { return a.position < b.position; });
    for (size_t s = 0; s < strays_.size();) {
      uint8_t reached = 0;
      size_t e = s;
      for (; e < strays_.size() && strays_[e].position == strays_[s].position; ++e)
        reached |= strays_[e].indexes;
      if (!area_complete_ && strays_[s].position >= walked_to_ && reached != all_indexes)
        report_missing(strays_[s].position, reached);
      s = e;
    }
  }

  opened_filebase& fb_;
  isam_kit& kit_;
  opened_filebase* searcher_;
  std::FILE* out_;
  unsigned long problems_ = 0;
  unsigned long keys_ = 0;

  std::vector<uint32_t> records_;   // records in use, ascending
  std::vector<uint8_t> reached_;    // per record: bit i when index i leads to it
  std::vector<stray> strays_;       // keys leading to positions that are not such records
  uint32_t walked_to_ = 0;          // the record area is known up to here
  bool area_complete_ = false;      // ... and ends there
  std::vector<uint32_t> forward_;   // the current index's records in forward order

  int key_length_ = 0;
  bool backward_ = false;
  uint8_t record_[record_buffer_size] = {};
  size_t length_ = 0;
};

}  // namespace

int run_check(const std::string& stem, std::FILE* out, std::FILE* err) {
  opened_filebase fb;
  int rc = fb.open(stem);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot open %s (%s)\n", stem.c_str(), isam_error_text(rc).c_str());
    return 5;
  }
  // A second kit searches for each key while the first one walks.
  opened_filebase searcher;
  opened_filebase* search = searcher.open(stem) == 0 ? &searcher : nullptr;
  checker c(fb, search, out);
  c.run();
  unsigned long problems = c.problems();
  std::fprintf(out, "fbdump: %s: %zu records, %lu keys in %d indexes: ", stem.c_str(), c.records(),
               c.keys(), filebase_index_count);
  if (problems == 0)
    std::fprintf(out, "no problems\n");
  else
    std::fprintf(out, "%lu problem%s\n", problems, problems == 1 ? "" : "s");
  return problems == 0 ? 0 : 1;
}

}  // namespace tx::fbdump
