// Set-up, opening a file set with its header checks, handle economy, closing, and the
// record operations' error codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "filebase/filebase_def.h"
#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

// ALPHA.ZIP and BETA.ZIP share subject 1 and area 1 with different upload days.
// RecordOperationErrors relies on this: its seek through index 16 finds BETA.ZIP, and one step
// back reaches ALPHA.ZIP.
const std::vector<fbtest::entry> small_entries = {
    {"ALPHA.ZIP", 1, 1, 2448981}, {"BETA.ZIP", 1, 1, 2448990}, {"GAMMA.ZIP", 2, 1, 2449000},
    {"DELTA.ZIP", 1, 2, 2449010},
};

// Each case breaks one argument of isam_start: a file count of 27 is too many, while two buffers,
// zero sectors or a negative file count are bad parameters.
TEST(IsamStart, RefusesBadParameters) {
  struct start_case {
    int buffers, files, sectors, code;
  };
  const start_case cases[] = {
      {12, 27, 8, isam_err::too_many_files},
      {2, 22, 8, isam_err::bad_parameters},
      {12, 22, 0, isam_err::bad_parameters},
      {12, -1, 8, isam_err::bad_parameters},
  };
  for (const auto& c : cases) {
    isam_kit kit;
    // The streamed buffer and file counts name the failing case in the test output.
    EXPECT_EQ(kit.isam_start(c.buffers, c.files, c.sectors), c.code) << c.buffers << " " << c.files;
    // A refused start reports its code twice: as the return value and through isam_error.
    EXPECT_EQ(kit.isam_error(), c.code);
    // A refused start must allocate nothing, so the buffer count stays 0.
    EXPECT_EQ(kit.node_buffer_count(), 0);  // nothing allocated
  }
}

// A second start on a running kit is refused. close_all_files returns the kit to the unstarted
// state, and after that a start with other sizes succeeds.
TEST(IsamStart, SecondCallFailsUntilClosed) {
  isam_kit kit;
  ASSERT_EQ(kit.isam_start(12, 22, 8), 0);
  EXPECT_EQ(kit.node_buffer_count(), 12);
  EXPECT_EQ(kit.isam_start(12, 22, 8), isam_err::started_twice);
  EXPECT_EQ(kit.close_all_files(), 0);
  EXPECT_EQ(kit.isam_start(3, 4, 1), 0);
}

// A filebase in a temporary directory, opened with the program's own definition.
using FilebaseSet = fbtest::filebase_test;

// The fixture opens the program's filebase definition. The set takes the six numbers 13 through
// 18, and 19 stays free.
TEST_F(FilebaseSet, OpensWithNumberThirteen) {
  build(fbtest::filebase_spec(small_entries));
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(def_.assigned_number, 13);
  for (int f = 13; f <= 18; ++f) EXPECT_EQ(kit_.file_status(f), 'y') << f;
  EXPECT_EQ(kit_.file_status(19), 'n');
  // Opening it again finds the numbers in use.
  file_set_def again = filebase_definition(stem_.c_str());
  // All six numbers are already taken, so the second open fails as a whole. Its definition keeps
  // assigned_number at -1.
  EXPECT_EQ(kit_.open_file_set(again), isam_err::file_in_use);
  EXPECT_EQ(again.assigned_number, -1);
}

// One broken header field per case. The field is written into the plan before the files are built,
// and the open must then fail with `code`.
struct header_case {
  const char* label;
  bool data_file;  // the override goes to the data file, else to the first index header
  int member;      // index header (0 first, 1.. members) for index overrides
  // A pointer to a member of mkfb::header_overrides, so one table can cover versions, flags,
  // sizes, key lengths, types and member counts.
  int64_t mkfb::header_overrides::*field;
  int64_t value;
  int code;
  // The number isam_error_file must report, minus 13. The data file is 0 and the index file is 1,
  // and key_length_differs expects 2, that is file 15.
  int error_file;  // relative to 13
};

// A wrong member count (five or three) is charged to file 13, while a bad member number or member
// total is charged to the index file, 14.
const header_case header_cases[] = {
    {"data_version", true, 0, &mkfb::header_overrides::version, 0x0062, 43, 0},
    {"index_version", false, 0, &mkfb::header_overrides::version, 0x0062, 43, 1},
    {"data_corrupt_flag", true, 0, &mkfb::header_overrides::update_flag, 'c', 15, 0},
    {"index_update_flag", false, 0, &mkfb::header_overrides::update_flag, 1, 14, 1},
    {"data_type", true, 0, &mkfb::header_overrides::file_type, 5, 13, 0},
    {"data_node_size", true, 0, &mkfb::header_overrides::node_size, 1025, 40, 0},
    {"index_node_size", false, 0, &mkfb::header_overrides::node_size, 2048, 40, 1},
    {"index_key_length", false, 0, &mkfb::header_overrides::key_length, 65, 45, 1},
    {"member_key_length", false, 3, &mkfb::header_overrides::key_length, 65, 45, 1},
    {"index_key_type", false, 0, &mkfb::header_overrides::key_type, 2, 52, 1},
    {"member_key_type", false, 4, &mkfb::header_overrides::key_type, 3, 52, 1},
    {"five_members", false, 0, &mkfb::header_overrides::members, 5, 124, 0},
    {"three_members", false, 0, &mkfb::header_overrides::members, 3, 124, 0},
    {"too_many_members", false, 0, &mkfb::header_overrides::members, 32, 23, 1},
    {"first_member_number", false, 0, &mkfb::header_overrides::member_number, 1, 23, 1},
    {"misplaced_member", false, 2, &mkfb::header_overrides::member_number, 3, 23, 1},
    {"data_with_members", true, 0, &mkfb::header_overrides::members, 2, 14, 0},
    {"index_typed_as_data", false, 0, &mkfb::header_overrides::file_type, 2, 14, 1},
    {"key_length_differs", false, 1, &mkfb::header_overrides::key_length, 16, 115, 2},
};

class HeaderCheck : public FilebaseSet, public ::testing::WithParamInterface<header_case> {};

// After any failed open, every number from 13 to 18 must read 'n'. A sound set built in the same
// folder must then open, which shows the failure held on to no number.
TEST_P(HeaderCheck, FailsTheOpenAndLeavesNothingOpen) {
  const header_case& c = GetParam();
  auto plan = fbtest::filebase_spec(small_entries);
  // Overrides go to the data header or to one index header, where member 0 is the first index
  // header.
  auto& h = c.data_file ? plan.data_header : plan.indexes[static_cast<size_t>(c.member)].header;
  // `.*` applies the table's member pointer to the chosen header.
  h.*c.field = c.value;
  build(plan);
  EXPECT_EQ(open(), c.code);
  EXPECT_EQ(kit_.isam_error(), c.code);
  EXPECT_EQ(kit_.isam_error_file(), 13 + c.error_file);
  EXPECT_EQ(def_.assigned_number, -1);
  for (int f = 13; f <= 18; ++f) EXPECT_EQ(kit_.file_status(f), 'n') << f;
  // The numbers are free again: a sound set opens in their place.
  build(fbtest::filebase_spec(small_entries));
  EXPECT_EQ(open(), 0);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderCheck, ::testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// Without FILES.IDX the refusal is charged to file 14. The data file, though found, must not stay
// open, so reading file 13 gives not_open.
TEST_F(FilebaseSet, MissingFiles) {
  build(fbtest::filebase_spec(small_entries));
  ASSERT_EQ(std::remove(dir_.file("FILES.IDX").c_str()), 0);
  EXPECT_EQ(open(), isam_err::open_refused);
  EXPECT_EQ(kit_.isam_error_file(), 14);
  EXPECT_EQ(def_.assigned_number, -1);
  uint8_t buf[record_buffer_size];
  EXPECT_EQ(kit_.read_var_record(13, built_.record_pos[0], buf, sizeof buf), isam_err::not_open);

  // With both files gone, the error moves to 13, so the data file is tried first.
  ASSERT_EQ(std::remove(dir_.file("FILES.DAT").c_str()), 0);
  EXPECT_EQ(open(), isam_err::open_refused);
  EXPECT_EQ(kit_.isam_error_file(), 13);
}

// The definition carries a stem of 80 characters, but the files exist only under its first 64
// characters. The open succeeds only if the stem is cut before the extension is added.
TEST_F(FilebaseSet, LongStemIsCutBeforeTheExtension) {
  build(fbtest::filebase_spec(small_entries));
  // A stem of 80 characters: the names keep its first 64.
  std::string stem = dir_.path() + "/";
  // The fill makes the stem exactly 80 characters long. For example, a folder path of 30
  // characters plus "/" gets 80-31-5 = 44 'd's and then "files". This needs a folder path under 75
  // characters.
  stem += std::string(80 - stem.size() - 5, 'd') + "files";
  std::string cut = stem.substr(0, 64);
  ASSERT_EQ(std::rename(dir_.file("FILES.DAT").c_str(), (cut + ".DAT").c_str()), 0);
  ASSERT_EQ(std::rename(dir_.file("FILES.IDX").c_str(), (cut + ".IDX").c_str()), 0);
  ASSERT_EQ(kit_.isam_start(12, 22, 8), 0);
  file_set_def def = filebase_definition(stem.c_str());
  EXPECT_EQ(kit_.open_file_set(def), 0);
}

// When the stored modes already match the open's, the open and close leave both files byte for
// byte as built.
TEST_F(FilebaseSet, HeaderModeWordIsRewrittenOnlyWhenItDiffers) {
  auto plan = fbtest::filebase_spec(small_entries);
  plan.data_mode = 0x34;
  plan.index_mode = 0x30;
  build(plan);
  auto dat = fbtest::read_bytes(dir_.file("FILES.DAT"));
  auto idx = fbtest::read_bytes(dir_.file("FILES.IDX"));
  ASSERT_EQ(open(), 0);
  close();
  EXPECT_EQ(fbtest::read_bytes(dir_.file("FILES.DAT")), dat);
  EXPECT_EQ(fbtest::read_bytes(dir_.file("FILES.IDX")), idx);

  // A host that stored other modes: the first headers get the modes of this open, the
  // data file's with the variable-length bit forced on; nothing else changes.
  plan.data_mode = 0x01;
  // Modes unlike the ones the definition opens with, so the open has to rewrite byte 8 of both
  // files.
  plan.index_mode = 0x02;
  build(plan);
  dat = fbtest::read_bytes(dir_.file("FILES.DAT"));
  idx = fbtest::read_bytes(dir_.file("FILES.IDX"));
  ASSERT_EQ(open(), 0);
  auto dat2 = fbtest::read_bytes(dir_.file("FILES.DAT"));
  auto idx2 = fbtest::read_bytes(dir_.file("FILES.IDX"));
  EXPECT_EQ(dat2[8], 0x34);
  EXPECT_EQ(idx2[8], 0x30);
  // Putting the old byte 8 back lets the whole-file comparison prove that nothing else was
  // written.
  dat2[8] = dat[8];
  idx2[8] = idx[8];
  EXPECT_EQ(dat2, dat);
  EXPECT_EQ(idx2, idx);
}

// After close_all_files, record calls return not_started. Key calls return position 0 and leave
// not_started in low_level_error. A second close still returns 0.
TEST_F(FilebaseSet, AfterCloseEverythingFailsWithNotStarted) {
  build(fbtest::filebase_spec(small_entries));
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(kit_.close_all_files(), 0);
  uint8_t buf[record_buffer_size];
  uint8_t key[isam_max_key];
  uint8_t target[date_key_length];
  make_date_target(1, 1, target);
  EXPECT_EQ(kit_.read_var_record(13, built_.record_pos[0], buf, sizeof buf),
            isam_err::not_started);
  EXPECT_EQ(kit_.seek_record_le(16, target, buf, sizeof buf), isam_err::not_started);
  EXPECT_EQ(kit_.step_record_back(16, buf, sizeof buf), isam_err::not_started);
  EXPECT_EQ(kit_.seek_key_ge(15, target, key), 0u);
  EXPECT_EQ(kit_.low_level_error(), isam_err::not_started);
  EXPECT_EQ(kit_.step_key_forward(15, key), 0u);
  EXPECT_EQ(kit_.close_all_files(), 0);
}

TEST_F(FilebaseSet, RecordOperationErrors) {
  build(fbtest::filebase_spec(small_entries));
  ASSERT_EQ(open(), 0);
  uint8_t buf[record_buffer_size];
  // No record read yet.
  EXPECT_EQ(kit_.step_record_back(16, buf, sizeof buf), isam_err::no_current_record);
  EXPECT_EQ(kit_.isam_error_file(), 13);

  uint8_t target[date_key_length];
  make_date_target(1, 1, target);
  ASSERT_EQ(kit_.seek_record_le(16, target, buf, sizeof buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "BETA.ZIP");

  // A target below every key finds nothing and leaves the current record as it was.
  uint8_t low[date_key_length] = {};
  // The 0x55 fill shows whether the failed seek wrote into the buffer.
  std::memset(buf, 0x55, sizeof buf);
  EXPECT_EQ(kit_.seek_record_le(16, low, buf, sizeof buf), isam_err::no_key);
  EXPECT_EQ(kit_.isam_error_file(), 16);
  EXPECT_EQ(buf[0], 0x55);
  // The step back from BETA.ZIP still works, so the failed seek left the current record alone.
  ASSERT_EQ(kit_.step_record_back(16, buf, sizeof buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "ALPHA.ZIP");
  // A record buffer smaller than the fixed part is refused, not overrun.
  EXPECT_EQ(kit_.seek_record_le(16, target, buf, 100), isam_err::record_too_long);
  // Outside the table and not an index.
  EXPECT_EQ(kit_.seek_record_le(30, target, buf, sizeof buf), isam_err::bad_file_number);
  EXPECT_EQ(kit_.seek_record_le(20, target, buf, sizeof buf), isam_err::not_open);
}

// Four file sets whose index files are not permanent hold more than five handles:
// opening the last one releases the handle used least recently (never a permanent one),
// and the released file comes back on its next use.
TEST(IsamHandles, EconomyReleasesAndReopens) {
  fbtest::temp_dir dir;
  mkfb::isam_spec plan = fbtest::filebase_spec(small_entries);
  plan.indexes.resize(1);
  mkfb::built_isam built;
  std::string error;
  ASSERT_TRUE(mkfb::build_isam(plan, &built, &error)) << error;
  struct set {
    const char* name;
    uint16_t data_mode;
  };
  // Only ONE's data file is opened with mode 0x36. File 0, ONE.DAT, is the one the test expects to
  // carry no stamp.
  const set sets[] = {{"ONE", 0x36}, {"TWO", 0x34}, {"THREE", 0x34}, {"FOUR", 0x34}};
  std::vector<std::unique_ptr<fbtest::set_definition>> defs;
  isam_kit kit;
  ASSERT_EQ(kit.isam_start(12, 22, 8), 0);
  uint8_t buf[record_buffer_size];
  for (const auto& s : sets) {
    ASSERT_TRUE(fbtest::write_set(dir.path(), s.name, built));
    defs.push_back(std::make_unique<fbtest::set_definition>(dir.file(s.name), plan.indexes,
                                                             156, s.data_mode, 0x30));
    ASSERT_EQ(kit.open_file_set(defs.back()->get()), 0) << s.name;
    // Reading a record after each open gives that set's data file a newer stamp than its index
    // file.
    ASSERT_EQ(kit.read_var_record(defs.back()->def.assigned_number, built.record_pos[0], buf,
                                  sizeof buf),
              0);
  }
  EXPECT_EQ(kit.file_stamp(0), 0);     // permanent: no stamp, never released
  EXPECT_EQ(kit.file_status(0), 'y');
  // FOUR.DAT and FOUR.IDX each released one: ONE.IDX, then TWO.IDX (its data file was
  // used after it).
  const char expected[] = "yvyvyyyy";
  // Two numbers per set, data file then index file. 'v' marks a file whose handle was released.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(kit.file_status(f), expected[f]) << f;
  uint8_t target[isam_max_key] = {};
  uint8_t key[isam_max_key];
  // Using the released ONE.IDX reopens it transparently: the seek finds the first key, and the
  // status is 'y' again.
  EXPECT_EQ(kit.seek_key_ge(1, target, key), built.indexes[0].key_records[0]);
  EXPECT_EQ(kit.file_status(1), 'y');
  EXPECT_EQ(kit.close_all_files(), 0);
}

// No fatal sink is installed, so the internal error met while seeking is printed on standard
// output.
TEST(IsamFatal, DefaultReportGoesToStandardOutput) {
  fbtest::temp_dir dir;
  mkfb::isam_spec plan = fbtest::filebase_spec(small_entries);
  // Writes 3 into the member byte of the first leaf of member 1, the index opened as file 15.
  plan.damage.push_back({1, 0, 0, "member", 3});
  mkfb::built_isam built;
  std::string error;
  ASSERT_TRUE(mkfb::build_isam(plan, &built, &error)) << error;
  ASSERT_TRUE(fbtest::write_set(dir.path(), "FILES", built));
  std::string stem = dir.file("FILES");
  file_set_def def = filebase_definition(stem.c_str());
  isam_kit kit;
  ASSERT_EQ(kit.isam_start(12, 22, 8), 0);
  // The open still succeeds. The damage shows up only when the seek reads that leaf.
  ASSERT_EQ(kit.open_file_set(def), 0);
  uint8_t target[sub_key_length];
  uint8_t key[isam_max_key];
  make_subject_target(1, 1, target);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(kit.seek_key_ge(15, target, key), 0u);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The printed line carries the internal code and is followed by fourteen BEL characters.
  EXPECT_EQ(out, "\nISAM fatal error #231.\n" + std::string(14, '\a'));
  EXPECT_EQ(kit.last_internal_error(), isam_internal::member);
}

}  // namespace
}  // namespace tx
