// File and byte counters of a run: the 64-bit byte counter, the totals of one level, and
// the statistics batch that feeds the File Statistics window.
#pragma once

#include <cstdint>

namespace tx {

// An unsigned 64-bit byte counter. Additions carry through all 64 bits and wrap only
// beyond 2^64 - 1, so no filebase can overflow it.
class counter64 {
 public:
  constexpr counter64() = default;
  constexpr explicit counter64(std::uint16_t v) : value_(v) {}

  constexpr counter64& assign(std::uint16_t v) { value_ = v; return *this; }
  constexpr counter64& add(std::uint32_t v) { value_ += v; return *this; }
  constexpr counter64& add(const counter64& other) { value_ += other.value_; return *this; }

  constexpr std::uint64_t value() const { return value_; }
  // The four 16-bit words, least significant first.
  constexpr std::uint16_t word(int i) const {
    return static_cast<std::uint16_t>(value_ >> (16 * i));
  }

 private:
  std::uint64_t value_ = 0;
};

// A file count and a byte total.
struct level_totals {
  std::uint32_t files = 0;
  counter64 bytes;

  constexpr void clear() { files = 0; bytes.assign(0); }
  constexpr void count(std::uint32_t size) { ++files; bytes.add(size); }
};

// Every counter of a run and the points where each is cleared.
struct run_counters {
  level_totals master_stats;   // every listed file of the run; cleared at start only
  level_totals area_stats;     // every listed file of the area
  level_totals subject_stats;  // every listed file of the subject
  // Listed files not yet added to the three above. The count is 32 bits wide so that a
  // subject of any size in FAST mode (flushed only at the subject's end) stays exact.
  level_totals stats_batch;
  level_totals subject_new_totals;         // files written to the subject's NEW listing
  level_totals subject_area_new_totals;    // files of the subject new at the area level
  level_totals area_new_totals;            // files of the area new at the area level
  level_totals subject_master_new_totals;  // files of the subject new at the master level
  level_totals area_master_new_totals;     // files of the area new at the master level
};

}  // namespace tx
