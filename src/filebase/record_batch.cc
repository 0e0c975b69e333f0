#include "filebase/record_batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "filebase/isam.h"
#include "filebase/isam_state.h"

namespace tx {

namespace {

constexpr std::uint32_t record_header_size = 6;  // marker, slot space, data length
constexpr std::uint16_t marker_in_use = 0xFAFA;
constexpr std::uint16_t marker_free = 0xFDFD;
constexpr std::uint16_t marker_other = 0xFBFB;
constexpr std::size_t read_granule = 256;
// The first read takes this much more than the mean record, so that most records fit.
constexpr double typical_margin = 1.5;

}  // namespace

int isam_kit::read_span(int file, std::uint32_t start, std::uint8_t* buffer, std::size_t length,
                        std::size_t* got) {
  *got = 0;
  control_entry* e = s_->lookup_file(file);
  if (!e) return s_->low_error;
  if (e->type() == isam_file_type::fixed) return s_->low_error = isam_err::not_variable;
  control_entry& owner = s_->first_of(*e);
  if (static_cast<std::int64_t>(start) != owner.cached_position) ++s_->seeks;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(owner.handle, buffer + done, length - done,
                              static_cast<off_t>(std::uint64_t{start} + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  owner.cached_position = done == length ? static_cast<std::int64_t>(start) + static_cast<std::int64_t>(done) : -1;
  *got = done;
  return 0;
}

void record_batch::clear() { records_.clear(); }

bool record_batch::add(std::uint32_t position) {
  if (full()) return false;
  record r;
  r.position = position;
  records_.push_back(r);
  return true;
}

void record_batch::fetch(isam_kit& kit, int file, std::size_t buffer_size) {
  store_.clear();
  order_.resize(records_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return records_[a].position < records_[b].position;
  });
  const std::size_t typical = typical_read_;
  std::size_t i = 0;
  while (i < order_.size()) {
    record& first = records_[order_[i]];
    if (first.position < record_header_size) {
      read_alone(kit, file, buffer_size, first);  // its error, as read_var_record gives it
      ++i;
      continue;
    }
    // The neighbours that one read takes along.
    const std::uint64_t start = first.position - record_header_size;
    std::uint64_t end = start + typical;
    std::size_t j = i + 1;
    for (; j < order_.size(); ++j) {
      const std::uint64_t next = records_[order_[j]].position - record_header_size;
      if (next > end + max_gap || next + typical - start > max_read) break;
      end = std::max(end, next + typical);
    }
    read_together(kit, file, buffer_size, i, j);
    i = j;
  }
  const std::size_t wanted =
      static_cast<std::size_t>(mean_length_ * typical_margin) + record_header_size;
  typical_read_ = std::max(read_granule, std::min((wanted + read_granule - 1) / read_granule * read_granule,
                                                  buffer_size + record_header_size));
}

void record_batch::read_together(isam_kit& kit, int file, std::size_t buffer_size,
                                 std::size_t first, std::size_t last) {
  const std::uint32_t start = records_[order_[first]].position - record_header_size;
  const std::uint32_t final_start = records_[order_[last - 1]].position - record_header_size;
  const std::size_t span = final_start - start + typical_read_;
  const std::size_t at = store_.size();
  store_.resize(at + span);
  std::size_t got = 0;
  const int rc = kit.read_span(file, start, store_.data() + at, span, &got);
  store_.resize(at + (rc == 0 ? got : 0));
  for (std::size_t k = first; k < last; ++k) {
    record& r = records_[order_[k]];
    const std::size_t rel = r.position - record_header_size - start;
    if (rc != 0 || got < rel + record_header_size) {
      read_alone(kit, file, buffer_size, r);
      continue;
    }
    const std::uint8_t* head = store_.data() + at + rel;
    const std::uint16_t marker = get_u16(head);
    const std::uint16_t length = get_u16(head + 4);
    if (marker != marker_in_use && marker != marker_free && marker != marker_other) {
      r.result = isam_err::bad_record_header;
    } else if (length > buffer_size) {
      r.result = isam_err::record_too_long;
    } else if (length == 0) {
      r.result = isam_err::record_empty;
    } else if (marker != marker_in_use) {
      r.result = isam_err::record_not_in_use;
    } else if (got < rel + record_header_size + length) {
      read_alone(kit, file, buffer_size, r);  // longer than the read: by itself
    } else {
      r.result = 0;
      r.offset = at + rel + record_header_size;
      r.length = length;
      learn(length);
    }
  }
}

void record_batch::read_alone(isam_kit& kit, int file, std::size_t buffer_size, record& r) {
  const std::size_t at = store_.size();
  store_.resize(at + buffer_size);
  std::size_t length = 0;
  r.result = kit.read_var_record(file, r.position, store_.data() + at, buffer_size, &length);
  store_.resize(at + length);
  r.offset = at;
  r.length = length;
  if (r.result == 0) learn(length);
}

void record_batch::learn(std::size_t length) {
  // A mean over about the last thousand records.
  constexpr double weight = 1.0 / 1024;
  mean_length_ = lengths_seen_++ == 0 ? static_cast<double>(length)
                                      : mean_length_ + (static_cast<double>(length) - mean_length_) * weight;
}

}  // namespace tx
