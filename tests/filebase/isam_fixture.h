// Helpers of the filebase tests (and of the benchmark and fuzz target): a scratch
// folder, file sets built with the mkfilebase library and written to disk, the
// kit's definitions matching a built set, and an independent model of key order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "filebase/isam.h"
#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"

namespace tx::fbtest {

// The tests' scratch folder (tests/common/temp_dir.h), under the name these helpers use.
using tx::testing::temp_dir;

inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

// The kit's definition of a file set built from `specs`; owns the texts it points to.
struct set_definition {
  std::string stem;
  std::vector<index_def> indexes;
  file_set_def def{};

  set_definition(const std::string& stem_, const std::vector<mkfb::index_spec>& specs,
                 int record_length, uint16_t data_mode = 0x34, uint16_t index_mode = 0x30,
                 int16_t data_number = -1)
      : stem(stem_) {
    for (const auto& s : specs) {
      index_def d{};
      d.key_length = static_cast<int16_t>(s.key_length);
      d.key_type = s.key_type;
      d.duplicates = s.duplicates ? 1 : 0;
      d.null_key = s.null_key ? 1 : 0;
      d.empty_char = s.empty_char;
      d.segment_count = static_cast<int16_t>(s.segments.size());
      for (size_t i = 0; i < isam_max_segments; ++i) {
        if (i < s.segments.size())
          d.segments[i] = {static_cast<int16_t>(s.segments[i].offset),
                           static_cast<int16_t>(s.segments[i].length),
                           static_cast<int16_t>(s.segments[i].mode)};
        else
          d.segments[i] = {-1, 0, 0};
      }
      d.name = s.name.c_str();
      indexes.push_back(d);
    }
    def = file_set_def{nullptr, data_number, static_cast<int16_t>(record_length), 4096,
                       data_mode, static_cast<int16_t>(indexes.size()), 4096, index_mode,
                       indexes.data(), "first", "last", -1};
  }
  // The definition with its stem pointer refreshed (the object may have moved).
  file_set_def& get() {
    def.stem = stem.c_str();
    def.indexes = indexes.data();
    return def;
  }
};

// Writes a built set as DIR/NAME.DAT and DIR/NAME.IDX.
inline bool write_set(const std::string& dir, const std::string& name,
                      const mkfb::built_isam& built) {
  return write_bytes(dir + "/" + name + ".DAT", built.dat) &&
         write_bytes(dir + "/" + name + ".IDX", built.idx);
}

// The key of a record as the index defines it, computed apart from the kit.
inline std::vector<uint8_t> model_key(const mkfb::index_spec& s,
                                      const std::vector<uint8_t>& record, uint32_t position) {
  std::vector<uint8_t> key;
  for (const auto& seg : s.segments) {
    std::vector<uint8_t> part(record.begin() + seg.offset,
                              record.begin() + seg.offset + seg.length);
    if ((seg.mode & 0x0F) == 1) std::reverse(part.begin(), part.end());
    for (auto& c : part) {
      if ((seg.mode & 0x0F) == 2 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
      if (seg.mode & 0x10) c = static_cast<uint8_t>(~c);
    }
    key.insert(key.end(), part.begin(), part.end());
  }
  if (s.duplicates)
    for (int i = 3; i >= 0; --i) key.push_back(static_cast<uint8_t>(position >> (8 * i)));
  return key;
}

// Key order of an index: bytes from the first, or from the last for compare method 1.
inline bool model_less(const mkfb::index_spec& s, const std::vector<uint8_t>& a,
                       const std::vector<uint8_t>& b) {
  if ((s.key_type & ~0x1C) == 1)
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  return a < b;
}

struct model_entry {
  std::vector<uint8_t> key;
  uint32_t position;
};

// The keys an index gave on a walk, in the order met, with the low-level error when the
// walk ended and whether the key buffer's first byte was 0 after the walk's last step.
struct index_walk {
  std::vector<model_entry> keys;
  int error = 0;
  bool key_cleared = false;
};

// Walks index `key` (keys of key_length bytes) from its first key forward (seek_key_ge
// with a target below every key, then step_key_forward) or from its last key back
// (seek_key_le with a target above every key, then step_key_back), stopping after `limit`
// keys.
inline index_walk walk_index(isam_kit& kit, int key, size_t key_length, size_t limit,
                             bool backward) {
  const std::vector<uint8_t> target(isam_max_key, backward ? 0xFF : 0x00);
  uint8_t buffer[isam_max_key] = {};
  auto step = [&]() {
    return backward ? kit.step_key_back(key, buffer) : kit.step_key_forward(key, buffer);
  };
  index_walk out;
  uint32_t p = backward ? kit.seek_key_le(key, target.data(), buffer)
                        : kit.seek_key_ge(key, target.data(), buffer);
  for (; p != 0; p = step()) {
    out.keys.push_back({std::vector<uint8_t>(buffer, buffer + key_length), p});
    if (out.keys.size() >= limit) break;
  }
  out.error = kit.low_level_error();
  out.key_cleared = buffer[0] == 0;
  return out;
}

inline index_walk walk_forward(isam_kit& kit, int key, size_t key_length, size_t limit) {
  return walk_index(kit, key, key_length, limit, false);
}

// The keys of a backward walk, turned into key order.
inline index_walk walk_backward(isam_kit& kit, int key, size_t key_length, size_t limit) {
  index_walk out = walk_index(kit, key, key_length, limit, true);
  std::reverse(out.keys.begin(), out.keys.end());
  return out;
}

// Every indexed record's key with its position, in key order (null keys left out).
inline std::vector<model_entry> model_index(const mkfb::index_spec& s,
                                            const mkfb::isam_spec& plan,
                                            const mkfb::built_isam& built) {
  std::vector<model_entry> out;
  for (size_t i = 0; i < plan.records.size(); ++i) {
    const auto& r = plan.records[i];
    if (!r.indexed || r.marker != 0xFAFA) continue;
    auto key = model_key(s, r.data, built.record_pos[i]);
    if (s.null_key) {
      size_t seg = 0;
      for (const auto& g : s.segments) seg += static_cast<size_t>(g.length);
      if (std::all_of(key.begin(), key.begin() + static_cast<long>(seg),
                      [&](uint8_t c) { return c == s.empty_char; }))
        continue;
    }
    out.push_back({key, built.record_pos[i]});
  }
  std::stable_sort(out.begin(), out.end(), [&](const model_entry& a, const model_entry& b) {
    return model_less(s, a.key, b.key);
  });
  return out;
}

}  // namespace tx::fbtest

namespace tx::fbtest {

// One filebase record for a test: the fields that the walks and keys look at.
struct entry {
  const char* name;
  uint16_t subject;
  uint16_t area;
  uint32_t upload_jdn;
  int16_t access_level = 0;
  const char* description = "";
};

inline mkfb::data_record filebase_record(const entry& e, uint32_t sequence) {
  mkfb::file_entry_spec s;
  s.name = e.name;
  s.subject = e.subject;
  s.area = e.area;
  s.upload_jdn = e.upload_jdn;
  s.access_level = e.access_level;
  s.sequence = sequence;
  s.summary = std::string("About ") + e.name;
  s.description = e.description;
  s.size = 1000 + sequence;
  mkfb::data_record r;
  std::string error;
  mkfb::encode_file_entry(s, &r.data, &error);
  return r;
}

// A filebase file set of these entries, laid out with the given node size and compression.
inline mkfb::isam_spec filebase_spec(const std::vector<entry>& entries, int node_size = 1024,
                                     uint8_t compression = 0) {
  mkfb::isam_spec plan;
  plan.node_size = static_cast<uint16_t>(node_size);
  plan.indexes = mkfb::filebase_indexes();
  for (auto& ix : plan.indexes) ix.key_type = compression;
  uint32_t seq = 1;
  for (const auto& e : entries) plan.records.push_back(filebase_record(e, seq++));
  return plan;
}

}  // namespace tx::fbtest
