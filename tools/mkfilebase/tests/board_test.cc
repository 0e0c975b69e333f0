// Whole boards from descriptions: host files, forum table, dirs files, the filebase with
// its five indexes, damage, generated boards and the command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"
#include "tools/mkfilebase/tests/tree_check.h"

namespace tx::mkfb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::get16;
using testing::get32;

// Builds whole boards from JSON descriptions with build_board, then reads the written files back
// as bytes. It checks fixed offsets in the host config, the forum table, each area's dirs list and
// the filebase data and index files. The Board fixture clears its error string before each build,
// so a failed build leaves only that build's message. Some tests build twice into the same
// directory. Index trees are checked with walk_index and find_exact from the tree-check helpers.
// Generated boards are compared byte for byte and against pinned FNV-1a hashes, and the last test
// runs the command-line tool on a description file.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string text_of(const fs::path& p) {
  auto b = slurp(p);
  return std::string(b.begin(), b.end());
}

// Reads from offset at up to the next zero byte. b.at throws only when at itself is past the end,
// so a zero byte must lie at or after at inside b.
std::string cstr(const std::vector<uint8_t>& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(&b.at(at)));
}

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = fs::path(scratch_.path()) / "board";
  }
  // error_ is cleared first so that a message checked after a failing build comes from that build
  // alone. info is optional and is passed straight through.
  bool build(const json& desc, board_info* info = nullptr) {
    error_.clear();
    return build_board(desc, dir_.string(), &error_, info);
  }
  tx::testing::temp_dir scratch_{"tx-mkfilebase"};
  fs::path dir_;  // not made yet: inside scratch_
  std::string error_;
};

// Areas are listed out of number order (0, 3, 1). Area 1 has no subjects and asks for no dirs
// file, and main_dir carries text after a space. file_defaults puts every file that names no area
// or subject into area 3 subject 5. PAC is uploaded two days before today, ABC on a fixed date,
// ZED in subject 10 of area 3 and MAIN.TXT in area 0. The text file is written with CRLF line
// ends.
const json small_board = R"({
  "today": "2026-12-12",
  "host": { "main_dir": "C:\\BBS\\MAIN extra", "data_dir": "C:\\BBS\\DATA" },
  "areas": [
    { "number": 0, "subjects": [ { "number": 1, "title": "General" } ] },
    { "number": 3, "name": "Games and more", "dir": "C:\\BBS\\GAMES junk",
      "subjects": [ { "number": 5, "title": "Arcade  games" }, { "number": 10, "title": "Puzzles" } ] },
    { "number": 1, "name": "Empty", "dir": "C:\\BBS\\EMPTY", "dirs": false }
  ],
  "file_defaults": { "area": 3, "subject": 5 },
  "files": [
    { "name": "PAC.ZIP", "size": 1000, "upload_days_ago": 2 },
    { "name": "ABC.ZIP", "upload_date": "1992-12-24" },
    { "name": "ZED.ZIP", "subject": 10 },
    { "name": "MAIN.TXT", "area": 0, "subject": 1 }
  ],
  "text_files": [ { "path": "C:\\BBS\\TALLY.CFG", "text": "AREA 3\nAREA 0\n", "line_end": "\r\n" } ]
})"_json;

TEST_F(Board, HostFilesForumTableAndDirs) {
  board_info info;
  ASSERT_TRUE(build(small_board, &info)) << error_;
  // info.today is the Julian day number of the description's "today".
  EXPECT_EQ(info.today, jdn_from_ymd(2026, 12, 12));

  auto cnf = slurp(dir_ / "nebbbs.cnf");
  // The host config is 1860 bytes. main_dir at offset 206 and data_dir at 232 are stored whole,
  // including the part after the space.
  ASSERT_EQ(cnf.size(), 1860u);
  EXPECT_EQ(cstr(cnf, 206), "C:\\BBS\\MAIN extra");
  EXPECT_EQ(cstr(cnf, 232), "C:\\BBS\\DATA");

  auto forum = slurp(dir_ / "BBS" / "DATA" / "forum.dat");
  // One 213-byte record per forum number from 1 to the highest area number, 3 here, so area n
  // starts at (n - 1) * 213: area 1 at 0, area 2 at 213 and area 3 at 426. The name is at 0 of a
  // record and the dir at 52.
  ASSERT_EQ(forum.size(), 3u * 213);
  EXPECT_EQ(cstr(forum, 0), "Empty");
  EXPECT_EQ(cstr(forum, 52), "C:\\BBS\\EMPTY");
  EXPECT_EQ(forum[213], 0);  // forum 2 has no area
  EXPECT_EQ(cstr(forum, 426), "Games and more");
  EXPECT_EQ(cstr(forum, 426 + 52), "C:\\BBS\\GAMES junk");

  // Directories are cut at their first space, as the host reads them.
  EXPECT_EQ(text_of(dir_ / "BBS" / "GAMES" / "dirs"), "5 Arcade  games\r\n10 Puzzles\r\n");
  // Area 0 gives no dir, so its dirs file lands in main_dir cut at its space, BBS/MAIN.
  EXPECT_EQ(text_of(dir_ / "BBS" / "MAIN" / "dirs"), "1 General\r\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "BBS" / "EMPTY"));
  // "dirs": false still makes the area's directory but writes no dirs file into it.
  EXPECT_FALSE(fs::exists(dir_ / "BBS" / "EMPTY" / "dirs"));
  // line_end replaces each "\n" of the text with CRLF.
  EXPECT_EQ(text_of(dir_ / "BBS" / "TALLY.CFG"), "AREA 3\r\nAREA 0\r\n");

  // The data file goes under data_dir as FILES.DAT, and both written files match the bytes kept in
  // info.filebase.
  EXPECT_EQ(info.dat_path, (dir_ / "BBS" / "DATA" / "FILES.DAT").string());
  EXPECT_EQ(slurp(info.dat_path), info.filebase.dat);
  EXPECT_EQ(slurp(info.idx_path), info.filebase.idx);
}

TEST_F(Board, FilebaseHoldsTheEntriesUnderAllFiveIndexes) {
  board_info info;
  ASSERT_TRUE(build(small_board, &info)) << error_;
  const auto& dat = info.filebase.dat;
  const auto& idx = info.filebase.idx;
  EXPECT_EQ(get16(idx, 60), 4);  // four members follow the first index
  // Data header offset 4 holds the record length, 156, the fixed part of a file entry.
  EXPECT_EQ(get16(dat, 4), 156);
  EXPECT_EQ(get32(dat, 36), 4u);  // highest sequence number
  const auto& pos = info.filebase.record_pos;
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_EQ(cstr(dat, pos[0]), "PAC.ZIP");
  EXPECT_EQ(get32(dat, pos[0] + 50), 1000u);
  // 2026-12-12 minus two days is 2026-12-10. The upload date sits at 15..18 of the record high
  // byte first, unlike the words get16 and get32 read.
  const uint32_t upload = static_cast<uint32_t>(jdn_from_ymd(2026, 12, 10));
  EXPECT_EQ(static_cast<uint32_t>(dat[pos[0] + 15] << 24 | dat[pos[0] + 16] << 16 |
                                  dat[pos[0] + 17] << 8 | dat[pos[0] + 18]),
            upload);

  // Every problem the walk finds becomes a failure, and each of the five indexes must hold all
  // four entries.
  for (int m = 0; m < 5; ++m) {
    testing::walk_result w = testing::walk_index(idx, m);
    for (const std::string& p : w.problems) {
      ADD_FAILURE() << "index " << m << ": " << p;
    }
    EXPECT_EQ(w.keys.size(), 4u) << m;
  }
  // sub_idx: subject, area (low byte first), then the name.
  testing::walk_result sub = testing::walk_index(idx, 1);
  std::vector<uint32_t> want = {pos[3], pos[1], pos[0], pos[2]};  // 1/0, 5/3 ABC, PAC, 10/3
  EXPECT_EQ(sub.records, want);
  // 17 bytes: subject 5 as (5, 0), area 3 as (3, 0), then the 13-byte name field padded with
  // zeros.
  EXPECT_EQ(sub.keys[1], (std::vector<uint8_t>{5, 0, 3, 0, 'A', 'B', 'C', '.', 'Z', 'I', 'P', 0,
                                               0, 0, 0, 0, 0}));
  // date_idx orders subject 5 of area 3 by upload date: 1992 before 2026.
  testing::walk_result date = testing::walk_index(idx, 2);
  // Both ABC and PAC are subject 5 of area 3, so the date segment decides their order. MAIN.TXT
  // (subject 1) stays first and ZED (subject 10) stays last.
  EXPECT_EQ(date.records[1], pos[1]);
  EXPECT_EQ(date.records[2], pos[0]);
  // find_exact searches down from the root for the key taken from the walk and returns the record
  // position it leads to.
  EXPECT_EQ(testing::find_exact(idx, 1, sub.keys[1]), pos[1]);
}

TEST_F(Board, DamageAndOddFilesFromTheDescription) {
  json d = small_board;
  // host size 240 cuts the config after offset 232, which leaves 8 bytes of data_dir.
  d["host"]["size"] = 240;
  // records 2 writes two forum records where the areas alone would give three.
  d["forum_table"] = {{"records", 2}};
  // With 128-byte nodes and one key per leaf every tree has several leaves. The sub_idx header's
  // update flag becomes 99, the data version becomes 0x62 and date_idx's leaf at ordinal 1 gets
  // left link 0. The patch writes 5 little-endian at index offset 60, and the written data file is
  // cut to 100 bytes.
  d["filebase"] = {
      {"node_size", 128},
      {"leaf_keys", 1},
      {"indexes", {{"sub_idx", {{"header", {{"update_flag", 99}}}}}}},
      {"data_header", {{"version", 0x62}}},
      {"damage", {{{"index", "date_idx"}, {"level", 0}, {"ordinal", 1}, {"field", "left"}, {"value", 0}}}},
      {"patches", {{{"file", "index"}, {"offset", 60}, {"hex", "05 00"}}}},
      {"truncate_data", 100}};
  // A deleted entry keeps its slot with marker 0xFDFD and gets no keys.
  d["files"][1]["deleted"] = true;
  // A 10-byte free slot goes before ZED's record. Its marker lies at pos[2] - 16, which is 10
  // bytes of slot plus the 6-byte record header.
  d["files"][2]["free_before"] = 10;
  board_info info;
  ASSERT_TRUE(build(d, &info)) << error_;
  EXPECT_EQ(slurp(dir_ / "nebbbs.cnf").size(), 240u);
  const auto cnf = slurp(dir_ / "nebbbs.cnf");
  EXPECT_EQ(std::string(cnf.begin() + 232, cnf.end()), "C:\\BBS\\D");  // cut with the file
  EXPECT_EQ(slurp(dir_ / "BBS" / "DATA" / "forum.dat").size(), 2u * 213);
  auto idx = slurp(info.idx_path);
  EXPECT_EQ(get16(idx, 60), 5);
  EXPECT_EQ(idx[64 + 16], 99);
  EXPECT_EQ(slurp(info.dat_path).size(), 100u);
  EXPECT_EQ(get16(info.filebase.dat, 0), 0x62);
  const auto& leaves = info.filebase.indexes[2].levels[0];
  ASSERT_GE(leaves.size(), 3u);
  // A node's left link is at offset 4. The damaged leaf 1 now links to 0, while leaf 2 still links
  // back to leaf 1.
  EXPECT_EQ(get32(idx, leaves[1] + 4), 0u);
  EXPECT_EQ(get32(idx, leaves[2] + 4), leaves[1]);
  // The deleted record keeps its slot but has no keys.
  const auto& pos = info.filebase.record_pos;
  EXPECT_EQ(get16(info.filebase.dat, pos[1] - 6), 0xFDFD);
  // sub_idx holds three keys because the deleted ABC has none.
  EXPECT_EQ(info.filebase.indexes[1].keys.size(), 3u);
  EXPECT_EQ(get16(info.filebase.dat, pos[2] - 16), 0xFDFD);
  EXPECT_EQ(info.filebase.indexes[0].levels[0].size(), 3u);  // one key per leaf
}

TEST_F(Board, KeysLeftOutOfChosenIndexesOrPointingElsewhere) {
  json d = small_board;
  // PAC is left out of name_idx and date1_idx. ABC's sub_idx key leads to entry 2, ZED, instead of
  // to its own record.
  d["files"][0]["missing_from"] = {"date1_idx", "name_idx"};
  d["files"][1]["key_points_to"] = {{"sub_idx", 2}};
  board_info info;
  ASSERT_TRUE(build(d, &info)) << error_;
  const auto& pos = info.filebase.record_pos;
  const auto& ix = info.filebase.indexes;
  auto holds = [&](size_t index, uint32_t record) {
    return std::count(ix[index].key_records.begin(), ix[index].key_records.end(), record);
  };
  EXPECT_EQ(holds(0, pos[0]), 0);  // name_idx
  EXPECT_EQ(holds(3, pos[0]), 0);  // date1_idx
  EXPECT_EQ(holds(1, pos[0]), 1);
  // sub_idx: ABC.ZIP's key (subject 5, area 3) leads to ZED.ZIP's record.
  EXPECT_EQ(holds(1, pos[1]), 0);
  // ZED's record is reached by its own sub_idx key and by ABC's.
  EXPECT_EQ(holds(1, pos[2]), 2);
  // The key at sorted place 1 still carries ABC's name from byte 4 on: only the record it leads to
  // changes.
  EXPECT_EQ(ix[1].keys[1][4], 'A');  // after MAIN.TXT of subject 1
  EXPECT_EQ(ix[1].key_records[1], pos[2]);
  // The redirect touches sub_idx alone, so date_idx still holds ABC's own record once.
  EXPECT_EQ(holds(2, pos[1]), 1);

  // Only four files exist, so entry 9 is refused, as is an unknown index name and a missing_from
  // given as a plain string rather than a list.
  d["files"][1]["key_points_to"] = {{"sub_idx", 9}};
  EXPECT_FALSE(build(d));
  d["files"][1]["key_points_to"] = {{"bogus_idx", 0}};
  EXPECT_FALSE(build(d));
  d["files"][1].erase("key_points_to");
  d["files"][1]["missing_from"] = "sub_idx";
  EXPECT_FALSE(build(d));
}

TEST_F(Board, PathsMapUnderTheOutputDirectory) {
  std::string host, err;
  // The drive letter is dropped, backslashes become path separators and a trailing backslash is
  // dropped. A path with no drive also lands under the output directory, and one that climbs out
  // with ".." is refused.
  ASSERT_TRUE(board_path("/out", "C:\\BBS\\DATA\\", &host, &err));
  EXPECT_EQ(host, "/out/BBS/DATA");
  ASSERT_TRUE(board_path("/out", "LISTS\\A.TXT", &host, &err));
  EXPECT_EQ(host, "/out/LISTS/A.TXT");
  EXPECT_FALSE(board_path("/out", "C:\\..\\etc\\passwd", &host, &err));
  // An existing directory is reused whatever the case of the name.
  fs::create_directories(dir_ / "Bbs");
  // "BBS" matches the existing "Bbs" whatever the case. "x" has no existing match and is kept as
  // given.
  ASSERT_TRUE(board_path(dir_.string(), "c:\\BBS\\x", &host, &err));
  EXPECT_EQ(host, (dir_ / "Bbs" / "x").string());
}

TEST_F(Board, RefusedDescriptions) {
  // Each description breaks one rule. Every one must fail and leave a message.
  const json cases[] = {
      R"({"area": []})"_json,
      R"({"areas": [{"number": 2}, {"number": 2}]})"_json,
      R"({"areas": [{"name": "no number"}]})"_json,
      R"({"host": {"main_dir": "C:\\A-VERY-LONG-DIRECTORY-NAME"}})"_json,
      R"({"areas": [{"number": 1, "name": "no dir", "subjects": [{"number": 1}]}]})"_json,
      R"({"filebase": {"compression": 2}})"_json,
      R"({"filebase": {"damage": [{"index": "nope", "field": "left"}]}})"_json,
      R"({"files": [{"name": "A"}], "filebase": {"indexes": {"sub_idx": {"root": 1}}}})"_json,
      R"({"text_files": [{"path": "..\\outside", "text": "x"}]})"_json,
      R"({"today": "yesterday"})"_json,
      R"({"generate": {"areas": 2, "first_area": 1}, "areas": [{"number": 2, "dir": "X"}]})"_json,
  };
  for (const json& c : cases) {
    EXPECT_FALSE(build(c)) << c.dump();
    EXPECT_FALSE(error_.empty()) << c.dump();
  }
}

TEST_F(Board, GeneratedBoardIsDeterministicAndWellFormed) {
  // Areas 4 to 6 with five subjects each and 2000 entries. The fixed seed makes two builds into
  // the same directory give the same bytes.
  const json d = R"({
    "today": "2026-12-12",
    "generate": { "areas": 3, "first_area": 4, "subjects_per_area": 5, "entries": 2000,
                  "description_length": 120, "days": 100, "private_every": 10, "seed": 7 },
    "filebase": { "node_size": 256, "compression": 12 }
  })"_json;
  board_info a, b;
  ASSERT_TRUE(build(d, &a)) << error_;
  ASSERT_TRUE(build(d, &b)) << error_;
  EXPECT_EQ(a.filebase.dat, b.filebase.dat);
  EXPECT_EQ(a.filebase.idx, b.filebase.idx);

  for (int m = 0; m < 5; ++m) {
    testing::walk_result w = testing::walk_index(a.filebase.idx, m);
    for (const std::string& p : w.problems) {
      ADD_FAILURE() << "index " << m << ": " << p;
    }
    EXPECT_EQ(w.keys.size(), 2000u) << m;
    // 2000 keys in 256-byte nodes need at least one level above the leaves.
    EXPECT_GE(w.depth, 2) << m;
  }
  const auto& dat = a.filebase.dat;
  std::set<std::string> names;
  int privates = 0;
  const uint32_t today = static_cast<uint32_t>(a.today);
  for (uint32_t p : a.filebase.record_pos) {
    names.insert(cstr(dat, p));
    // Area is the little-endian word at 19 and subject the word at 13.
    const uint16_t area = get16(dat, p + 19), subject = get16(dat, p + 13);
    EXPECT_TRUE(area >= 4 && area <= 6) << area;
    EXPECT_TRUE(subject >= 1 && subject <= 5) << subject;
    const uint32_t up = dat[p + 15] << 24 | dat[p + 16] << 16 | dat[p + 17] << 8 | dat[p + 18];
    // The upload date is one of the last 100 days, from today - 99 to today.
    EXPECT_TRUE(up <= today && up > today - 100) << up;
    EXPECT_LT(cstr(dat, p + 156).size(), 2048u);
    // Entries whose word at 86 (the access level) is 200 are counted: one in ten of 2000 gives
    // 200.
    if (get16(dat, p + 86) == 200) ++privates;
  }
  EXPECT_EQ(names.size(), 2000u);
  EXPECT_EQ(privates, 200);
  EXPECT_EQ(text_of(dir_ / "BBS" / "GEN" / "AREA5" / "dirs").substr(0, 22), "1 Subject 1 of area 5\r");
  auto forum = slurp(dir_ / "BBS" / "DATA" / "forum.dat");
  // The highest generated area is 6, so there are six records, and area 5 starts at 4 * 213.
  ASSERT_EQ(forum.size(), 6u * 213);
  EXPECT_EQ(cstr(forum, 4 * 213 + 52), "C:\\BBS\\GEN\\AREA5");
}

// 64-bit FNV-1a of a file's bytes: a fixed hash that needs no library.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  // FNV-1a folds each byte in with xor before the multiply. The uint64_t product wraps modulo
  // 2^64.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

// A description and seed give the same bytes whatever the compiler and machine: every file
// of a generated board (random draws of names, areas, dates, sizes and words; both record
// orders) is pinned by its hash.
TEST_F(Board, GeneratedBoardIsTheSameOnEveryMachine) {
  // The config, forum table and dirs hashes are the same for both orders. Only FILES.DAT and
  // FILES.IDX change with the record order.
  const struct {
    const char* order;
    std::map<std::string, uint64_t> files;
  } cases[] = {
      {"random",
       {{"nebbbs.cnf", 0x768a86b9001ecbbaULL},
        {"BBS/DATA/FILES.DAT", 0x62b61edc236c0692ULL},
        {"BBS/DATA/FILES.IDX", 0x7b399f7dd174ba3aULL},
        {"BBS/DATA/forum.dat", 0xd30354f71fe83b8fULL},
        {"BBS/GEN/AREA1/dirs", 0x6755abe0d6678b49ULL},
        {"BBS/GEN/AREA2/dirs", 0x5fdf55f70e79e25aULL}}},
      {"walk",
       {{"nebbbs.cnf", 0x768a86b9001ecbbaULL},
        {"BBS/DATA/FILES.DAT", 0xc190eae363cdf9daULL},
        {"BBS/DATA/FILES.IDX", 0xaf616e79761e4c12ULL},
        {"BBS/DATA/forum.dat", 0xd30354f71fe83b8fULL},
        {"BBS/GEN/AREA1/dirs", 0x6755abe0d6678b49ULL},
        {"BBS/GEN/AREA2/dirs", 0x5fdf55f70e79e25aULL}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    json d = R"({
      "today": "2026-12-12",
      "generate": { "areas": 2, "subjects_per_area": 3, "entries": 300,
                    "description_length": 60, "days": 50, "seed": 11 }
    })"_json;
    d["generate"]["order"] = c.order;
    ASSERT_TRUE(build(d)) << error_;
    std::map<std::string, uint64_t> files;
    // Keys are paths relative to dir_, so an extra or missing file also breaks the map comparison.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.is_regular_file()) files[fs::relative(e.path(), dir_).string()] = fnv1a(slurp(e.path()));
    }
    EXPECT_EQ(files, c.files);
    // Each order then starts from an empty directory, and no file from the previous build is
    // hashed.
    fs::remove_all(dir_);
  }
}

// The same generated entries in walk order: the data file holds them area by area, subject
// by subject, by name.
TEST_F(Board, GeneratedBoardInWalkOrder) {
  json d = R"({
    "today": "2026-12-12",
    "generate": { "areas": 3, "subjects_per_area": 4, "entries": 500, "seed": 3 }
  })"_json;
  board_info random_order, walk_order;
  ASSERT_TRUE(build(d, &random_order)) << error_;
  d["generate"]["order"] = "walk";
  ASSERT_TRUE(build(d, &walk_order)) << error_;

  using place = std::tuple<uint16_t, uint16_t, std::string>;
  // The records' places in the order they lie in the data file.
  auto places = [](const board_info& b) {
    // Sorting the positions gives the records in the order they lie in the data file.
    std::vector<uint32_t> positions = b.filebase.record_pos;
    std::sort(positions.begin(), positions.end());
    std::vector<place> out;
    for (uint32_t p : positions) {
      // The tuple compares by area, then subject, then name, which is the walk order.
      out.emplace_back(get16(b.filebase.dat, p + 19), get16(b.filebase.dat, p + 13),
                       cstr(b.filebase.dat, p));
    }
    return out;
  };
  std::vector<place> drawn = places(random_order);
  const std::vector<place> walked = places(walk_order);
  // Random order is not sorted, walk order is. Once sorted, the random build holds the same
  // entries.
  EXPECT_FALSE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, walked);

  // "key" is not a known order, so the build is refused.
  d["generate"]["order"] = "key";
  EXPECT_FALSE(build(d));
}

TEST_F(Board, CommandBuildsFromAFile) {
  fs::create_directories(dir_);
  {
    std::ofstream(dir_ / "desc.json") << small_board.dump();
    std::ofstream(dir_ / "bad.json") << "{ not json";
  }
  const std::string tool = std::string(MKFILEBASE_COMMAND) + " ";
  const std::string out = (dir_ / "tree").string();
  // The tool exits 0 on a valid description. It exits nonzero on bad JSON and when given no
  // arguments, with stderr discarded.
  EXPECT_EQ(std::system((tool + (dir_ / "desc.json").string() + " " + out).c_str()), 0);
  EXPECT_TRUE(fs::exists(dir_ / "tree" / "BBS" / "DATA" / "FILES.IDX"));
  EXPECT_NE(std::system((tool + (dir_ / "bad.json").string() + " " + out + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + "2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace tx::mkfb
