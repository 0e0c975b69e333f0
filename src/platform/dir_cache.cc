#include "platform/dir_cache.h"

#include <clocale>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <condition_variable>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

#include "platform/host_path.h"

namespace tx {

namespace {

// A directory with more names than this is searched without keeping them, so that the
// memory kept stays small whatever the directories hold.
constexpr std::size_t max_kept_names = 20000;
// Directories whose names are kept at most; the oldest is forgotten first.
constexpr std::size_t max_kept_directories = 64;

// What tells that a directory is unchanged.
struct dir_stamp {
  struct timespec modified {};
  struct timespec changed {};
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;

  bool operator==(const dir_stamp& o) const {
    return modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
           device == o.device && inode == o.inode && size == o.size;
  }
};

long long nanoseconds(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The clock the kernel stamps files with.
struct timespec file_clock() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool stamp_of(const std::string& dir, dir_stamp* out) {
  struct stat sb;
  if (::stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return false;
  out->modified = sb.st_mtim;
  out->changed = sb.st_ctim;
  out->device = sb.st_dev;
  out->inode = sb.st_ino;
  out->size = sb.st_size;
  return true;
}

// The entries of one directory that fold to one name: the first in listing order, and how
// many there are.
struct folded_entries {
  std::string first;
  std::size_t count = 0;
};

// The kept names of one directory, by their names folded (every byte through tolower,
// which is how strcasecmp compares).
struct dir_names {
  dir_stamp stamp;
  unsigned long long read = 0;  // which read made them (reads are numbered from 1)
  bool settled = false;  // read after the clock passed the last change, or kept up to date since
  std::unordered_map<std::string, folded_entries> by_folded;
  unsigned long long used = 0;  // when last used, for forgetting the oldest
};

class dir_cache {
 public:
  std::string find(const std::string& dir, const std::string& name) EXCLUDES(mutex_) {
    mutex_lock hold(mutex_);
    while (changing_.count(dir) != 0) hold.wait(change_ended_);
    refresh_folding();
    dir_stamp now;
    if (!stamp_of(dir, &now)) return scan(dir, name);
    auto it = dirs_.find(dir);
    if (it == dirs_.end() || !(it->second.stamp == now) || !it->second.settled) {
      if (it != dirs_.end()) dirs_.erase(it);
      bool failed = false;
      if (!read(dir, now, &failed)) return failed ? std::string() : scan(dir, name);
      it = dirs_.find(dir);
    }
    it->second.used = ++clock_;
    auto hit = it->second.by_folded.find(fold(name));
    return hit == it->second.by_folded.end() ? std::string() : hit->second.first;
  }

  // Begins an own change of dir: the number of the read that made its kept names when
  // they are still current, else none (and stale names are dropped).
  std::optional<unsigned long long> begin_change(const std::string& dir) EXCLUDES(mutex_) {
    mutex_lock hold(mutex_);
    while (changing_.count(dir) != 0) hold.wait(change_ended_);
    changing_.insert(dir);
    auto it = dirs_.find(dir);
    if (it == dirs_.end()) return std::nullopt;
    dir_stamp now;
    if (stamp_of(dir, &now) && it->second.stamp == now) return it->second.read;
    dirs_.erase(it);
    return std::nullopt;
  }

  // Ends an own change. Names still from the read `kept` that the change began with take
  // it in: settled ones are changed as the change tells; names read too soon after an
  // earlier change are read again now, and from then on kept up to date by our changes.
  // Other names of dir (none can be read while the change lasts) are dropped.
  void end_change(const std::string& dir, std::optional<unsigned long long> kept,
                  const std::vector<std::pair<std::string, bool>>& names) EXCLUDES(mutex_) {
    mutex_lock hold(mutex_);
    changing_.erase(dir);
    change_ended_.notify_all();
    auto it = dirs_.find(dir);
    if (it == dirs_.end()) return;
    if (!kept || it->second.read != *kept) {
      dirs_.erase(it);
    } else if (!it->second.settled) {
      dirs_.erase(it);
      dir_stamp now;
      bool failed = false;
      if (stamp_of(dir, &now) && read(dir, now, &failed)) dirs_.find(dir)->second.settled = true;
    } else if (!apply(it->second, dir, names)) {
      dirs_.erase(it);
    }
  }

  void forget() EXCLUDES(mutex_) {
    mutex_lock hold(mutex_);
    dirs_.clear();
  }

  unsigned long long reads() EXCLUDES(mutex_) {
    mutex_lock hold(mutex_);
    return reads_;
  }

 private:
  // Rebuilds the folding table when the program's locale changed (the terminal sets it).
  void refresh_folding() REQUIRES(mutex_) {
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    const std::string name = locale != nullptr ? locale : "";
    if (folding_ready_ && name == locale_) return;
    locale_ = name;
    for (int c = 0; c < 256; ++c) folding_[c] = static_cast<char>(std::tolower(c));
    folding_ready_ = true;
    dirs_.clear();
  }

  std::string fold(const std::string& name) const REQUIRES(mutex_) {
    std::string out = name;
    for (char& c : out) c = folding_[static_cast<unsigned char>(c)];
    return out;
  }

  // Reads dir's names, which had the stamp `seen` before the read. False when it cannot
  // be read or holds too many names to keep; *failed is set when reading its names failed
  // (the error is noted for take_folder_read_errors).
  bool read(const std::string& dir, const dir_stamp& seen, bool* failed) REQUIRES(mutex_) {
    const struct timespec clock = file_clock();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    dir_names names;
    names.read = ++reads_;
    names.stamp = seen;
    names.settled = names_read_after_change(seen.modified, seen.changed, clock);
    bool kept = true;
    for (std::size_t n = 0;; ++n) {
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) {
          // A read error, not the end of the names: nothing is kept, the look-up fails.
          note_folder_read_error(dir, errno);
          *failed = true;
          kept = false;
        }
        break;
      }
      if (n >= max_kept_names) {
        kept = false;
        break;
      }
      folded_entries& f = names.by_folded[fold(e->d_name)];
      if (f.count++ == 0) f.first = e->d_name;
    }
    ::closedir(d);
    if (!kept) return false;
    if (dirs_.size() >= max_kept_directories) forget_oldest();
    dirs_.emplace(dir, std::move(names));
    return true;
  }

  void forget_oldest() REQUIRES(mutex_) {
    auto oldest = dirs_.begin();
    for (auto it = dirs_.begin(); it != dirs_.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    dirs_.erase(oldest);
  }

  // The search without kept names: the directory read to the first match. A read error
  // before it is noted and gives no match.
  std::string scan(const std::string& dir, const std::string& name) REQUIRES(mutex_) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return {};
    ++reads_;
    std::string found;
    for (;;) {
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) note_folder_read_error(dir, errno);
        break;
      }
      if (::strcasecmp(e->d_name, name.c_str()) == 0) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    return found;
  }

  // Takes an own change into kept names. False when the names cannot say what a listing
  // of the directory would now give first (a second name that folds like another one, or
  // the first of several removed).
  bool apply(dir_names& names, const std::string& dir,
             const std::vector<std::pair<std::string, bool>>& changes) REQUIRES(mutex_) {
    for (const auto& [name, added] : changes) {
      const std::string key = fold(name);
      auto it = names.by_folded.find(key);
      if (added) {
        if (it == names.by_folded.end()) {
          names.by_folded[key] = {name, 1};
        } else if (it->second.first != name) {
          return false;  // a second entry folding alike, or one we did not know of
        }
      } else if (it != names.by_folded.end()) {
        if (it->second.first == name && it->second.count > 1) return false;
        if (--it->second.count == 0) names.by_folded.erase(it);
      }
    }
    return stamp_of(dir, &names.stamp);
  }

  mutex mutex_;
  std::unordered_map<std::string, dir_names> dirs_ GUARDED_BY(mutex_);
  // The directories an own change is being made to: one change at a time, and look-ups
  // of the directory wait for its end (its stamp is in flux meanwhile).
  std::unordered_set<std::string> changing_ GUARDED_BY(mutex_);
  std::condition_variable change_ended_;
  unsigned long long clock_ GUARDED_BY(mutex_) = 0;
  unsigned long long reads_ GUARDED_BY(mutex_) = 0;
  std::string locale_ GUARDED_BY(mutex_);
  char folding_[256] GUARDED_BY(mutex_) = {};
  bool folding_ready_ GUARDED_BY(mutex_) = false;
};

// The folder read errors not yet taken, each folder once.
struct folder_errors {
  mutex lock;
  std::vector<folder_read_error> list GUARDED_BY(lock);
};

folder_errors& pending_folder_errors() {
  static folder_errors* e = new folder_errors;  // never destroyed: usable until the process ends
  return *e;
}

dir_cache& cache() {
  static dir_cache* c = new dir_cache;  // never destroyed: usable until the process ends
  return *c;
}

// A directory's host path as the names are kept under it: without trailing slashes, "."
// for the current directory.
std::string directory_key(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace

std::string find_case_blind(const std::string& dir, const std::string& name) {
  return cache().find(directory_key(dir), name);
}

own_directory_change::own_directory_change(const std::string& path)
    : dir_(directory_key(host_folder(path))) {
  kept_ = cache().begin_change(dir_);
}

own_directory_change::~own_directory_change() { cache().end_change(dir_, kept_, names_); }

void own_directory_change::added(const std::string& path) { names_.emplace_back(host_base_name(path), true); }

void own_directory_change::removed(const std::string& path) {
  names_.emplace_back(host_base_name(path), false);
}

bool names_read_after_change(const struct timespec& modified, const struct timespec& changed,
                             const struct timespec& clock_before_read) {
  // The grain of the times: the largest step of ten (up to a second) that both are
  // multiples of; whole seconds count as two, the coarsest grain in use.
  long long grain = 1;
  while (grain < 1'000'000'000 && modified.tv_nsec % (grain * 10) == 0 &&
         changed.tv_nsec % (grain * 10) == 0) {
    grain *= 10;
  }
  if (grain == 1'000'000'000) grain = 2'000'000'000;
  const long long last = std::max(nanoseconds(modified), nanoseconds(changed));
  return nanoseconds(clock_before_read) >= last + grain;
}

void note_folder_read_error(const std::string& folder, int error) {
  // A relative folder is said from the root, so that the message stands on its own.
  const std::string key = directory_key(host_absolute(directory_key(folder)));
  folder_errors& e = pending_folder_errors();
  mutex_lock hold(e.lock);
  for (const folder_read_error& f : e.list) {
    if (f.folder == key) return;
  }
  e.list.push_back({key, error});
}

std::vector<folder_read_error> take_folder_read_errors() {
  folder_errors& e = pending_folder_errors();
  mutex_lock hold(e.lock);
  return std::exchange(e.list, {});
}

void forget_directory_names() { cache().forget(); }

unsigned long long directory_reads() { return cache().reads(); }

}  // namespace tx
