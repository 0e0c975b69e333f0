#include "listing/listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>

#include "format/format.h"
#include "listing/assembly.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr const char* open_failed_template = "Can't open output file \xfb\x14\x81  Press ANY KEY";
constexpr std::size_t message_size = 80;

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
  st.ui->show_status(attr_error, text);
  st.ui->wait_key();
  st.ui->show_status(attr_notice, "");
}

void open_listing(listing_state& st, const char* name, std::uint16_t request,
                  std::FILE** stream) {
  if (name == nullptr || name[0] == '\0') return;
  open_mapped_listing(st, name, host_path(name), request, stream);
}

void open_mapped_listing(listing_state& st, const char* name, const std::string& host,
                         std::uint16_t request, std::FILE** stream) {
  if (name == nullptr || name[0] == '\0') return;
  *stream = std::fopen(host.c_str(), "w+b");
  if (*stream == nullptr) {
    report_open_failure(st, name);
    return;
  }
  std::uint32_t size = listing_buffer_size(free_memory_bytes(), request);
  // The buffer is given to the stream: a null buffer would leave the size to the library.
  std::unique_ptr<char[]> buffer(size > 0 ? new (std::nothrow) char[size] : nullptr);
  if (buffer != nullptr) std::setvbuf(*stream, buffer.get(), _IOFBF, size);
  log_opening(name, size);
  st.unfinished.push_back({*stream, host, std::move(buffer)});
}

void write_text(std::FILE* stream, const char* text, std::size_t length) {
  if (stream == nullptr || length == 0) return;
  std::fwrite(text, 1, length, stream);
}

void write_text(std::FILE* stream, const char* text) {
  if (text == nullptr) return;
  write_text(stream, text, std::char_traits<char>::length(text));
}

void patch_text(std::FILE* stream, std::int32_t pos, const char* text) {
  if (stream == nullptr) return;
  long back = std::ftell(stream);
  std::fseek(stream, pos, SEEK_SET);
  write_text(stream, text);
  std::fseek(stream, back, SEEK_SET);
}

std::int32_t listing_position(std::FILE* stream) {
  if (stream == nullptr) return 0;
  return static_cast<std::int32_t>(std::ftell(stream));
}

void close_listing(listing_state& st, std::FILE** stream) {
  if (*stream == nullptr) return;
  std::FILE* f = *stream;
  auto entry = std::find_if(st.unfinished.begin(), st.unfinished.end(),
                            [f](const listing_state::open_listing& o) { return o.stream == f; });
  std::fclose(f);
  *stream = nullptr;
  if (entry != st.unfinished.end()) st.unfinished.erase(entry);
}

std::int32_t existing_file_dos_date(const std::string& host) {
  if (host.empty()) return -1;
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
  for (const listing_state::open_listing& o : st.unfinished) {
    std::fclose(o.stream);
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ::utimensat(AT_FDCWD, o.host_path.c_str(), epoch, 0);
  }
  st.unfinished.clear();
}

}  // namespace tx
