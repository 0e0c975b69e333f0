// `tallydex --check CONFIG`: everything a run reads, nothing it writes.
//
// The configuration, the host files, the "dirs", ignore and HEADER files are read as a run
// reads them and the filebase is opened read-only (its header is not rewritten, no lock is
// taken). Then the plan goes to stdout: each area with its title, its folder, its subjects
// and every listing and bulletin it would write as a full host path, with folders that do
// not exist or cannot be written marked; after it every warning and error, one a line.
#include "driver/check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_ui.h"
#include "driver/run.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "platform/cp437.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr int exit_findings = 2;  // the check found warnings or errors that do not stop a run

// Collects the configuration's messages as plain lines with their place.
class check_ui final : public config_ui {
 public:
  void warning(const config_place& where, std::string_view text) override {
    lines.push_back(place_line(where, "warning", text));
    ++warnings;
  }
  void area_line_error(const char* line) override {
    error("AREA line without a forum number (it begins \"" + std::string(line) + "\"); the line is skipped");
  }
  void subject_line_error(const char* line) override {
    error("SUBJECT number reads as 0 (the line begins \"" + std::string(line) + "\"); the line is skipped");
  }
  void ignore_file_error(const char* file_name) override {
    const int err = errno;
    error("ignore file " + std::string(file_name) + " cannot be opened (" + host_path(file_name) + ": " +
          std::strerror(err) + ")");
  }
  void no_gen_directory(std::int32_t area_number) override {
    error_at(config_place{config_name, 0},
             "no GEN directory for area " + std::to_string(area_number) + "; a run stops here");
  }
  void no_memory() override { error("insufficient memory for an ignore list; a run stops here"); }

  void error(std::string_view text) { error_at(place, text); }
  void error_at(const config_place& where, std::string_view text) {
    lines.push_back(place_line(where, "error", text));
    ++errors;
  }

  std::string config_name;         // the configuration as named on the command line
  std::vector<std::string> lines;  // warnings and errors in the order they were found
  int warnings = 0;
  int errors = 0;
};

// A host path made absolute against the current directory.
std::string absolute(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// "DOS path -> host path", with what stands in the way of writing it.
std::string output_line(const char* dos_name) {
  const host_entry file = probe_dos_path(dos_name);
  std::string line = std::string(dos_name) + " -> " + absolute(file.path);
  const std::size_t slash = file.path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.path.substr(0, slash);
  const bool folder_exists = ::access(folder.c_str(), F_OK) == 0;
  if (!folder_exists) {
    line += "   [folder does not exist]";
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    line += "   [folder not writable]";
  } else if (file.exists && !file.writable) {
    line += "   [file not writable]";
  }
  return line;
}

struct slot_name {
  slot_kind kind;
  const char* label;
};

constexpr slot_name written_slots[] = {
    {slot_condensed, "CONDENSED"}, {slot_enhanced, "ENHANCED"}, {slot_raw, "RAW"},
    {slot_new_files, "NEW"},       {slot_bulletin, "BULLETIN"},
};

bool has_name(const char* name) { return name != nullptr && name[0] != '\0'; }

void print_outputs(std::FILE* out, const listing_set& set, const char* indent) {
  for (const slot_name& s : written_slots) {
    const char* name = listing_slot(set, s.kind).file_name;
    if (!has_name(name)) continue;
    std::fprintf(out, "%s%-10s %s\n", indent, s.label, output_line(name).c_str());
  }
  if (has_name(set.header.file_name)) {
    std::fprintf(out, "%s%-10s %s -> %s (read)\n", indent, "HEADER", set.header.file_name,
                 absolute(host_path(set.header.file_name)).c_str());
  }
}

std::string title_text(const char* title) {
  return title != nullptr ? cp437_to_utf8(title) : std::string("(no title)");
}

void print_plan(std::FILE* out, const char* config_path, collection* areas, const run_settings& settings,
                const std::string& filebase_state) {
  std::fprintf(out, "Configuration  %s\n", absolute(config_path).c_str());
  std::fprintf(out, "Filebase       %s -> %s  %s\n", settings.filebase_path,
               absolute(host_path(std::string(settings.filebase_path) + ".DAT")).c_str(), filebase_state.c_str());
  std::fprintf(out, "\nMaster listings (rewritten by every run)\n");
  print_outputs(out, settings.master_outputs, "  ");
  std::fprintf(out, "\nAreas (an area or subject listing newer than its newest file is left as it is)\n");
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    std::fprintf(out, "\nArea %d  %s\n", static_cast<int>(area->number), title_text(area->title).c_str());
    if (has_name(area->gen_dir)) {
      const host_entry folder = probe_dos_path(area->gen_dir);
      std::fprintf(out, "  %-10s %s -> %s%s\n", "folder", area->gen_dir, absolute(folder.path).c_str(),
                   folder.directory ? "" : "   [does not exist]");
    } else {
      std::fprintf(out, "  %-10s (none)\n", "folder");
    }
    print_outputs(out, area->outputs, "  ");
    coll_seek(&area->subjects, 0);
    while (auto* subject = static_cast<subject_def*>(coll_next(&area->subjects, nullptr))) {
      if (subject->number == subject_template) {
        std::fprintf(out, "  Subject template (not expanded: no \"dirs\" file)\n");
      } else {
        std::fprintf(out, "  Subject %d  %s\n", static_cast<int>(subject->number),
                     title_text(subject->title).c_str());
      }
      print_outputs(out, subject->outputs, "    ");
    }
  }
}

// Opens the filebase the configuration names, read-only (its header is never rewritten),
// and closes it again. Says how it went for the plan, "[opens]" or why not; a failure is
// also an error of ui and sets code to the exit code it gives.
std::string probe_filebase(const run_settings& settings, check_ui& ui, int& code) {
  isam_kit kit;
  const int started = kit.isam_start(isam_node_buffers, isam_files, isam_sectors);
  file_set_def def = filebase_definition(settings.filebase_path);
  def.data_mode |= isam_mode::no_rewrite;
  def.index_mode |= isam_mode::no_rewrite;
  const int opened = started != 0 ? 0 : kit.open_file_set(def);
  const config_place filebase{settings.filebase_path, 0};
  std::string state;
  if (started != 0) {
    ui.error_at(filebase, "the ISAM file manager cannot be set up (error code " + std::to_string(started) + ")");
    code = exit_isam_setup;
    state = "[not opened]";
  } else if (opened != 0) {
    ui.error_at(filebase, "the filebase cannot be opened (ISAM error code " + std::to_string(opened) + ")");
    code = exit_config;
    state = "[cannot be opened]";
  } else {
    state = "[opens]";
  }
  kit.close_all_files();
  return state;
}

// Prints every warning and error, then their counts.
void print_findings(std::FILE* out, const check_ui& ui) {
  std::fprintf(out, "\n");
  for (const std::string& line : ui.lines) std::fprintf(out, "%s\n", cp437_to_utf8(line).c_str());
  std::fprintf(out, "%d warning%s, %d error%s\n", ui.warnings, ui.warnings == 1 ? "" : "s", ui.errors,
               ui.errors == 1 ? "" : "s");
}

}  // namespace

int run_check(const char* config_path) {
  check_ui ui;
  ui.config_name = config_path;
  std::FILE* cfg = dos_fopen(config_path, "rt");
  if (cfg == nullptr) {
    const int err = errno;
    std::fprintf(stderr, "%s: error: the configuration cannot be opened (%s: %s)\n", config_path,
                 absolute(host_path(config_path)).c_str(), std::strerror(err));
    return exit_config;
  }
  run_settings settings;
  collection areas{};
  init_area_collection(&areas);
  load_startup_host_config(settings);
  config_result cr = read_configuration(cfg, config_path, &areas, settings, ui);
  std::fclose(cfg);
  if (cr == config_ok) cr = prepare_subjects(&areas, ui);
  if (cr == config_ok) check_header_files(&areas, ui, true);
  int code = cr != config_ok ? config_exit_code(cr) : exit_ok;

  const std::string filebase_state = code == exit_ok ? probe_filebase(settings, ui, code) : "";
  print_plan(stdout, config_path, &areas, settings, filebase_state);
  print_findings(stdout, ui);
  std::fflush(stdout);
  release_areas(&areas);
  if (code == exit_ok && !ui.lines.empty()) code = exit_findings;
  return code;
}

}  // namespace tx
