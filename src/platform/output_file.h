// Output files that readers never see half-written.
//
// A listing or bulletin is written to a temporary file in its target's directory and
// renamed over the target only when every write, seek, flush and close succeeded; until
// then (and forever, when a step fails or the run stops) the target keeps its old
// contents. A target that is a symbolic link is replaced at the link's final target, so the
// link keeps working; the old file's permission bits are kept. A target that exists and is
// not a regular file (a device such as /dev/null, a FIFO) is written in place, as is a
// target whose directory does not let us create the temporary file.
//
// The stream records the first OS error of any of its steps, with the step's name, so the
// failure can be reported with its reason after the fact.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace tx {

class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Discards a file that was neither committed nor discarded.
  ~output_file();

  // Opens host path `host` for writing and update (created empty). False with error()
  // and failed_step() set when it cannot be done; nothing is created then.
  bool open(const std::string& host);

  // The stream to write to; null when not open.
  std::FILE* stream() const { return stream_; }

  // Flushes and closes the stream and puts the file in place; with date_back its
  // modification time is set to the epoch. False with error() set when a step failed (or
  // had failed earlier): the temporary file is removed and the target keeps its old
  // contents. Nothing when not open.
  bool commit(bool date_back);

  // Closes the stream and removes the temporary file; the target stays as it was.
  void discard();

  // The first OS error (an errno value) of any step, 0 when none; the step's name
  // ("create", "write", "seek", "flush", "close", "rename"), or "" when none failed.
  int error() const { return error_; }
  const char* failed_step() const { return step_; }

  // The host path that is (or would be) replaced: a link's final target.
  const std::string& target() const { return target_; }
  // The temporary file's path while it exists, else null.
  const char* temporary_path() const { return temp_live_ ? temp_.c_str() : nullptr; }
  // The device and inode of the target (0, 0 when it does not exist).
  dev_t target_device() const { return target_dev_; }
  ino_t target_inode() const { return target_ino_; }

  // Records err as the failure of step unless an earlier one is recorded.
  void note_failure(const char* step, int err);

 private:
  // Creates the temporary file beside the target with the mode of the target `existing`
  // (null: of a new file). Its descriptor, or -1 with errno set.
  int create_temporary(const struct stat* existing);
  // Makes the stream that writes through fd. False (the failure noted, fd closed and the
  // temporary file removed) when it cannot be made.
  bool attach_stream(int fd);

  std::FILE* stream_ = nullptr;
  int fd_ = -1;
  std::string target_;
  std::string temp_;
  bool temp_live_ = false;
  int error_ = 0;
  const char* step_ = "";
  dev_t target_dev_ = 0;
  ino_t target_ino_ = 0;

  friend struct output_cookie;
};

// The final target of host path `path`: symbolic links followed (at most 40), relative
// link texts taken from the link's directory. A path that is not a link is returned as is.
std::string resolve_links(const std::string& path);

// Removes every temporary file of this process that exists now. Async-signal-safe (unlink
// only, over a fixed table that each file enters and leaves with signals blocked), so a
// handler of a signal that ends the process can call it at any moment.
void remove_live_temporaries();

// Removes the temporary files that runs which no longer exist left in directory `dir`
// (after a SIGKILL or a power cut). Temporary files of running processes stay.
void remove_stale_temporaries(const std::string& dir);

}  // namespace tx
