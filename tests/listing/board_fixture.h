// A board for the listing tests: built by mkfilebase in a fresh directory, its filebase
// opened, and a listing run over areas assembled by hand, with a recording progress screen.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "listing/assembly.h"
#include "mkfilebase/mkfilebase.h"
#include "support/date.h"
#include "tests/common/temp_dir.h"

namespace tx::testing {

// Records what the listing side shows; the key check can be told to stop the run.
struct recording_ui : listing_ui {
  std::array<std::string, 12> cells;
  std::vector<std::string> statuses;  // "kind:text", the kind as error, notice or scan
  std::vector<std::string> printed;
  int waits = 0;
  int key_checks = 0;
  int stop_at_check = -1;  // the key check of this number (from 1) answers "stop"
  level_totals last_master, last_area, last_subject;
  int statistics_shown = 0;
  std::vector<std::string> current_files;

  void show_listing_cell(int index, const char* text) override { cells.at(index) = text; }
  void show_area_number(std::int32_t) override {}
  void show_subject_number(std::int32_t) override {}
  void show_statistics(const level_totals& m, const level_totals& a,
                       const level_totals& s) override {
    last_master = m;
    last_area = a;
    last_subject = s;
    ++statistics_shown;
  }
  void show_subject_statistics(std::uint32_t, const counter64&) override {}
  void show_current_file(const char* name, const char*, std::uint32_t) override {
    current_files.push_back(name);
  }
  void show_status(status_kind kind, const char* text) override {
    const char* name = kind == status_kind::error  ? "error"
                       : kind == status_kind::scan ? "scan"
                                                   : "notice";
    statuses.push_back(std::string(name) + ":" + text);
  }
  void print_status_text(const char* text) override { printed.push_back(text); }
  void wait_key() override { ++waits; }
  run_request check_keyboard() override {
    ++key_checks;
    return key_checks == stop_at_check ? run_request::stop : run_request::go_on;
  }
  bool break_requested() override { return false; }
  void report_error(const std::string& line) override { errors.push_back(line); }
  void report_repeated_error(const std::string& line) override { repeated_errors.push_back(line); }

  std::vector<std::string> errors;
  std::vector<std::string> repeated_errors;
};

inline char* heap_text(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The slot names of one level: empty for none.
struct slot_names {
  std::string condensed{}, enhanced{}, raw{}, bulletin{}, header{}, new_files{};
};

inline void set_slots(listing_set& set, const slot_names& n) {
  auto put = [](output_slot& slot, const std::string& name) {
    slot.file_name = name.empty() ? nullptr : heap_text(name);
  };
  put(set.condensed, n.condensed);
  put(set.enhanced, n.enhanced);
  put(set.raw, n.raw);
  put(set.bulletin, n.bulletin);
  put(set.header, n.header);
  put(set.new_files, n.new_files);
}

// An area record as the configuration would build it; release it with release_area.
inline area_def make_area(std::int32_t number, const std::string& title, const slot_names& n,
                          std::uint16_t new_since = 0) {
  area_def a{};
  a.number = number;
  a.new_since = new_since;
  a.title = title.empty() ? nullptr : heap_text(title);
  set_slots(a.outputs, n);
  coll_init(&a.subjects, sizeof(subject_def));
  init_name_collection(&a.ignores);
  return a;
}

inline void add_subject(area_def& a, std::int32_t number, const std::string& title,
                        const slot_names& n, std::uint16_t new_since = 0) {
  subject_def s{};
  s.number = number;
  s.new_since = new_since;
  s.title = title.empty() ? nullptr : heap_text(title);
  set_slots(s.outputs, n);
  coll_append(&a.subjects, &s);
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool file_exists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

inline long modification_time(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<long>(sb.st_mtime) : -1;
}

inline void append_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::app);
  f << text;
}

// A built board with its filebase open and a listing run ready to go.
class board_test : public ::testing::Test {
 protected:
  void TearDown() override {
    abandon_listings(st);
    kit.close_all_files();
  }

  // Builds the board (files and subjects of the description) and opens its filebase.
  void build(const nlohmann::json& desc) {
    scratch = std::make_unique<temp_dir>("tx-listing");  // a fresh board each time
    ASSERT_TRUE(scratch->ok());
    dir = scratch->path();
    std::string error;
    ASSERT_TRUE(mkfb::build_board(desc, dir, &error, &info)) << error;
    std::filesystem::create_directories(dir + "/OUT");
    open_filebase();
  }

  void open_filebase() {
    ASSERT_EQ(kit.isam_start(12, 22, 8), 0);
    stem = dir + "/BBS/DATA/FILES";
    file_set_def def = filebase_definition(stem.c_str());
    ASSERT_EQ(kit.open_file_set(def), 0);
    file_number = def.assigned_number;
    wire();
  }

  // A fresh listing state for another run over the same open filebase.
  void wire() {
    std::uint16_t master_new_since = st.master_new_since;
    st = listing_state();
    st.master_new_since = master_new_since;
    st.file_number = file_number;
    st.kit = &kit;
    st.ui = &ui;
    st.master_outputs = &settings.master_outputs;
    st.program_ignores = &settings.program_ignores;
    build_separator_line(st, settings.separator_char);
  }

  // An output file name under OUT.
  std::string out(const std::string& name) const { return dir + "/OUT/" + name; }
  std::string file(const std::string& name) const { return read_file(out(name)); }

  // A whole run over the areas, in order; each area is released afterwards.
  void run(std::vector<area_def> areas) {
    master_setup(st);
    for (area_def& a : areas) {
      EXPECT_EQ(assemble_area(st, a), run_request::go_on);
      release_area(a);
    }
    master_end(st);
  }

  std::string today_mmddyy() const {
    DateRec d;
    date_today(&d);
    char t[9];
    date_mmddyy(d.day, d.month, d.year, t);
    return t;
  }

  std::unique_ptr<temp_dir> scratch;  // the board's folder, removed after everything else
  std::string dir;                     // its path
  std::string stem;
  int file_number = -1;
  mkfb::board_info info;
  run_settings settings;
  isam_kit kit;
  recording_ui ui;
  listing_state st;
};

}  // namespace tx::testing
