// The filebase as the program reads it: the subject walk and the date walk through the
// program's definition, the raw record reads of the data file, and file entry decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"
#include "tests/filebase/filebase_fixture.h"

namespace tx {
namespace {

// The private level a run uses when its configuration sets none.
constexpr int16_t usual_private_level = 110;

constexpr uint32_t jdn_1992_12_24 = 2448981;

// Subjects and areas above 255 order by their low byte first in the keys.
const std::vector<fbtest::entry> board = {
    {"ZULU.ZIP", 1, 1, jdn_1992_12_24 + 5},    {"ALPHA.ZIP", 1, 1, jdn_1992_12_24},
    {"MIKE.ZIP", 1, 1, jdn_1992_12_24 + 9},    {"BRAVO.ZIP", 1, 1, jdn_1992_12_24 + 2},
    {"OTHER.ZIP", 1, 2, jdn_1992_12_24 + 50},  {"SUB2.ZIP", 2, 1, jdn_1992_12_24 + 60},
    {"HIGH.ZIP", 257, 1, jdn_1992_12_24 + 70}, {"LOW.ZIP", 0, 1, jdn_1992_12_24 + 80},
    {"BIG.ZIP", 1, 256, jdn_1992_12_24 + 90},  {"SECRET.ZIP", 1, 1, jdn_1992_12_24 + 7, 200},
};

class Filebase : public fbtest::filebase_test,
                 public ::testing::WithParamInterface<std::pair<int, uint8_t>> {
 protected:
  void SetUp() override {
    build(fbtest::filebase_spec(board, GetParam().first, GetParam().second));
    ASSERT_EQ(open(), 0);
  }

  std::vector<std::string> subject_walk(uint16_t subject, uint16_t area) {
    std::vector<std::string> names;
    uint8_t target[sub_key_length];
    uint8_t key[isam_max_key];
    make_subject_target(subject, area, target);
    for (uint32_t pos = kit_.seek_key_ge(f_ + sub_idx, target, key);
         pos != 0 && key_pair_matches(key, subject, area);
         pos = kit_.step_key_forward(f_ + sub_idx, key)) {
      size_t length = 0;
      EXPECT_EQ(kit_.read_var_record(f_, pos, record_, sizeof record_, &length), 0);
      file_entry e = decode_file_entry(record_, length);
      EXPECT_EQ(e.subject, subject);
      EXPECT_EQ(e.area, area);
      names.emplace_back(e.name);
    }
    return names;
  }

  std::vector<std::string> date_walk(uint16_t subject, uint16_t area) {
    std::vector<std::string> names;
    uint8_t target[date_key_length];
    make_date_target(subject, area, target);
    int rc = kit_.seek_record_le(f_ + date_idx, target, record_, sizeof record_);
    while (rc == 0) {
      file_entry e = decode_file_entry(record_, filebase_record_length);
      if (e.subject != subject || e.area != area) break;
      names.emplace_back(e.name);
      rc = kit_.step_record_back(f_ + date_idx, record_, sizeof record_);
    }
    return names;
  }

  uint8_t record_[record_buffer_size];
};

TEST_P(Filebase, SubjectWalkListsTheSubjectOfTheAreaByName) {
  using names = std::vector<std::string>;
  EXPECT_EQ(subject_walk(1, 1),
            (names{"ALPHA.ZIP", "BRAVO.ZIP", "MIKE.ZIP", "SECRET.ZIP", "ZULU.ZIP"}));
  EXPECT_EQ(subject_walk(1, 2), names{"OTHER.ZIP"});
  EXPECT_EQ(subject_walk(2, 1), names{"SUB2.ZIP"});
  EXPECT_EQ(subject_walk(257, 1), names{"HIGH.ZIP"});
  EXPECT_EQ(subject_walk(0, 1), names{"LOW.ZIP"});
  EXPECT_EQ(subject_walk(1, 256), names{"BIG.ZIP"});
  EXPECT_EQ(subject_walk(3, 1), names{});     // between pairs
  EXPECT_EQ(subject_walk(0xFFFF, 0xFFFF), names{});  // beyond every key
}

TEST_P(Filebase, DateWalkGoesFromTheNewestBack) {
  using names = std::vector<std::string>;
  EXPECT_EQ(date_walk(1, 1),
            (names{"MIKE.ZIP", "SECRET.ZIP", "ZULU.ZIP", "BRAVO.ZIP", "ALPHA.ZIP"}));
  EXPECT_EQ(date_walk(1, 2), names{"OTHER.ZIP"});
  EXPECT_EQ(date_walk(257, 1), names{"HIGH.ZIP"});
  EXPECT_EQ(date_walk(3, 1), names{});
  EXPECT_EQ(date_walk(0, 0), names{});  // below every key: no record at all
}

TEST_P(Filebase, OtherIndexesWalkInTheirOrder) {
  // name_idx: area then name; sequence_idx: sequence numbers, all records once.
  uint8_t key[isam_max_key];
  uint8_t low[isam_max_key] = {};
  std::vector<uint32_t> sequence;
  for (uint32_t pos = kit_.seek_key_ge(f_ + sequence_idx, low, key); pos != 0;
       pos = kit_.step_key_forward(f_ + sequence_idx, key)) {
    ASSERT_EQ(kit_.read_var_record(f_, pos, record_, sizeof record_), 0);
    sequence.push_back(decode_file_entry(record_, sizeof record_).sequence_number);
  }
  std::vector<uint32_t> expected;
  for (uint32_t i = 1; i <= board.size(); ++i) expected.push_back(i);
  EXPECT_EQ(sequence, expected);

  std::vector<std::string> by_name;
  for (uint32_t pos = kit_.seek_key_ge(f_ + name_idx, low, key); pos != 0;
       pos = kit_.step_key_forward(f_ + name_idx, key)) {
    ASSERT_EQ(kit_.read_var_record(f_, pos, record_, sizeof record_), 0);
    by_name.emplace_back(decode_file_entry(record_, sizeof record_).name);
  }
  ASSERT_EQ(by_name.size(), board.size());
  EXPECT_EQ(by_name.front(), "BIG.ZIP");   // area 256 sorts first (0x00 0x01)
  EXPECT_EQ(by_name[1], "ALPHA.ZIP");
  EXPECT_EQ(by_name.back(), "OTHER.ZIP");  // area 2
}

INSTANTIATE_TEST_SUITE_P(Layouts, Filebase,
                         ::testing::Values(std::make_pair(1024, uint8_t{0}),
                                           std::make_pair(128, uint8_t{0x0C}),
                                           std::make_pair(256, uint8_t{0x04})));

// Raw record reads of the data file.
class DataFile : public fbtest::filebase_test {
 protected:
  void open_with(const std::function<void(mkfb::isam_spec&)>& tweak) {
    auto plan = fbtest::filebase_spec(board);
    tweak(plan);
    build(plan);
    ASSERT_EQ(open(), 0);
  }
  uint8_t buf_[record_buffer_size];
};

TEST_F(DataFile, VariableRecordHeaders) {
  open_with([](mkfb::isam_spec& s) {
    s.records[1].marker = 0xFDFD;
    s.records[1].indexed = false;
    s.records[2].marker = 0xFDFD;
    s.records[2].length_word = 0;
    s.records[2].indexed = false;
    s.records[3].marker = 0x1234;
    s.records[3].indexed = false;
    s.records[4].marker = 0xFBFB;
    s.records[4].indexed = false;
  });
  const auto& pos = built_.record_pos;
  size_t length = 0;
  const size_t size0 = fbtest::filebase_record(board[0], 1).data.size();
  EXPECT_EQ(kit_.read_var_record(13, pos[0], buf_, size0, &length), 0);  // exactly fits
  EXPECT_EQ(length, size0);
  std::memset(buf_, 0x55, sizeof buf_);
  EXPECT_EQ(kit_.read_var_record(13, pos[0], buf_, size0 - 1, &length),
            isam_err::record_too_long);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buf_[0], 0x55);  // nothing copied

  struct header_case {
    uint32_t position;
    uint8_t* buffer;
    int code;
  };
  const header_case cases[] = {
      {pos[1], buf_, isam_err::record_not_in_use},  // free, with a length
      {pos[2], buf_, isam_err::record_empty},       // free, length 0
      {pos[3], buf_, isam_err::bad_record_header},  // unknown marker
      {pos[4], buf_, isam_err::record_not_in_use},  // the third well-formed marker
      {0, buf_, isam_err::position_zero},
      {pos[0], nullptr, isam_err::no_buffer},
      {3, buf_, isam_err::seek_failed},             // its header would lie before the file
      {0x7FFFFFF0, buf_, isam_err::short_read},     // beyond the end of the file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit_.read_var_record(13, c.position, c.buffer, sizeof buf_), c.code) << c.position;
    EXPECT_EQ(kit_.low_level_error(), c.code);
  }
}

TEST_F(DataFile, FixedPartReadsAndTheCachedPosition) {
  open_with([](mkfb::isam_spec&) {});
  const uint8_t* header = kit_.file_header(13);
  ASSERT_NE(header, nullptr);
  uint32_t end = header[28] | header[29] << 8 | header[30] << 16 | static_cast<uint32_t>(header[31]) << 24;
  EXPECT_EQ(kit_.read_fixed_part(13, 0, buf_, sizeof buf_), isam_err::position_zero);
  EXPECT_EQ(kit_.read_fixed_part(13, end + 1, buf_, sizeof buf_), isam_err::beyond_end);
  EXPECT_EQ(kit_.read_fixed_part(13, built_.record_pos[0], nullptr, 0), isam_err::no_buffer);

  // Reads one after the other seek once; a read at the logical end is attempted (and is
  // short here), after which the same read seeks again.
  uint64_t seeks = kit_.seeks();
  uint32_t p = built_.record_pos[0];
  ASSERT_EQ(kit_.read_fixed_part(13, p, buf_, sizeof buf_), 0);
  ASSERT_EQ(kit_.read_fixed_part(13, p + filebase_record_length, buf_, sizeof buf_), 0);
  EXPECT_EQ(kit_.seeks(), seeks + 1);
  EXPECT_EQ(kit_.read_fixed_part(13, end, buf_, sizeof buf_), isam_err::short_read);
  EXPECT_EQ(kit_.read_fixed_part(13, end, buf_, sizeof buf_), isam_err::short_read);
  EXPECT_EQ(kit_.seeks(), seeks + 3);
}

TEST_F(DataFile, FixedLengthFileRecords) {
  open_with([](mkfb::isam_spec& s) {
    s.data_header.file_type = 0;
    s.records[3].data[0] = 0xFF;  // BRAVO.ZIP marked deleted by its first byte
  });
  EXPECT_EQ(kit_.read_var_record(13, built_.record_pos[0], buf_, sizeof buf_),
            isam_err::not_variable);
  uint8_t target[date_key_length];
  make_date_target(1, 1, target);
  target[4] = 0;
  target[5] = 0x25;
  target[6] = 0x5E;
  target[7] = 0x57;  // the date of the deleted record, 2 days after ALPHA.ZIP
  std::memset(target + 8, 0xFF, 13);
  EXPECT_EQ(kit_.seek_record_le(16, target, buf_, sizeof buf_), isam_err::record_deleted);
  EXPECT_EQ(kit_.isam_error_file(), 13);
}

// A record whose contents give a key other than its index key must not send the date
// walk round in a circle.
TEST_F(DataFile, RecordThatDisagreesWithItsKeyEndsTheStepsBack) {
  open_with([](mkfb::isam_spec&) {});
  // BRAVO.ZIP (between ALPHA.ZIP and ZULU.ZIP by date) now claims a date after MIKE.ZIP.
  std::vector<uint8_t> dat = built_.dat;
  uint32_t bravo = built_.record_pos[3];
  dat[bravo + 18] = static_cast<uint8_t>(dat[bravo + 18] + 40);
  close();
  ASSERT_TRUE(fbtest::write_bytes(dir_.file("FILES.DAT"), dat));
  ASSERT_EQ(open(), 0);
  uint8_t target[date_key_length];
  make_date_target(1, 1, target);
  std::vector<std::string> seen;
  int rc = kit_.seek_record_le(16, target, buf_, sizeof buf_);
  while (rc == 0 && seen.size() < 20) {
    seen.emplace_back(decode_file_entry(buf_, filebase_record_length).name);
    rc = kit_.step_record_back(16, buf_, sizeof buf_);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"MIKE.ZIP", "SECRET.ZIP", "ZULU.ZIP", "BRAVO.ZIP"}));
  EXPECT_EQ(rc, isam_err::broken_link);
}

// Decoding of records laid out by the writer, and of raw bytes.
TEST(FileEntry, DecodesTheFields) {
  mkfb::file_entry_spec s;
  s.name = "GAME.ZIP";
  s.subject = 0x1234;
  s.area = 0x0506;
  s.upload_jdn = jdn_1992_12_24;
  s.last_access = 0;
  s.sequence = 77;
  s.location = "Offline";
  s.size = 123456789;
  s.access_level = -5;
  s.access_count = -2;
  s.summary = "A game";
  s.description = "Line one\r\nLine two";
  std::vector<uint8_t> data;
  std::string error;
  ASSERT_TRUE(mkfb::encode_file_entry(s, &data, &error)) << error;
  // The upload date is stored big-endian.
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 15, data.begin() + 19),
            (std::vector<uint8_t>{0x00, 0x25, 0x5E, 0x55}));

  file_entry e = decode_file_entry(data.data(), data.size());
  EXPECT_EQ(e.name, "GAME.ZIP");
  EXPECT_EQ(e.subject, 0x1234);
  EXPECT_EQ(e.area, 0x0506);
  EXPECT_EQ(e.upload_date, jdn_1992_12_24);
  EXPECT_EQ(e.sequence_number, 77u);
  EXPECT_EQ(e.size, 123456789u);
  EXPECT_EQ(e.access_level, -5);
  EXPECT_EQ(e.access_count, -2);
  EXPECT_EQ(e.summary, "A game");
  EXPECT_EQ(e.description, "Line one\r\nLine two");
  EXPECT_EQ(e.upload_day(), 4741);
  EXPECT_EQ(e.upload_dos_date(), 0x1998);
  char text[9];
  e.upload_text(text);
  EXPECT_STREQ(text, "12/24/92");
  e.last_access_text(text);
  EXPECT_STREQ(text, "04/17/06");  // a last-access word of 0
  EXPECT_TRUE(e.offline());
}

TEST(FileEntry, OfflineAndListed) {
  struct offline_case {
    const char* location;
    bool offline;
  };
  const offline_case cases[] = {{"OFFLINE", true}, {"Offline", true}, {"OffLiNe", true},
                                {"offline", false}, {"OFFLINE ", false}, {"OFFLIN", false},
                                {"", false}};
  for (const auto& c : cases) {
    file_entry e;
    e.location = c.location;
    EXPECT_EQ(e.offline(), c.offline) << c.location;
  }
  file_entry e;
  e.access_level = 110;
  EXPECT_FALSE(e.listed(usual_private_level));
  e.access_level = 109;
  EXPECT_TRUE(e.listed(usual_private_level));
  e.access_level = -1;
  EXPECT_TRUE(e.listed(usual_private_level));  // compared as signed
}

TEST(FileEntry, TextsStayInsideTheirFieldsAndTheRecord) {
  std::vector<uint8_t> r(record_buffer_size, 'X');
  // No NUL anywhere: every text ends at its field's end, the description at the record's.
  file_entry e = decode_file_entry(r.data(), 200);
  EXPECT_EQ(e.name.size(), 13u);
  EXPECT_EQ(e.location.size(), 25u);
  EXPECT_EQ(e.summary.size(), 60u);
  EXPECT_EQ(e.description.size(), 44u);
  // A record of only the fixed part has an empty description.
  e = decode_file_entry(r.data(), filebase_record_length);
  EXPECT_TRUE(e.description.empty());
  // A short record: the fields beyond it read as zero and empty.
  e = decode_file_entry(r.data(), 19);
  EXPECT_EQ(e.name.size(), 13u);
  EXPECT_EQ(e.area, 0);
  EXPECT_EQ(e.size, 0u);
  EXPECT_TRUE(e.summary.empty());
}

TEST(FileEntry, DatesOfJulianWords) {
  // Upload dates are Julian Day Numbers; the texts and DOS dates follow from their low
  // 16 bits, counted from 1 January 1980 (low word 19408).
  struct date_case {
    uint32_t jdn;
    const char* text;
    uint16_t dos_date;
  } const cases[] = {
      {2444240, "01/01/80", (0 << 9) | (1 << 5) | 1},
      {2444299, "02/29/80", (0 << 9) | (2 << 5) | 29},
      {2448981, "12/24/92", (12 << 9) | (12 << 5) | 24},
      {2453736, "12/31/05", (25 << 9) | (12 << 5) | 31},
  };
  for (const date_case& c : cases) {
    std::vector<uint8_t> r(156, 0);
    r[15] = static_cast<uint8_t>(c.jdn >> 24);  // stored big-endian
    r[16] = static_cast<uint8_t>(c.jdn >> 16);
    r[17] = static_cast<uint8_t>(c.jdn >> 8);
    r[18] = static_cast<uint8_t>(c.jdn);
    r[88] = static_cast<uint8_t>(c.jdn);  // last access: the low word, little-endian
    r[89] = static_cast<uint8_t>(c.jdn >> 8);
    const file_entry e = decode_file_entry(r.data(), r.size());
    char text[9];
    e.upload_text(text);
    EXPECT_STREQ(text, c.text) << c.jdn;
    e.last_access_text(text);
    EXPECT_STREQ(text, c.text) << c.jdn;
    EXPECT_EQ(e.upload_dos_date(), c.dos_date) << c.jdn;
  }
  EXPECT_EQ(julian_word_to_day(0x5E55), 4741);
}

}  // namespace
}  // namespace tx
