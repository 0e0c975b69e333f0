// Damaged index and data files: every walk ends, with an error code or an internal-error
// report, never a crash or an endless loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "filebase/filebase_def.h"
#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

constexpr int entry_count = 300;

std::vector<fbtest::entry> many_entries() {
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < entry_count; ++i) names.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  std::vector<fbtest::entry> out;
  for (int i = 0; i < entry_count; ++i)
    out.push_back({names[static_cast<size_t>(i)].c_str(), 1, 1, 2448981u + static_cast<uint32_t>(i)});
  return out;
}

void count_reports(void* context, int) { ++*static_cast<int*>(context); }

// The clean layout of the subject index (member 1): node positions per level.
using levels = std::vector<std::vector<uint32_t>>;

struct damage_case {
  const char* label;
  std::function<void(mkfb::isam_spec&, const levels&)> damage;
  int forward_code;   // error after the forward walk over sub_idx
  int backward_code;  // error after the backward walk
  bool reports;       // an internal error is reported
};

mkfb::node_damage leaf(int ordinal, const char* field, int64_t value) {
  return {1, 0, ordinal, field, value};
}

const damage_case damage_cases[] = {
    {"right_link_back",
     [](mkfb::isam_spec& s, const levels& l) { s.damage.push_back(leaf(3, "right", l[0][1])); },
     isam_err::broken_link, isam_err::broken_link, false},
    {"right_link_to_itself",
     [](mkfb::isam_spec& s, const levels& l) { s.damage.push_back(leaf(3, "right", l[0][3])); },
     isam_err::broken_link, isam_err::broken_link, false},
    {"left_link_skips",
     [](mkfb::isam_spec& s, const levels& l) { s.damage.push_back(leaf(4, "left", l[0][2])); },
     isam_err::ok, isam_err::broken_link, false},
    {"links_cycle_both_ways",
     [](mkfb::isam_spec& s, const levels& l) {
       s.damage.push_back(leaf(0, "left", l[0][5]));
       s.damage.push_back(leaf(5, "right", l[0][0]));
     },
     isam_err::broken_link, isam_err::broken_link, false},
    {"leaf_cycle_from_a_leaf_root",
     [](mkfb::isam_spec& s, const levels& l) {
       s.indexes[1].header.root = l[0][0];
       s.damage.push_back(leaf(4, "right", l[0][0]));
     },
     isam_err::broken_link, isam_err::broken_link, false},
    {"huge_key_count",
     // Forward, the slots after the real keys break the order of keys; backward, the
     // last key lies outside the node.
     [](mkfb::isam_spec& s, const levels&) { s.damage.push_back(leaf(2, "count", 30000)); },
     isam_err::broken_link, isam_internal::key_slot, true},
    {"negative_key_count",
     [](mkfb::isam_spec& s, const levels&) { s.damage.push_back(leaf(2, "count", -5)); },
     isam_err::ok, isam_internal::negative_count, true},
    {"wrong_member_byte",
     [](mkfb::isam_spec& s, const levels&) { s.damage.push_back(leaf(2, "member", 3)); },
     isam_internal::member, isam_internal::member, true},
    {"root_beyond_the_file",
     [](mkfb::isam_spec& s, const levels&) { s.indexes[1].header.root = 0x100000; },
     isam_err::short_read, isam_err::short_read, false},
    {"root_without_keys",
     [](mkfb::isam_spec& s, const levels& l) {
       s.damage.push_back({1, static_cast<int>(l.size()) - 1, 0, "count", 0});
     },
     isam_internal::descend_slot, isam_internal::descend_slot, true},
    {"high_key_slot_zero",
     [](mkfb::isam_spec& s, const levels&) { s.indexes[1].header.high_key_slot = 0; },
     isam_internal::key_slot, isam_internal::key_slot, true},
    {"high_key_slot_outside_node",
     [](mkfb::isam_spec& s, const levels&) { s.indexes[1].header.high_key_slot = 500; },
     isam_internal::key_slot, isam_internal::key_slot, true},
};

class Damage : public fbtest::filebase_test,
               public ::testing::WithParamInterface<damage_case> {
 protected:
  mkfb::isam_spec base() { return fbtest::filebase_spec(many_entries(), 128, 0); }

  void open_built(const mkfb::isam_spec& plan) {
    build(plan);
    kit_.set_fatal_sink(count_reports, &reports_);
    ASSERT_EQ(open(), 0);
  }

  // Walks sub_idx forward from the start and back from the end; the keys each visited.
  std::pair<int, int> walk(int* forward_error, int* backward_error) {
    const size_t limit = 2 * entry_count + 1;
    const fbtest::index_walk forward = fbtest::walk_forward(kit_, 15, sub_key_length, limit);
    *forward_error = forward.error;
    const fbtest::index_walk backward = fbtest::walk_backward(kit_, 15, sub_key_length, limit);
    *backward_error = backward.error;
    return {static_cast<int>(forward.keys.size()), static_cast<int>(backward.keys.size())};
  }

  int reports_ = 0;
};

TEST_P(Damage, WalksEndWithAnError) {
  const damage_case& c = GetParam();
  mkfb::isam_spec plan = base();
  mkfb::built_isam clean;
  std::string error;
  ASSERT_TRUE(mkfb::build_isam(plan, &clean, &error)) << error;
  ASSERT_GE(clean.indexes[1].levels.size(), 3u);
  ASSERT_GE(clean.indexes[1].levels[0].size(), 6u);
  c.damage(plan, clean.indexes[1].levels);
  open_built(plan);
  int forward_error = -1, backward_error = -1;
  auto [forward, backward] = walk(&forward_error, &backward_error);
  EXPECT_LE(forward, entry_count);
  EXPECT_LE(backward, entry_count);
  EXPECT_EQ(forward_error, c.forward_code);
  EXPECT_EQ(backward_error, c.backward_code);
  EXPECT_EQ(reports_ > 0, c.reports);
  if (c.forward_code != 0) {
    EXPECT_LT(forward, entry_count);
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, Damage, ::testing::ValuesIn(damage_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Damage, TruncatedFiles) {
  build(base());

  // The index file cut in the middle of the subject index's leaves: a walk ends with a
  // short read.
  auto idx = built_.idx;
  const auto& leaves = built_.indexes[1].levels[0];
  idx.resize(leaves[leaves.size() / 2]);
  ASSERT_TRUE(fbtest::write_bytes(dir_.file("FILES.IDX"), idx));
  // The data file cut in the middle of the records: those beyond are short reads.
  auto dat = built_.dat;
  uint32_t cut = built_.record_pos[entry_count / 2];
  dat.resize(cut);
  ASSERT_TRUE(fbtest::write_bytes(dir_.file("FILES.DAT"), dat));
  ASSERT_EQ(open(), 0);
  int forward_error = -1, backward_error = -1;
  auto [forward, backward] = walk(&forward_error, &backward_error);
  EXPECT_LT(forward, entry_count);
  EXPECT_EQ(forward_error, isam_err::short_read);
  EXPECT_EQ(backward_error, isam_err::short_read);
  uint8_t buf[record_buffer_size];
  EXPECT_EQ(kit_.read_var_record(13, built_.record_pos[0], buf, sizeof buf), 0);
  EXPECT_EQ(kit_.read_var_record(13, built_.record_pos[entry_count - 1], buf, sizeof buf),
            isam_err::short_read);
  // A header cut short fails the open.
  close();
  dat.resize(40);
  ASSERT_TRUE(fbtest::write_bytes(dir_.file("FILES.DAT"), dat));
  EXPECT_EQ(open(), isam_err::short_read);
}

}  // namespace
}  // namespace tx
