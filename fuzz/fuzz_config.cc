// Fuzz target: the configuration readers over arbitrary configuration, host configuration,
// forum table, "dirs" and ignore files.
//
// The input is five pieces taken with FuzzedDataProvider (each ended by a backslash and a
// character other than a backslash; "\\" stands for one backslash): the configuration,
// nebbbs.cnf, forum.dat, the "dirs" file and IGNORE.LST. They are written to a scratch
// directory that every drive letter maps to; the host configuration is read from C:\.
// Inputs that name device or kernel trees of the host are passed over, since reading
// those never ends.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "config/config_ui.h"

namespace {

class silent_ui : public tx::config_ui {
 public:
  void area_line_error(const char*) override {}
  void subject_line_error(const char*) override {}
  void ignore_file_error(const char*) override {}
  void no_gen_directory(std::int32_t) override {}
  void no_memory() override {}
  void warning(const tx::config_place& where, std::string_view text) override {
    last_warning = tx::place_line(where, "warning", text);
  }
  void error(const tx::config_place& where, std::string_view text) override {
    last_warning = tx::place_line(where, "error", text);
  }
  std::string last_warning;
};

bool names_host_tree(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"dev", "proc", "sys", "run"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string scratch;  // the directory behind every drive letter, with '/'

void write_file(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen((scratch + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void make_scratch_directory() {
  char dir[] = "/tmp/fuzz_config_XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  scratch = std::string(dir) + "/";
  std::atexit([] { std::filesystem::remove_all(scratch); });
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string var = std::string("TX_DRIVE_") + drive;
    setenv(var.c_str(), dir, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (make_scratch_directory(), true);
  static_cast<void>(ready);

  FuzzedDataProvider input(data, size);
  const std::string config = input.ConsumeRandomLengthString(4096);
  const std::string host = input.ConsumeRandomLengthString(2048);
  const std::string forum = input.ConsumeRandomLengthString(2048);
  const std::string dirs = input.ConsumeRandomLengthString(2048);
  const std::string ignore = input.ConsumeRemainingBytesAsString();
  if (names_host_tree(config) || names_host_tree(host) || names_host_tree(forum)) return 0;

  write_file("TALLYDEX.CFG", config);
  write_file("nebbbs.cnf", host);
  write_file("forum.dat", forum);
  write_file("dirs", dirs);
  write_file("IGNORE.LST", ignore);

  silent_ui ui;
  tx::run_settings settings;
  tx::collection areas;
  tx::init_area_collection(&areas);
  if (tx::load_host_config(settings, "C:\\")) tx::set_filebase_paths(settings, settings.host_data_dir);
  if (std::FILE* f = std::fopen((scratch + "TALLYDEX.CFG").c_str(), "rb")) {
    if (tx::read_configuration(f, "C:\\TALLYDEX.CFG", &areas, settings, ui) == tx::config_ok &&
        tx::prepare_subjects(&areas, ui) == tx::config_ok) {
      tx::check_header_files(&areas, ui, true);
    }
    std::fclose(f);
  }
  tx::release_areas(&areas);
  return 0;
}
