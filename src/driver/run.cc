#include "driver/run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/windows.h"
#include "driver/check.h"
#include "driver/interrupt.h"
#include "driver/progress.h"
#include "driver/run_report.h"
#include "driver/screen_ui.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "format/format.h"
#include "format/name.h"
#include "listing/assembly.h"
#include "listing/bulletin.h"
#include "listing/listing_file.h"
#include "platform/host_path.h"
#include "platform/output_file.h"
#include "platform/signals.h"

namespace tx {

namespace {

// LF · "USAGE : " · text <- arg · " <configuration_file>" · LF · LF
constexpr char usage_template[] = "\nUSAGE : \x03\xff\xfc <configuration_file>\n\n";

// --help; the program's name stands in three places.
constexpr char help_text[] =
    "USAGE : %s <configuration_file>\n"
    "        %s --check <configuration_file>\n"
    "        %s --help | --version\n"
    "\n"
    "Writes the file listings and bulletins of a NEB board as the configuration\n"
    "file says: with a progress screen on a terminal, silently from cron.\n"
    "\n"
    "  --check    read the configuration, the board's files and the filebase as a\n"
    "             run does; print each area, subject, listing and bulletin with its\n"
    "             host path, and every warning and error on stderr; write nothing;\n"
    "             exit with the code a run would end with (warnings alone give 0)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit codes: 0 done; 1 interrupted, or an area without a GEN directory;\n"
    "2 done, but a file could not be read or written, or a configuration line\n"
    "was refused; 3 ISAM set-up failed;\n"
    "4 usage; 5 configuration or filebase cannot be opened; 6 board in use.\n"
    "Environment: TX_LOG names a run log; TX_DRIVE_C (or another letter) says\n"
    "where a DOS drive is on this system.\n";
// The fatal messages of the start, on the status row:
// goto(3,22) · attr 0x9E · "Can't open parameter file (" · text <- arg · "). Press ANY KEY"
constexpr char no_parameter_file_template[] =
    "\x91\x03\x16\x10\x9e" "Can't open parameter file (\x03\xff\xfc). Press ANY KEY";
// goto(3,22) · attr 0x9E · "Can't initialize ISAM.  Error code = " · int16 <- arg, left in 4 ·
//   ".  Press ANY KEY."
constexpr char no_isam_template[] =
    "\x91\x03\x16\x10\x9e" "Can't initialize ISAM.  Error code = \xe3\x04\x80.  Press ANY KEY.";
// goto(3,22) · attr 0x9E · "Can't open filebase. Error code = " · int16 <- arg, left in 4 ·
//   ".  Press ANY KEY."
constexpr char no_filebase_template[] =
    "\x91\x03\x16\x10\x9e" "Can't open filebase. Error code = \xe3\x04\x80.  Press ANY KEY.";

constexpr char busy_text[] =
    "Another run over this board is in progress.  Press ANY KEY.";

// On a crash or a signal that ends the process: the temporary files of the listings not
// yet finished are removed, so their old files stay as the only trace.
void remove_unfinished_temporaries() { remove_live_temporaries(); }

// What identifies a file's contents from outside: device, inode, size and modification
// time; exists false when the file cannot be found.
struct file_stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  bool operator==(const file_stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// The stamp of the file at host path `host` now.
file_stamp stamp_of(const std::string& host) {
  file_stamp f;
  struct stat sb;
  if (::stat(host.c_str(), &sb) != 0) return f;
  f.exists = true;
  f.device = sb.st_dev;
  f.inode = sb.st_ino;
  f.size = sb.st_size;
  f.modified = sb.st_mtim;
  return f;
}

// Everything a run owns, alive from start to exit.
struct run_state {
  run_report report;
  progress_ui ui{report};
  reporting_config_ui config_messages{report};
  run_settings settings;
  collection areas{};
  std::unique_ptr<listing_state> listing = std::make_unique<listing_state>();
  isam_kit kit;
  std::uint8_t saved_attribute = 0x07;
  alignas(std::max_align_t) unsigned char win_workspace[win_workspace_size];
  void* main_window = nullptr;
  int lock_fd = -1;  // holds the board's lock; closed (and so released) at exit
  // The filebase's data and index files (host paths) and their stamps once opened: a
  // filebase that another program changes while the run reads it is found at the end.
  std::string filebase_files[2];
  file_stamp filebase_stamps[2];

  ~run_state() {
    if (lock_fd >= 0) ::close(lock_fd);
    set_crash_hook(nullptr);
    release_areas(&areas);
    std::free(main_window);
  }
};

// The program's own name as typed, without directory and extension.
std::string program_name(const char* argv0) {
  std::string path = argv0 != nullptr ? argv0 : "tallydex";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  char base[256];
  path_base(base, sizeof base, path.c_str());
  return base;
}

// Puts the console back as it was found: fill attribute, cleared screen, cursor shown,
// and the terminal given back to the shell.
void restore_console(const run_state& run) {
  vid_set_fill(0x0F);
  vid_clear();
  vid_set_fill(run.saved_attribute);
  vid_cursor_on();
  console_release_terminal();
}

// What the run did with its listings, for the run log's end line.
run_summary summarize(const listing_state& ls) {
  run_summary s;
  s.listings_written = ls.tally.written;
  s.listings_up_to_date = ls.tally.up_to_date;
  s.listings_failed = ls.tally.failed;
  s.files_listed = ls.counters.master_stats.files;
  s.bytes_listed = ls.counters.master_stats.bytes.value();
  return s;
}

// The end of every run: the report's last lines, the console given back, the exit code.
int finish_run(run_state& run, int code) {
  // A folder whose names could not be read made look-ups in it fail: said with the
  // system's reason, and the run ends as for an input that cannot be read.
  for (const folder_read_error& f : take_folder_read_errors()) {
    run.report.error("Can't read folder " + f.folder + ": " + std::strerror(f.error));
    if (code == exit_ok || code == exit_break || code == exit_trouble) code = exit_config;
  }
  run.ui.draw_pending();
  run.report.finish(code, summarize(*run.listing));
  restore_console(run);
  return code;
}

// After a fatal message on the status row (shown before the filebase is open): waits for
// a key, restores the console and gives the exit code.
int fail(run_state& run, int code) {
  kbd_getch();
  vid_clear();
  return finish_run(run, code);
}

// A DOS path and the OS error of its file: "PATH (HOST PATH): reason", the host path
// only when it differs.
std::string path_error(const char* dos_path, int error) {
  const std::string host = host_path(dos_path);
  std::string text = dos_path;
  if (host != text) text += " (" + host + ")";
  return text + ": " + std::strerror(error);
}

// Internal errors of the ISAM kit (mostly a damaged index node): shown on the status row
// with a bell; the run goes on. They arise only inside an index search or step, which then
// ends without a key: the listing side reports that as a read error of the index, with the
// index's name, the error number and its meaning, and holds back the listings the cut
// walk fed.
void show_isam_fatal(void* context, int code) {
  auto& run = *static_cast<run_state*>(context);
  // "ISAM fatal error #" · int16 <- arg · "."
  static constexpr char isam_fatal_template[] = "ISAM fatal error #\xe3\x00\x00.";
  char text[40];
  tprint_buffer(sizeof text - 1, nullptr, text, isam_fatal_template,
                static_cast<std::int16_t>(code));
  run.ui.draw_pending();
  show_status(attr_error, text);
  vid_bell();
}

// Takes the board's lock: an advisory lock on its nebbbs.cnf (or, without one, on the
// filebase's data file), opened read-only. False when another process holds it; true when
// it was taken or there is no file to lock (the filebase open then fails).
bool take_board_lock(run_state& run) {
  std::string path = host_path("nebbbs.cnf");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    path = host_path(std::string(run.settings.filebase_path) + ".DAT");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return true;
    run.report.error("Another run over this board is in progress (it holds the lock on " +
                     path + ")");
    return false;
  }
  run.lock_fd = fd;
  return true;
}

// The run ends before its end: the listings not finished keep their old files, the
// filebase is closed and the console restored.
int end_early(run_state& run, int code) {
  abandon_listings(*run.listing);
  run.kit.close_all_files();
  return finish_run(run, code);
}

// The break key: the notice on the status row, then the early end with code 1.
int break_run(run_state& run) {
  run.ui.draw_pending();
  show_status(attr_notice, break_notice);
  console_flush();
  const int sig = break_signal();
  run.report.error("Interrupted by signal " + std::to_string(sig) + " (" + strsignal(sig) +
                   "); the listings not finished keep their old files");
  return end_early(run, exit_break);
}

// The options of the command line, read before the screen is set up. -1 when the
// command line is a run's (one configuration path, or a wrong count the run reports).
int command_line_option(int argc, char** argv) {
  const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::printf(help_text, name.c_str(), name.c_str(), name.c_str());
    return exit_ok;
  }
  if (argc == 2 && first == "--version") {
    std::printf("TALLYDEX %s\n", program_version);
    return exit_ok;
  }
  if (argc == 3 && first == "--check") return run_check(argv[2]);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--")) {
      std::fprintf(stderr,
                   "%s: unknown option %s\n"
                   "USAGE : %s <configuration_file>\n"
                   "        %s --check <configuration_file>\n"
                   "        %s --help\n",
                   name.c_str(), argv[i], name.c_str(), name.c_str(), name.c_str());
      return exit_usage;
    }
  }
  return -1;
}

// What a step of the run gives when the run goes on; any other value is its exit code.
constexpr int run_goes_on = -1;

// Sets up the console for the run: the terminal, the signal handlers, the keyboard and
// the main window, which stays open for the whole run.
void set_up_console(run_state& run) {
  console_use_terminal();
  install_signal_handlers();
  vid_init();
  kbd_init();
  vid_prefer_direct();
  win_init(run.win_workspace);
  run.saved_attribute = vid_get_fill();
  vid_set_fill(0x0E);
  vid_cursor_off();
  vid_clear();
  const std::uint16_t main_size = win_size(&main_window_spec);
  run.main_window = main_size != 0 ? std::malloc(main_size) : nullptr;
  if (run.main_window != nullptr) win_open(&main_window_spec, run.main_window);
}

// Reads the configuration file named on the command line, then the subjects and header
// files of its areas.
int read_run_configuration(run_state& run, const char* config_path) {
  std::FILE* cfg = dos_fopen(config_path, "rt");
  if (cfg == nullptr) {
    const int error = errno;
    tprint_status(no_parameter_file_template, {config_path});
    run.report.error("Can't open parameter file " + path_error(config_path, error));
    return fail(run, exit_config);
  }
  load_startup_host_config(run.settings);
  config_result cr =
      read_configuration(cfg, config_path, &run.areas, run.settings, run.config_messages);
  const bool cfg_failed = std::ferror(cfg) != 0;
  const int cfg_error = errno;
  std::fclose(cfg);
  if (cfg_failed) {
    tprint_status(no_parameter_file_template, {config_path});
    run.report.error("Can't read parameter file " + path_error(config_path, cfg_error));
    return fail(run, exit_config);
  }
  if (cr == config_ok) cr = prepare_subjects(&run.areas, run.config_messages);
  if (cr == config_ok) check_header_files(&run.areas, run.config_messages, false);
  if (cr != config_ok) return finish_run(run, config_exit_code(cr));
  return run_goes_on;
}

// Sets up the ISAM kit and opens the filebase the configuration names, as def.
int open_filebase(run_state& run, file_set_def& def) {
  run.kit.set_fatal_sink(&show_isam_fatal, &run);
  const int started = run.kit.isam_start(isam_node_buffers, isam_files, isam_sectors);
  if (started != 0) {
    tprint_message(no_isam_template, static_cast<std::int16_t>(started));
    run.report.error("Can't initialize ISAM: error code " + std::to_string(started));
    return fail(run, exit_isam_setup);
  }
  def = filebase_definition(run.settings.filebase_path);
  const int opened = run.kit.open_file_set(def);
  if (opened != 0) {
    tprint_message(no_filebase_template, static_cast<std::int16_t>(opened));
    run.report.error("Can't open filebase " +
                     host_path(std::string(run.settings.filebase_path) + ".DAT") +
                     ": ISAM error code " + std::to_string(opened));
    return fail(run, exit_config);
  }
  // Taken after the open, which may have rewritten the headers' mode word.
  for (int i = 0; i < 2; ++i) {
    run.filebase_files[i] =
        host_path(std::string(run.settings.filebase_path) + (i == 0 ? ".DAT" : ".IDX"));
    run.filebase_stamps[i] = stamp_of(run.filebase_files[i]);
  }
  return run_goes_on;
}

// At the end of a run: when the filebase's files are not what they were once opened (a
// board program updated or replaced them while they were read), says so once and dates
// back every listing the run put in place, so that the next run writes them again.
void check_filebase_unchanged(run_state& run) {
  std::string changed;
  for (int i = 0; i < 2; ++i) {
    if (stamp_of(run.filebase_files[i]) == run.filebase_stamps[i]) continue;
    if (!changed.empty()) changed += " and ";
    changed += run.filebase_files[i];
  }
  if (changed.empty()) return;
  date_back_written(*run.listing);
  run.report.error("The filebase changed while the run read it (" + changed +
                   "); the listings written are dated back so that the next run writes "
                   "them again");
}

// Hands the listing side what it works with: the screen, the open filebase, the run's
// settings and the inputs no listing may replace.
void wire_listing(run_state& run, const file_set_def& def) {
  listing_state& ls = *run.listing;
  ls.filebase_name = run.filebase_files[0];
  ls.filebase_index_name = run.filebase_files[1];
  ls.inputs = run_inputs(run.settings, &run.areas);
  ls.ui = &run.ui;
  ls.kit = &run.kit;
  ls.file_number = def.assigned_number;
  ls.fast_mode = run.settings.fast_mode != 0;
  ls.private_level = run.settings.private_level;
  ls.master_outputs = &run.settings.master_outputs;
  ls.master_new_since = run.settings.master_new_since;
  ls.program_ignores = &run.settings.program_ignores;
  ls.board_name = run.settings.board_name;
  ls.url_base = run.settings.url_base;
  ls.areas = &run.areas;
}

// Writes the listings: the master listings around every area taken in turn out of
// `areas`. Ends the run early when the user stops it or the break key is seen.
int write_listings(run_state& run) {
  listing_state& ls = *run.listing;
  set_crash_hook(&remove_unfinished_temporaries);
  master_setup(ls);
  area_def area;
  while (run.areas.count > 0) {
    if (break_requested()) return break_run(run);
    if (coll_pop_first(&run.areas, &area) == 0) break;
    const run_request r = assemble_area(ls, area);
    release_area(area);
    if (r == run_request::stop) {
      run.report.notice("Stopped by the user; the listings not finished keep their old files");
      return end_early(run, exit_ok);
    }
    if (r == run_request::stop_break) return break_run(run);
  }
  if (break_requested()) return break_run(run);
  master_end(ls);
  // A signal while the last listings were put in place (a write that waited for room).
  if (break_requested()) return break_run(run);
  check_filebase_unchanged(run);
  run.kit.close_all_files();
  return finish_run(run, run.report.errors() > 0 ? exit_trouble : exit_ok);
}

}  // namespace

std::vector<file_identity> run_inputs(const run_settings& settings, collection* areas) {
  std::vector<file_identity> inputs = files_read();
  auto add = [&inputs](const char* dos_path) {
    struct stat sb;
    if (!has_name(dos_path) || ::stat(host_path(dos_path).c_str(), &sb) != 0) return;
    inputs.push_back({sb.st_dev, sb.st_ino});
  };
  add((std::string(settings.filebase_path) + ".DAT").c_str());
  add((std::string(settings.filebase_path) + ".IDX").c_str());
  coll_seek(areas, 0);
  while (auto* area = static_cast<area_def*>(coll_next(areas, nullptr))) {
    add(area->outputs.header.file_name);
    coll_seek(&area->subjects, 0);
    while (auto* s = static_cast<subject_def*>(coll_next(&area->subjects, nullptr))) {
      add(s->outputs.header.file_name);
    }
  }
  return inputs;
}

int run_main(int argc, char** argv) {
  if (const int code = command_line_option(argc, argv); code >= 0) return code;
  auto run = std::make_unique<run_state>();
  set_up_console(*run);
  if (argc != 2) {
    // Before the report takes the message log: the usage line goes to stderr.
    tprint_message(usage_template, program_name(argc > 0 ? argv[0] : nullptr));
    restore_console(*run);
    return exit_usage;
  }

  run->report.take_message_log();
  draw_progress_screen();
  run->report.log_start();
  init_area_collection(&run->areas);
  if (const int code = read_run_configuration(*run, argv[1]); code != run_goes_on) return code;
  if (break_requested()) return break_run(*run);
  if (!take_board_lock(*run)) {
    show_status(attr_error, busy_text);
    return fail(*run, exit_busy);
  }
  build_separator_line(*run->listing, run->settings.separator_char);
  file_set_def def{};
  if (const int code = open_filebase(*run, def); code != run_goes_on) return code;
  wire_listing(*run, def);
  return write_listings(*run);
}

}  // namespace tx
