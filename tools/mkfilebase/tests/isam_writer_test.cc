// The ISAM file set writer: data file records, index headers and the B-link trees,
// checked with a separate node decoder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"
#include "tools/mkfilebase/tests/tree_check.h"

namespace tx::mkfb {
namespace {

using testing::get16;
using testing::get32;

// Drives build_isam directly with 32-byte records and one or two indexes. Its data and index bytes
// are checked at fixed offsets and with walk_index and find_exact, which decode the tree nodes on
// their own. make_spec makes the plan: an index on a 2-byte group word then a 12-byte name, plus a
// 4-byte record position when duplicates are allowed. expected_keys rebuilds, sorted, the keys a
// correct writer must store. Tests cover node sizes and key types, prefix and trailing-space
// compression, header fields, leaf limits, empty leaves, shuffled node places, segment modes,
// record slots, sparse gaps, damage overrides, refused specs and determinism.
constexpr int test_record_length = 32;

// A record whose bytes 0-11 hold a space-padded name and 12-13 a group number: names share
// prefixes and end in spaces, which both compressions act on.
std::vector<uint8_t> make_record(int group, const std::string& name) {
  std::vector<uint8_t> r(test_record_length, 0);
  std::string padded = name + std::string(12 - name.size(), ' ');
  std::copy(padded.begin(), padded.end(), r.begin());
  // The group is stored low byte first at 12..13.
  r[12] = static_cast<uint8_t>(group);
  r[13] = static_cast<uint8_t>(group >> 8);
  return r;
}

isam_spec make_spec(int count, uint16_t node_size, uint8_t key_type, bool dup) {
  isam_spec s;
  s.node_size = node_size;
  s.record_length = test_record_length;
  index_spec ix;
  ix.name = "by_group";
  ix.segments = {{12, 2, 0}, {0, 12, 0}};
  // 2 group bytes plus 12 name bytes, plus 4 for the record position when duplicates are allowed.
  ix.key_length = 14 + (dup ? 4 : 0);
  ix.key_type = key_type;
  ix.duplicates = dup;
  s.indexes.push_back(ix);
  for (int i = 0; i < count; ++i) {
    char name[16];
    // 37 shares no factor with any count used here, so (i * 37) % count gives each number below
    // count once, in scrambled order.
    std::snprintf(name, sizeof name, "AB%d", (i * 37) % count);
    // With duplicates every name comes twice; the position suffix keeps the keys apart.
    data_record r;
    r.data = make_record(i % 3, dup ? std::string(name).substr(0, 4) : name);
    s.records.push_back(r);
  }
  return s;
}

// The keys a correct writer must put in the index, in order.
std::vector<std::pair<std::vector<uint8_t>, uint32_t>> expected_keys(const isam_spec& s,
                                                                     const built_isam& b) {
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> keys;
  for (size_t i = 0; i < s.records.size(); ++i) {
    const auto& d = s.records[i].data;
    // Each key is the group bytes as stored, then the name. With duplicates the record position
    // follows, high byte first.
    std::vector<uint8_t> k{d[12], d[13]};
    k.insert(k.end(), d.begin(), d.begin() + 12);
    uint32_t p = b.record_pos[i];
    if (s.indexes[0].duplicates) {
      for (int sh : {24, 16, 8, 0}) k.push_back(static_cast<uint8_t>(p >> sh));
    }
    keys.emplace_back(k, p);
  }
  // Vectors compare byte by byte, the same order the walk must yield.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return keys;
}

struct tree_case {
  uint16_t node_size;
  uint8_t key_type;
  bool dup;
};

class TreeLayout : public ::testing::TestWithParam<tree_case> {};

TEST_P(TreeLayout, LeafLevelHoldsEveryKeyInOrderAndSearchesFindThem) {
  const tree_case c = GetParam();
  isam_spec plan = make_spec(300, c.node_size, c.key_type, c.dup);
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;

  testing::walk_result w = testing::walk_index(b.idx, 0);
  for (const std::string& p : w.problems) {
    ADD_FAILURE() << p;
  }
  auto want = expected_keys(plan, b);
  ASSERT_EQ(w.keys.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(w.keys[i], want[i].first) << "key " << i;
    EXPECT_EQ(w.records[i], want[i].second) << "key " << i;
  }
  // Every seventh key is looked up from the root as well as found by the walk.
  for (size_t i = 0; i < want.size(); i += 7) {
    EXPECT_EQ(testing::find_exact(b.idx, 0, want[i].first), want[i].second) << "key " << i;
  }
  // 300 keys never fit one small node: the tree has an upper level.
  if (c.node_size <= 256) {
    EXPECT_GE(w.depth, 2);
  }
  EXPECT_EQ(b.indexes[0].levels.size(), static_cast<size_t>(w.depth));
  // The root's position is kept at offset 40 of the index header.
  EXPECT_EQ(b.indexes[0].root, get32(b.idx, 40));
}

// The four key-type values 0x00, 0x04, 0x08 and 0x0C over several node sizes, with and without
// duplicates. Names come out like node256_type12_dup.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeLayout,
    ::testing::Values(tree_case{128, 0x00, false}, tree_case{128, 0x04, false},
                      tree_case{128, 0x08, false}, tree_case{128, 0x0C, false},
                      tree_case{256, 0x0C, true}, tree_case{128, 0x00, true},
                      tree_case{512, 0x04, true}, tree_case{1024, 0x08, false},
                      tree_case{1024, 0x0C, true}),
    [](const ::testing::TestParamInfo<tree_case>& i) {
      return "node" + std::to_string(i.param.node_size) + "_type" +
             std::to_string(i.param.key_type) + (i.param.dup ? "_dup" : "");
    });

TEST(TreeLayout, CompressionStoresSharedPrefixAndTrailingSpaceCounts) {
  // Three names in one group with 1024-byte nodes, so the only node is the root and also the leaf.
  isam_spec plan = make_spec(3, 1024, 0x0C, false);
  plan.records.clear();
  for (const char* n : {"ABCD", "ABCDEF", "ABX"}) plan.records.push_back({make_record(0, n)});
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  const uint32_t root = get32(b.idx, 40);
  // Entries start 14 bytes into the node: a 4-byte record pointer, a shared-prefix count, a
  // trailing-space count, then the stored bytes.
  const uint8_t* e = &b.idx[root + 14];
  // First entry: pointer, L 0, T 8 (12-byte name "ABCD" + 8 spaces), 6 stored bytes.
  EXPECT_EQ(get32(b.idx, root + 14), b.record_pos[0]);
  EXPECT_EQ(e[4], 0);
  EXPECT_EQ(e[5], 8);
  EXPECT_EQ(std::string(e + 8, e + 12), "ABCD");
  // Second entry shares group bytes and "ABCD" (6 bytes) and ends in 6 spaces.
  const uint8_t* e2 = e + 4 + 2 + 6;
  EXPECT_EQ(e2[4], 6);
  EXPECT_EQ(e2[5], 6);
  EXPECT_EQ(std::string(e2 + 6, e2 + 8), "EF");
  // Node offset 10 holds the bytes used. "ABX" shares 4 bytes and ends in 9 spaces, so it stores
  // 1: 12 + 8 + 7 = 27.
  EXPECT_EQ(get16(b.idx, root + 10), (4 + 2 + 6) + (4 + 2 + 2) + (4 + 2 + 1));
}

TEST(IndexHeaders, FieldsOfEveryMember) {
  isam_spec plan = make_spec(40, 256, 0x04, false);
  index_spec second = plan.indexes[0];
  second.name = "second";
  second.duplicates = true;
  second.key_length = 18;
  second.key_type = 0;
  plan.indexes.push_back(second);
  plan.free_nodes = 2;
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  for (int m = 0; m < 2; ++m) {
    // Each member has its own 64-byte header at 64 * m.
    const size_t h = 64 * m;
    SCOPED_TRACE(m);
    EXPECT_EQ(get16(b.idx, h + 0), 0x0061);
    EXPECT_EQ(get16(b.idx, h + 2), 256);
    EXPECT_EQ(get16(b.idx, h + 8), 0x30);
    EXPECT_EQ(get16(b.idx, h + 10), 1);
    EXPECT_EQ(b.idx[h + 16], 0);
    EXPECT_EQ(get32(b.idx, h + 20), 40u);
    EXPECT_EQ(get32(b.idx, h + 28), b.idx.size() - 1);
    // Offset 60 holds the count of members after the first in the first header and 0 in later
    // ones. Offset 62 holds the member's own number.
    EXPECT_EQ(get16(b.idx, h + 60), m == 0 ? 1 : 0);
    EXPECT_EQ(get16(b.idx, h + 62), m);
    EXPECT_TRUE(testing::walk_index(b.idx, m).problems.empty());
  }
  // Key type is at 17 and the duplicates flag at 18, key length at 58, and keys per node at 54.
  EXPECT_EQ(b.idx[17], 0x04);
  EXPECT_EQ(b.idx[64 + 18], 1);
  EXPECT_EQ(get16(b.idx, 58), 14);
  EXPECT_EQ(get16(b.idx, 64 + 58), 18);
  // H = (256 - 14) / S: S = 14 + 1 + 4 with bit 0x04; 18 without compression, no pointer.
  EXPECT_EQ(get16(b.idx, 54), 242 / 19);
  EXPECT_EQ(get16(b.idx, 64 + 54), 242 / 18);
  // Free nodes follow the trees and chain through their first word.
  const uint32_t free_head = get32(b.idx, 24);
  ASSERT_NE(free_head, 0u);
  EXPECT_EQ(get32(b.idx, free_head), free_head + 256);
  EXPECT_EQ(get32(b.idx, free_head + 256), 0u);
  EXPECT_EQ(free_head + 512, b.idx.size());
  // Nodes start on a node-size boundary after the headers.
  for (const auto& level : b.indexes[0].levels) {
    for (uint32_t pos : level) {
      EXPECT_EQ(pos % 256, 0u);
    }
  }
}

TEST(IndexLayout, LeafLimitEmptyLeavesAndShuffledPlaces) {
  isam_spec plan = make_spec(30, 512, 0x00, false);
  // Four keys per leaf put 30 keys into 8 leaves. -1 adds an empty leaf before the first, 2 and 7
  // add one after those leaf ordinals. Branch nodes hold at most 3 children.
  plan.indexes[0].leaf_keys = 4;
  plan.indexes[0].branch_keys = 3;
  plan.indexes[0].empty_leaves_after = {-1, 2, 7};
  built_isam plain;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &plain, &err)) << err;
  plan.node_shuffle_seed = 99;
  built_isam shuffled;
  ASSERT_TRUE(build_isam(plan, &shuffled, &err)) << err;

  for (const built_isam* b : {&plain, &shuffled}) {
    testing::walk_result w = testing::walk_index(b->idx, 0);
    for (const std::string& p : w.problems) {
      ADD_FAILURE() << p;
    }
    EXPECT_EQ(w.keys.size(), 30u);
    // 11 leaves under three-way branches give levels of 11, 4, 2 and 1 nodes.
    EXPECT_EQ(w.leaves, 8 + 3);  // ceil(30 / 4) full leaves plus three empty ones
    EXPECT_GE(w.depth, 3);       // at most three children per non-leaf node
  }
  // The first leaf is empty; its high key is below every key.
  const auto& leaves = plain.indexes[0].levels[0];
  EXPECT_EQ(get16(plain.idx, leaves[0] + 8), 0);
  EXPECT_EQ(get16(plain.idx, leaves[1] + 8), 4);
  // The leaf list is empty, L0, L1, L2, empty, and so on, so place 4 is the empty leaf after
  // ordinal 2.
  EXPECT_EQ(get16(plain.idx, leaves[4] + 8), 0);  // after leaf ordinal 2
  // The seed changes where the leaves lie but not the file size.
  EXPECT_NE(plain.indexes[0].levels[0], shuffled.indexes[0].levels[0]);
  EXPECT_EQ(plain.idx.size(), shuffled.idx.size());
}

TEST(IndexLayout, BackwardKeyTypeOrdersByLastByteFirst) {
  isam_spec plan = make_spec(0, 512, 0x01, false);
  plan.indexes[0].segments = {{0, 2, 0}};
  plan.indexes[0].key_length = 2;
  for (std::vector<uint8_t> d : {std::vector<uint8_t>{1, 9}, {9, 1}, {5, 5}}) {
    d.resize(test_record_length, 0);
    plan.records.push_back({d});
  }
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  const auto& k = b.indexes[0].keys;
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0], (std::vector<uint8_t>{9, 1}));
  EXPECT_EQ(k[1], (std::vector<uint8_t>{5, 5}));
  // Key type 0x01 compares from the last byte: last bytes 1, 5 and 9 give {9,1}, {5,5}, {1,9}.
  EXPECT_EQ(k[2], (std::vector<uint8_t>{1, 9}));
  EXPECT_TRUE(testing::walk_index(b.idx, 0).problems.empty());
}

TEST(IndexLayout, SegmentModesAndNullKeys) {
  isam_spec plan = make_spec(0, 512, 0x00, false);
  index_spec& ix = plan.indexes[0];
  // As the expected key shows, mode 1 reverses "abc" to "cba", mode 2 makes "de" "DE" and mode
  // 0x10 complements 0x0F to 0xF0.
  ix.segments = {{0, 3, 1}, {3, 2, 2}, {5, 1, 0x10}};
  ix.key_length = 6;
  ix.null_key = true;
  ix.empty_char = 0x20;
  std::vector<uint8_t> a = {'a', 'b', 'c', 'd', 'e', 0x0F};
  std::vector<uint8_t> blank(6, 0x20);
  blank[5] = 0xDF;  // complemented: a space
  a.resize(test_record_length, 0);
  blank.resize(test_record_length, 0);
  plan.records = {{a}, {blank}};
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  ASSERT_EQ(b.indexes[0].keys.size(), 1u);  // the blank record has a null key
  EXPECT_EQ(b.indexes[0].keys[0], (std::vector<uint8_t>{'c', 'b', 'a', 'D', 'E', 0xF0}));
}

TEST(IndexLayout, EmptyIndexHasNoRoot) {
  isam_spec plan = make_spec(0, 512, 0x00, false);
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  // With no keys the root is 0, and the index file holds only the header area rounded up to one
  // 512-byte node.
  EXPECT_EQ(get32(b.idx, 40), 0u);
  EXPECT_EQ(b.idx.size(), 512u);
}

TEST(DataFile, RecordHeadersSlotsAndHeader) {
  isam_spec plan = make_spec(0, 512, 0x00, false);
  data_record a{make_record(1, "A")};
  data_record gone{make_record(1, "GONE")};
  gone.marker = 0xFDFD;
  gone.indexed = false;
  data_record c{make_record(2, "C")};
  c.free_before = 20;
  c.data.resize(40, 0x41);  // a variable part after the 32-byte fixed part
  data_record liar{make_record(3, "D")};
  liar.length_word = 0;
  plan.records = {a, gone, c, liar};
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  const auto& d = b.dat;
  ASSERT_EQ(b.record_pos.size(), 4u);
  // The data header is 64 bytes and each record has a 6-byte header before it, so the first record
  // starts at 70. The next starts at 70 + 32 + 6 = 108.
  EXPECT_EQ(b.record_pos[0], 70u);
  EXPECT_EQ(b.record_pos[1], 70u + 32 + 6);
  const uint32_t free_slot = b.record_pos[1] + 32;
  EXPECT_EQ(get16(d, free_slot), 0xFDFD);
  // The 20-byte free slot after the deleted record starts with marker 0xFDFD and a zero word at
  // offset 4.
  EXPECT_EQ(get16(d, free_slot + 4), 0);
  EXPECT_EQ(b.record_pos[2], free_slot + 20 + 6);
  struct want { uint16_t marker, length; };
  // The length word is the record's real length (40 with the variable part) unless length_word
  // overrides it, as for the last record.
  const want w[] = {{0xFAFA, 32}, {0xFDFD, 32}, {0xFAFA, 40}, {0xFAFA, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(get16(d, b.record_pos[i] - 6), w[i].marker) << i;
    EXPECT_EQ(get16(d, b.record_pos[i] - 2), w[i].length) << i;
  }
  EXPECT_EQ(d[b.record_pos[2] + 39], 0x41);
  // Header: version, record length, mode, type 2, active records, free head, logical end.
  EXPECT_EQ(get16(d, 0), 0x0061);
  EXPECT_EQ(get16(d, 4), test_record_length);
  EXPECT_EQ(get16(d, 8), 0x34);
  EXPECT_EQ(get16(d, 10), 2);
  // Three records are active because the unindexed record with marker 0xFDFD is not counted. The
  // free-list head at 24 is that record's position, and 28 holds the last byte's offset.
  EXPECT_EQ(get32(d, 20), 3u);
  EXPECT_EQ(get32(d, 24), b.record_pos[1]);
  EXPECT_EQ(get32(d, 28), d.size() - 1);
  // The slot without keys is missing from the index.
  EXPECT_EQ(b.indexes[0].keys.size(), 3u);
  EXPECT_EQ(std::count(b.indexes[0].key_records.begin(), b.indexes[0].key_records.end(),
                       b.record_pos[1]),
            0);
}

// Gaps put records past 2 GiB (and near 4 GiB) without holding the gap in memory: the
// positions, the keys and the header count the gap; the written file has it as a hole.
TEST(DataFile, GapsPlaceRecordsFarIntoASparseFile) {
  isam_spec plan = make_spec(0, 512, 0x00, false);
  data_record a{make_record(1, "A")};
  data_record b2{make_record(1, "B")};
  b2.gap_before = 0x80000000u;  // B starts past 2 GiB
  data_record c{make_record(2, "C")};
  c.gap_before = 0x70000000u;   // C past 3.75 GiB, behind a free slot
  c.free_before = 10;
  plan.records = {a, b2, c};
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  ASSERT_EQ(b.dat_gaps.size(), 2u);
  // The first gap starts right after A's record: 64 + 6 + 32 = 102.
  EXPECT_EQ(b.dat_gaps[0].at, 64u + 6 + 32);
  EXPECT_EQ(b.dat_gaps[0].length, 0x80000000u);
  const uint64_t file_size = b.dat.size() + 0x80000000ull + 0x70000000ull;
  ASSERT_EQ(b.record_pos.size(), 3u);
  EXPECT_EQ(b.record_pos[0], 70u);
  EXPECT_EQ(b.record_pos[1], 70u + 32 + 0x80000000u + 6);
  // B's end, then the gap, then C's 10-byte free slot, then C's 6-byte header.
  EXPECT_EQ(b.record_pos[2], b.record_pos[1] + 32 + 0x70000000u + 10 + 6);
  // With no deleted record, the free head is the 10-byte slot just before C's header.
  EXPECT_EQ(get32(b.dat, 24), b.record_pos[2] - 10);  // the free slot
  EXPECT_EQ(get32(b.dat, 28), file_size - 1);
  std::vector<uint32_t> keyed = b.indexes[0].key_records;
  std::sort(keyed.begin(), keyed.end());
  EXPECT_EQ(keyed, b.record_pos);

  tx::testing::temp_dir scratch{"tx-gaps"};
  ASSERT_TRUE(scratch.ok());
  const std::string path = scratch.file("FILES.DAT");
  ASSERT_TRUE(write_file_with_gaps(path, b.dat, b.dat_gaps, &err)) << err;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), file_size);
  // The file is over 3.75 GiB long but under 1 MiB is allocated, so the gaps were left as holes.
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the gaps were written out";
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (uint32_t pos : b.record_pos) {
    uint8_t head[7] = {};
    // Seven bytes: the 6-byte record header and the first name byte.
    ASSERT_EQ(::pread(fd, head, 7, static_cast<off_t>(pos) - 6), 7) << pos;
    EXPECT_EQ(head[0] | head[1] << 8, 0xFAFA) << pos;
    EXPECT_EQ(head[6], pos == b.record_pos[0] ? 'A' : pos == b.record_pos[1] ? 'B' : 'C');
  }
  uint8_t hole = 0xFF;
  // The byte just before B's header lies in the gap and reads as zero.
  EXPECT_EQ(::pread(fd, &hole, 1, static_cast<off_t>(b.record_pos[1]) - 7), 1);
  EXPECT_EQ(hole, 0);
  ::close(fd);
}

TEST(Damage, NodeFieldsAndHeaderOverrides) {
  isam_spec plan = make_spec(100, 128, 0x00, false);
  // Each entry gives index, tree level, node ordinal at that level, field and value. They set left
  // (offset 4) and right (offset 0) links, the member byte at 13 of a branch node, the count at 8
  // and the leaf flag at 12.
  plan.damage = {{0, 0, 2, "left", 1}, {0, 0, 3, "right", 7}, {0, 1, 0, "member", 5},
                 {0, 0, 0, "count", 0xFFFF}, {0, 0, 1, "leaf", 0}};
  plan.indexes[0].header.update_flag = 'c';
  plan.indexes[0].header.members = 5;
  plan.data_header.version = 0x0062;
  built_isam b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &b, &err)) << err;
  const auto& lv = b.indexes[0].levels;
  EXPECT_EQ(get32(b.idx, lv[0][2] + 4), 1u);
  EXPECT_EQ(get32(b.idx, lv[0][3]), 7u);
  EXPECT_EQ(b.idx[lv[1][0] + 13], 5);
  EXPECT_EQ(get16(b.idx, lv[0][0] + 8), 0xFFFF);
  EXPECT_EQ(b.idx[lv[0][1] + 12], 0);
  EXPECT_EQ(b.idx[16], 'c');
  EXPECT_EQ(get16(b.idx, 60), 5);
  EXPECT_EQ(get16(b.dat, 0), 0x0062);
  // Undamaged neighbours keep their links.
  EXPECT_EQ(get32(b.idx, lv[0][4] + 4), lv[0][3]);
}

TEST(Errors, RefusedSpecs) {
  struct bad {
    const char* what;
    void (*change)(isam_spec*);
  };
  // Each change breaks one rule of an otherwise valid 10-record plan, and each must fail with a
  // message.
  const bad cases[] = {
      {"node size below 128", [](isam_spec* s) { s->node_size = 64; }},
      {"node size above 1024", [](isam_spec* s) { s->node_size = 2048; }},
      {"key length not the segments' sum", [](isam_spec* s) { s->indexes[0].key_length = 15; }},
      {"no segments", [](isam_spec* s) { s->indexes[0].segments.clear(); }},
      {"free slot below 6 bytes", [](isam_spec* s) { s->records[0].free_before = 3; }},
      {"record past 4 GiB", [](isam_spec* s) { s->records[9].gap_before = 0xFFFFFF00u; }},
      {"gaps adding up past 4 GiB",
       [](isam_spec* s) { s->records[2].gap_before = s->records[7].gap_before = 0x80000000u; }},
      {"no room for a key in a leaf",
       [](isam_spec* s) {
         s->indexes[0].segments = {{0, 64, 0}};
         s->indexes[0].key_length = 64;
         s->indexes[0].duplicates = false;
         // record_length becomes 64 so the 64-byte segment lies inside the record, leaving key
         // size as the only fault.
         s->record_length = 64;
       }},
      {"damage of a missing node", [](isam_spec* s) { s->damage = {{0, 5, 0, "left", 1}}; }},
      {"damage of an unknown field", [](isam_spec* s) { s->damage = {{0, 0, 0, "colour", 1}}; }},
  };
  for (const bad& c : cases) {
    isam_spec plan = make_spec(10, 128, 0x00, false);
    c.change(&plan);
    built_isam b;
    std::string err;
    EXPECT_FALSE(build_isam(plan, &b, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(Determinism, SameSpecSameBytes) {
  isam_spec plan = make_spec(200, 256, 0x0C, true);
  // With the shuffle seed fixed, node places are the same on every build, so two builds match byte
  // for byte.
  plan.node_shuffle_seed = 5;
  built_isam a, b;
  std::string err;
  ASSERT_TRUE(build_isam(plan, &a, &err));
  ASSERT_TRUE(build_isam(plan, &b, &err));
  EXPECT_EQ(a.dat, b.dat);
  EXPECT_EQ(a.idx, b.idx);
}

}  // namespace
}  // namespace tx::mkfb
