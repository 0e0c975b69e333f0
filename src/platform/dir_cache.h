// The names of the directories that host_path searches without regard to case, kept from
// one look-up to the next.
//
// A directory's names are read once and used again while the directory is unchanged: its
// modification and change times, device and inode are those seen when the names were read.
// Changes this process makes itself (the files it creates, renames and removes) are
// recorded as they are made, so they do not make the names be read again. A change by
// another process is seen at the next look-up, unless it falls into the same tick of the
// file system's clock as the read or as one of our own changes (the times cannot tell
// those apart).
//
// Safe to use from several threads.
#pragma once

#include <string>
#include <vector>

namespace tx {

// The entry of directory `dir` (a host path; "" is the current directory) whose name
// equals `name` without regard to case (as strcasecmp compares in the current locale),
// the first such in the order the directory lists its entries; "" when there is none or
// the directory cannot be read.
std::string find_case_blind(const std::string& dir, const std::string& name);

// A change of one directory's entries made by this process. While it lives, look-ups wait;
// the change is made between its construction and its end, and the names added and
// removed are told to it. When it ends, the directory's kept names take the change in,
// provided they were current when it began; otherwise they are dropped and read again
// at the next look-up.
class own_directory_change {
 public:
  // `path` is the host path of an entry of the directory (the file created or removed).
  explicit own_directory_change(const std::string& path);
  ~own_directory_change();
  own_directory_change(const own_directory_change&) = delete;
  own_directory_change& operator=(const own_directory_change&) = delete;

  // The entry named by the host path `path` (in the same directory) now exists / is gone.
  void added(const std::string& path);
  void removed(const std::string& path);

 private:
  std::string dir_;
  bool current_ = false;  // the kept names were current when the change began
  std::vector<std::pair<std::string, bool>> names_;  // name, added (else removed)
};

// Notes that reading the names of folder `folder` (a host path, kept made absolute) failed
// with errno `error`, for take_folder_read_errors; a folder already noted and not yet taken
// is noted once.
void note_folder_read_error(const std::string& folder, int error);

// Forgets every directory's names.
void forget_directory_names();

// How many times a directory has been read for a case-blind look-up, for tests and
// measurement.
unsigned long long directory_reads();

}  // namespace tx
