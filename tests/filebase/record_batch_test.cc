// Records fetched in batches in file order give, record by record, exactly what a read of
// each record by itself gives: its data, or the same error code; also when the data file
// is cut short after the batch's positions were gathered.
#include "filebase/record_batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/signals.h"
#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

class RecordBatch : public fbtest::filebase_test {
 protected:
  // A data file of records of every length from none to the longest, in runs that lie
  // close together and with gaps of free space between runs, and damaged records among
  // them.
  void SetUp() override {
    std::mt19937 rng(16);
    std::vector<fbtest::entry> entries;
    names_.reserve(3000);
    descriptions_.reserve(3000);
    for (int i = 0; i < 3000; ++i) {
      names_.push_back("F" + std::to_string(i) + ".ZIP");
      const std::size_t lengths[] = {0, 40, 300, 700, 1200, 2047};
      descriptions_.push_back(std::string(lengths[rng() % 6], static_cast<char>('a' + i % 26)));
      entries.push_back({names_.back().c_str(), static_cast<uint16_t>(1 + i % 7), 1,
                         2448981u + static_cast<uint32_t>(i), 0, descriptions_.back().c_str()});
    }
    mkfb::isam_spec plan = fbtest::filebase_spec(entries);
    for (std::size_t i = 0; i < plan.records.size(); ++i) {
      mkfb::data_record& r = plan.records[i];
      if (i % 37 == 0) r.free_before = static_cast<uint32_t>(6 + rng() % 5000);
      switch (i % 101) {
        case 5: r.marker = 0xFDFD; break;                   // free, with a length
        case 6: r.marker = 0xFDFD; r.length_word = 0; break; // free, length 0
        case 7: r.marker = 0x1234; break;                   // damaged header
        case 8: r.marker = 0xFBFB; break;                   // well formed, not in use
        case 9: r.length_word = 3000; break;                // longer than the buffer
        case 10: r.length_word = 60000; break;              // beyond the next records
        default: break;
      }
    }
    build(plan);
    ASSERT_EQ(open(), 0);
    // Every record, some twice, some positions that are no record, in a shuffled order.
    positions_ = built_.record_pos;
    for (std::size_t i = 0; i < 200; ++i) positions_.push_back(built_.record_pos[rng() % 3000]);
    positions_.insert(positions_.end(), {3, 5, 0x7FFFFFF0, built_.record_pos[10] + 1});
    std::shuffle(positions_.begin(), positions_.end(), rng);
  }

  // How a batch is fetched: through the kit; by the reader's thread, waited for at once
  // (the waiting thread does the reads the reader has not come to); or waited for after a
  // pause (the reader has mostly done them all).
  enum class fetch_way { kit, reader_at_once, reader_after_pause };

  // Fetches the positions in batches each way and compares every record with a read of
  // its own.
  void expect_reads_alike() {
    for (fetch_way way : {fetch_way::kit, fetch_way::reader_at_once, fetch_way::reader_after_pause}) {
      expect_reads_alike(way);
      if (HasFatalFailure()) return;
    }
  }
  void expect_reads_alike(fetch_way way) {
    const bool threaded = way != fetch_way::kit;
    record_batch batch;
    batch_reader reader;
    if (threaded) {
      ASSERT_TRUE(reader.open(kit_, f_));
    }
    uint8_t alone[record_buffer_size];
    for (std::size_t at = 0; at < positions_.size();) {
      batch.clear();
      while (at < positions_.size() && batch.add(positions_[at])) ++at;
      if (threaded) {
        batch.plan();
        reader.start(batch);
        if (way == fetch_way::reader_after_pause) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reader.wait();
        batch.settle(kit_, f_, record_buffer_size);
      } else {
        batch.fetch(kit_, f_, record_buffer_size);
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        const uint32_t pos = positions_[at - batch.size() + i];
        std::size_t length = 0;
        const int rc = kit_.read_var_record(f_, pos, alone, sizeof alone, &length);
        ASSERT_EQ(batch.result(i), rc) << pos << " (way " << static_cast<int>(way) << ")";
        if (rc != 0) continue;
        ASSERT_EQ(batch.length(i), length) << pos;
        ASSERT_TRUE(std::equal(alone, alone + length, batch.data(i))) << pos;
      }
    }
  }

  std::vector<std::string> names_, descriptions_;
  std::vector<uint32_t> positions_;
};

TEST_F(RecordBatch, EachRecordAsAReadOfItsOwn) {
  expect_reads_alike();
  ASSERT_FALSE(HasFatalFailure());
  // The first read has learnt the records' lengths: of records with descriptions of at
  // most 700 bytes, it holds all but one in fifty, and a read a step shorter would not.
  record_batch batch;
  for (std::size_t i = 0; i < built_.record_pos.size(); ++i) {
    if (descriptions_[i].size() <= 700 && !batch.add(built_.record_pos[i])) break;
  }
  batch.fetch(kit_, f_, record_buffer_size);
  const std::size_t read = batch.typical_read();
  EXPECT_LT(read, record_buffer_size);
  std::size_t good = 0, longer = 0, longer_than_less = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch.result(i) != 0) continue;
    ++good;
    if (batch.length(i) + 6 > read) ++longer;
    if (batch.length(i) + 6 > read - 64) ++longer_than_less;
  }
  EXPECT_LE(longer * 50, good) << read;
  EXPECT_GT(longer_than_less * 50, good) << read;
}

// The data file cut short between the walk that gathered the positions and their fetch:
// the records the cut reaches give the short-read error, as a read of each would.
TEST_F(RecordBatch, DataFileCutShortWhileTheBatchIsFetched) {
  const std::string data = dir_.path() + "/FILES.DAT";
  std::vector<uint32_t> sorted = built_.record_pos;
  std::sort(sorted.begin(), sorted.end());
  // Inside a record's data, inside a record's header, at a record's start; each after a
  // batch of the records around the cut was gathered.
  const struct {
    std::size_t record;
    int offset;
  } cuts[] = {{2900, 100}, {2500, -3}, {1500, 0}};
  for (const auto& c : cuts) {
    const uint32_t cut = sorted[c.record] + c.offset;
    record_batch batch;
    for (std::size_t i = c.record - record_batch::max_records / 2;
         i < sorted.size() && batch.add(sorted[i]); ++i) {
    }
    ASSERT_EQ(::truncate(data.c_str(), cut), 0);
    expect_reads_alike();
    ASSERT_FALSE(HasFatalFailure());
    batch.fetch(kit_, f_, record_buffer_size);
    std::size_t cut_records = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (batch.result(i) == isam_err::short_read) ++cut_records;
    }
    EXPECT_GT(cut_records, 0u) << cut;
  }
}

// The reader's thread takes none of the signals that arrive from outside (they are the
// main thread's) and every fault of its own code (for the crash handler).
sigset_t g_reader_mask;
std::atomic<bool> g_reader_mask_seen{false};
void note_reader_mask() {
  ::pthread_sigmask(SIG_BLOCK, nullptr, &g_reader_mask);
  g_reader_mask_seen.store(true);
}

TEST_F(RecordBatch, ReaderThreadBlocksOnlyTheSignalsFromOutside) {
  g_reader_mask_seen.store(false);
  set_worker_start_hook(&note_reader_mask);
  {
    batch_reader reader;
    ASSERT_TRUE(reader.open(kit_, f_));
  }  // joined: the hook has run
  set_worker_start_hook(nullptr);
  ASSERT_TRUE(g_reader_mask_seen.load());
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(sigismember(&g_reader_mask, sig), 1) << strsignal(sig);
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EQ(sigismember(&g_reader_mask, sig), 0) << strsignal(sig);
  }
}

}  // namespace
}  // namespace tx
