#include "fbdump/fbdump.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "fbdump/filebase_view.h"

namespace tx {

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}

void print_header(std::FILE* out, const char* what, const uint8_t* h) {
  std::fprintf(out,
               "%s: version 0x%04X node_size %u record_length %u mode 0x%04X type %d"
               " update_flag %u key_type %u duplicates %u logical_end %lu root %lu"
               " high_key_slot %u key_length %u members %u member %u\n",
               what, u16(h), u16(h + 2), u16(h + 4), u16(h + 8),
               static_cast<int16_t>(u16(h + 10)), h[16], h[17], h[18],
               static_cast<unsigned long>(u32(h + 28)), static_cast<unsigned long>(u32(h + 40)),
               u16(h + 54), u16(h + 58), u16(h + 60), u16(h + 62));
}

struct fatal_report {
  std::FILE* err;
  int count;
};

void report_fatal(void* context, int code) {
  auto* r = static_cast<fatal_report*>(context);
  std::fprintf(r->err, "fbdump: ISAM internal error %d\n", code);
  ++r->count;
}

}  // namespace

constexpr const char* usage =
    "usage: fbdump STEM INDEX | fbdump --check STEM | fbdump --json STEM [INDEX]\n"
    "  (INDEX: name_idx sub_idx date_idx date1_idx sequence_idx)\n";

int run_fbdump(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--check" && argc == 3) return fbdump::run_check(argv[2], out, err);
  if (mode == "--json" && (argc == 3 || argc == 4))
    return fbdump::run_json(argv[2], argc == 4 ? argv[3] : "sequence_idx", out, err);
  if (argc != 3 || mode.rfind("--", 0) == 0) {
    std::fputs(usage, err);
    return 2;
  }
  const fbdump::named_index* chosen = fbdump::find_index(argv[2]);
  if (!chosen) {
    std::fprintf(err, "fbdump: unknown index %s\n", argv[2]);
    return 2;
  }

  isam_kit kit;
  fatal_report fatal{err, 0};
  kit.set_fatal_sink(report_fatal, &fatal);
  int rc = kit.isam_start(12, 22, 8);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot set up the ISAM kit, error %d\n", rc);
    return 1;
  }
  std::string stem = argv[1];
  file_set_def def = filebase_definition(stem.c_str());
  def.whole_stem = true;  // a host path, of any length
  rc = kit.open_file_set(def);
  if (rc != 0) {
    std::fprintf(err, "fbdump: cannot open %s, ISAM error %d (file %d)\n", stem.c_str(), rc,
                 kit.isam_error_file());
    return 1;
  }
  const int f = def.assigned_number;
  print_header(out, (stem + ".DAT").c_str(), kit.file_header(f));
  for (int i = 0; i < filebase_index_count; ++i) {
    std::string what = stem + ".IDX " + fbdump::index_names[i].name;
    print_header(out, what.c_str(), kit.file_header(f + 1 + i));
  }

  const int key_number = f + chosen->offset;
  uint8_t key[isam_max_key];
  uint8_t low[isam_max_key] = {};
  static uint8_t record[record_buffer_size];
  int failures = 0;
  for (uint32_t pos = kit.seek_key_ge(key_number, low, key); pos != 0;
       pos = kit.step_key_forward(key_number, key)) {
    size_t length = 0;
    rc = kit.read_var_record(f, pos, record, sizeof record, &length);
    if (rc != 0) {
      std::fprintf(err, "fbdump: record at %lu unreadable, ISAM error %d\n",
                   static_cast<unsigned long>(pos), rc);
      ++failures;
      continue;
    }
    file_entry e = decode_file_entry(record, length);
    char date[9];
    e.upload_text(date);
    std::fprintf(out, "%.*s %u %u %s %lu %d\n", static_cast<int>(e.name.size()), e.name.data(),
                 e.subject, e.area, date, static_cast<unsigned long>(e.size), e.access_level);
  }
  if (kit.low_level_error() != 0) {
    std::fprintf(err, "fbdump: walk of %s ended early, ISAM error %d\n", chosen->name,
                 kit.low_level_error());
    ++failures;
  }
  rc = kit.close_all_files();
  if (rc != 0) {
    std::fprintf(err, "fbdump: closing failed, ISAM error %d\n", rc);
    ++failures;
  }
  return failures || fatal.count ? 1 : 0;
}

}  // namespace tx
