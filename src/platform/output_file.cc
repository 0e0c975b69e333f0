#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/host_path.h"
#include "platform/signals.h"
#include "platform/worker_wait.h"

namespace tx {

namespace {

// Temporary files are named ".tallydex.PID.NAME.XXXXXX" beside their target: hidden from
// directory listings, and telling which process made them.
constexpr char temp_prefix[] = ".tallydex.";
constexpr int max_link_depth = 40;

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

// Blocks every signal that can be caught while it lives, but the faults of the thread's
// own code (which go to the crash handler whatever the mask), and restores the mask after.
class signals_held {
 public:
  signals_held() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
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

// ---------------------------------------------------------------------------------------
// The writer thread

output_writer::~output_writer() {
  wait_idle();
  std::thread thread;
  {
    mutex_lock hold(mutex_);
    stop_ = true;
    thread = std::move(thread_);
  }
  work_.notify_all();
  if (thread.joinable()) thread.join();
}

void output_writer::wait_idle() {
  mutex_lock hold(mutex_);
  wait_for_room(hold, [this]() REQUIRES(mutex_) { return waiting_.empty() && !busy_; });
}

std::unique_ptr<char[]> output_writer::take_buffer() {
  std::unique_ptr<char[]> b;
  {
    mutex_lock hold(mutex_);
    take_free(b);
  }
  if (b == nullptr) b.reset(new char[buffer_size]);
  return b;
}

void output_writer::take_free(std::unique_ptr<char[]>& buffer) {
  if (free_.empty()) return;
  buffer = std::move(free_.back());
  free_.pop_back();
}

void output_writer::submit(job j, std::unique_ptr<char[]>* refill) {
  mutex_lock hold(mutex_);
  if (!thread_.joinable() && !on_caller_) start();
  bool wake = false;
  if (on_caller_) {
    // No thread could be had: the job is done here and now.
    hold.unlock();
    do_job(j);
    hold.lock();
    recycle(std::move(j.data));
  } else {
    wait_for_room(hold, [this]() REQUIRES(mutex_) { return waiting_.size() < max_waiting; });
    waiting_.push_back(std::move(j));
    // Every job wakes a sleeping thread: a job left waiting for a later one could wait
    // for as long as the caller does something else (a key, the end of the run).
    wake = sleeping_;
  }
  if (refill != nullptr) take_free(*refill);
  hold.unlock();
  if (wake) work_.notify_one();
  if (refill != nullptr && *refill == nullptr) refill->reset(new char[buffer_size]);
}

void output_writer::start() {
  if (!start_worker(&thread_, [this] { run(); })) on_caller_ = true;
}

void output_writer::do_job(job& j) {
  if (j.size > 0) j.file->write_out(j.data.get(), j.size);
  if (j.finish) j.file->complete(j.date_back);
}

void output_writer::recycle(std::unique_ptr<char[]> buffer) {
  if (buffer != nullptr && free_.size() < max_waiting) free_.push_back(std::move(buffer));
}

void output_writer::run() {
  mutex_lock hold(mutex_);
  std::deque<job> taken;  // every job that waited when the thread came for work
  for (;;) {
    wait_for_work(work_, hold, sleeping_,
                  [this]() REQUIRES(mutex_) { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    taken.swap(waiting_);
    busy_ = true;
    const bool room_made = room_waiters_ > 0;
    hold.unlock();
    if (room_made) room_.notify_all();
    for (job& j : taken) do_job(j);
    hold.lock();
    for (job& j : taken) recycle(std::move(j.data));
    taken.clear();
    busy_ = false;
    if (room_waiters_ > 0) room_.notify_all();
  }
}

// ---------------------------------------------------------------------------------------
// The output file

output_file::~output_file() { discard(); }

void output_file::note_failure(const char* step, int err) {
  if (error_ != 0) return;
  error_ = err != 0 ? err : EIO;
  step_ = step;
}

int output_file::create_temporary(const struct stat* existing) {
  const std::string dir = host_folder(target_);
  temp_ = dir + "/" + temp_prefix + std::to_string(::getpid()) + "." + host_base_name(target_) +
          ".XXXXXX";
  int fd;
  {
    own_directory_change change(temp_);
    const signals_held held;
    fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd >= 0) {
      enter_live(temp_.c_str());
      change.added(temp_);
    }
  }
  if (fd >= 0) {
    temp_live_ = true;
    const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : new_file_mode();
    if (::fchmod(fd, mode) != 0) { /* the temporary file's own mode stays: not worth a failure */ }
  }
  return fd;
}

std::string output_file::reason() const {
  std::string text = error_ != 0 ? std::strerror(error_) : "";
  if (!detail_.empty()) text = detail_ + " (" + text + ")";
  return text;
}

bool output_file::open(const std::string& host) {
  target_ = host;
  if (const refused_link refused = first_refused_link(host); !refused.link.empty()) {
    note_failure("open", EACCES);
    detail_ = "symbolic link " + refused.link + " not followed: its owner (uid " +
              std::to_string(refused.owner) +
              ") is neither this user nor the owner of its folder, which others may write";
    return false;
  }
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
    // Written in place: a device, a FIFO, or a file whose directory is closed to us. The
    // open does not wait for a FIFO's reader, and the target's links were all followed
    // above, so a link put there since is not.
    temp_.clear();
    fd = ::open(target_.c_str(),
                O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      const int err = errno;
      note_failure("open", err);
      if (err == ENXIO && S_ISFIFO(sb.st_mode)) detail_ = "no process reads the FIFO";
      return false;
    }
    // A FIFO cannot seek: its totals lines go where the listing stands.
    seekable_ = !(::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE);
  }
  fd_ = fd;
  return true;
}

void output_file::write_on(const char* data, std::size_t size) {
  if (size == 0 || fd_ < 0 || handed_over_) return;
  if (buffer_ == nullptr) {
    buffer_ = writer_->take_buffer();
    capacity_ = output_writer::buffer_size;
  }
  while (size > 0) {
    std::size_t n = capacity_ - fill_;
    if (n == 0) {
      hand_over(false, false);
      n = capacity_;
    }
    if (n > size) n = size;
    std::memcpy(buffer_.get() + fill_, data, n);
    fill_ += n;
    data += n;
    size -= n;
  }
}

void output_file::hand_over(bool finish, bool date_back) {
  output_writer::job j;
  j.file = this;
  j.size = fill_;
  j.finish = finish;
  j.date_back = date_back;
  flushed_ += static_cast<std::int64_t>(fill_);
  fill_ = 0;
  std::unique_ptr<char[]>* refill = nullptr;
  if (j.size > 0) {
    j.data = std::move(buffer_);
    if (!finish) refill = &buffer_;  // the buffer to go on with
  }
  if (finish) {
    buffer_.reset();
    capacity_ = 0;
  }
  writer_->submit(std::move(j), refill);
}

void output_file::patch(std::int64_t pos, const char* text, std::size_t size) {
  if (fd_ < 0 || handed_over_) return;
  if (!seekable_ || pos < 0) {
    write(text, size);  // no place to go back to: the text goes where the file stands
    return;
  }
  patches_.emplace_back(pos, std::string(text, size));
}

void output_file::finish(bool date_back) {
  if (fd_ < 0 || handed_over_) return;
  handed_over_ = true;
  hand_over(true, date_back);
}

namespace {

// How long a write to a full FIFO or device waits for room before it looks for a break
// signal again.
constexpr int room_wait_ms = 100;

// Waits until descriptor fd (opened without waiting) takes bytes again: true then (or when
// it fails, which the next write tells), false once a break signal has arrived.
bool wait_for_room(int fd) {
  for (;;) {
    if (break_requested()) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    if (::poll(&p, 1, room_wait_ms) > 0) return true;
  }
}

// Writes all of data to fd: where the file stands, or at file position `at` when that is
// not negative. 0, or the errno of the write that failed (ENOSPC for one that wrote nothing,
// EINTR for one to a full FIFO or device that a break signal gave up).
int write_fully(int fd, const char* data, std::size_t size, std::int64_t at) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = at < 0 ? ::write(fd, data + done, size - done)
                             : ::pwrite(fd, data + done, size - done,
                                        static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for_room(fd)) return EINTR;
      continue;
    }
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void output_file::write_out(const char* data, std::size_t size) {
  if (error_ != 0) return;
  if (const int err = write_fully(fd_, data, size, -1); err != 0) note_failure("write", err);
}

void output_file::complete(bool date_back) {
  for (const auto& [pos, text] : patches_) {
    if (error_ != 0) break;
    if (const int err = write_fully(fd_, text.data(), text.size(), pos); err != 0) {
      note_failure("write", err);
    }
  }
  patches_.clear();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) note_failure("close", errno);
  if (error_ != 0) {
    remove_temporary();
  } else if (temp_live_) {
    own_directory_change change(temp_);
    const signals_held held;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      note_failure("rename", errno);
      ::unlink(temp_.c_str());
    } else {
      change.added(target_);  // the temporary file lies in the target's directory
    }
    change.removed(temp_);
    leave_live(temp_.c_str());
    temp_live_ = false;
  }
  if (error_ == 0 && date_back) {
    struct stat sb;
    if (::lstat(target_.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
      const struct timespec epoch[2] = {{0, 0}, {0, 0}};
      ::utimensat(AT_FDCWD, target_.c_str(), epoch, AT_SYMLINK_NOFOLLOW);
    }
  }
  done_.store(true, std::memory_order_release);
}

void output_file::remove_temporary() {
  if (!temp_live_) return;
  own_directory_change change(temp_);
  const signals_held held;
  ::unlink(temp_.c_str());
  change.removed(temp_);
  leave_live(temp_.c_str());
  temp_live_ = false;
}

void output_file::discard() {
  // The writer may still hold buffers of this file (none once it has finished with it).
  if (handed_over_ ? !finished() : flushed_ > 0) writer_->wait_idle();
  if (fd_ < 0 && !temp_live_) return;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  remove_temporary();
  buffer_.reset();
  capacity_ = 0;
  fill_ = 0;
}

namespace {

// True when the symbolic link described by `link` (its lstat), standing in folder `dir`,
// may be followed: it is ours or the folder owner's, or no one but the folder's owner may
// write the folder (so no one else can have put it there).
bool may_follow(const struct stat& link, const std::string& dir) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat d;
  if (::stat(dir.c_str(), &d) != 0) return false;
  return link.st_uid == d.st_uid || (d.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Appends the components of `path` to `todo`, the last one first (todo is taken from its
// back).
void push_components(std::vector<std::string>& todo, const std::string& path) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) todo.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

// The text of the symbolic link at `p`, whose lstat is `sb`; false when it cannot be read.
bool read_link(const std::string& p, const struct stat& sb, std::string* text) {
  std::string link(static_cast<std::size_t>(sb.st_size > 0 ? sb.st_size : 255) + 1, '\0');
  const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
  link.resize(static_cast<std::size_t>(n));
  *text = std::move(link);
  return true;
}

}  // namespace

refused_link first_refused_link(const std::string& path) {
  refused_link refused;
  std::string done = !path.empty() && path[0] == '/' ? "/" : "";  // the walked part
  std::vector<std::string> todo;
  push_components(todo, path);
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    std::string p = done.empty() ? part : done.back() == '/' ? done + part : done + "/" + part;
    struct stat sb;
    if (::lstat(p.c_str(), &sb) != 0) return refused;  // the rest does not exist
    if (!S_ISLNK(sb.st_mode)) {
      done = std::move(p);
      continue;
    }
    const std::string dir = done.empty() ? "." : done;
    if (!may_follow(sb, dir)) {
      refused.link = p;
      refused.owner = sb.st_uid;
      refused.folder = dir;
      return refused;
    }
    std::string text;
    if (++links > max_link_depth || !read_link(p, sb, &text)) return refused;
    if (text[0] == '/') done = "/";
    push_components(todo, text);
  }
  return refused;
}

std::string resolve_links(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat sb;
    if (::lstat(p.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return p;
    std::string link;
    if (!may_follow(sb, host_folder(p)) || !read_link(p, sb, &link)) return p;
    p = link[0] == '/' ? link : host_folder(p) + "/" + link;
  }
  return p;
}

void remove_stale_temporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::size_t prefix_length = sizeof temp_prefix - 1;
  for (;;) {
    errno = 0;
    const struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) note_folder_read_error(dir, errno);
      break;
    }
    if (std::strncmp(e->d_name, temp_prefix, prefix_length) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + prefix_length, &end, 10);
    if (end == e->d_name + prefix_length || *end != '.' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + e->d_name;
    own_directory_change change(path);
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) change.removed(path);
  }
  ::closedir(d);
}

}  // namespace tx
