/*
 * Implements the run report. Every log line goes through write_log, which opens the TX_LOG file in
 * append mode, writes that one line and closes it again. Warnings and errors also go to stderr
 * through msg_emit, with the program prefix unless they already name their own place. Once
 * take_message_log is called, message-log texts arrive at notice through a sink, and the
 * destructor removes that sink only if it was installed. Repeated errors are held as distinct
 * lines with counts until finish writes them, followed by the end line with the elapsed
 * steady-clock time.
 */
#include "driver/run_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "format/numbers.h"
#include "platform/host_path.h"
#include "platform/msg_log.h"

namespace tx {

namespace {

constexpr const char* program_prefix = "tallydex: ";

// The local time as "Tue Jan 06 10:00:00 2026".
std::string time_stamp() {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  // t starts zeroed, so the table lookups below stay in range even if localtime_r fails; the % 7
  // and % 12 keep the indexes within the day and month tables.
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %s %02d %02d:%02d:%02d %4d", days[t.tm_wday % 7],
                months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                t.tm_year + 1900);
  return stamp;
}

// The context is the run_report that take_message_log registered, so the report must outlive the
// sink; its destructor removes the sink to keep that true.
void notice_sink(void* context, std::string_view line) {
  static_cast<const run_report*>(context)->notice(line);
}

}  // namespace

std::string grouped_number(std::uint64_t n) {
  char text[grouped_text_size];
  // The string takes the length that grouped_text returns, so 39603 gives "39,603" without relying
  // on a terminator.
  return std::string(text, grouped_text(n, text));
}

run_report::run_report() : started_(std::chrono::steady_clock::now()) {}

void run_report::take_message_log() {
  msg_set_notice_sink(&notice_sink, this);
  sink_installed_ = true;
}

run_report::~run_report() {
  if (sink_installed_) msg_set_notice_sink(nullptr, nullptr);
}

void run_report::write_log(std::string_view line) const {
  const char* log = std::getenv("TX_LOG");
  // TX_LOG is read for each line, so an unset or empty variable turns the log off. Closing after
  // each line flushes it before the call returns.
  if (log == nullptr || *log == '\0') return;
  // After one failed open, no further attempt is made, so the warning appears only once per
  // report.
  if (log_failed_) return;
  std::FILE* f = dos_fopen(log, "at");
  if (f == nullptr) {
    // errno is saved before the message is built, because building it could change errno.
    const int error = errno;
    log_failed_ = true;
    msg_emit(std::string(program_prefix) + "warning: the run log TX_LOG=" + log + " cannot be opened (" +
             host_path_error(log, error) +
             "); the run goes on without it");
    return;
  }
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

void run_report::log_start() const {
  write_log("\nTALLYDEX started at " + time_stamp() + "\n");
}

std::string_view without_key_prompt(std::string_view line) {
  static constexpr std::string_view prompt = "Press ANY KEY";
  std::string_view rest = line;
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '.')) rest.remove_suffix(1);
  if (!rest.ends_with(prompt)) return line;
  rest.remove_suffix(prompt.size());
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest;
}

void run_report::notice(std::string_view line) const {
  const std::string_view text = without_key_prompt(line);
  // A line that held only the prompt ends up empty and is not logged.
  if (!text.empty()) write_log(text);
}

void run_report::emit(const char* severity, std::string_view line) const {
  std::string text = severity;
  text += ": ";
  text += line;
  write_log(text);
  // Only stderr gets the program prefix; the log line starts with the severity.
  msg_emit(program_prefix + text);
}

void run_report::warning(std::string_view line) { emit("warning", line); }

void run_report::located_warning(std::string_view line) const {
  write_log(line);
  msg_emit(line);
}

void run_report::error(std::string_view line) {
  ++errors_;
  emit("error", line);
}

void run_report::located_error(std::string_view line) {
  ++errors_;
  write_log(line);
  msg_emit(line);
}

void run_report::repeated_error(std::string_view line) {
  // A linear search over the distinct lines. errors_ rises only for a line's first occurrence, so
  // errors() counts each repeated error once.
  for (repeated& r : repeated_) {
    if (r.line == line) {
      ++r.count;
      return;
    }
  }
  ++errors_;
  repeated_.push_back({std::string(line), 1});
}

void run_report::finish(int exit_code, const run_summary& summary) {
  for (const repeated& r : repeated_) {
    // A count of 1 writes the bare line, and 3 writes "... (3 times)". The list is cleared
    // afterwards so a second finish would not write these errors again.
    emit("error", r.count == 1 ? r.line : r.line + " (" + grouped_number(r.count) + " times)");
  }
  repeated_.clear();
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char took[32];
  // One decimal place, so 12.34 seconds reads "12.3".
  std::snprintf(took, sizeof took, "%.1f", seconds);
  write_log("TALLYDEX ended at " + time_stamp() + " with exit code " +
            std::to_string(exit_code) + ": " + std::to_string(summary.listings_written) +
            " listings written, " + std::to_string(summary.listings_up_to_date) +
            " up to date, " + std::to_string(summary.listings_failed) + " failed; " +
            grouped_number(summary.files_listed) + " files, " +
            grouped_number(summary.bytes_listed) + " bytes listed; " + took + " seconds");
}

}  // namespace tx
