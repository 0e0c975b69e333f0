// fbdump --check: clean boards of every layout report nothing; each kind of damage is
// named with its index, key and record position.
#include <gtest/gtest.h>

#include <functional>

#include "mkfilebase/mkfilebase.h"
#include "tests/filebase/isam_fixture.h"
#include "tools/fbdump/tests/fbdump_run.h"

namespace tx {
namespace {

using nlohmann::json;

// Together with the deleted GONE.ZIP, the board holds 40 live records. That makes 200 keys across
// the five indexes, as the clean-board summary expects.
constexpr int entry_count = 40;

// Forty entries over two areas and three subjects, with a deleted record and a free slot.
json board(const json& filebase) {
  json files = json::array();
  for (int i = 0; i < entry_count; ++i) {
    char name[16];
    // F000.ZIP .. F039.ZIP: zero-padding makes the name order match the entry order.
    std::snprintf(name, sizeof name, "F%03d.ZIP", i);
    files.push_back({{"name", name},
                     {"subject", i % 3 + 1},
                     {"area", i % 2 + 1},
                     {"upload_jdn", 2448981 + (i * 7) % 30},
                     {"size", 1000 + i},
                     {"description", "Line one\r\nline two"}});
  }
  files[4]["free_before"] = 40;
  files.push_back({{"name", "GONE.ZIP"}, {"deleted", true}});
  return {{"today", "2000-01-01"}, {"filebase", filebase}, {"files", files}};
}

struct built_board {
  fbtest::temp_dir dir;
  mkfb::board_info info;
  // Drops the four characters ".DAT" to get the STEM that fbdump takes.
  std::string stem() const { return info.dat_path.substr(0, info.dat_path.size() - 4); }
};

void build(const json& desc, built_board* b) {
  std::string error;
  // ASSERT_TRUE inside a void helper returns only from build; callers check HasFatalFailure.
  ASSERT_TRUE(mkfb::build_board(desc, b->dir.path(), &error, &b->info)) << error;
}

fbtest::run_result check(const built_board& b) {
  return fbtest::run_fbdump_with({"--check", b.stem()});
}

TEST(FbdumpCheck, CleanBoardsOfEveryLayoutReportNothing) {
  // Each layout varies node size, compression, keys per node, empty leaves, free nodes or node
  // order. Each layout must still give exactly the one summary line, with exit code 0 and nothing
  // on err.
  const json layouts[] = {
      {{"node_size", 128}, {"compression", 0}},
      {{"node_size", 256}, {"compression", 4}},
      {{"node_size", 512}, {"compression", 8}},
      {{"node_size", 1024}, {"compression", 12}},
      {{"node_size", 128}, {"compression", 12}, {"leaf_keys", 2}, {"branch_keys", 2}},
      {{"node_size", 128},
       {"indexes",
        {{"sub_idx", {{"empty_leaves_after", {-1, 1, 3}}}},
         {"date_idx", {{"empty_leaves_after", {0}}}}}}},
      {{"node_size", 256}, {"free_nodes", 3}, {"node_shuffle_seed", 7}},
      {{"node_size", 128}, {"indexes", {{"name_idx", {{"key_type", 1}}}}}},
  };
  for (const json& layout : layouts) {
    SCOPED_TRACE(layout.dump());
    built_board b;
    build(board(layout), &b);
    fbtest::run_result r = check(b);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "fbdump: " + b.stem() + ": 40 records, 200 keys in 5 indexes: no problems\n");
    EXPECT_EQ(r.err, "");
  }
}

// What a test knows of the clean board that the damage is made to.
struct clean_board {
  const mkfb::board_info& info;
  // The data-file position of entry i. at() throws if the builder reported fewer positions.
  uint32_t record(int i) const { return info.filebase.record_pos.at(static_cast<size_t>(i)); }
  // Leaf `ordinal` of index `index` (0 name_idx .. 4 sequence_idx).
  uint32_t leaf(int index, int ordinal) const {
    // Level 0 is the leaf level, and `ordinal` counts leaves within it.
    return info.filebase.indexes.at(static_cast<size_t>(index)).levels.at(0).at(static_cast<size_t>(ordinal));
  }
};

std::string pos(uint32_t p) { return std::to_string(p); }

// The sub_idx key of entry i of board(): subject, area, name.
std::string sub_key(int i) {
  char text[64];
  // Field order and wording follow describe_key for sub_idx's segments: subject, area, name.
  std::snprintf(text, sizeof text, "(subject %d, area %d, name \"F%03d.ZIP\")", i % 3 + 1, i % 2 + 1, i);
  return text;
}

struct damage_case {
  const char* label;
  std::function<void(json& desc, const clean_board& clean)> damage;
  // Lines (or the beginnings of lines) the report must hold.
  std::function<std::vector<std::string>(const clean_board& clean)> expected;
};

json& fb(json& desc) { return desc["filebase"]; }

// Each case edits a fresh board description before it is built, then lists fragments that must
// each appear in some line of the --check report.
const damage_case damage_cases[] = {
    {"key_pointing_at_the_wrong_record",
     [](json& d, const clean_board&) { d["files"][3]["key_points_to"] = {{"sub_idx", 5}}; },
     [](const clean_board& c) {
       // Sending entry 3's sub_idx key to record 5 yields three lines. One is the stale entry,
       // whose key differs from the record's. One is the second key reaching record 5. One is
       // record 3's own key, now absent from the index.
       return std::vector<std::string>{
           "sub_idx: key " + sub_key(3) + " -> record " + pos(c.record(5)) +
               ": the record gives key " + sub_key(5) + " (stale index entry)",
           "sub_idx: key " + sub_key(5) + " -> record " + pos(c.record(5)) +
               ": a second key leads to this record",
           "sub_idx: key " + sub_key(3) + " -> record " + pos(c.record(3)) +
               " (name \"F003.ZIP\", area 2, subject 1, sequence 4): missing from this index"};
     }},
    {"record_missing_from_one_index",
     [](json& d, const clean_board&) { d["files"][7]["missing_from"] = {"date1_idx"}; },
     [](const clean_board& c) {
       return std::vector<std::string>{
           "date1_idx: key (subject 2, area 2, name \"F007.ZIP\", uploaded 1993-01-12) -> record " +
           pos(c.record(7)) + " (name \"F007.ZIP\", area 2, subject 2, sequence 8): "
                              "missing from this index"};
     }},
    {"lost_record",
     [](json& d, const clean_board&) { d["files"][9]["indexed"] = false; },
     [](const clean_board& c) {
       // A record that no index reaches. The description shows entry 9 as area 2, subject 1,
       // sequence 10.
       return std::vector<std::string>{"data: record " + pos(c.record(9)) +
                                       " (name \"F009.ZIP\", area 2, subject 1, sequence 10): "
                                       "reachable from no index (lost)"};
     }},
    {"right_links_end_early",
     [](json& d, const clean_board&) {
       // Zeroing the right link of leaf 2 cuts the forward chain short of keys that a search still
       // finds.
       fb(d)["damage"] = {{{"index", "sub_idx"}, {"level", 0}, {"ordinal", 2}, {"field", "right"}, {"value", 0}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{"sub_idx: key ", "the right links end after this key, but a search finds key"};
     }},
    {"right_link_back_to_an_earlier_leaf",
     [](json& d, const clean_board& c) {
       // Index 2 is date_idx: leaf 4 is linked back to its own leaf 1, which breaks the key order
       // along the forward and backward walks.
       fb(d)["damage"] = {{{"index", "date_idx"}, {"level", 0}, {"ordinal", 4}, {"field", "right"},
                           {"value", c.leaf(2, 1)}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{
           "the forward walk stops after this key (error 34: keys out of order, or neighbour "
           "links that do not agree); a search goes on at key",
           "the backward walk stops after this key (error 34"};
     }},
    {"left_links_end_early",
     [](json& d, const clean_board&) {
       fb(d)["damage"] = {{{"index", "name_idx"}, {"level", 0}, {"ordinal", 3}, {"field", "left"}, {"value", 0}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{"name_idx: key (area ", "the left links end after this key, but the forward walk met"};
     }},
    {"keys_out_of_order",
     // The name of the first key of sub_idx's first leaf becomes "ZZZ...".
     [](json& d, const clean_board& c) {
       // Overwriting the first three name bytes of the first key, F000.ZIP (subject 1, area 1),
       // gives "ZZZ0.ZIP". It is now out of order and no longer matches its record.
       fb(d)["patches"] = {{{"file", "index"}, {"offset", c.leaf(1, 0) + 14 + 4 + 4}, {"hex", "5A 5A 5A"}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{
           "sub_idx: key (subject 1, area 1, name \"ZZZ0.ZIP\") -> record ",
           "the forward walk stops after this key (error 34",
           "(stale index entry)"};
     }},
    {"damaged_branch_node",
     // The last node above the leaves keeps one key: searches for the keys of its other
     // children fall off the right end of the level.
     [](json& d, const clean_board&) {
       fb(d)["damage"] = {{{"index", "sub_idx"}, {"level", 1}, {"ordinal", 1}, {"field", "count"}, {"value", 1}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{"a search from the root for this key finds nothing (internal error 215"};
     }},
    {"node_of_another_index",
     [](json& d, const clean_board&) {
       // A sequence_idx leaf that names member 2 is reported as internal error 231.
       fb(d)["damage"] = {{{"index", "sequence_idx"}, {"level", 0}, {"ordinal", 1}, {"field", "member"}, {"value", 2}}};
     },
     [](const clean_board&) {
       return std::vector<std::string>{"sequence_idx: key (sequence ", "(internal error 231: damaged node)"};
     }},
    {"wrong_record_count_in_the_data_header",
     [](json& d, const clean_board&) { fb(d)["data_header"] = {{"active", 41}}; },
     [](const clean_board&) {
       // The header claims 41 records while the record area holds the 40 live ones.
       return std::vector<std::string>{"data: header counts 41 records in use, the record area holds 40"};
     }},
    {"wrong_key_count_in_an_index_header",
     [](json& d, const clean_board&) { fb(d)["indexes"] = {{"date_idx", {{"header", {{"active", 3}}}}}}; },
     [](const clean_board&) {
       return std::vector<std::string>{"date_idx: header counts 3 keys, the index holds 40"};
     }},
    {"damaged_slot_header",
     [](json& d, const clean_board&) { d["files"][5]["marker"] = 0x1234; },
     [](const clean_board& c) {
       // The expected slot position lies six bytes before entry 5's record position. The record
       // behind that slot is then unreadable through sub_idx too.
       return std::vector<std::string>{
           "data: slot at " + pos(c.record(5) - 6) +
               ": damaged slot header (marker 0x1234); the record area is not walked beyond it",
           "sub_idx: key " + sub_key(5) + " -> record " + pos(c.record(5)) +
               ": record unreadable (error 123: damaged record header)"};
     }},
    {"record_longer_than_its_slot",
     [](json& d, const clean_board&) { d["files"][2]["length_word"] = 400; },
     [](const clean_board& c) {
       return std::vector<std::string>{"data: record " + pos(c.record(2)) + ": data length 400 overruns its slot of "};
     }},
    {"data_file_cut_short",
     [](json& d, const clean_board& c) { fb(d)["truncate_data"] = c.record(20) + 10; },
     [](const clean_board& c) {
       // The data file ends ten bytes into entry 20's record. The header's logical end is expected
       // as the built file's size minus one, and entry 20 can no longer be read.
       return std::vector<std::string>{
           "data: header's logical end " + pos(static_cast<uint32_t>(c.info.filebase.dat.size() - 1)) +
               " lies beyond the file's " + pos(c.record(20) + 10) + " bytes (file cut short)",
           "sub_idx: key " + sub_key(20) + " -> record " + pos(c.record(20)) +
               ": record unreadable (error 36: the file ends sooner)"};
     }},
    {"index_file_cut_short",
     [](json& d, const clean_board& c) { fb(d)["truncate_index"] = c.leaf(4, 0); },
     [](const clean_board&) {
       // The index file ends where sequence_idx's first leaf would begin. The header still counts
       // 40 keys, but none can be reached.
       return std::vector<std::string>{"sequence_idx: a search for the first key fails (error 36: the file ends sooner)",
                                       "sequence_idx: header counts 40 keys, the index holds 0",
                                       "missing from this index"};
     }},
};

// Matches a substring anywhere in a line, so a fragment can be the start, middle or end of a line.
bool has_line_with(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(FbdumpCheck, EachKindOfDamageIsNamed) {
  const json layout = {{"node_size", 128}};
  built_board clean;
  build(board(layout), &clean);
  const clean_board c{clean.info};
  // The clean board must pass first, so that any failure below comes from the damage.
  ASSERT_EQ(check(clean).code, 0);
  for (const damage_case& dc : damage_cases) {
    SCOPED_TRACE(dc.label);
    // A new description and a new directory for each case keep damages from piling up.
    json desc = board(layout);
    dc.damage(desc, c);
    built_board b;
    build(desc, &b);
    // Stops the test when the ASSERT inside build failed.
    if (HasFatalFailure()) return;
    fbtest::run_result r = check(b);
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> out = fbtest::lines(r.out);
    ASSERT_FALSE(out.empty());
    // The summary line starts with "fbdump: STEM: ". " problem" matches both the singular and
    // plural summary forms.
    EXPECT_EQ(out.back().rfind("fbdump: " + b.stem() + ": ", 0), 0u) << out.back();
    EXPECT_NE(out.back().find(" problem"), std::string::npos) << out.back();
    for (const std::string& part : dc.expected(c)) EXPECT_TRUE(has_line_with(out, part)) << part << "\n" << r.out;
  }
}

TEST(FbdumpCheck, UsageAndFilebasesThatCannotBeOpened) {
  // No STEM, and two operands, are both usage errors.
  EXPECT_EQ(fbtest::run_fbdump_with({"--check"}).code, 2);
  EXPECT_EQ(fbtest::run_fbdump_with({"--check", "a", "b"}).code, 2);

  built_board missing;
  // The directory is empty, so the open fails: 5, a "cannot open" message, and no report.
  fbtest::run_result r = fbtest::run_fbdump_with({"--check", missing.dir.file("FILES")});
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  built_board b;
  json desc = board({{"node_size", 128}});
  // A wrong format version makes the open itself fail.
  desc["filebase"]["data_header"] = {{"version", 0x62}};
  build(desc, &b);
  r = check(b);
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("error 43"), std::string::npos) << r.err;
}

TEST(FbdumpCheck, NeverWritesTheFilebase) {
  built_board b;
  json desc = board({{"node_size", 128}});
  desc["filebase"]["data_mode"] = 0x11;  // a listing run would store its own mode word
  desc["filebase"]["index_mode"] = 0x22;
  build(desc, &b);
  // Byte images taken before --check and --json run; both files must be unchanged afterwards.
  const auto dat = fbtest::read_bytes(b.info.dat_path), idx = fbtest::read_bytes(b.info.idx_path);
  EXPECT_EQ(check(b).code, 0);
  EXPECT_EQ(fbtest::run_fbdump_with({"--json", b.stem()}).code, 0);
  EXPECT_EQ(fbtest::read_bytes(b.info.dat_path), dat);
  EXPECT_EQ(fbtest::read_bytes(b.info.idx_path), idx);
}

// A host stem is opened whole, however long, in every mode: a board that mkfilebase built
// below a directory path of more than 200 characters.
TEST(FbdumpHostStem, OfMoreThan200CharactersIsOpenedWhole) {
  fbtest::temp_dir dir;
  // Two 100-character directories under the temporary directory push the stem past 200 characters.
  const std::string place = dir.path() + "/" + std::string(100, 'd') + "/" + std::string(100, 'e');
  mkfb::board_info info;
  std::string error;
  ASSERT_TRUE(mkfb::build_board(board({{"node_size", 256}}), place, &error, &info)) << error;
  const std::string stem = info.dat_path.substr(0, info.dat_path.size() - 4);
  ASSERT_GT(stem.size(), 200u);

  fbtest::run_result r = fbtest::run_fbdump_with({"--check", stem});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "fbdump: " + stem + ": 40 records, 200 keys in 5 indexes: no problems\n");
  r = fbtest::run_fbdump_with({"--json", stem});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fbtest::lines(r.out).size(), 40u);
  r = fbtest::run_fbdump_with({stem, "sub_idx"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind(stem + ".DAT: version", 0), 0u);
  // Six header lines (the data file and five indexes) and one line per key.
  EXPECT_EQ(fbtest::lines(r.out).size(), 6u + 40u);
}

}  // namespace
}  // namespace tx
