#include "platform/host_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/dir_cache.h"

// Files and folders are reached through 64-bit offsets on every target: a filebase or a
// listing past 2 GiB, or a folder on a file system with 64-bit inode numbers, works on a
// 32-bit system too (the build defines _FILE_OFFSET_BITS=64 for every file).
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) == 8, "ino_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace tx {

namespace {

// The drive letters met without a mapping (see unmapped_drives_met).
std::atomic<std::uint32_t> g_unmapped_drives{0};

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Takes a drive prefix "X:" off a path (with '/' separators) and gives where the drive is
// on this system: the value of TX_DRIVE_X, ready to have the rest appended; empty when the
// path has no drive or the variable is not set.
std::string take_drive(std::string& in) {
  std::string root;
  if (in.size() < 2 || in[1] != ':' || !std::isalpha(static_cast<unsigned char>(in[0]))) return root;
  char var[] = "TX_DRIVE_X";
  var[9] = static_cast<char>(std::toupper(static_cast<unsigned char>(in[0])));
  const char* value = std::getenv(var);
  in.erase(0, 2);
  if ((value == nullptr || *value == '\0') && var[9] >= 'A' && var[9] <= 'Z') {
    g_unmapped_drives.fetch_or(1u << (var[9] - 'A'), std::memory_order_relaxed);
  }
  if (value != nullptr && *value != '\0') {
    root = value;
    // "C:NAME" is relative to the drive's current directory, which is its root here.
    if (!in.empty() && in[0] != '/' && root.back() != '/') root += '/';
    if (!in.empty() && in[0] == '/' && root.back() == '/') root.pop_back();
  }
  return root;
}

// Appends the components of in to out, matching each without regard to case when its
// exact spelling does not exist. Once a component is missing, the rest is kept as given.
void append_components(std::string& out, const std::string& in) {
  bool matching = true;
  size_t pos = 0;
  if (!in.empty() && in[0] == '/') {
    out += '/';
    pos = 1;
  }
  while (pos <= in.size()) {
    size_t slash = in.find('/', pos);
    if (slash == std::string::npos) slash = in.size();
    std::string comp = in.substr(pos, slash - pos);
    bool last = slash == in.size();
    if (!comp.empty()) {
      std::string candidate = out + comp;
      if (matching && comp != "." && comp != ".." && !exists(candidate)) {
        std::string dir = out.empty() ? std::string(".") : out;
        std::string hit = find_case_blind(dir, comp);
        if (hit.empty()) {
          matching = false;
        } else {
          candidate = out + hit;
        }
      }
      out = candidate;
    }
    if (!last) {
      if (!out.empty() && out.back() != '/') out += '/';
      else if (out.empty() && comp.empty()) out += '/';
    }
    pos = slash + 1;
  }
}

}  // namespace

std::string host_path(std::string_view dos_path) {
  std::string in(dos_path);
  for (char& c : in) {
    if (c == '\\') c = '/';
  }
  std::string out = take_drive(in);
  append_components(out, in);
  return out;
}

std::string host_folder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string host_base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string host_absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return path == "." ? std::string(cwd) : std::string(cwd) + "/" + path;
}

std::string unmapped_drive_note(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
    return "";
  }
  char var[] = "TX_DRIVE_X";
  var[9] = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
  const char* value = std::getenv(var);
  if (value != nullptr && *value != '\0') return "";
  return std::string("; drive ") + var[9] + ": is not mapped; set " + var;
}

std::string host_path_error(const char* dos_path, int error) {
  return host_absolute(host_path(dos_path)) + ": " + std::strerror(error) + unmapped_drive_note(dos_path);
}

std::uint32_t unmapped_drives_met() { return g_unmapped_drives.load(std::memory_order_relaxed); }

namespace {

// The files opened for reading so far (see files_read).
std::vector<file_identity>& read_registry() {
  static std::vector<file_identity> files;
  return files;
}

}  // namespace

std::FILE* dos_fopen(std::string_view dos_path, const char* mode) {
  std::string m;
  bool reading = true;
  for (const char* p = mode; *p != '\0'; ++p) {
    if (*p != 't' && *p != 'b') m += *p;
    if (*p == 'w' || *p == 'a' || *p == '+') reading = false;
  }
  std::FILE* f = std::fopen(host_path(dos_path).c_str(), m.c_str());
  if (f == nullptr || !reading) return f;
  struct stat sb;
  if (::fstat(::fileno(f), &sb) == 0) {
    if (S_ISDIR(sb.st_mode)) {
      // A directory opens on this host, but DOS would not have opened it as a file.
      std::fclose(f);
      errno = EISDIR;
      return nullptr;
    }
    std::vector<file_identity>& files = read_registry();
    if (std::find_if(files.begin(), files.end(), [&](const file_identity& id) {
          return id.device == sb.st_dev && id.inode == sb.st_ino;
        }) == files.end()) {
      files.push_back({sb.st_dev, sb.st_ino});
    }
  }
  return f;
}

const std::vector<file_identity>& files_read() { return read_registry(); }

std::string read_rest(std::FILE* f) {
  std::string bytes;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  return bytes;
}

host_entry probe_dos_path(std::string_view dos_path) {
  host_entry e;
  e.path = host_path(dos_path);
  struct stat st;
  if (e.path.empty() || ::stat(e.path.c_str(), &st) != 0) return e;
  e.exists = true;
  e.directory = S_ISDIR(st.st_mode);
  e.writable = ::access(e.path.c_str(), e.directory ? (W_OK | X_OK) : W_OK) == 0;
  return e;
}

int dos_text_reader::next_byte() {
  if (!started_) {
    started_ = true;
    bool mark = true;
    while (mark && ahead_count_ < 3) {
      const int c = std::fgetc(f_);
      if (c == EOF) break;
      ahead_[ahead_count_] = static_cast<unsigned char>(c);
      mark = ahead_[ahead_count_] == static_cast<unsigned char>(utf8_bom[ahead_count_]);
      ++ahead_count_;
    }
    if (mark && ahead_count_ == 3) ahead_count_ = 0;  // the mark: dropped
  }
  if (ahead_pos_ < ahead_count_) return ahead_[ahead_pos_++];
  return std::fgetc(f_);
}

int dos_text_reader::get() {
  if (ended_) return EOF;
  int c;
  if (pending_ != -2) {
    c = pending_;
    pending_ = -2;
  } else {
    c = next_byte();
  }
  if (c == 0x1A || c == EOF) {
    ended_ = true;
    return EOF;
  }
  if (c == '\r') {
    int next = next_byte();
    if (next == '\n') return '\n';
    pending_ = next;
  }
  return c;
}

char* dos_text_reader::gets(char* buf, int n) {
  if (n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = get();
    if (c == EOF) break;
    buf[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[i] = '\0';
  return i == 0 ? nullptr : buf;
}

}  // namespace tx
