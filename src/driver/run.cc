#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/screen_ui.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/windows.h"
#include "driver/interrupt.h"
#include "driver/progress.h"
#include "driver/screen_ui.h"
#include "filebase/filebase_def.h"
#include "filebase/isam.h"
#include "format/format.h"
#include "format/name.h"
#include "listing/assembly.h"
#include "platform/host_path.h"
#include "platform/signals.h"

namespace tx {

namespace {

constexpr char usage_template[] = "\nUSAGE : \x03\xff\xfc <configuration_file>\n\n";
constexpr char no_parameter_file_template[] =
    "\x91\x03\x16\x10\x9e" "Can't open parameter file (\x03\xff\xfc). Press ANY KEY";
constexpr char no_isam_template[] =
    "\x91\x03\x16\x10\x9e" "Can't initialize ISAM.  Error code = \xe3\x04\x80.  Press ANY KEY.";
constexpr char no_filebase_template[] =
    "\x91\x03\x16\x10\x9e" "Can't open filebase. Error code = \xe3\x04\x80.  Press ANY KEY.";

// ISAM set-up: node buffers, file table entries, sectors of 128 bytes per node buffer.
constexpr int isam_node_buffers = 12;
constexpr int isam_files = 22;
constexpr int isam_sectors = 8;

// The listing state of the run, for the crash hook.
const listing_state* crash_listings = nullptr;

// On a crash: every listing opened and not finished gets the epoch as its modification
// time, so that no later run takes it for up to date. Async-signal-safe: utimensat only.
void date_back_unfinished_listings() {
  if (crash_listings == nullptr) return;
  static const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  for (const listing_state::open_listing& l : crash_listings->unfinished) {
    ::utimensat(AT_FDCWD, l.host_path.c_str(), epoch, 0);
  }
}

// Everything a run owns, alive from start to exit.
struct run_state {
  progress_ui ui;
  screen_config_ui config_messages;
  run_settings settings;
  collection areas{};
  std::unique_ptr<listing_state> listing = std::make_unique<listing_state>();
  isam_kit kit;
  std::uint8_t saved_attribute = 0x07;
  alignas(std::max_align_t) unsigned char win_workspace[win_workspace_size];
  void* main_window = nullptr;

  ~run_state() {
    set_crash_hook(nullptr);
    crash_listings = nullptr;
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

// After a fatal message on the status row (shown before the filebase is open): waits for
// a key, restores the console and gives the exit code.
int fail(run_state& run, int code) {
  kbd_getch();
  vid_clear();
  restore_console(run);
  return code;
}

// Internal errors of the ISAM kit (mostly a damaged index node): shown on the status row
// and logged instead of being printed behind the screen's back; the run goes on.
void show_isam_fatal(void*, int code) {
  static constexpr char isam_fatal_template[] = "ISAM fatal error #\xe3\x00\x00.";
  char text[40];
  tprint_buffer(sizeof text - 1, nullptr, text, isam_fatal_template,
                static_cast<std::int16_t>(code));
  show_status(attr_error, text);
  vid_bell();
}

// Appends the start line to the run log named by TX_LOG, if any.
void log_start() {
  const char* log = std::getenv("TX_LOG");
  if (log == nullptr || *log == '\0') return;
  std::FILE* f = dos_fopen(log, "at");
  if (f == nullptr) return;
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %s %02d %02d:%02d:%02d %4d\n", days[t.tm_wday % 7],
                months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                t.tm_year + 1900);
  std::fprintf(f, "\nTALLYDEX started at %s\n", stamp);
  std::fclose(f);
}

// The run ends before its end: what the listings got stays, their dates are set back
// so the next run rewrites them, the filebase is closed and the console restored.
int end_early(run_state& run, int code) {
  abandon_listings(*run.listing);
  run.kit.close_all_files();
  restore_console(run);
  return code;
}

// The break key: the notice on the status row, then the early end with code 1.
int break_run(run_state& run) {
  show_status(attr_notice, break_notice);
  console_flush();
  return end_early(run, exit_break);
}

}  // namespace

int run_main(int argc, char** argv) {
  auto run = std::make_unique<run_state>();

  // Console set-up and the main window, which stays open for the whole run.
  console_use_terminal();
  install_signal_handlers();
  vid_init();
  kbd_init();
  vid_prefer_direct();
  win_init(run->win_workspace);
  run->saved_attribute = vid_get_fill();
  vid_set_fill(0x0E);
  vid_cursor_off();
  vid_clear();
  const std::uint16_t main_size = win_size(&main_window_spec);
  run->main_window = main_size != 0 ? std::malloc(main_size) : nullptr;
  if (run->main_window != nullptr) win_open(&main_window_spec, run->main_window);

  if (argc != 2) {
    tprint_message(usage_template, program_name(argc > 0 ? argv[0] : nullptr));
    restore_console(*run);
    return exit_usage;
  }

  draw_progress_screen();
  log_start();
  init_area_collection(&run->areas);

  std::FILE* cfg = dos_fopen(argv[1], "rt");
  if (cfg == nullptr) {
    tprint_status(no_parameter_file_template, argv[1]);
    return fail(*run, exit_config);
  }
  load_startup_host_config(run->settings);
  config_result cr = read_configuration(cfg, &run->areas, run->settings, run->config_messages);
  if (cr == config_ok) cr = prepare_subjects(&run->areas, run->config_messages);
  std::fclose(cfg);
  if (cr != config_ok) {
    restore_console(*run);
    return config_exit_code(cr);
  }
  if (break_requested()) return break_run(*run);

  listing_state& ls = *run->listing;
  build_separator_line(ls, run->settings.separator_char);

  run->kit.set_fatal_sink(&show_isam_fatal, nullptr);
  const int started = run->kit.isam_start(isam_node_buffers, isam_files, isam_sectors);
  if (started != 0) {
    tprint_message(no_isam_template, static_cast<std::int16_t>(started));
    return fail(*run, exit_isam_setup);
  }
  file_set_def def = filebase_definition(run->settings.filebase_path);
  const int opened = run->kit.open_file_set(def);
  if (opened != 0) {
    tprint_message(no_filebase_template, static_cast<std::int16_t>(opened));
    return fail(*run, exit_config);
  }

  ls.ui = &run->ui;
  ls.kit = &run->kit;
  ls.file_number = def.assigned_number;
  ls.fast_mode = run->settings.fast_mode != 0;
  ls.private_level = run->settings.private_level;
  ls.master_outputs = &run->settings.master_outputs;
  ls.master_new_since = run->settings.master_new_since;
  ls.program_ignores = &run->settings.program_ignores;

  crash_listings = &ls;
  set_crash_hook(&date_back_unfinished_listings);
  master_setup(ls);
  area_def area;
  while (run->areas.count > 0) {
    if (break_requested()) return break_run(*run);
    if (coll_pop_first(&run->areas, &area) == 0) break;
    const run_request r = assemble_area(ls, area);
    release_area(area);
    if (r == run_request::stop) return end_early(*run, exit_ok);
    if (r == run_request::stop_break) return break_run(*run);
  }
  if (break_requested()) return break_run(*run);
  master_end(ls);

  run->kit.close_all_files();
  restore_console(*run);
  return exit_ok;
}

}  // namespace tx
