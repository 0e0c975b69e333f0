#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tx {

namespace {

// Temporary files are named ".tallydex.PID.NAME.XXXXXX" beside their target: hidden from
// directory listings, and telling which process made them.
constexpr char temp_prefix[] = ".tallydex.";
constexpr int max_link_depth = 40;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permission bits a new file gets from this process (0666 less the umask).
mode_t new_file_mode() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// The temporary files that exist now, for remove_live_temporaries. A signal handler reads
// the table at any moment, so an entry is a single atomic pointer to a path that stays
// valid while it is entered; a file is created and entered, and left and renamed or
// removed, with the terminating signals blocked, so no signal falls between the two.
constexpr int live_table_size = 256;
std::atomic<const char*> live_temporaries[live_table_size];

void enter_live(const char* path) {
  for (std::atomic<const char*>& slot : live_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
  // A full table: the file is still removed on every ordinary way out, and a later run
  // removes it after a crash.
}

void leave_live(const char* path) {
  for (std::atomic<const char*>& slot : live_temporaries) {
    const char* entered = path;
    if (slot.compare_exchange_strong(entered, nullptr)) return;
  }
}

// Blocks every signal that can be caught while it lives, and restores the mask after.
class signals_held {
 public:
  signals_held() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~signals_held() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

void remove_live_temporaries() {
  for (std::atomic<const char*>& slot : live_temporaries) {
    if (const char* path = slot.load()) ::unlink(path);
  }
}

// The stream's side of an output_file: every write, seek and close goes to the file
// descriptor, and the first failure is recorded in the output_file.
struct output_cookie {
  static ssize_t write(void* cookie, const char* buf, size_t size) {
    auto* out = static_cast<output_file*>(cookie);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(out->fd_, buf + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out->note_failure("write", n < 0 ? errno : ENOSPC);
        return 0;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  static int seek(void* cookie, off64_t* offset, int whence) {
    auto* out = static_cast<output_file*>(cookie);
    const off_t at = ::lseek(out->fd_, static_cast<off_t>(*offset), whence);
    if (at < 0) {
      // A FIFO written in place cannot seek; its totals lines stay as they are.
      if (errno != ESPIPE) out->note_failure("seek", errno);
      return -1;
    }
    *offset = at;
    return 0;
  }

  static int close(void* cookie) {
    auto* out = static_cast<output_file*>(cookie);
    const int fd = out->fd_;
    out->fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      out->note_failure("close", errno);
      return -1;
    }
    return 0;
  }
};

output_file::~output_file() { discard(); }

void output_file::note_failure(const char* step, int err) {
  if (error_ != 0) return;
  error_ = err != 0 ? err : EIO;
  step_ = step;
}

int output_file::create_temporary(const struct stat* existing) {
  const std::string dir = directory_of(target_);
  temp_ = dir + "/" + temp_prefix + std::to_string(::getpid()) + "." + base_of(target_) +
          ".XXXXXX";
  int fd;
  {
    const signals_held held;
    fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd >= 0) enter_live(temp_.c_str());
  }
  if (fd >= 0) {
    temp_live_ = true;
    const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : new_file_mode();
    if (::fchmod(fd, mode) != 0) { /* the temporary file's own mode stays: not worth a failure */ }
  }
  return fd;
}

bool output_file::attach_stream(int fd) {
  fd_ = fd;
  cookie_io_functions_t io = {nullptr, &output_cookie::write, &output_cookie::seek,
                              &output_cookie::close};
  stream_ = ::fopencookie(this, "w+", io);
  if (stream_ == nullptr) {
    note_failure("create", errno);
    ::close(fd_);
    fd_ = -1;
    discard();
    return false;
  }
  return true;
}

bool output_file::open(const std::string& host) {
  target_ = resolve_links(host);
  struct stat sb;
  const bool exists = ::stat(target_.c_str(), &sb) == 0;
  if (exists) {
    target_dev_ = sb.st_dev;
    target_ino_ = sb.st_ino;
  }
  int fd = -1;
  if (!exists || S_ISREG(sb.st_mode)) {
    fd = create_temporary(exists ? &sb : nullptr);
    if (fd < 0 && (!exists || (errno != EACCES && errno != EPERM && errno != EROFS))) {
      note_failure("create", errno);
      temp_.clear();
      return false;
    }
  }
  if (fd < 0) {
    // Written in place: a device, a FIFO, or a file whose directory is closed to us.
    temp_.clear();
    fd = ::open(target_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      note_failure("create", errno);
      return false;
    }
  }
  return attach_stream(fd);
}

bool output_file::commit(bool date_back) {
  if (stream_ == nullptr) return error_ == 0;
  if (std::fflush(stream_) != 0) note_failure("flush", errno);
  std::FILE* s = stream_;
  stream_ = nullptr;
  if (std::fclose(s) != 0) note_failure("close", errno);
  if (error_ != 0) {
    discard();
    return false;
  }
  if (temp_live_) {
    const signals_held held;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      note_failure("rename", errno);
      ::unlink(temp_.c_str());
    }
    leave_live(temp_.c_str());
    temp_live_ = false;
    if (error_ != 0) return false;
  }
  if (date_back) {
    struct stat sb;
    if (::stat(target_.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
      const struct timespec epoch[2] = {{0, 0}, {0, 0}};
      ::utimensat(AT_FDCWD, target_.c_str(), epoch, 0);
    }
  }
  return true;
}

void output_file::discard() {
  if (stream_ != nullptr) {
    std::FILE* s = stream_;
    stream_ = nullptr;
    std::fclose(s);
  }
  if (temp_live_) {
    const signals_held held;
    ::unlink(temp_.c_str());
    leave_live(temp_.c_str());
    temp_live_ = false;
  }
}

std::string resolve_links(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat sb;
    if (::lstat(p.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return p;
    std::string link(static_cast<std::size_t>(sb.st_size > 0 ? sb.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return p;
    link.resize(static_cast<std::size_t>(n));
    p = link[0] == '/' ? link : directory_of(p) + "/" + link;
  }
  return p;
}

void remove_stale_temporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::size_t prefix_length = sizeof temp_prefix - 1;
  while (const struct dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, temp_prefix, prefix_length) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + prefix_length, &end, 10);
    if (end == e->d_name + prefix_length || *end != '.' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace tx
