#include "listing/listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "format/format.h"
#include "listing/assembly.h"
#include "platform/host_path.h"
#include "platform/output_file.h"

namespace tx {

namespace {

// Rendered into a buffer for the status row:
// "Can't open output file " · text <- arg, upper, left in 20 · "  Press ANY KEY"
constexpr const char* open_failed_template = "Can't open output file \xfb\x14\x81  Press ANY KEY";
constexpr std::size_t message_size = 80;
// Shown at column 3 of the status row, in the current attribute, for a bulletin:
// "Can't open output file. (" · text <- arg · ").  Press ANY KEY."
constexpr const char* bulletin_failed_template =
    "Can't open output file. (\x03\xff\xfc).  Press ANY KEY.";
constexpr std::size_t bulletin_message_size = 256;

// The free memory below which a listing never gets its full request.
constexpr std::uint32_t full_request_floor = 32767;
// The largest buffer of a listing opened with little memory.
constexpr std::uint32_t short_memory_cap = 2048;

void log_opening(const char* name, std::uint32_t buffer_size) {
  const char* log_name = std::getenv("TX_LOG");
  if (log_name == nullptr) return;
  std::FILE* log = dos_fopen(log_name, "at");
  if (log == nullptr) return;
  std::fprintf(log, "Opening file: %s  Buffer size: %i\n", name, static_cast<int>(buffer_size));
  std::fclose(log);
}

// The error line of an output that failed: its full host path, the step and the OS reason.
void report_output_error(listing_state& st, const char* name, const output_file& out) {
  if (st.ui == nullptr) return;
  const std::string path = host_absolute(out.target().empty() ? host_path(name) : out.target());
  std::string line = "Can't ";
  line += out.failed_step();
  line += " output file ";
  line += path;
  line += ": ";
  line += out.reason();
  if (std::string_view(out.failed_step()) == "open" || std::string_view(out.failed_step()) == "create") {
    line += unmapped_drive_note(name);
  }
  st.ui->report_error(line);
}

// True when host path `target` is one of the run's inputs (the same device and inode).
bool is_run_input(const listing_state& st, const std::string& target) {
  struct stat sb;
  if (::stat(target.c_str(), &sb) != 0) return false;
  for (const file_identity& id : st.inputs) {
    if (id.device == sb.st_dev && id.inode == sb.st_ino) return true;
  }
  return false;
}

// Opens the output `name` (host path `host`) unless it is one of the run's inputs, and
// enters it in st.unfinished. False, after the error has been reported and counted, when
// it cannot be had.
bool open_output(listing_state& st, const char* name, const std::string& host,
                 output_file** stream) {
  settle_target(st, host);
  const std::string target = resolve_links(host);
  if (is_run_input(st, target)) {
    ++st.tally.failed;
    if (st.ui != nullptr) {
      st.ui->report_error("Output file " + host_absolute(target) +
                          " is one of the run's inputs; it is not written");
    }
    return false;
  }
  const std::string dir = host_folder(target);
  if (st.swept_directories.insert(dir).second) remove_stale_temporaries(dir);

  listing_state::pending_output entry;
  entry.name = name;
  entry.file = std::make_unique<output_file>(st.writer);
  if (!entry.file->open(host)) {
    ++st.tally.failed;
    report_output_error(st, name, *entry.file);
    return false;
  }
  *stream = entry.file.get();
  st.unfinished.push_back(std::move(entry));
  return true;
}

// Counts and reports a closed listing that the writer has finished with.
void report_closed(listing_state& st, const listing_state::pending_output& entry) {
  if (entry.file->error() == 0) {
    ++st.tally.written;
    st.written_targets.push_back(entry.file->target());
    return;
  }
  ++st.tally.failed;
  report_output_error(st, entry.name.c_str(), *entry.file);
  report_open_failure(st, entry.name.c_str());
}

// Reports the closed listings the writer has finished with, in the order they were
// closed; with wait, every one, after waiting for the writer.
void collect_closed(listing_state& st, bool wait) {
  if (wait && !st.closing.empty()) st.writer->wait_idle();
  while (!st.closing.empty() && st.closing.front().file->finished()) {
    const listing_state::pending_output entry = std::move(st.closing.front());
    st.closing.pop_front();
    report_closed(st, entry);
  }
}

}  // namespace

std::uint32_t listing_buffer_size(std::uint32_t free_memory, std::uint16_t request) {
  if (free_memory >= full_request_floor && free_memory / 2 >= request) return request;
  return std::min(free_memory / 4, short_memory_cap);
}

std::uint32_t free_memory_bytes() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0xFFFFFFFFu;
  unsigned long long bytes = static_cast<unsigned long long>(pages) *
                             static_cast<unsigned long long>(page_size);
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

void report_open_failure(listing_state& st, const char* name) {
  char text[message_size + 1];
  tprint_buffer(message_size, nullptr, text, open_failed_template, {name});
  if (st.ui == nullptr) return;
  st.ui->show_status(status_kind::error, text);
  st.ui->wait_key();
  st.ui->show_status(status_kind::notice, "");
}

void open_listing(listing_state& st, const char* name, std::uint16_t request,
                  output_file** stream) {
  if (name == nullptr || name[0] == '\0') return;
  open_mapped_listing(st, name, host_path(name), request, stream);
}

void open_mapped_listing(listing_state& st, const char* name, const std::string& host,
                         std::uint16_t request, output_file** stream) {
  if (name == nullptr || name[0] == '\0') return;
  if (!open_output(st, name, host, stream)) {
    report_open_failure(st, name);
    return;
  }
  log_opening(name, listing_buffer_size(free_memory_bytes(), request));
}

void open_bulletin_output(listing_state& st, const char* name, const std::string& host,
                          output_file** stream) {
  if (name == nullptr || name[0] == '\0') return;
  if (open_output(st, name, host, stream)) return;
  char text[bulletin_message_size + 1];
  tprint_buffer(bulletin_message_size, nullptr, text, bulletin_failed_template, {name});
  if (st.ui == nullptr) return;
  st.ui->print_status_text(text);
  st.ui->wait_key();
}

void write_text(output_file* stream, const char* text) {
  if (text == nullptr) return;
  write_text(stream, text, std::char_traits<char>::length(text));
}

void patch_text(output_file* stream, std::int64_t pos, const char* text) {
  if (stream == nullptr) return;
  stream->patch(pos, text, std::char_traits<char>::length(text));
}

std::int64_t listing_position(output_file* stream) {
  if (stream == nullptr) return 0;
  return stream->position();
}

void close_listing(listing_state& st, output_file** stream) {
  if (*stream == nullptr) return;
  output_file* f = *stream;
  *stream = nullptr;
  auto entry = std::find_if(st.unfinished.begin(), st.unfinished.end(),
                            [f](const listing_state::pending_output& o) { return o.file.get() == f; });
  if (entry == st.unfinished.end()) return;
  if (entry->cut && entry->file->temporary_path() != nullptr && entry->file->target_inode() != 0) {
    // A cut listing never replaces the file that stands there.
    entry->file->discard();
    ++st.tally.failed;
    st.unfinished.erase(entry);
    return;
  }
  entry->file->finish(entry->incomplete || entry->cut);
  st.closing.push_back(std::move(*entry));
  st.unfinished.erase(entry);
  collect_closed(st, false);
}

void finish_closed_listings(listing_state& st) { collect_closed(st, true); }

void settle_target(listing_state& st, const std::string& host) {
  if (st.closing.empty()) return;
  const std::string target = resolve_links(host);
  for (const listing_state::pending_output& o : st.closing) {
    if (o.file->target() == target || o.file->target() == host) {
      collect_closed(st, true);
      return;
    }
  }
}

void mark_unfinished_incomplete(listing_state& st) {
  for (listing_state::pending_output& o : st.unfinished) o.incomplete = true;
}

void mark_unfinished_cut(listing_state& st) {
  for (listing_state::pending_output& o : st.unfinished) o.cut = true;
}

void mark_listing(listing_state& st, const output_file* stream, bool incomplete, bool cut) {
  if (stream == nullptr) return;
  for (listing_state::pending_output& o : st.unfinished) {
    if (o.file.get() != stream) continue;
    o.incomplete = o.incomplete || incomplete;
    o.cut = o.cut || cut;
  }
}

void date_back_written(listing_state& st) {
  finish_closed_listings(st);
  const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  for (const std::string& target : st.written_targets) {
    struct stat sb;
    if (::stat(target.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
      ::utimensat(AT_FDCWD, target.c_str(), epoch, 0);
    }
  }
}

std::int32_t existing_file_dos_date(const std::string& host) {
  if (host.empty()) return -1;
  // A link that is not followed leads to no listing: the listing is opened and refused.
  if (!first_refused_link(host).link.empty()) return -1;
  struct stat sb;
  if (::stat(host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
  std::time_t t = sb.st_mtime;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980) return 0;
  if (year > 2107) return 0xFFFF;
  return ((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
}

void abandon_unfinished(listing_state& st) {
  finish_closed_listings(st);
  for (listing_state::pending_output& o : st.unfinished) o.file->discard();
  st.unfinished.clear();
}

}  // namespace tx
