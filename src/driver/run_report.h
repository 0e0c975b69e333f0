// The run's report: what a run tells a sysop who was not watching.
//
// One report per run, owned by the driver. Notices (every text shown on the status row)
// go to the run log named by TX_LOG only, without the screen's "Press ANY KEY". Warnings and errors go to stderr as one line
// each, "tallydex: error: ...", and to the run log; while the terminal shows the progress
// screen they are held and written once it has been given back. An error that may come
// once per record is counted and written once, with its count, when the run ends. The run
// log ends with a line that sums the run up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tx {

// What the run did, for the end line.
struct run_summary {
  std::uint32_t listings_written = 0;
  std::uint32_t listings_up_to_date = 0;
  std::uint32_t listings_failed = 0;
  std::uint32_t files_listed = 0;
  std::uint64_t bytes_listed = 0;
};

class run_report {
 public:
  run_report();

  // Receives the texts of the message log (msg_log) as notices from now on, until the
  // report is destroyed.
  void take_message_log();
  ~run_report();
  run_report(const run_report&) = delete;
  run_report& operator=(const run_report&) = delete;

  // Writes the start line to the run log.
  void log_start() const;

  // A notice: the run log only.
  void notice(std::string_view line) const;
  // A warning: stderr and the run log; it does not change the exit code.
  void warning(std::string_view line);
  // A warning that names its own place ("FILE:LINE: warning: ..."): stderr and the run log
  // as it stands, without the program's name.
  void located_warning(std::string_view line) const;
  // An error: stderr and the run log; a run that finishes with one ends with exit code 2.
  void error(std::string_view line);
  // An error that names its own place ("FILE:LINE: error: ..."): written as it stands,
  // without the program's name, and counted as error() counts.
  void located_error(std::string_view line);
  // An error that may repeat: equal lines are counted and written once by finish.
  void repeated_error(std::string_view line);

  // The number of errors reported so far (each repeated one counted once).
  int errors() const { return errors_; }

  // Writes the repeated errors with their counts and the run log's end line with the exit
  // code, the summary and the time the run took.
  void finish(int exit_code, const run_summary& summary);

 private:
  // Appends a line to the run log named by TX_LOG, when one is named. A log that cannot be
  // opened is said once, as a warning on stderr; the run goes on without it.
  void write_log(std::string_view line) const;
  void emit(const char* severity, std::string_view line) const;

  struct repeated {
    std::string line;
    std::uint64_t count;
  };
  std::vector<repeated> repeated_;
  int errors_ = 0;
  bool sink_installed_ = false;
  mutable bool log_failed_ = false;  // the run log could not be opened (and that was said)
  std::chrono::steady_clock::time_point started_;
};

// A count with ',' separators ("39,603").
std::string grouped_number(std::uint64_t n);

// A status-row text as the run log keeps it: without a closing "Press ANY KEY" (and the
// spaces and full stop around it), which asks the watcher of the screen for a key.
std::string_view without_key_prompt(std::string_view line);

}  // namespace tx
