// The names of the directories that host_path searches without regard to case, kept from
// one look-up to the next.
//
// Freshness. A directory's names are read once and used again while its stamp is
// unchanged: device, inode, size, and modification and change times. The stamp is the only
// change counter the system offers a directory, and its times are as fine as the file
// system's clock, which the kernel reads once a tick: two changes within one tick can leave
// the same times. So names count as fresh only when they were read after the clock had
// passed the directory's last change (names_read_after_change): any change made later
// then carries later times and is seen at the next look-up, whatever the length of a tick.
// Names read sooner are read again at the next look-up. The clock compared is the kernel's
// own coarse clock, the one it stamps files with; a network file system whose server's
// clock runs behind ours can defeat the rule, as it defeats any use of the times.
//
// Changes this process makes itself (the files it creates, renames and removes) are
// recorded as they are made and taken into the kept names, which then take the
// directory's new stamp, so they do not make the names be read again. The one change this
// cannot see is another process's change to the same directory in the same tick as one of
// ours; it is seen once the directory changes again. Reading the names after each of our
// own changes instead would cost a read for each listing the run writes.
//
// Safe to use from several threads: the cache's lock is taken and let go within each call.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <vector>

namespace tx {

// The entry of directory `dir` (a host path; "" is the current directory) whose name
// equals `name` without regard to case (as strcasecmp compares in the current locale),
// the first such in the order the directory lists its entries; "" when there is none or
// the directory cannot be read.
std::string find_case_blind(const std::string& dir, const std::string& name);

// A change of one directory's entries made by this process: made between its construction
// and its end, with the names added and removed told to it. While it lives, look-ups of
// that directory and other own changes of it wait (the directory's stamp is in flux); other
// directories are not held up, and no lock is held meanwhile. When it ends, the
// directory's kept names take the change in, provided they were current when it began;
// otherwise they are dropped and read again at the next look-up.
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
  std::optional<unsigned long long> kept_;  // the kept names' read, when current at the start
  std::vector<std::pair<std::string, bool>> names_;  // name, added (else removed)
};

// True when names read from a directory whose last change has the times `modified` and
// `changed` can be trusted while those times stay: the file system's clock, read at
// `clock_before_read` before the read began, was already past the last change by a step of
// the times' own grain (a nanosecond for times with nanoseconds, else a step of ten, and two
// seconds for whole seconds, as some file systems keep only even ones).
bool names_read_after_change(const struct timespec& modified, const struct timespec& changed,
                             const struct timespec& clock_before_read);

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
