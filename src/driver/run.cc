#include "driver/run.h"

#include <fcntl.h>
#include <getopt.h>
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
#include "platform/msg_log.h"
#include "platform/output_file.h"
#include "platform/signals.h"
#include "support/option_problem.h"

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
    "file says: with a progress screen on a terminal, silently from cron. Run it\n"
    "from the board's home folder, where nebbbs.cnf is.\n"
    "\n"
    "  --check CONFIG  read all a run reads, write nothing; print the drive mapping\n"
    "                  and every listing and bulletin with its host path, warnings\n"
    "                  and errors on stderr; exit with the code a run would end with\n"
    "  -h, --help      show this text and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Exit codes: 0 done (warnings may have been printed); 1 interrupted, or an\n"
    "area without a GEN directory; 2 done, but a file could not be read or written,\n"
    "or a configuration line was refused; 3 ISAM set-up failed; 4 usage;\n"
    "5 configuration or filebase cannot be opened, or no nebbbs.cnf; 6 board in use.\n"
    "Environment: TX_LOG names a run log; TX_DRIVE_C (or another letter) says\n"
    "where a DOS drive is on this system.\n";

// The second line of every usage error on stderr.
constexpr char help_hint[] = "Try 'tallydex --help' for more information.";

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

constexpr char no_home_folder_screen_text[] =
    "No nebbbs.cnf here: run from the board's home folder.  Press ANY KEY.";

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

// Writes a line of the usage screen to stderr as "tallydex: LINE".
void usage_line_to_stderr(void*, std::string_view line) { msg_emit("tallydex: " + std::string(line)); }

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

// A DOS path and the OS error of its file: "PATH (FULL HOST PATH): reason", the host path
// only when it differs, and a note when the path's drive is not mapped.
std::string path_error(const char* dos_path, int error) {
  const std::string host = host_absolute(host_path(dos_path));
  if (host == dos_path) return host_path_error(dos_path, error);
  return std::string(dos_path) + " (" + host + "): " + std::strerror(error) + unmapped_drive_note(dos_path);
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
                     host_absolute(path) + ")");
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

// Says a usage error on stderr: "tallydex: TEXT" and the hint to --help. Gives exit_usage.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "tallydex: %s\n%s\n", text.c_str(), help_hint);
  return exit_usage;
}

// The command line read by the GNU rules (options and operands in any order, "--" ends
// the options): --help and --version (the first one given) print and give exit_ok,
// --check CONFIG runs the check and gives its code, a wrong option gives exit_usage. -1
// when the command line is a run's: *config is then its one operand, or null when the
// operands are not exactly one (the run shows its usage line).
int command_line_option(int argc, char** argv, const char** config) {
  *config = nullptr;
  const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
  // getopt_long reorders what it is given: a copy of the pointers.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  enum { option_check = 256 };
  static const option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {"check", required_argument, nullptr, option_check},
                                        {nullptr, 0, nullptr, 0}};
  const char* check = nullptr;
  opterr = 0;  // the messages below say it in this program's words
  optind = 0;  // a fresh scan
  for (int c; (c = getopt_long(argc, args.data(), ":hV", long_options, nullptr)) != -1;) {
    const std::string word = optind > 0 && optind <= argc ? args[optind - 1] : "";
    switch (c) {
      case 'h':
        std::printf(help_text, name.c_str(), name.c_str(), name.c_str());
        return exit_ok;
      case 'V':
        std::printf("tallydex %s\n", TX_VERSION);
        return exit_ok;
      case option_check:
        check = optarg;
        break;
      default:  // ':' or '?'
        return usage_error(option_problem(c, optopt, word));
    }
  }
  const int operands = argc - optind;
  if (check != nullptr) {
    if (operands > 0) return usage_error(std::string("extra operand '") + args[optind] + "'");
    return run_check(check);
  }
  if (operands == 1) *config = args[optind];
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
  if (!load_startup_host_config(run.settings) && !main_line_finds_host_config(cfg)) {
    std::fclose(cfg);
    show_status(attr_error, no_home_folder_screen_text);
    run.report.error(no_home_folder_text(config_path));
    return fail(run, exit_config);
  }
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
    const std::string data_file = std::string(run.settings.filebase_path) + ".DAT";
    run.report.error("Can't open filebase " + host_absolute(host_path(data_file)) +
                     ": ISAM error code " + std::to_string(opened) + unmapped_drive_note(data_file));
    return fail(run, exit_config);
  }
  // Taken after the open, which may have rewritten the headers' mode word.
  for (int i = 0; i < 2; ++i) {
    run.filebase_files[i] =
        host_absolute(host_path(std::string(run.settings.filebase_path) + (i == 0 ? ".DAT" : ".IDX")));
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
  const char* config_path = nullptr;
  if (const int code = command_line_option(argc, argv, &config_path); code >= 0) return code;
  auto run = std::make_unique<run_state>();
  set_up_console(*run);
  if (config_path == nullptr) {
    // Before the report takes the message log: the usage line goes to stderr too, as a
    // usage error says it.
    msg_set_notice_sink(&usage_line_to_stderr, nullptr);
    tprint_message(usage_template, program_name(argc > 0 ? argv[0] : nullptr));
    msg_set_notice_sink(nullptr, nullptr);
    msg_emit(help_hint);
    restore_console(*run);
    return exit_usage;
  }

  run->report.take_message_log();
  draw_progress_screen();
  run->report.log_start();
  init_area_collection(&run->areas);
  if (const int code = read_run_configuration(*run, config_path); code != run_goes_on) return code;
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
