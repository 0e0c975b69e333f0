// Shared pieces of the configuration tests: a scratch board directory that is also the
// current directory and drive T:, a recording config_ui, and small host-file builders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_ui.h"
#include "tests/common/temp_dir.h"

namespace tx::testing_config {

namespace fs = std::filesystem;

// Records every message the readers show, one text per call.
class recording_ui : public config_ui {
 public:
  void area_line_error(const char* line) override { calls.push_back(std::string("area:") + line); }
  void subject_line_error(const char* line) override { calls.push_back(std::string("subject:") + line); }
  void ignore_file_error(const char* name) override { calls.push_back(std::string("ignore:") + name); }
  void no_gen_directory(std::int32_t number) override { calls.push_back("gen:" + std::to_string(number)); }
  void no_memory() override { calls.push_back("memory"); }
  void warning(const config_place& where, std::string_view text) override {
    warnings.push_back({where.file, where.line, std::string(text)});
  }
  void error(const config_place& where, std::string_view text) override {
    errors.push_back({where.file, where.line, std::string(text)});
  }
  std::vector<std::string> calls;
  struct warning_call {
    std::string file;
    int line;
    std::string text;
  };
  std::vector<warning_call> warnings;
  std::vector<warning_call> errors;  // refused lines and files that cannot be read
};

// A board in a scratch directory: the current directory of the test and drive T:.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    root_ = scratch_.path();
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
    ::setenv("TX_DRIVE_T", root_.c_str(), 1);
    init_area_collection(&areas_);
  }
  void TearDown() override {
    release_areas(&areas_);
    fs::current_path(old_cwd_);
    ::unsetenv("TX_DRIVE_T");
  }

  // Writes bytes to a path relative to the board (with '/').
  void write(const std::string& rel, const std::string& bytes) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // nebbbs.cnf with the main board's directory at 206 and the data directory at 232.
  void write_host_config(const std::string& rel, const std::string& main_dir,
                         const std::string& data_dir, std::size_t size = host_config_size) {
    std::string bytes(host_config_size, '\0');
    bytes.replace(206, main_dir.size(), main_dir);
    bytes.replace(232, data_dir.size(), data_dir);
    write(rel, bytes.substr(0, size));
  }

  // forum.dat with one 213-byte record per {name, directory}.
  void write_forum_table(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& forums) {
    std::string bytes;
    for (const auto& [name, dir] : forums) {
      std::string record(213, '\0');
      record.replace(0, name.size(), name);
      record.replace(52, dir.size(), dir);
      bytes += record;
    }
    write(rel, bytes);
  }

  // Reads a configuration given as text into settings (the test's own by default).
  config_result read_config(const std::string& text, run_settings& settings) {
    write("TALLYDEX.CFG", text);
    std::FILE* f = std::fopen((root_ / "TALLYDEX.CFG").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const config_result r = read_configuration(f, "TALLYDEX.CFG", &areas_, settings, ui_);
    std::fclose(f);
    return r;
  }
  config_result read_config(const std::string& text) { return read_config(text, settings_); }

  // The area at a 1-based position.
  area_def& area(std::uint16_t pos) {
    auto* a = static_cast<area_def*>(coll_seek(&areas_, pos));
    EXPECT_NE(a, nullptr) << "no area at position " << pos;
    return *a;
  }

  // The names of a name collection, front to back.
  static std::vector<std::string> names(collection* c) {
    std::vector<std::string> out;
    coll_seek(c, 0);
    while (const char* s = static_cast<const char*>(coll_next(c, nullptr))) out.emplace_back(s);
    return out;
  }

  tx::testing::temp_dir scratch_{"tx-config"};
  fs::path root_;  // scratch_'s path
  fs::path old_cwd_;
  collection areas_{};
  run_settings settings_;
  recording_ui ui_;
};

// A possibly null heap text as a string ("<null>" for null).
inline std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string("<null>"); }

// The DOS packed date `days` days before today's local date, by the C library's calendar.
inline std::uint16_t packed_days_ago(int days) {
  std::time_t now = std::time(nullptr);
  std::tm t = *std::localtime(&now);
  t.tm_mday -= days;
  t.tm_hour = 12;
  std::mktime(&t);
  return static_cast<std::uint16_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace tx::testing_config
