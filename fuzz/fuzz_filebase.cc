// Fuzz target: opens and walks a damaged filebase. An input either patches and cuts one
// of a few valid filebases built at start-up (even first byte), or is split into a data
// file and an index file as they are (odd first byte). Every index is walked both ways,
// the subject and date walks run for a few pairs and every record found is decoded. A
// walk that does not end within the bound the file sizes allow is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "fbdump/fbdump.h"
#include "filebase/isam.h"
#include "mkfilebase/mkfilebase.h"

namespace {

using namespace tx;

struct variant {
  std::vector<uint8_t> dat, idx;
};

std::vector<variant> build_variants() {
  struct layout {
    uint16_t node_size;
    uint8_t compression;
  };
  const layout layouts[] = {{128, 0}, {256, 0x0C}, {512, 0x04}, {128, 0x08}};
  std::vector<variant> out;
  for (const auto& l : layouts) {
    mkfb::isam_spec plan;
    plan.node_size = l.node_size;
    plan.indexes = mkfb::filebase_indexes();
    for (auto& ix : plan.indexes) ix.key_type = l.compression;
    for (int i = 0; i < 40; ++i) {
      mkfb::file_entry_spec e;
      e.name = "F" + std::to_string(100 + i * 7 % 40) + (i % 3 ? ".ZIP" : ".TXT");
      e.subject = static_cast<uint16_t>(i % 3);
      e.area = static_cast<uint16_t>(i % 2 + 1);
      e.upload_jdn = 2448981u + static_cast<uint32_t>(i * 3);
      e.sequence = static_cast<uint32_t>(i + 1);
      e.summary = "summary";
      e.description = i % 4 ? "long text\r\nmore" : "";
      mkfb::data_record r;
      std::string error;
      if (!mkfb::encode_file_entry(e, &r.data, &error)) std::abort();
      plan.records.push_back(r);
    }
    mkfb::built_isam built;
    std::string error;
    if (!mkfb::build_isam(plan, &built, &error)) std::abort();
    out.push_back({built.dat, built.idx});
  }
  return out;
}

const std::string& work_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz_filebase.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void ignore_fatal(void*, int) {}

void use_record(isam_kit& kit, int f, uint32_t position) {
  static uint8_t record[record_buffer_size];
  size_t length = 0;
  if (kit.read_var_record(f, position, record, sizeof record, &length) != 0) return;
  file_entry e = decode_file_entry(record, length);
  char text[9];
  e.upload_text(text);
  e.last_access_text(text);
  volatile uint32_t sink = e.upload_dos_date() + e.offline() + e.listed(110) +
                           static_cast<uint32_t>(e.name.size() + e.description.size());
  (void)sink;
}

// Walks every index of the open filebase forward, reading each record found, and back.
void walk_every_index(isam_kit& kit, int f, size_t bound) {
  uint8_t key[isam_max_key];
  uint8_t low[isam_max_key] = {};
  uint8_t high[isam_max_key];
  std::memset(high, 0xFF, sizeof high);
  for (int k = f + 1; k <= f + filebase_index_count; ++k) {
    size_t steps = 0;
    for (uint32_t p = kit.seek_key_ge(k, low, key); p != 0; p = kit.step_key_forward(k, key)) {
      if (++steps > bound) __builtin_trap();
      use_record(kit, f, p);
    }
    steps = 0;
    for (uint32_t p = kit.seek_key_le(k, high, key); p != 0; p = kit.step_key_back(k, key))
      if (++steps > bound) __builtin_trap();
  }
}

// The run driver's two walks for one subject of one area: the subject walk reading each
// record, and the date walk back from the newest record.
void walk_subject(isam_kit& kit, int f, uint16_t subject, uint16_t area, size_t bound) {
  static uint8_t record[record_buffer_size];
  uint8_t key[isam_max_key];
  uint8_t target[date_key_length];
  make_subject_target(subject, area, target);
  size_t steps = 0;
  for (uint32_t p = kit.seek_key_ge(f + sub_idx, target, key);
       p != 0 && key_pair_matches(key, subject, area);
       p = kit.step_key_forward(f + sub_idx, key)) {
    if (++steps > bound) __builtin_trap();
    use_record(kit, f, p);
  }
  make_date_target(subject, area, target);
  steps = 0;
  int rc = kit.seek_record_le(f + date_idx, target, record, sizeof record);
  while (rc == 0) {
    if (++steps > bound) __builtin_trap();
    rc = kit.step_record_back(f + date_idx, record, sizeof record);
  }
}

void exercise(size_t bound) {
  isam_kit kit;
  kit.set_fatal_sink(ignore_fatal, nullptr);
  if (kit.isam_start(12, 22, 8) != 0) std::abort();
  std::string stem = work_dir() + "/files";
  file_set_def def = filebase_definition(stem.c_str());
  if (kit.open_file_set(def) != 0) return;
  walk_every_index(kit, def.assigned_number, bound);
  for (uint16_t subject = 0; subject < 3; ++subject)
    for (uint16_t area = 1; area < 3; ++area)
      walk_subject(kit, def.assigned_number, subject, area, bound);
  kit.close_all_files();
}

// A damaged filebase from an input with an even first byte: one of the valid variants,
// patched and cut by the 5-byte commands that follow (kind, 3-byte offset, value).
void patch_variant(const std::vector<variant>& variants, const uint8_t* data, size_t size,
                   std::vector<uint8_t>& dat, std::vector<uint8_t>& idx) {
  const variant& v = variants[(data[0] >> 1) % variants.size()];
  dat = v.dat;
  idx = v.idx;
  for (size_t i = 1; i + 5 <= size; i += 5) {
    uint32_t at = data[i + 1] | (data[i + 2] << 8) | (static_cast<uint32_t>(data[i + 3]) << 16);
    uint8_t value = data[i + 4];
    switch (data[i] % 4) {
      case 0:
        if (!dat.empty()) dat[at % dat.size()] = value;
        break;
      case 1:
        if (!idx.empty()) idx[at % idx.size()] = value;
        break;
      case 2:
        if (at < idx.size()) idx.resize(at);
        break;
      default:
        if (at < dat.size()) dat.resize(at);
        break;
    }
  }
}

// A filebase from an input with an odd first byte: the bytes after the 5-byte head, split
// at the 3-byte offset it holds into a data file and an index file. False when too short.
bool split_input(const uint8_t* data, size_t size, std::vector<uint8_t>& dat,
                 std::vector<uint8_t>& idx) {
  if (size < 5) return false;
  uint32_t split = data[1] | (data[2] << 8) | (static_cast<uint32_t>(data[3]) << 16);
  size_t rest = size - 5;
  split = static_cast<uint32_t>(split % (rest + 1));
  dat.assign(data + 5, data + 5 + split);
  idx.assign(data + 5 + split, data + size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<variant> variants = build_variants();
  if (size == 0) return 0;
  std::vector<uint8_t> dat, idx;
  if ((data[0] & 1) == 0)
    patch_variant(variants, data, size, dat, idx);
  else if (!split_input(data, size, dat, idx))
    return 0;
  write_file(work_dir() + "/FILES.DAT", dat);
  write_file(work_dir() + "/FILES.IDX", idx);
  // Keys strictly advance in every walk, so a walk meets each entry of a node at most
  // once: at most one node per byte position, at most 256 entries of 4 bytes per node.
  exercise(idx.size() * 256 + 16);
  static std::FILE* discard = std::fopen("/dev/null", "w");
  const std::string stem = work_dir() + "/files";
  fbdump::run_check(stem, discard, discard);
  fbdump::run_json(stem, "sub_idx", discard, discard);
  return 0;
}
