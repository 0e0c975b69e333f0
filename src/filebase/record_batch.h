// A batch of variable-length records of one data file, fetched in file order.
//
// A walk through an index gives record positions in key order, which is seldom the order
// of the records in the data file. The batch takes the positions in key order, reads the
// records in position order, one read for neighbours that lie close together, and hands
// them back in key order: a sorted fetch by position, as a database fetches the rows an
// index yields.
//
// A read first takes a typical record's size from each position (learnt from the records
// read so far); a record that is longer than that, or that the read does not hold whole,
// is read again by itself with isam_kit::read_var_record. Every record gets exactly the
// result that read_var_record gives for its position: its data, or the same error code.
// The memory used is bounded by the batch's size limits and reused from batch to batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tx {

class isam_kit;

class record_batch {
 public:
  // Most positions a batch holds.
  static constexpr std::size_t max_records = 1024;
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
  // read_var_record(file, position, buffer, buffer_size) would.
  void fetch(isam_kit& kit, int file, std::size_t buffer_size);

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

  // Reads the records order_[first, last) with one read from the first one's header.
  void read_together(isam_kit& kit, int file, std::size_t buffer_size, std::size_t first,
                     std::size_t last);
  // Reads one record by itself, as read_var_record does.
  void read_alone(isam_kit& kit, int file, std::size_t buffer_size, record& r);
  // Takes a record's length into the typical size.
  void learn(std::size_t length);

  std::vector<record> records_;     // in key order
  std::vector<std::uint32_t> order_;  // indexes into records_, by position
  std::vector<std::uint8_t> store_;   // the records' data
  std::vector<std::uint8_t> span_;    // one read
  std::size_t typical_read_ = 1024;
  double mean_length_ = 0;          // of the records read so far (a moving mean)
  std::uint64_t lengths_seen_ = 0;
};

}  // namespace tx
