// Walks and searches of whole index trees built by the mkfilebase library: several levels,
// node sizes 128 to 1024, compressed and uncompressed keys, duplicates, both compare
// methods, shuffled node placement and empty leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

using fbtest::model_entry;

struct tree_case {
  const char* label;
  int node_size;
  uint8_t key_type;   // compare method | compression bits
  bool duplicates;
  int records;
  int leaf_keys;
  int branch_keys;
  uint32_t shuffle;
  // Handed to the first index as empty_leaves_after; only the last two cases set it.
  std::vector<int> empty_leaves;
};

constexpr int record_length = 32;

// A record whose first 16 bytes are a name sharing leading bytes with its neighbours and
// padded with spaces, then a 4-byte number.
std::vector<uint8_t> synthetic_record(int i, bool duplicates) {
  std::vector<uint8_t> r(record_length + 8, 0);
  char name[32];  // room for any int, so that the text is never cut
  // With duplicates, groups of five records share their name.
  int n = duplicates ? i / 5 : i;
  // Worked example without duplicates: i = 12 gives n = 12, prefix GRP05 (12 % 7) and a
  // left-justified width of 3 + 12 % 5 = 5, so "GRP05.F12   ". With duplicates i = 12 gives n = 2
  // and "GRP02.F2    ", which it shares with i = 10 to 14.
  std::snprintf(name, sizeof name, "GRP%02d.F%-*d", n % 7, 3 + n % 5, n);
  std::memset(r.data(), ' ', 16);
  // The min keeps the name inside its 16-byte field, so it never reaches the number that starts at
  // byte 16.
  std::memcpy(r.data(), name, std::min<std::size_t>(std::strlen(name), 16));
  // The low two bytes of i, least significant first; bytes 18 and 19 stay zero, so for i below
  // 65536 the four bytes at 16 read as i.
  r[16] = static_cast<uint8_t>(i);
  r[17] = static_cast<uint8_t>(i >> 8);
  // The filler depends on i, so records differ beyond their keys too.
  for (int j = 20; j < record_length + 8; ++j) r[j] = static_cast<uint8_t>(i * 7 + j);
  return r;
}

mkfb::isam_spec synthetic_spec(const tree_case& c) {
  mkfb::isam_spec plan;
  plan.node_size = static_cast<uint16_t>(c.node_size);
  plan.record_length = record_length;
  plan.node_shuffle_seed = c.shuffle;
  mkfb::index_spec ix;
  ix.name = "by_name";
  ix.key_type = c.key_type;
  ix.duplicates = c.duplicates;
  ix.empty_char = 0;
  ix.leaf_keys = c.leaf_keys;
  ix.branch_keys = c.branch_keys;
  ix.empty_leaves_after = c.empty_leaves;
  // With duplicates only the name segment forms the key, so each group of five records shares one
  // key; key_length is 20 in both branches.
  if (c.duplicates) {
    ix.key_length = 16 + 4;
    ix.segments = {{0, 16, 0}};
  } else {
    ix.key_length = 20;
    // Name followed by the record number; i differs per record, so every key is unique.
    ix.segments = {{0, 16, 0}, {16, 4, 0}};
  }
  mkfb::index_spec by_number;
  by_number.name = "by_number";
  // The second index keeps the case's compression bits but drops the compare-method bits.
  by_number.key_type = static_cast<uint8_t>(c.key_type & 0x0C);
  by_number.key_length = 4;
  by_number.segments = {{16, 4, 1}};
  by_number.empty_char = 0;
  plan.indexes = {ix, by_number};
  for (int i = 0; i < c.records; ++i) {
    mkfb::data_record r;
    r.data = synthetic_record(i, c.duplicates);
    plan.records.push_back(r);
  }
  return plan;
}

class IsamTree : public ::testing::TestWithParam<tree_case> {
 protected:
  // The steps depend on each other: build, write the files, describe the set, start the kit, then
  // open. The open assigns f_, and the model needs both spec_ and the writer's output. A failed
  // ASSERT here ends the test before its body runs.
  void SetUp() override {
    const tree_case& c = GetParam();
    spec_ = synthetic_spec(c);
    std::string error;
    ASSERT_TRUE(mkfb::build_isam(spec_, &built_, &error)) << error;
    ASSERT_TRUE(fbtest::write_set(dir_.path(), "TREE", built_));
    defs_ = std::make_unique<fbtest::set_definition>(dir_.file("TREE"), spec_.indexes,
                                                      record_length);
    ASSERT_EQ(kit_.isam_start(12, 22, 8), 0);
    ASSERT_EQ(kit_.open_file_set(defs_->get()), 0) << kit_.isam_error();
    // Indexes are addressed by number after this one: the first index is f_ + 1.
    f_ = defs_->def.assigned_number;
    // The model of the first index's key order is the expected result for the walks and seeks.
    model_ = fbtest::model_index(spec_.indexes[0], spec_, built_);
  }

  int key_length() const { return spec_.indexes[0].key_length; }
  // Copies key_length bytes (20 here) from a key buffer filled by a step or seek.
  std::vector<uint8_t> key_of(const uint8_t* buf) const {
    return std::vector<uint8_t>(buf, buf + key_length());
  }

  fbtest::temp_dir dir_;
  mkfb::isam_spec spec_;
  mkfb::built_isam built_;
  std::unique_ptr<fbtest::set_definition> defs_;
  isam_kit kit_;
  int f_ = -1;
  std::vector<model_entry> model_;
};

TEST_P(IsamTree, WalksEveryKeyInOrderBothWays) {
  const tree_case& c = GetParam();
  // Only cases that set branch_keys are required to reach three levels.
  if (c.branch_keys > 0) {
    ASSERT_GE(built_.indexes[0].levels.size(), 3u) << "tree should have three levels";
  }
  // The writer's own record of key order agrees with the model.
  ASSERT_EQ(built_.indexes[0].keys.size(), model_.size());
  for (size_t i = 0; i < model_.size(); ++i) ASSERT_EQ(built_.indexes[0].keys[i], model_[i].key);

  const int k = f_ + 1;
  const size_t klen = static_cast<size_t>(key_length());
  // Caps the walk at one key more than the model holds.
  const fbtest::index_walk forward = fbtest::walk_forward(kit_, k, klen, model_.size() + 1);
  EXPECT_TRUE(fbtest::same_keys(forward.keys, model_)) << "forward";
  EXPECT_TRUE(forward.key_cleared);
  EXPECT_EQ(forward.error, 0);
  // Off the end: further steps find nothing.
  uint8_t key[isam_max_key];
  // Position 0 is the "nothing found" result; once the walk has run off the end, neither direction
  // finds a key.
  EXPECT_EQ(kit_.step_key_forward(k, key), 0u);
  EXPECT_EQ(kit_.step_key_back(k, key), 0u);

  // seek_key_le with a target above every key yields the last key; stepping back from
  // there visits the rest.
  const fbtest::index_walk backward = fbtest::walk_backward(kit_, k, klen, model_.size() + 1);
  EXPECT_TRUE(fbtest::same_keys(backward.keys, model_)) << "back";
  EXPECT_EQ(backward.error, 0);
}

// Every seek against the model, for targets equal to each key and just between keys.
TEST_P(IsamTree, SeeksAgreeWithTheModel) {
  const int k = f_ + 1;
  const auto& s = spec_.indexes[0];
  // Used by lower_bound: the entry sorts before the target under the index's compare method.
  auto less = [&](const model_entry& a, const std::vector<uint8_t>& t) {
    return fbtest::model_less(s, a.key, t);
  };
  // Used by upper_bound: the target sorts before the entry, so with duplicates gt skips the whole
  // group of equal keys.
  auto greater = [&](const std::vector<uint8_t>& t, const model_entry& a) {
    return fbtest::model_less(s, t, a.key);
  };
  std::vector<std::vector<uint8_t>> targets;
  // Each third key becomes a target, followed by a variant raised by one so that it falls between
  // two keys.
  for (size_t i = 0; i < model_.size(); i += 3) {
    targets.push_back(model_[i].key);
    auto between = model_[i].key;
    // One past the key in the last byte the compare method looks at.
    size_t at = (s.key_type & ~0x1C) == 1 ? 0 : between.size() - 1;
    if (between[at] < 0xFF) {
      ++between[at];
      targets.push_back(between);
    }
  }
  // The all-0x00 and all-0xFF targets probe the two ends of the order, where ge may be begin() or
  // end().
  targets.push_back(std::vector<uint8_t>(static_cast<size_t>(key_length()), 0));
  targets.push_back(std::vector<uint8_t>(static_cast<size_t>(key_length()), 0xFF));

  uint8_t key[isam_max_key];
  for (const auto& t : targets) {
    auto ge = std::lower_bound(model_.begin(), model_.end(), t, less);
    auto gt = std::upper_bound(model_.begin(), model_.end(), t, greater);
    // A target counts as exact only when the first key not below it equals it byte for byte.
    bool exact = ge != model_.end() && ge->key == t;
    SCOPED_TRACE(::testing::PrintToString(t));

    // Returns the position of the first key at or above the target, or 0 with key[0] cleared when
    // there is none.
    uint32_t pos = kit_.seek_key_ge(k, t.data(), key);
    EXPECT_EQ(pos, ge == model_.end() ? 0u : ge->position);
    if (ge == model_.end()) EXPECT_EQ(key[0], 0);
    else EXPECT_EQ(key_of(key), ge->key);

    // seek_key_after finds the first key strictly above the target, so it matches upper_bound.
    pos = kit_.seek_key_after(k, t.data(), key);
    EXPECT_EQ(pos, gt == model_.end() ? 0u : gt->position);

    pos = kit_.seek_key_exact(k, t.data());
    EXPECT_EQ(pos, exact ? ge->position : 0u);

    // On an exact hit with duplicates, the expected position is that of the group's first record,
    // which is ge.
    pos = kit_.seek_key_le(k, t.data(), key);
    if (exact) {
      EXPECT_EQ(pos, ge->position);
      EXPECT_EQ(key_of(key), t);  // the target is copied as the key
    } else if (ge == model_.begin()) {
      EXPECT_EQ(pos, 0u);
    } else {
      EXPECT_EQ(pos, std::prev(ge)->position);
      EXPECT_EQ(key_of(key), std::prev(ge)->key);
    }

    // seek_key_before is strictly below the target, so even an exact hit expects prev(ge).
    pos = kit_.seek_key_before(k, t.data(), key);
    EXPECT_EQ(pos, ge == model_.begin() ? 0u : std::prev(ge)->position);
  }
}

// For example, plain_1024_three_levels has 700 records with 6 keys per leaf and 3 per branch. The
// shuffled case also sets seed 7 and four empty leaves.
const tree_case tree_cases[] = {
    {"plain_1024_three_levels", 1024, 0x00, false, 700, 6, 3, 0, {}},
    {"plain_128", 128, 0x00, false, 400, 0, 0, 0, {}},
    {"leading_256", 256, 0x04, false, 500, 0, 2, 0, {}},
    {"trailing_512", 512, 0x08, false, 500, 5, 3, 0, {}},
    {"both_128_three_levels", 128, 0x0C, false, 600, 0, 3, 0, {}},
    {"both_1024", 1024, 0x0C, false, 900, 0, 0, 0, {}},
    {"duplicates_plain_256", 256, 0x00, true, 500, 0, 3, 0, {}},
    {"duplicates_both_512", 512, 0x0C, true, 500, 7, 2, 0, {}},
    {"reverse_compare_256", 256, 0x01, false, 400, 0, 3, 0, {}},
    {"reverse_compare_duplicates", 128, 0x01, true, 300, 0, 3, 0, {}},
    {"shuffled_with_empty_leaves", 256, 0x0C, false, 400, 4, 3, 7, {0, 3, 4, 20}},
    {"empty_leaves_uncompressed", 128, 0x00, false, 200, 3, 2, 0, {1, 2, 10}},
};

// Test names come from the labels, so each label must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Trees, IsamTree, ::testing::ValuesIn(tree_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every index of a filebase walked both ways, against the model of its key order.
struct filebase_case {
  const char* label;
  int node_size;
  uint8_t compression;
  int leaf_keys;
  int branch_keys;
};

class FilebaseIndexes : public ::testing::TestWithParam<filebase_case> {};

TEST_P(FilebaseIndexes, EveryIndexWalksInKeyOrderBothWays) {
  const filebase_case& c = GetParam();
  std::vector<std::string> names;
  std::vector<fbtest::entry> entries;
  for (int i = 0; i < 450; ++i) {
    // The longest name, such as "UTIL999.ZIP", is 11 characters, which fits in 13 with its NUL.
    char name[13];
    // Names share leading bytes and vary in length, so both compressions have work.
    std::snprintf(name, sizeof name, "%s%d.%s", i % 2 ? "GAME" : "UTIL", i * 37 % 1000,
                  i % 3 ? "ZIP" : "TXT");
    names.emplace_back(name);
  }
  // The entries hold c_str pointers into names. The names are all built by the loop above first,
  // so no later emplace_back moves them.
  for (int i = 0; i < 450; ++i)
    entries.push_back({names[static_cast<size_t>(i)].c_str(), static_cast<uint16_t>(i % 4 * 100),
                       static_cast<uint16_t>(i % 3 + 1), 2448981u + static_cast<uint32_t>(i * 13 % 700)});
  mkfb::isam_spec plan = fbtest::filebase_spec(entries, c.node_size, c.compression);
  // Each index of the plan gets the case's leaf and branch key counts.
  for (auto& ix : plan.indexes) {
    ix.leaf_keys = c.leaf_keys;
    ix.branch_keys = c.branch_keys;
  }
  fbtest::custom_set set;
  ASSERT_TRUE(set.build(plan, "FILES"));
  ASSERT_EQ(set.kit.isam_start(12, 22, 8), 0);
  ASSERT_EQ(set.kit.open_file_set(set.def->get()), 0);
  for (size_t x = 0; x < plan.indexes.size(); ++x) {
    const auto& ix = plan.indexes[x];
    SCOPED_TRACE(ix.name);
    // Every case here, including those with 0 leaf and branch keys, expects at least three levels.
    EXPECT_GE(set.built.indexes[x].levels.size(), 3u);
    auto model = fbtest::model_index(ix, plan, set.built);
    // Index x of the set is numbered one above the file number plus x.
    const int k = set.def->def.assigned_number + 1 + static_cast<int>(x);
    const size_t klen = static_cast<size_t>(ix.key_length);
    const auto forward = fbtest::walk_forward(set.kit, k, klen, model.size() + 1);
    EXPECT_EQ(forward.error, 0);
    const auto backward = fbtest::walk_backward(set.kit, k, klen, model.size() + 1);
    EXPECT_EQ(backward.error, 0);
    EXPECT_TRUE(fbtest::same_keys(forward.keys, model)) << "forward";
    EXPECT_TRUE(fbtest::same_keys(backward.keys, model)) << "back";
  }
}

const filebase_case filebase_cases[] = {
    {"nodes_128", 128, 0x00, 0, 0},
    {"nodes_128_compressed", 128, 0x0C, 0, 0},
    {"nodes_512_leading", 512, 0x04, 0, 3},
    {"nodes_1024", 1024, 0x00, 6, 3},
    {"nodes_1024_compressed", 1024, 0x0C, 6, 3},
};

// As above, the labels become the test names.
INSTANTIATE_TEST_SUITE_P(Filebase, FilebaseIndexes, ::testing::ValuesIn(filebase_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tx
