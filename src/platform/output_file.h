// Output files that readers never see half-written, written by a thread of their own.
//
// A listing or bulletin is written to a temporary file in its target's directory and
// renamed over the target only when every write and the close succeeded; until then
// (and forever, when a step fails or the run stops) the target keeps its old contents. A
// target that is a symbolic link is replaced at the link's final target, so the link keeps
// working; the old file's permission bits are kept. A target that exists and is not a
// regular file (a device such as /dev/null, a FIFO) is written in place, as is a target
// whose directory does not let us create the temporary file.
//
// What is written is gathered in the file's buffer; full buffers, and at the end the rest,
// the patches and the renaming, are done by one output_writer thread in the order they
// were handed over. The writer holds a bounded number of buffers, so the memory used stays
// the same however much is written. The file records the first OS error of any of its
// steps, with the step's name, so the failure can be reported with its reason once the
// writer is done with the file.
//
// An output is only what it claims to be. A symbolic link on the way to it (the output
// itself, a link its link names, or a folder of its path) is followed only when its owner
// is the user running the program or the owner of the folder the link stands in, or when
// no one but that folder's owner may write the folder; any other link (one planted in a
// shared, world-writable folder) refuses the output before anything is created. A FIFO or
// device is opened without waiting: a FIFO that no process reads fails at once. A write to
// a FIFO or device waits for room only until a break signal arrives (signals.h); then it
// fails, so a run whose reader stopped reading still ends.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tx {

class output_file;

// The thread that writes the output files' buffers.
//
// Contract. Producer: the thread that owns the output_files (the main thread) hands jobs
// over with submit(), in order; a job is a full buffer of one file, or a file's end (its
// last bytes, patches, close and rename). Consumer: the writer thread, which takes every
// waiting job at once and does them in the order handed over. Buffers: a buffer belongs to
// the output_file that fills it, then to its job until the job is done, then to free_
// (under the lock) until a file takes it again; at most max_waiting jobs wait, so memory
// stays bounded and a producer that is too far ahead waits for room. A file's own state
// (descriptor, patches, error) belongs to the producer until its end is handed over, to the
// writer from then until the writer sets the file's done flag (release), and to the
// producer again once it has seen that flag (acquire). Wake-up: a job handed over while
// the thread sleeps wakes it at once (a napping thread finds it within worker_nap_length),
// so nothing waits for a later call of the producer.
// Errors: an OS error of a job is kept in its output_file (note_failure), read by the
// producer once the file is finished; the thread itself never fails. Shutdown: the
// destructor waits until everything handed over is done, then stops and joins the thread.
// With no thread to be had, jobs are done by the producer inside submit().
class output_writer {
 public:
  // Bytes of each buffer (and so of each write), and the most buffers waiting for the
  // thread at one time. Measured with the listing benchmark's boards (855 files; 375 MB
  // at 200,000 entries, 1.9 GB at 1,000,000, nearly all of it still dirty in the page
  // cache at the end) on Linux 6.18, ext4, 2 processors, 24 GB of memory, sizes taken in
  // turn: against 32 KiB writes, 128 KiB writes took 0.80 (walk order) to 0.93 (random
  // order) of the median wall time at a million entries and 0.85-1.0 at 200,000, with
  // less CPU and system time; 64 KiB gained less, 256 KiB (or buffers growing with the
  // file) no more while holding more memory.
  static constexpr std::size_t buffer_size = 128 * 1024;
  // The thread takes every waiting buffer at once, so up to twice as many are handed over;
  // with the free list and the open files' own buffers a run's peak memory stays near
  // 10 MiB however many entries it lists.
  static constexpr std::size_t max_waiting = 16;

  output_writer() = default;
  ~output_writer();
  output_writer(const output_writer&) = delete;
  output_writer& operator=(const output_writer&) = delete;

  // Waits until everything handed over has been done.
  void wait_idle() EXCLUDES(mutex_);

 private:
  friend class output_file;

  struct job {
    output_file* file = nullptr;
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    bool finish = false;     // then: patches, close, rename, dating back
    bool date_back = false;
  };

  // A buffer to fill: a free one, else a new one.
  std::unique_ptr<char[]> take_buffer() EXCLUDES(mutex_);
  // Moves a free buffer, when there is one, into buffer.
  void take_free(std::unique_ptr<char[]>& buffer) REQUIRES(mutex_);
  // Hands a job over; waits while max_waiting jobs are waiting. With refill, also puts a
  // buffer to fill there, as take_buffer does.
  void submit(job j, std::unique_ptr<char[]>* refill = nullptr) EXCLUDES(mutex_);
  // Starts the thread; when none can be had, jobs are done by the caller of submit.
  void start() REQUIRES(mutex_);
  // The thread's loop.
  void run() EXCLUDES(mutex_);
  static void do_job(job& j);
  // Keeps a written buffer for reuse.
  void recycle(std::unique_ptr<char[]> buffer) REQUIRES(mutex_);
  // Waits until ready() holds; the thread wakes such waiters only.
  template <class Ready>
  void wait_for_room(mutex_lock& hold, Ready ready) REQUIRES(mutex_) {
    if (ready()) return;
    ++room_waiters_;
    while (!ready()) hold.wait(room_);
    --room_waiters_;
  }

  mutex mutex_;
  std::condition_variable work_;   // a job waits, or stop
  std::condition_variable room_;   // a job was taken, or the thread went idle
  std::deque<job> waiting_ GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<char[]>> free_ GUARDED_BY(mutex_);
  bool busy_ GUARDED_BY(mutex_) = false;      // the thread does jobs it has taken
  bool stop_ GUARDED_BY(mutex_) = false;
  bool sleeping_ GUARDED_BY(mutex_) = false;  // the thread waits to be woken
  int room_waiters_ GUARDED_BY(mutex_) = 0;   // callers waiting for room or for idleness
  bool on_caller_ GUARDED_BY(mutex_) = false; // no thread: jobs are done by submit's caller
  std::thread thread_ GUARDED_BY(mutex_);
};

class output_file {
 public:
  explicit output_file(std::shared_ptr<output_writer> writer) : writer_(std::move(writer)) {}
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Discards a file that was neither finished nor discarded.
  ~output_file();

  // Opens host path `host` for writing (created empty). False with error(),
  // failed_step() and reason() set when it cannot be done (a link that may not be
  // followed, a FIFO without a reader, ...); nothing is created or changed then.
  bool open(const std::string& host);

  // Appends bytes. A write that fails is found by the writer and kept as error().
  void write(const char* data, std::size_t size) {
    if (size != 0 && size <= capacity_ - fill_) {
      std::memcpy(buffer_.get() + fill_, data, size);
      fill_ += size;
    } else {
      write_on(data, size);
    }
  }

  // The file position the next byte goes to; -1 for a target that cannot seek (a FIFO).
  std::int64_t position() const { return seekable_ ? flushed_ + static_cast<std::int64_t>(fill_) : -1; }

  // Writes text over the bytes at `pos`, once everything before has been written. On a
  // target that cannot seek, or for a negative position, the text is appended where the
  // file stands.
  void patch(std::int64_t pos, const char* text, std::size_t size);

  // Hands the rest to the writer, which writes it and the patches, closes the file and
  // puts it in place; with date_back its modification time is set to the epoch. When a step
  // fails (now or earlier) the temporary file is removed and the target keeps its old
  // contents. Nothing more may be written. See finished().
  void finish(bool date_back);

  // True once the writer is done with a finished file; error() then tells how it went.
  bool finished() const { return done_.load(std::memory_order_acquire); }

  // Closes the file and removes the temporary file, once the writer is done with it; the
  // target stays as it was.
  void discard();

  // The first OS error (an errno value) of any step, 0 when none; the step's name
  // ("create", "write", "close", "rename"), or "" when none failed. Read them
  // before the file is opened or once it is finished.
  int error() const { return error_; }
  const char* failed_step() const { return step_; }
  // Why the step failed, for a report: the system's text for error(), with what was found
  // where it tells more (the link that was not followed, a FIFO that no process reads).
  std::string reason() const;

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
  friend class output_writer;

  // Creates the temporary file beside the target with the mode of the target `existing`
  // (null: of a new file). Its descriptor, or -1 with errno set.
  int create_temporary(const struct stat* existing);
  // write() when the buffer cannot take the bytes: full buffers go to the writer.
  void write_on(const char* data, std::size_t size);
  // Hands the buffer's bytes to the writer (with finish: the file's end).
  void hand_over(bool finish, bool date_back);
  // The writer's side: one buffer, and the end of the file.
  void write_out(const char* data, std::size_t size);
  void complete(bool date_back);
  void remove_temporary();

  // Who touches what (see output_writer): open() sets the fields before any job is handed
  // over. From then on the producer alone uses buffer_, capacity_, fill_, flushed_,
  // handed_over_, and patches_ until finish(); the writer alone changes error_ and step_
  // (a write that failed) and, at the end, fd_, temp_live_ and patches_. What the writer
  // changed is read by the producer only once it has seen done_ set (finished()).
  std::shared_ptr<output_writer> writer_;
  int fd_ = -1;
  bool seekable_ = true;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t fill_ = 0;
  std::int64_t flushed_ = 0;  // bytes handed to the writer
  std::vector<std::pair<std::int64_t, std::string>> patches_;
  bool handed_over_ = false;  // finish() was called
  std::atomic<bool> done_{false};
  std::string target_;
  std::string temp_;
  bool temp_live_ = false;
  int error_ = 0;
  const char* step_ = "";
  std::string detail_;  // what reason() says beside the system's text, when anything
  dev_t target_dev_ = 0;
  ino_t target_ino_ = 0;
};

// A symbolic link that an output is not written through (see the top of this file).
struct refused_link {
  std::string link;    // its host path; empty when no link was refused
  uid_t owner = 0;     // its owner
  std::string folder;  // the folder it stands in
};

// The first symbolic link met on the way to host path `path`, walked as the system walks
// it (every folder of the path and every link's text), that may not be followed; an
// empty `link` when there is none. A part of the path that does not exist ends the walk.
refused_link first_refused_link(const std::string& path);

// The final target of host path `path`: symbolic links followed (at most 40), relative
// link texts taken from the link's directory. A path that is not a link is returned as is;
// the walk stops at a link that may not be followed, which is returned.
std::string resolve_links(const std::string& path);

// Removes every temporary file of this process that exists now. Async-signal-safe (unlink
// only, over a fixed table that each file enters and leaves with signals blocked), so a
// handler of a signal that ends the process can call it at any moment.
void remove_live_temporaries();

// Removes the temporary files that runs which no longer exist left in directory `dir`
// (after a SIGKILL or a power cut). Temporary files of running processes stay. A folder
// whose names cannot be read is noted for take_folder_read_errors.
void remove_stale_temporaries(const std::string& dir);

}  // namespace tx
