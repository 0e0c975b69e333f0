#include "filebase/record_batch.h"

#include <unistd.h>

#include <algorithm>

#include "filebase/isam.h"
#include "filebase/isam_state.h"
#include "platform/signals.h"
#include "platform/worker_wait.h"

namespace tx {

namespace {

constexpr std::uint32_t record_header_size = var_header_size;  // marker, slot space, data length
// A first read never takes less than least_read, and a multiple of read_granule bytes.
constexpr std::size_t read_granule = 64;
constexpr std::size_t least_read = 256;
// The first read holds this share of the records read lately (the rest are read again by
// themselves), in 1/1000; the counts of lengths are halved when this many are counted.
constexpr std::uint32_t typical_share = 980;
constexpr std::uint32_t length_window = 2048;

}  // namespace

void record_batch::clear() { records_.clear(); }

bool record_batch::add(std::uint32_t position) {
  if (full()) return false;
  record r;
  r.position = position;
  records_.push_back(r);
  return true;
}

void record_batch::plan() {
  order_.resize(records_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  const auto by_position = [this](std::uint32_t a, std::uint32_t b) {
    return records_[a].position < records_[b].position;
  };
  if (!std::is_sorted(order_.begin(), order_.end(), by_position)) {
    std::stable_sort(order_.begin(), order_.end(), by_position);
  }
  spans_.clear();
  alone_.clear();
  const std::size_t typical = typical_read_;
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < order_.size()) {
    const std::uint32_t first = records_[order_[i]].position;
    if (first < record_header_size) {
      alone_.push_back(order_[i]);  // its error, as read_var_record gives it
      ++i;
      continue;
    }
    // The neighbours that one read takes along.
    const std::uint64_t start = first - record_header_size;
    std::uint64_t end = start + typical;
    std::size_t j = i + 1;
    for (; j < order_.size(); ++j) {
      const std::uint64_t next = records_[order_[j]].position - record_header_size;
      if (next > end + max_gap || next + typical - start > max_read) break;
      end = std::max(end, next + typical);
    }
    span s;
    s.start = static_cast<std::uint32_t>(start);
    s.size = static_cast<std::size_t>(end - start);
    s.at = bytes;
    s.first = i;
    s.last = j;
    bytes += s.size;
    spans_.push_back(s);
    i = j;
  }
  store_.resize(bytes);
}

void record_batch::read_spans(int fd, std::atomic<std::size_t>& next) {
  for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < spans_.size();
       k = next.fetch_add(1, std::memory_order_relaxed)) {
    span& s = spans_[k];
    s.got = move_bytes(fd, false, s.start, store_.data() + s.at, s.size);
    s.read = true;
  }
}

void record_batch::read_spans(isam_kit& kit, int file) {
  for (span& s : spans_) {
    s.read = kit.read_span(file, s.start, store_.data() + s.at, s.size, &s.got) == 0;
  }
}

void record_batch::fetch(isam_kit& kit, int file, std::size_t buffer_size) {
  plan();
  read_spans(kit, file);
  settle(kit, file, buffer_size);
}

void record_batch::settle(isam_kit& kit, int file, std::size_t buffer_size) {
  // Records read alone are put after the reads' bytes.
  for (const span& s : spans_) settle_span(kit, file, buffer_size, s);
  for (std::size_t k : alone_) read_alone(kit, file, buffer_size, records_[k]);
  if (lengths_counted_ == 0) return;
  // The shortest read in steps of the granule that holds the typical share.
  const std::uint64_t wanted = (std::uint64_t{lengths_counted_} * typical_share + 999) / 1000;
  std::uint64_t held = 0;
  std::size_t step = 0;
  while (step + 1 < length_counts_.size() && (held += length_counts_[step]) < wanted) ++step;
  typical_read_ = std::max(least_read, std::min((step + 1) * read_granule, buffer_size + record_header_size));
}

void record_batch::settle_span(isam_kit& kit, int file, std::size_t buffer_size, const span& s) {
  for (std::size_t k = s.first; k < s.last; ++k) {
    record& r = records_[order_[k]];
    const std::size_t rel = r.position - record_header_size - s.start;
    if (!s.read || s.got < rel + record_header_size) {
      read_alone(kit, file, buffer_size, r);
      continue;
    }
    const std::uint8_t* head = store_.data() + s.at + rel;
    const std::uint16_t length = get_u16(head + 4);
    if (const int rc = slot_error(get_u16(head), length, buffer_size)) {
      r.result = rc;
    } else if (s.got < rel + record_header_size + length) {
      read_alone(kit, file, buffer_size, r);  // longer than the read: by itself
    } else {
      r.result = 0;
      r.offset = s.at + rel + record_header_size;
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
  // The steps of reads that hold the record with its header: step k holds k + 1 granules.
  const std::size_t step = (length + record_header_size - 1) / read_granule;
  if (step >= length_counts_.size()) length_counts_.resize(step + 1);
  ++length_counts_[step];
  if (++lengths_counted_ < length_window) return;
  lengths_counted_ = 0;
  for (std::uint32_t& c : length_counts_) lengths_counted_ += (c /= 2);
}

batch_reader::~batch_reader() {
  if (thread_.joinable()) {
    {
      mutex_lock hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
}

bool batch_reader::open(isam_kit& kit, int file) {
  if (fd_ >= 0) return true;
  const int fd = kit.duplicate_handle(file);
  if (fd < 0) return false;
  fd_ = fd;
  if (!start_worker(&thread_, [this] { run(); })) {
    ::close(fd);
    fd_ = -1;
    return false;
  }
  return true;
}

void batch_reader::start(record_batch& batch) {
  bool wake;
  {
    mutex_lock hold(mutex_);
    job_ = &batch;
    next_span_.store(0, std::memory_order_relaxed);
    wake = sleeping_;
  }
  if (wake) changed_.notify_all();
}

void batch_reader::wait() {
  mutex_lock hold(mutex_);
  record_batch* batch = job_;
  if (batch == nullptr) return;
  if (!taken_) job_ = nullptr;  // the thread has not come to it: it is the caller's alone
  hold.unlock();
  batch->read_spans(fd_, next_span_);
  hold.lock();
  while (job_ != nullptr) hold.wait(changed_);
}

void batch_reader::run() {
  mutex_lock hold(mutex_);
  for (;;) {
    // Between batches the thread naps, then sleeps until start() wakes it (see worker_wait.h).
    wait_for_work(changed_, hold, sleeping_,
                  [this]() REQUIRES(mutex_) { return stop_ || job_ != nullptr; });
    if (job_ == nullptr) return;
    record_batch* batch = job_;
    taken_ = true;
    hold.unlock();
    batch->read_spans(fd_, next_span_);
    hold.lock();
    job_ = nullptr;
    taken_ = false;
    changed_.notify_all();
  }
}

}  // namespace tx
