// The node cache with its use stamps, the file use stamps, and keys built from records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "filebase/filebase_def.h"
#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

constexpr int entry_count = 300;

class Cache : public fbtest::filebase_test {
 protected:
  void SetUp() override {
    for (int i = 0; i < entry_count; ++i) names_.push_back("N" + std::to_string(5000 + i));
    std::vector<fbtest::entry> entries;
    for (const auto& n : names_) entries.push_back({n.c_str(), 1, 1, 2448981u});
    build(fbtest::filebase_spec(entries, 128, 0));
    ASSERT_EQ(open(), 0);
  }

  void walk_forward() {
    uint8_t key[isam_max_key];
    uint8_t low[isam_max_key] = {};
    int n = 0;
    for (uint32_t p = kit_.seek_key_ge(15, low, key); p != 0; p = kit_.step_key_forward(15, key))
      ++n;
    ASSERT_EQ(n, entry_count);
  }

  // The cached nodes of the subject index, by ascending stamp.
  std::vector<uint32_t> cached_by_age() {
    std::vector<isam_node_buffer_info> held;
    for (int i = 0; i < kit_.node_buffer_count(); ++i)
      if (kit_.node_buffer(i).file == 15) held.push_back(kit_.node_buffer(i));
    std::sort(held.begin(), held.end(),
              [](const auto& a, const auto& b) { return a.stamp < b.stamp; });
    std::vector<uint32_t> out;
    for (const auto& h : held) out.push_back(h.position);
    return out;
  }

  std::vector<std::string> names_;
};

TEST_F(Cache, KeepsTheNodesUsedLast) {
  const auto& leaves = built_.indexes[1].levels[0];
  ASSERT_GT(leaves.size(), 12u);
  walk_forward();
  // Twelve buffers hold the last twelve leaves, oldest first.
  std::vector<uint32_t> last12(leaves.end() - 12, leaves.end());
  EXPECT_EQ(cached_by_age(), last12);
  // A fresh search from the root reads the inner nodes and the first leaf again, in
  // place of the oldest leaves.
  uint8_t key[isam_max_key];
  uint8_t low[isam_max_key] = {};
  uint64_t reads = kit_.node_reads();
  EXPECT_EQ(kit_.seek_key_ge(15, low, key), built_.indexes[1].key_records.front());
  EXPECT_EQ(kit_.node_reads(), reads + built_.indexes[1].levels.size());
  auto now = cached_by_age();
  EXPECT_EQ(now.back(), leaves.front());
  EXPECT_EQ(std::find(now.begin(), now.end(), last12.front()), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), last12.back()), now.end());
  // The same search again finds every node in the cache.
  reads = kit_.node_reads();
  EXPECT_EQ(kit_.seek_key_ge(15, low, key), built_.indexes[1].key_records.front());
  EXPECT_EQ(kit_.node_reads(), reads);
}

TEST_F(Cache, StampsWrapWithoutLosingTheOrder) {
  const auto& leaves = built_.indexes[1].levels[0];
  // Start the counters close to their end: the walk wraps both.
  kit_.set_stamp_counters(0xFF00, 0xFFF0);
  walk_forward();
  std::vector<uint32_t> last12(leaves.end() - 12, leaves.end());
  EXPECT_EQ(cached_by_age(), last12);
  std::set<uint16_t> stamps;
  for (int i = 0; i < kit_.node_buffer_count(); ++i) {
    auto b = kit_.node_buffer(i);
    EXPECT_NE(b.stamp, 0);
    EXPECT_LT(b.stamp, 0x400);  // renumbered down after the wrap
    stamps.insert(b.stamp);
  }
  EXPECT_EQ(stamps.size(), 12u);

  // File stamps: the index was looked up last, then the data file is.
  uint8_t buf[record_buffer_size];
  EXPECT_GT(kit_.file_stamp(15), kit_.file_stamp(13));
  ASSERT_EQ(kit_.read_var_record(13, built_.record_pos[0], buf, sizeof buf), 0);
  EXPECT_GT(kit_.file_stamp(13), kit_.file_stamp(15));
  EXPECT_LT(kit_.file_stamp(13), 0x400);
}

// Keys built from a record image by segment modes.
TEST(BuildKey, SegmentModesDuplicatesAndNullKeys) {
  constexpr int record_length = 32;
  mkfb::isam_spec plan;
  plan.node_size = 256;
  plan.record_length = record_length;
  mkfb::index_spec modes;
  modes.name = "modes";
  modes.key_length = 12;
  modes.empty_char = 0;
  // Reversed, upper-cased, complemented, upper-cased and complemented.
  modes.segments = {{0, 4, 1}, {4, 4, 2}, {8, 2, 0x10}, {10, 2, 0x12}};
  mkfb::index_spec dups;
  dups.name = "dups";
  dups.key_length = 8;
  dups.duplicates = true;
  dups.empty_char = 0;
  dups.segments = {{0, 4, 0}};
  mkfb::index_spec nulls;
  nulls.name = "nulls";
  nulls.key_length = 4;
  nulls.null_key = true;
  nulls.empty_char = ' ';
  nulls.segments = {{20, 4, 0}};
  plan.indexes = {modes, dups, nulls};
  std::vector<uint8_t> a(record_length, ' '), b(record_length, ' ');
  std::memcpy(a.data(), "abcdefgh\x01\x02xy", 12);
  std::memcpy(a.data() + 20, "KEY!", 4);
  std::memcpy(b.data(), "ABCDmnop\x10\x20zZ", 12);  // its key 3 is all spaces: null
  for (auto* r : {&a, &b}) {
    mkfb::data_record d;
    d.data = *r;
    plan.records.push_back(d);
  }
  fbtest::custom_set set;
  ASSERT_TRUE(set.build(plan, "KEYS"));
  ASSERT_EQ(set.open(), 0);
  isam_kit& kit = set.kit;
  const mkfb::built_isam& built = set.built;
  const int f = set.f;

  uint8_t key[isam_work_key_size];
  ASSERT_EQ(kit.build_key(f + 1, a.data(), key, built.record_pos[0]), 12);
  const uint8_t want[12] = {'d', 'c', 'b', 'a', 'E', 'F', 'G', 'H', 0xFE, 0xFD,
                            static_cast<uint8_t>(~'X'), static_cast<uint8_t>(~'Y')};
  EXPECT_EQ(std::vector<uint8_t>(key, key + 12), std::vector<uint8_t>(want, want + 12));
  // The key found through the index is the key built from the record.
  EXPECT_EQ(kit.seek_key_exact(f + 1, key), built.record_pos[0]);

  uint32_t pos = built.record_pos[1];
  ASSERT_EQ(kit.build_key(f + 2, b.data(), key, pos), 8);
  const uint8_t suffix[4] = {static_cast<uint8_t>(pos >> 24), static_cast<uint8_t>(pos >> 16),
                             static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos)};
  EXPECT_EQ(std::vector<uint8_t>(key, key + 8),
            (std::vector<uint8_t>{'A', 'B', 'C', 'D', suffix[0], suffix[1], suffix[2], suffix[3]}));
  EXPECT_EQ(kit.seek_key_exact(f + 2, key), pos);

  EXPECT_EQ(kit.build_key(f + 3, a.data(), key, 0), 4);
  EXPECT_EQ(kit.build_key(f + 3, b.data(), key, 0), 0);  // all empty characters
  // Only the keyed record is in the index with a null-key flag.
  uint8_t low[4] = {};
  EXPECT_EQ(kit.seek_key_ge(f + 3, low, key), built.record_pos[0]);
  EXPECT_EQ(kit.step_key_forward(f + 3, key), 0u);
}

TEST(BuildKey, UnknownSegmentModeIsAnInternalError) {
  constexpr int record_length = 16;
  mkfb::isam_spec plan;
  plan.node_size = 128;
  plan.record_length = record_length;
  mkfb::index_spec ix;
  ix.name = "one";
  ix.key_length = 4;
  ix.empty_char = 0;
  ix.segments = {{0, 4, 0}};
  plan.indexes = {ix};
  mkfb::data_record d;
  d.data.assign(record_length, 'q');
  plan.records.push_back(d);
  fbtest::custom_set set;
  ASSERT_TRUE(set.build(plan, "ONE"));
  set.def->indexes[0].segments[0].mode = 6;
  int reported = 0;
  set.kit.set_fatal_sink([](void* c, int code) { *static_cast<int*>(c) = code; }, &reported);
  ASSERT_EQ(set.open(), 0);
  uint8_t key[isam_work_key_size];
  EXPECT_EQ(set.kit.build_key(set.f + 1, d.data.data(), key, 1), 0);
  EXPECT_EQ(reported, isam_internal::segment_mode);
}

}  // namespace
}  // namespace tx
