// Lists a board built by mkfilebase at every level, in every format, with bulletins,
// headless and in FAST mode, and reports the time, the bytes written and the peak memory.
//
//   listing_bench BOARD_DIR OUT_DIR AREAS SUBJECTS_PER_AREA
//
// The filebase is BOARD_DIR/BBS/DATA/FILES; areas 1..AREAS with subjects 1..N are listed
// into OUT_DIR. Prints one line: "entries=... bytes=... seconds=... peak_kb=...".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "listing/assembly.h"

namespace {

using namespace tx;

// The progress screen of a headless run: nothing is shown, no key is ever waiting.
struct headless_ui : listing_ui {
  void show_listing_cell(int, const char*) override {}
  void show_area_number(std::int32_t) override {}
  void show_subject_number(std::int32_t) override {}
  void show_statistics(const level_totals&, const level_totals&, const level_totals&) override {}
  void show_subject_statistics(std::uint32_t, const counter64&) override {}
  void show_current_file(const char*, const char*, std::int32_t) override {}
  void show_status(std::uint8_t attribute, const char* text) override {
    if (attribute == attr_error) std::fprintf(stderr, "%s\n", text);
  }
  void print_status_text(const char* text) override { std::fprintf(stderr, "%s\n", text); }
  void wait_key() override {}
  run_request check_keyboard() override { return run_request::go_on; }
  bool break_requested() override { return false; }
};

char* heap_text(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Names every listing of a level: PREFIX.CON, .ENH, .RAW, .NEW and, when asked, .BUL.
void name_slots(listing_set& set, const std::string& prefix, bool bulletin) {
  set.condensed.file_name = heap_text(prefix + ".CON");
  set.enhanced.file_name = heap_text(prefix + ".ENH");
  set.raw.file_name = heap_text(prefix + ".RAW");
  set.new_files.file_name = heap_text(prefix + ".NEW");
  if (bulletin) set.bulletin.file_name = heap_text(prefix + ".BUL");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: listing_bench BOARD_DIR OUT_DIR AREAS SUBJECTS_PER_AREA\n");
    return 2;
  }
  const std::string board = argv[1];
  const std::string out = argv[2];
  const int areas = std::atoi(argv[3]);
  const int subjects = std::atoi(argv[4]);
  std::filesystem::create_directories(out);

  const auto start = std::chrono::steady_clock::now();
  isam_kit kit;
  const std::string stem = board + "/BBS/DATA/FILES";
  file_set_def def = filebase_definition(stem.c_str());
  if (kit.isam_start(12, 22, 8) != 0 || kit.open_file_set(def) != 0) {
    std::fprintf(stderr, "cannot open the filebase %s: %d\n", stem.c_str(), kit.isam_error());
    return 1;
  }

  run_settings settings;
  headless_ui ui;
  listing_state st;
  const std::uint16_t cutoff = new_since_date(30);
  st.ui = &ui;
  st.kit = &kit;
  st.file_number = def.assigned_number;
  st.fast_mode = true;
  st.master_outputs = &settings.master_outputs;
  st.program_ignores = &settings.program_ignores;
  st.master_new_since = cutoff;
  build_separator_line(st, settings.separator_char);
  name_slots(settings.master_outputs, out + "/M", true);

  master_setup(st);
  for (int a = 1; a <= areas; ++a) {
    area_def area{};
    area.number = a;
    area.new_since = cutoff;
    area.title = heap_text("Area " + std::to_string(a));
    name_slots(area.outputs, out + "/A" + std::to_string(a), true);
    coll_init(&area.subjects, sizeof(subject_def));
    init_name_collection(&area.ignores);
    for (int s = 1; s <= subjects; ++s) {
      subject_def subject{};
      subject.number = s;
      subject.new_since = cutoff;
      subject.title = heap_text("Subject " + std::to_string(s));
      name_slots(subject.outputs, out + "/A" + std::to_string(a) + "S" + std::to_string(s), false);
      coll_append(&area.subjects, &subject);
    }
    assemble_area(st, area);
    release_area(area);
  }
  master_end(st);
  kit.close_all_files();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) bytes += e.file_size();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("entries=%u bytes=%ju seconds=%.3f peak_kb=%ld\n", st.counters.master_stats.files,
              bytes, seconds, usage.ru_maxrss);
  return 0;
}
