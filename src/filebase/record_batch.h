// A batch of variable-length records of one data file, fetched in file order.
//
// A walk through an index gives record positions in key order, which is seldom the order
// of the records in the data file. The batch takes the positions in key order, reads the
// records in position order, one read for neighbours that lie close together, and hands
// them back in key order: a sorted fetch by position, as a database fetches the rows an
// index yields.
//
// A read first takes a typical record's size from each position (learnt from the records
// read lately: the size that holds all but about one in fifty of them); a record that is
// longer than that, or that the read does not hold whole, is read again by itself with
// isam_kit::read_var_record. Every record gets exactly the result that read_var_record
// gives for its position: its data, or the same error code.
// The memory used is bounded by the batch's size limits and reused from batch to batch.
//
// The reads can be done by a batch_reader on a thread of its own while the batch before
// is being listed: plan() lays the reads out, the reader does them (the caller that comes
// to wait for them does those the reader has not come to yet), and settle() (on the kit's
// thread) checks each record and reads alone those the reads did not hold whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tx {

class isam_kit;

class record_batch {
 public:
  // Most positions a batch holds.
  static constexpr std::size_t max_records = 256;
  // Most bytes one read takes, and the widest gap between two records that one read still
  // spans (bytes read for nothing cost less than a read of their own).
  static constexpr std::size_t max_read = 128 * 1024;
  static constexpr std::size_t max_gap = 1024;

  // Empties the batch (its memory is kept for the next one).
  void clear();
  // Adds the position of the next record in key order; false (and nothing added) when
  // the batch is full.
  bool add(std::uint32_t position);
  std::size_t size() const { return records_.size(); }
  bool full() const { return records_.size() >= max_records; }

  // Reads every record of the batch from data file `file` of the kit, each as
  // read_var_record(file, position, buffer, buffer_size) would: plan(), the reads through
  // the kit, settle().
  void fetch(isam_kit& kit, int file, std::size_t buffer_size);

  // The steps of fetch. plan() orders the positions and lays out the reads; read_spans()
  // does them with descriptor fd of the data file (on any thread, touching nothing but
  // this batch), each read whose number it takes from `next` (which starts at 0; two
  // threads taking numbers from the same counter share the reads); settle() checks every
  // record read and reads the others alone.
  void plan();
  void read_spans(int fd, std::atomic<std::size_t>& next);
  void read_spans(isam_kit& kit, int file);  // the same through the kit, on its thread
  void settle(isam_kit& kit, int file, std::size_t buffer_size);

  // The record added i-th: 0 and its data and length, or the error code of its read.
  int result(std::size_t i) const { return records_[i].result; }
  const std::uint8_t* data(std::size_t i) const { return store_.data() + records_[i].offset; }
  std::size_t length(std::size_t i) const { return records_[i].length; }

  // The bytes read first from each position (for tests and measurement).
  std::size_t typical_read() const { return typical_read_; }

 private:
  struct record {
    std::uint32_t position = 0;
    int result = 0;
    std::size_t offset = 0;  // of its data in store_
    std::size_t length = 0;
  };
  // One read: the records order_[first, last), from the first one's header on.
  struct span {
    std::uint32_t start = 0;
    std::size_t size = 0;
    std::size_t at = 0;      // where it is read to in store_
    std::size_t got = 0;     // bytes read (fewer where the file ends)
    bool read = false;       // false: not read (the look-up failed); its records go alone
    std::size_t first = 0;
    std::size_t last = 0;
  };

  // Checks the records of one read and takes those it holds whole.
  void settle_span(isam_kit& kit, int file, std::size_t buffer_size, const span& s);
  // Reads one record by itself, as read_var_record does.
  void read_alone(isam_kit& kit, int file, std::size_t buffer_size, record& r);
  // Takes a record's length into the typical size.
  void learn(std::size_t length);

  std::vector<record> records_;       // in key order
  std::vector<std::uint32_t> order_;  // indexes into records_, by position
  std::vector<span> spans_;
  std::vector<std::size_t> alone_;    // records whose header would lie before the file
  std::vector<std::uint8_t> store_;   // the records' data
  std::size_t typical_read_ = 1024;
  // The lengths of the records read lately, by the reads that hold them in steps of 64
  // bytes (the counts are halved now and then, so that older records weigh less).
  std::vector<std::uint32_t> length_counts_;
  std::uint32_t lengths_counted_ = 0;
};

// Reads planned batches on a thread of its own, with a descriptor of its own on the data
// file, while the caller goes on.
//
// Contract. Producer: the kit's thread (the caller), which plans a batch and hands it over
// with start(), one batch at a time. Consumer: the reader thread, which does the batch's
// reads; the caller, coming to wait(), does the reads the thread has not taken yet (both
// take read numbers from one atomic counter, so each read is done once). Buffers: the
// batch and its store belong to the caller except between start() and the return of
// wait(), when the reads write into disjoint parts of the store; the reader never keeps a
// batch after wait() returns. Wake-up: start() wakes a sleeping thread at once. Errors: a
// read that fails or falls short is not an error here: its bytes are marked missing and
// settle() reads those records again through the kit, which reports as a plain read does.
// Shutdown: the destructor stops and joins the thread (a batch handed over is waited for
// first by the caller's wait()) and closes the descriptor.
class batch_reader {
 public:
  batch_reader() = default;
  ~batch_reader();
  batch_reader(const batch_reader&) = delete;
  batch_reader& operator=(const batch_reader&) = delete;

  // Gets ready to read data file `file` of the kit. False when no descriptor or no thread
  // can be had: the batches are then fetched through the kit.
  bool open(isam_kit& kit, int file);
  bool is_open() const { return fd_ >= 0; }

  // Starts reading the spans of a planned batch; the batch is not to be touched until
  // wait() returns.
  void start(record_batch& batch) EXCLUDES(mutex_);
  // Returns when the batch started last is read (at once when none is being read): the
  // caller does the reads the thread has not taken yet, then waits for those it is doing.
  void wait() EXCLUDES(mutex_);

 private:
  // The thread's loop.
  void run() EXCLUDES(mutex_);

  int fd_ = -1;        // set before the thread starts, then only read
  std::thread thread_;  // the caller's alone
  mutex mutex_;
  std::condition_variable changed_;  // a job was handed over or done, or stop
  record_batch* job_ GUARDED_BY(mutex_) = nullptr;  // the batch to read, null when none
  std::atomic<std::size_t> next_span_{0};  // the first read of job_ no thread has taken
  bool taken_ GUARDED_BY(mutex_) = false;     // the thread reads job_
  bool sleeping_ GUARDED_BY(mutex_) = false;  // the thread waits to be woken
  bool stop_ GUARDED_BY(mutex_) = false;
};

}  // namespace tx
