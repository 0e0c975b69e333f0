// `tallydex --check CONFIG`: everything a run reads, nothing it writes.
//
// The configuration, the host files, the "dirs", ignore and HEADER files are read as a run
// reads them and the filebase is opened read-only (its header is not rewritten, no lock is
// taken). The plan goes to stdout: each area with its title, its folder, its subjects and
// every listing and bulletin it would write as a full host path, with folders that do not
// exist or cannot be written marked. Every finding goes to stderr, one a line, as a run
// says it ("FILE:LINE: error: ..." or "tallydex: error: ..."), and a count of them ends
// the plan. Besides what the readers say, the check looks for what a run would fail at
// without writing a byte: outputs it cannot create, that name one of its inputs, that lie
// behind a link a run does not follow or that are FIFOs, and damage in the two indexes a
// run walks (sub_idx and date_idx searched and stepped by the run's own rules, and the
// records they point to). Outputs that a run leaves alone today are checked too, and what
// stands in their way is a warning.
#include "driver/check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_ui.h"
#include "driver/run.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "listing/listing_file.h"
#include "listing/walk.h"
#include "platform/cp437.h"
#include "platform/host_path.h"
#include "platform/output_file.h"

namespace tx {

namespace {

// Collects the findings as the lines a run would write to stderr (UTF-8), each once.
class check_ui final : public config_ui {
 public:
  void warning(const config_place& where, std::string_view text) override {
    add(cp437_to_utf8(place_line(where, "warning", text)), false);
  }
  void error(const config_place& where, std::string_view text) override {
    add(cp437_to_utf8(place_line(where, "error", text)), true);
  }
  // The refusal of the line has been said through error(); the screen's text adds nothing.
  void area_line_error(const char*) override {}
  void subject_line_error(const char*) override {}
  void ignore_file_error(const char* file_name) override {
    const int err = errno;
    error(place, "ignore file " + std::string(file_name) + " cannot be opened (" +
                     host_path_error(file_name, err) + ")");
  }
  void no_gen_directory(std::int32_t area_number) override {
    error(config_place{config_name, 0},
          "no GEN directory for area " + std::to_string(area_number) + "; a run stops here");
  }
  void no_memory() override { error(place, "insufficient memory for an ignore list; a run stops here"); }

  // A finding that is not about a line: "tallydex: error: TEXT" (UTF-8).
  void program_error(std::string_view text) { add("tallydex: error: " + std::string(text), true); }
  // "tallydex: warning: TEXT" (UTF-8); like every warning it does not change the exit code.
  void program_warning(std::string_view text) { add("tallydex: warning: " + std::string(text), false); }

  std::string config_name;         // the configuration as named on the command line
  std::vector<std::string> lines;  // warnings and errors in the order they were found
  int warnings = 0;
  int errors = 0;

 private:
  void add(std::string line, bool is_error) {
    if (!said_.insert(line).second) return;
    lines.push_back(std::move(line));
    ++(is_error ? errors : warnings);
  }
  std::set<std::string> said_;
};

// "DOS path -> host path", with what stands in the way of writing it.
std::string output_line(const char* dos_name) {
  const host_entry file = probe_dos_path(dos_name);
  std::string line = std::string(dos_name) + " -> " + host_absolute(file.path);
  const std::string folder = host_folder(file.path);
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
    {slot_new_files, "NEW"},       {slot_bulletin, "BULLETIN"}, {slot_html, "HTML"},
    {slot_feed, "FEED"},
};

void print_outputs(std::FILE* out, const listing_set& set, const char* indent) {
  for (const slot_name& s : written_slots) {
    const char* name = listing_slot(set, s.kind).file_name;
    if (!has_name(name)) continue;
    std::fprintf(out, "%s%-10s %s\n", indent, s.label, output_line(name).c_str());
  }
  if (has_name(set.header.file_name)) {
    std::fprintf(out, "%s%-10s %s -> %s (read)\n", indent, "HEADER", set.header.file_name,
                 host_absolute(host_path(set.header.file_name)).c_str());
  }
}

std::string title_text(const char* title) {
  return title != nullptr ? cp437_to_utf8(title) : std::string("(no title)");
}

// Prints the drive mapping: each drive whose TX_DRIVE_ variable is set, and each drive a
// path of the check named without one (its paths are read from the root).
void print_drives(std::FILE* out) {
  const std::uint32_t unmapped = unmapped_drives_met();
  bool any = false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string var = std::string("TX_DRIVE_") + letter;
    const char* value = std::getenv(var.c_str());
    const bool mapped = value != nullptr && *value != '\0';
    if (!mapped && (unmapped & (1u << (letter - 'A'))) == 0) continue;
    std::fprintf(out, "%-15s%c: -> %s\n", any ? "" : "Drives", letter,
                 mapped ? (std::string(value) + " (" + var + ")").c_str()
                        : ("not mapped: read from / (set " + var + ")").c_str());
    any = true;
  }
  if (!any) std::fprintf(out, "%-15s%s\n", "Drives", "none (no path names a drive, no TX_DRIVE_ variable is set)");
}

void print_plan(std::FILE* out, const char* config_path, collection* areas, const run_settings& settings,
                const std::string& filebase_state) {
  std::fprintf(out, "Configuration  %s\n", host_absolute(config_path).c_str());
  std::fprintf(out, "Filebase       %s -> %s  %s\n", settings.filebase_path,
               host_absolute(host_path(std::string(settings.filebase_path) + ".DAT")).c_str(), filebase_state.c_str());
  print_drives(out);
  if (!settings.url_base.empty()) std::fprintf(out, "Web address    %s\n", settings.url_base.c_str());
  std::fprintf(out, "\nMaster listings (rewritten by every run)\n");
  print_outputs(out, settings.master_outputs, "  ");
  std::fprintf(out, "\nAreas (an area or subject listing newer than its newest file is left as it is)\n");
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    std::fprintf(out, "\nArea %d  %s\n", static_cast<int>(area->number), title_text(area->title).c_str());
    if (has_name(area->gen_dir)) {
      const host_entry folder = probe_dos_path(area->gen_dir);
      std::fprintf(out, "  %-10s %s -> %s%s\n", "folder", area->gen_dir, host_absolute(folder.path).c_str(),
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

// The newest upload dates the date scan finds (0 where it finds no listed file), which
// decide the area and subject listings a run opens: by area, and by subject number within
// an area. Empty when the filebase was not walked.
struct newest_dates {
  std::map<const area_def*, std::uint16_t> area;
  std::map<std::pair<const area_def*, std::uint16_t>, std::uint16_t> subject;

  std::uint16_t of_area(const area_def* a) const {
    const auto it = area.find(a);
    return it == area.end() ? 0 : it->second;
  }
  std::uint16_t of_subject(const area_def* a, std::int32_t number) const {
    const auto it = subject.find({a, static_cast<std::uint16_t>(number)});
    return it == subject.end() ? 0 : it->second;
  }
};

// Whether a run opens output `kind` of an area's or a subject's set, whose newest file has
// the date `newest`: a CONDENSED, ENHANCED or RAW listing newer than that is left as it is,
// a NEW listing that does not exist yet is created only when a file is new for its cut-off
// `new_since`; a bulletin and a feed are always written.
bool run_opens(const char* dos_name, slot_kind kind, std::uint16_t newest, std::uint16_t new_since) {
  const std::int32_t existing = existing_file_dos_date(host_path(dos_name));
  if (kind == slot_new_files) return newest >= new_since || existing >= 0;
  if (kind == slot_bulletin || kind == slot_feed) return true;
  return !listing_up_to_date(existing, newest);
}

// What a run would fail at with one output, said as an error: a symbolic link on its way
// that the run does not follow, a folder that does not exist, a folder standing at the
// output's name, a FIFO (a run fails at once unless a process reads it when the run opens
// it), an output that is written in place (a device, or a file in a folder closed to us)
// and cannot be written, a folder closed to us where the output is to be created, or a
// file that is one of the run's inputs. A FIFO is never opened: opening it would hand a
// waiting reader an empty listing and leave none for the run. For an output that a run
// does not open today, each is said as a warning, with `not_now` saying why.
void check_output(const char* dos_name, const std::vector<file_identity>& inputs, const char* not_now,
                  check_ui& ui) {
  auto say = [&ui, not_now](const std::string& text) {
    if (not_now == nullptr) {
      ui.program_error(text);
    } else {
      ui.program_warning(text + "; " + not_now);
    }
  };
  const host_entry file = probe_dos_path(dos_name);
  const std::string shown = std::string(dos_name) + " (" + host_absolute(file.path) + ")";
  if (const refused_link refused = first_refused_link(file.path); !refused.link.empty()) {
    say("output file " + shown + " cannot be written: symbolic link " + host_absolute(refused.link) +
        " is not followed: its owner (uid " + std::to_string(refused.owner) +
        ") is neither this user nor the owner of its folder, which others may write");
    return;
  }
  // A link is written at its final target, in the target's folder.
  const std::string target = resolve_links(file.path);
  const std::string folder = host_folder(target);
  struct stat sb {};
  const bool exists = ::stat(target.c_str(), &sb) == 0;
  if (::access(folder.c_str(), F_OK) != 0) {
    say("output file " + shown + " cannot be created: its folder does not exist");
  } else if (exists && S_ISDIR(sb.st_mode)) {
    say("output file " + shown + " cannot be written: it is a folder");
  } else if (exists && S_ISFIFO(sb.st_mode)) {
    say("output file " + shown +
        " is a FIFO: a run fails at once unless a process reads it when the run opens it");
  } else if (exists && !S_ISREG(sb.st_mode)) {
    if (::access(target.c_str(), W_OK) != 0) {
      say("output file " + shown + " cannot be written: " + std::strerror(errno));
    }
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    // An existing file in a folder closed to us is written in place, when it can be.
    const int folder_error = errno;
    if (!exists || ::access(target.c_str(), W_OK) != 0) {
      say("output file " + shown + " cannot be written: its folder " + folder +
          " cannot be written (" + std::strerror(folder_error) + ")" +
          (exists ? " and neither can the file" : ""));
    }
  }
  if (!exists) return;
  for (const file_identity& id : inputs) {
    if (id.device == sb.st_dev && id.inode == sb.st_ino) {
      say("output file " + shown + " is one of the run's inputs; a run does not write it");
      return;
    }
  }
}

// Checks every output of a set that a run writes (the HEADER file is read, not written):
// what stands in the way is an error for those a run opens today (all of the master set,
// and of an area's or subject's set those run_opens names for the newest file `newest`
// and the NEW cut-off `new_since`), a warning for the others.
void check_outputs(const listing_set& set, bool master, std::uint16_t newest, std::uint16_t new_since,
                   const std::vector<file_identity>& inputs, check_ui& ui) {
  for (const slot_name& s : written_slots) {
    const char* name = listing_slot(set, s.kind).file_name;
    if (!has_name(name)) continue;
    const char* not_now = nullptr;
    if (!master && !run_opens(name, s.kind, newest, new_since)) {
      not_now = s.kind == slot_new_files ? "a run creates it once a file is new for it"
                                         : "a run leaves it as it is while it is newer than its files";
    }
    check_output(name, inputs, not_now, ui);
  }
}

// Every output the run opens: the master listings and those of every area and subject
// that the newest dates do not leave as they are.
void check_all_outputs(const run_settings& settings, collection* areas, const newest_dates& newest, check_ui& ui) {
  const std::vector<file_identity> inputs = run_inputs(settings, areas);
  check_outputs(settings.master_outputs, true, 0, 0, inputs, ui);
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    check_outputs(area->outputs, false, newest.of_area(area), area->new_since, inputs, ui);
    coll_seek(&area->subjects, 0);
    while (auto* s = static_cast<subject_def*>(coll_next(&area->subjects, nullptr))) {
      check_outputs(s->outputs, false, newest.of_subject(area, s->number), s->new_since, inputs, ui);
    }
  }
}

// "ISAM error N (what it means)".
std::string isam_error_meaning(int code) {
  return "ISAM error " + std::to_string(code) + " (" + isam_error_text(code) + ")";
}

// Walks the keys a run walks, for every subject of every area, with the run's own rules:
// sub_idx as the record walk walks it (from the subject's first key forward, reading each
// record a key points to) and date_idx as the date scan walks it (scan_subject_dates),
// noting the newest dates the scan finds. A search or step that ends with an error other
// than the end of the keys, and a record that cannot be read, are problems; the first few
// are said one a line, then how many there were in all.
class index_walk {
 public:
  index_walk(isam_kit& kit, int file_number, run_settings& settings, newest_dates& newest, std::string idx_path,
             std::string dat_path)
      : kit_(kit),
        file_(file_number),
        settings_(settings),
        newest_(newest),
        idx_path_(std::move(idx_path)),
        dat_path_(std::move(dat_path)) {
    kit_.set_fatal_sink(&index_walk::internal_error, this);
  }
  ~index_walk() { kit_.set_fatal_sink(nullptr, nullptr); }
  index_walk(const index_walk&) = delete;
  index_walk& operator=(const index_walk&) = delete;

  // Walks every subject of every area; says the problems to ui.
  void walk(collection* areas, check_ui& ui) {
    coll_seek(areas, 0);
    while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
      coll_seek(&area->subjects, 0);
      while (auto* s = static_cast<subject_def*>(coll_next(&area->subjects, nullptr))) {
        walk_subject(*area, static_cast<std::uint16_t>(s->number));
      }
    }
    for (const std::string& line : said_) ui.program_error(line);
    if (count_ > said_.size()) {
      ui.program_error(std::to_string(count_) + " problems in all in the indexes and records of the filebase " +
                       idx_path_ + "; a run lists what it can read and ends with exit code 2");
    }
  }

 private:
  static constexpr std::size_t problems_said = 5;

  // An internal error of the kit ends the search or step it arises in without a key, as
  // its low-level error: the walk meets it there. Nothing is printed.
  static void internal_error(void*, int) {}

  void problem(std::string text) {
    ++count_;
    if (said_.size() < problems_said) said_.push_back(std::move(text));
  }

  std::string where(std::uint16_t area, std::uint16_t subject) const {
    return "area " + std::to_string(area) + ", subject " + std::to_string(subject);
  }

  void index_problem(const char* index, std::uint16_t area, std::uint16_t subject, int code) {
    problem("the filebase index " + std::string(index) + " of " + idx_path_ + " cannot be walked (" +
            where(area, subject) + "): " + isam_error_meaning(code));
  }

  void record_problem(std::uint16_t area, std::uint16_t subject, const std::string& position, int code) {
    problem("a file entry of the filebase " + dat_path_ + " cannot be read (" + where(area, subject) + position +
            "): " + isam_error_meaning(code));
  }

  // Walks the keys of one subject (low 16 bits) of `in_area` as a run does.
  void walk_subject(area_def& in_area, std::uint16_t subject) {
    const std::uint16_t area = static_cast<std::uint16_t>(in_area.number);
    const int sub_key = file_ + sub_idx;
    std::uint8_t target[sub_key_length];
    std::uint8_t key[sub_key_length];
    make_subject_target(subject, area, target);
    std::uint32_t pos = kit_.seek_key_ge(sub_key, target, key);
    while (pos != 0 && key_pair_matches(key, subject, area)) {
      const int rc = kit_.read_var_record(file_, pos, record_, sizeof record_);
      if (rc != 0) record_problem(area, subject, ", position " + std::to_string(pos), rc);
      pos = kit_.step_key_forward(sub_key, key);
    }
    if (pos == 0) {
      if (const int rc = key_walk_error(kit_); rc != 0) index_problem("sub_idx", area, subject, rc);
    }

    const subject_date_scan scan = scan_subject_dates(kit_, file_, record_, settings_.private_level,
                                                      &settings_.program_ignores, &in_area.ignores, subject, area);
    if (scan.found) {
      newest_.subject[{&in_area, subject}] = scan.date;
      std::uint16_t& area_newest = newest_.area[&in_area];
      if (scan.date > area_newest) area_newest = scan.date;
    }
    if (!scan.failed()) return;
    if (scan.record_error) {
      record_problem(area, subject, " in the date index's order", scan.rc);
    } else {
      index_problem("date_idx", area, subject, scan.rc);
    }
  }

  isam_kit& kit_;
  int file_;
  run_settings& settings_;
  newest_dates& newest_;
  std::string idx_path_;
  std::string dat_path_;
  std::uint64_t count_ = 0;
  std::vector<std::string> said_;
  std::uint8_t record_[record_buffer_size];
};

// Opens the filebase the configuration names, read-only (its header is never rewritten),
// walks the keys a run walks (the newest dates found go to `newest`) and closes it again.
// Says how it went for the plan, "[opens]" or why not; a filebase that does not open is
// also an error of ui and sets code to the exit code it gives.
std::string probe_filebase(run_settings& settings, collection* areas, newest_dates& newest, check_ui& ui,
                           int& code) {
  isam_kit kit;
  const int started = kit.isam_start(isam_node_buffers, isam_files, isam_sectors);
  file_set_def def = filebase_definition(settings.filebase_path);
  def.data_mode |= isam_mode::no_rewrite;
  def.index_mode |= isam_mode::no_rewrite;
  const int opened = started != 0 ? 0 : kit.open_file_set(def);
  const std::string data_file = std::string(settings.filebase_path) + ".DAT";
  std::string state;
  if (started != 0) {
    ui.program_error("the ISAM file manager cannot be set up (error code " + std::to_string(started) + ")");
    code = exit_isam_setup;
    state = "[not opened]";
  } else if (opened != 0) {
    ui.program_error("the filebase " + host_absolute(host_path(data_file)) + " cannot be opened (ISAM error code " +
                     std::to_string(opened) + unmapped_drive_note(data_file) + ")");
    code = exit_config;
    state = "[cannot be opened]";
  } else {
    index_walk(kit, def.assigned_number, settings, newest,
               host_absolute(host_path(std::string(settings.filebase_path) + ".IDX")),
               host_absolute(host_path(data_file)))
        .walk(areas, ui);
    state = "[opens]";
  }
  kit.close_all_files();
  return state;
}

// Says when another run holds the board's lock (as a run takes it: on nebbbs.cnf, or on
// the filebase's data file without one); a run started now would end with exit code 6.
// Only a warning: the check's result is about the configuration, not the moment.
void check_board_lock(const run_settings& settings, check_ui& ui) {
  std::string path = host_path("nebbbs.cnf");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    path = host_path(std::string(settings.filebase_path) + ".DAT");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ui.program_warning("another run over this board holds its lock on " + host_absolute(path) +
                       "; a run started now would end with exit code 6");
  }
  ::close(fd);  // releases the shared lock at once
}

// Writes every warning and error to stderr, one a line, and their counts to out.
void print_findings(std::FILE* out, const check_ui& ui) {
  std::fflush(out);
  for (const std::string& line : ui.lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::fprintf(out, "\n%d warning%s, %d error%s\n", ui.warnings, ui.warnings == 1 ? "" : "s", ui.errors,
               ui.errors == 1 ? "" : "s");
}

// Says each folder whose names could not be read (look-ups in it found nothing, as in a
// run) and gives the exit code a run would then end with.
int say_folder_read_errors(int code, const std::function<void(const std::string&)>& say) {
  for (const folder_read_error& f : take_folder_read_errors()) {
    say("the names of the folder " + f.folder + " cannot be read (" + std::strerror(f.error) + ")");
    if (code == exit_ok || code == exit_break || code == exit_trouble) code = exit_config;
  }
  return code;
}

}  // namespace

std::string no_home_folder_text(const char* config_path) {
  const std::string folder = host_absolute(".");
  std::string text = "no nebbbs.cnf in the current folder " + folder;
  if (std::FILE* f = dos_fopen("nebbbs.cnf", "rb")) {
    std::fclose(f);
  } else if (errno != ENOENT) {
    text = "nebbbs.cnf in the current folder " + folder + " cannot be read (" + std::strerror(errno) + ")";
  }
  return text + ", and no MAIN line of " + std::string(config_path) +
         " finds one; run tallydex from the board's home folder, where nebbbs.cnf is";
}

int run_check(const char* config_path) {
  check_ui ui;
  ui.config_name = config_path;
  std::FILE* cfg = dos_fopen(config_path, "rt");
  if (cfg == nullptr) {
    const int err = errno;
    std::fprintf(stderr, "tallydex: error: the configuration %s cannot be opened (%s)\n", config_path,
                 host_path_error(config_path, err).c_str());
    return say_folder_read_errors(exit_config, [](const std::string& text) {
      std::fprintf(stderr, "tallydex: error: %s\n", text.c_str());
    });
  }
  run_settings settings;
  collection areas{};
  init_area_collection(&areas);
  if (!load_startup_host_config(settings) && !main_line_finds_host_config(cfg)) {
    std::fclose(cfg);
    std::fprintf(stderr, "tallydex: error: %s\n", no_home_folder_text(config_path).c_str());
    return exit_config;
  }
  config_result cr = read_configuration(cfg, config_path, &areas, settings, ui);
  const bool cfg_failed = std::ferror(cfg) != 0;
  const int cfg_error = errno;
  std::fclose(cfg);
  if (cfg_failed) {
    std::fprintf(stderr, "tallydex: error: the configuration %s cannot be read (%s: %s)\n", config_path,
                 host_absolute(host_path(config_path)).c_str(), std::strerror(cfg_error));
    release_areas(&areas);
    return exit_config;
  }
  if (cr == config_ok) cr = prepare_subjects(&areas, ui);
  if (cr == config_ok) check_header_files(&areas, ui, true);
  int code = cr != config_ok ? config_exit_code(cr) : exit_ok;

  std::string filebase_state;
  if (code == exit_ok) {
    check_board_lock(settings, ui);
    newest_dates newest;
    filebase_state = probe_filebase(settings, &areas, newest, ui, code);
    check_all_outputs(settings, &areas, newest, ui);
  }
  code = say_folder_read_errors(code, [&ui](const std::string& text) { ui.program_error(text); });
  print_plan(stdout, config_path, &areas, settings, filebase_state);
  print_findings(stdout, ui);
  std::fflush(stdout);
  release_areas(&areas);
  if (code == exit_ok && ui.errors > 0) code = exit_trouble;
  return code;
}

}  // namespace tx
