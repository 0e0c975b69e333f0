// Reads a built filebase the way a listing run does and reports the speed of the ISAM kit.
//
//   filebase_bench STEM AREAS SUBJECTS_PER_AREA
//
// Subject walk: for every area 1..AREAS and subject 1..SUBJECTS, the subject index from
// the pair's first key while the key carries the pair, reading every record whole.
// Date scan: for every pair, the newest record by the date index, then every older one of
// the pair by stepping back record by record. Prints one line per walk with the records
// per second and the node reads per record.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"

namespace {

using namespace tx;
using clock_type = std::chrono::steady_clock;

struct figures {
  uint64_t records = 0;
  uint64_t node_reads = 0;
  uint64_t pairs = 0;
  double seconds = 0;
};

void report(const char* what, const figures& f) {
  double per_second = f.seconds > 0 ? static_cast<double>(f.records) / f.seconds : 0;
  double reads = f.records ? static_cast<double>(f.node_reads) / static_cast<double>(f.records) : 0;
  std::printf("%s: records=%llu pairs=%llu seconds=%.3f records_per_second=%.0f "
              "node_reads_per_record=%.3f\n",
              what, static_cast<unsigned long long>(f.records),
              static_cast<unsigned long long>(f.pairs), f.seconds, per_second, reads);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: filebase_bench STEM AREAS SUBJECTS_PER_AREA\n");
    return 2;
  }
  std::string stem = argv[1];
  int areas = std::atoi(argv[2]);
  int subjects = std::atoi(argv[3]);
  isam_kit kit;
  if (int rc = kit.isam_start(12, 22, 8); rc != 0) {
    std::fprintf(stderr, "filebase_bench: ISAM set-up failed, error %d\n", rc);
    return 1;
  }
  file_set_def def = filebase_definition(stem.c_str());
  if (int rc = kit.open_file_set(def); rc != 0) {
    std::fprintf(stderr, "filebase_bench: cannot open %s, ISAM error %d\n", stem.c_str(), rc);
    return 1;
  }
  const int f = def.assigned_number;
  static uint8_t record[record_buffer_size];
  uint8_t key[isam_max_key];
  uint64_t checksum = 0;

  figures walk;
  uint64_t reads0 = kit.node_reads();
  auto t0 = clock_type::now();
  for (int a = 1; a <= areas; ++a)
    for (int s = 1; s <= subjects; ++s) {
      uint8_t target[sub_key_length];
      make_subject_target(static_cast<uint16_t>(s), static_cast<uint16_t>(a), target);
      ++walk.pairs;
      for (uint32_t pos = kit.seek_key_ge(f + sub_idx, target, key);
           pos != 0 && key_pair_matches(key, static_cast<uint16_t>(s), static_cast<uint16_t>(a));
           pos = kit.step_key_forward(f + sub_idx, key)) {
        size_t length = 0;
        if (kit.read_var_record(f, pos, record, sizeof record, &length) != 0) continue;
        checksum += decode_file_entry(record, length).size;
        ++walk.records;
      }
    }
  walk.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  walk.node_reads = kit.node_reads() - reads0;

  figures scan;
  reads0 = kit.node_reads();
  t0 = clock_type::now();
  for (int a = 1; a <= areas; ++a)
    for (int s = 1; s <= subjects; ++s) {
      uint8_t target[date_key_length];
      make_date_target(static_cast<uint16_t>(s), static_cast<uint16_t>(a), target);
      ++scan.pairs;
      int rc = kit.seek_record_le(f + date_idx, target, record, sizeof record);
      while (rc == 0) {
        file_entry e = decode_file_entry(record, filebase_record_length);
        if (e.subject != s || e.area != a) break;
        checksum += e.upload_dos_date();
        ++scan.records;
        rc = kit.step_record_back(f + date_idx, record, sizeof record);
      }
    }
  scan.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  scan.node_reads = kit.node_reads() - reads0;

  report("subject walk", walk);
  report("date scan", scan);
  std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
  kit.close_all_files();
  return walk.records ? 0 : 1;
}
