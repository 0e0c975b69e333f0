// File entry records: dates, field offsets and byte orders, description defaults and
// refusals, and the five indexes of the filebase.
#include <gtest/gtest.h>

#include "mkfilebase/mkfilebase.h"
#include "tools/mkfilebase/tests/tree_check.h"

namespace tx::mkfb {
namespace {

using nlohmann::json;
using testing::get16;
using testing::get32;

// Checks the layer beneath board building: Julian day numbers and YYYY-MM-DD parsing, the encoding
// of one file entry, parsing its JSON with defaults, relative dates and refusals, and the
// definitions of the five filebase indexes. encode_file_entry writes a 156-byte fixed part, then
// an optional description ended by a zero. Fields are read back with get16 and get32 at fixed
// offsets, except the upload date, which is stored high byte first and compared byte by byte.
// Patches overlay the encoded bytes but may not run past the end.
TEST(Dates, JulianDayNumbers) {
  EXPECT_EQ(jdn_from_ymd(1992, 12, 24), 2448981);
  EXPECT_EQ(jdn_from_ymd(1980, 1, 1), 2444240);
  EXPECT_EQ(jdn_from_ymd(2000, 3, 1) - jdn_from_ymd(2000, 2, 28), 2);  // 2000 is a leap year
  int32_t j = 0;
  EXPECT_TRUE(parse_ymd("1992-12-24", &j));
  EXPECT_EQ(j, 2448981);
  // Refused: month 13, February 29 of the non-leap 1993, a one-digit month, no dashes, a non-digit
  // and the empty string.
  for (const char* bad : {"1992-13-01", "1993-02-29", "1992-2-01", "19921224", "1992-12-0x", ""}) {
    EXPECT_FALSE(parse_ymd(bad, &j)) << bad;
  }
  // 1996 is a leap year, so its February 29 is accepted.
  EXPECT_TRUE(parse_ymd("1996-02-29", &j));
}

TEST(Encode, FieldsAtTheirOffsets) {
  file_entry_spec e;
  e.name = "PKZ204G.EXE";
  e.subject = 0x0102;
  e.area = 0x0304;
  e.upload_jdn = 2448981;
  e.last_access = 0x5E57;
  e.sequence = 0x0A0B0C0D;
  e.location = "OFFLINE";
  e.size = 202574;
  e.access_level = -2;
  e.access_count = 77;
  e.summary = "Archiver";
  e.description = "Line one\r\nLine two";
  std::vector<uint8_t> d;
  std::string err;
  ASSERT_TRUE(encode_file_entry(e, &d, &err)) << err;
  // 156 fixed bytes, then 18 description bytes (8 + 2 + 8), then the terminating zero.
  ASSERT_EQ(d.size(), 156u + 18 + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.data())), "PKZ204G.EXE");
  EXPECT_EQ(get16(d, 13), 0x0102);
  // 2448981 is 0x00255E55, written high byte first.
  EXPECT_EQ((std::vector<uint8_t>(d.begin() + 15, d.begin() + 19)),
            (std::vector<uint8_t>{0x00, 0x25, 0x5E, 0x55}));
  EXPECT_EQ(get16(d, 19), 0x0304);
  EXPECT_EQ(get32(d, 21), 0x0A0B0C0Du);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[25])), "OFFLINE");
  EXPECT_EQ(get32(d, 50), 202574u);
  // access_level -2 is stored as the 16-bit two's complement 0xFFFE.
  EXPECT_EQ(get16(d, 86), 0xFFFE);
  EXPECT_EQ(get16(d, 88), 0x5E57);
  EXPECT_EQ(get32(d, 92), 77u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[96])), "Archiver");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[156])), "Line one\r\nLine two");
  EXPECT_EQ(d.back(), 0);
  // Bytes at these offsets stay zero.
  for (int unused : {54, 70, 85, 90, 91}) {
    EXPECT_EQ(d[unused], 0) << unused;
  }
}

TEST(Encode, VariablePartAndLimits) {
  std::vector<uint8_t> d;
  std::string err;
  file_entry_spec e;
  e.description_terminated = false;
  ASSERT_TRUE(encode_file_entry(e, &d, &err));
  // With no description and no terminator, nothing follows the fixed part.
  EXPECT_EQ(d.size(), 156u);  // no variable part at all
  e.description = std::string(2048, 'x');
  // 2048 description bytes pass without a terminator, but 2048 plus the zero is refused.
  EXPECT_TRUE(encode_file_entry(e, &d, &err));
  e.description_terminated = true;
  EXPECT_FALSE(encode_file_entry(e, &d, &err));

  struct limit {
    const char* what;
    void (*set)(file_entry_spec*, size_t);
    size_t most;
  };
  // Each field's largest accepted length: the name fills bytes 0..12 with no zero, the location
  // uses 25..49 as 24 bytes plus a zero, and the summary uses 96..155 as 59 bytes plus a zero. One
  // byte more is refused.
  const limit limits[] = {
      {"name", [](file_entry_spec* f, size_t n) { f->name.assign(n, 'N'); }, 13},
      {"location", [](file_entry_spec* f, size_t n) { f->location.assign(n, 'L'); }, 24},
      {"summary", [](file_entry_spec* f, size_t n) { f->summary.assign(n, 'S'); }, 59},
  };
  for (const limit& l : limits) {
    file_entry_spec f;
    l.set(&f, l.most);
    EXPECT_TRUE(encode_file_entry(f, &d, &err)) << l.what;
    l.set(&f, l.most + 1);
    EXPECT_FALSE(encode_file_entry(f, &d, &err)) << l.what;
  }
  // A 13-byte name fills its field and runs straight into the subject.
  file_entry_spec f;
  f.name = "ABCDEFGH.IJKL";
  f.subject = 0x4141;
  ASSERT_TRUE(encode_file_entry(f, &d, &err));
  EXPECT_EQ(d[12], 'L');
  EXPECT_EQ(d[13], 0x41);
}

TEST(Encode, PatchesOverlayTheRecord) {
  file_entry_spec e;
  // Patches are written over the encoded record and may touch any field, even the name.
  e.patches = {{54, {0xAA, 0xBB}}, {0, {'x'}}};
  std::vector<uint8_t> d;
  std::string err;
  ASSERT_TRUE(encode_file_entry(e, &d, &err));
  EXPECT_EQ(d[54], 0xAA);
  EXPECT_EQ(d[55], 0xBB);
  EXPECT_EQ(d[0], 'x');
  // The variable part here is only the terminating zero at 156, so two bytes there end past the
  // record.
  e.patches = {{156, {1, 2}}};  // past the one-byte variable part
  EXPECT_FALSE(encode_file_entry(e, &d, &err));
}

TEST(Parse, DefaultsAndRelativeDates) {
  const int32_t today = jdn_from_ymd(2026, 12, 12);
  file_entry_spec e;
  std::string err;
  // An empty object takes every default. The name comes from the entry number (7 gives
  // FILE0007.ZIP), the sequence is that number, and both dates fall on 2000-01-01, with
  // last_access keeping only the low 16 bits of the day number.
  ASSERT_TRUE(parse_file_entry(json::object(), today, 7, &e, &err)) << err;
  EXPECT_EQ(e.name, "FILE0007.ZIP");
  EXPECT_EQ(e.sequence, 7u);
  EXPECT_EQ(e.subject, 1);
  EXPECT_EQ(e.area, 0);
  EXPECT_EQ(e.upload_jdn, static_cast<uint32_t>(jdn_from_ymd(2000, 1, 1)));
  EXPECT_EQ(e.last_access, static_cast<uint16_t>(jdn_from_ymd(2000, 1, 1)));
  EXPECT_EQ(e.location, "");
  EXPECT_TRUE(e.description_terminated);

  json j = {{"upload_days_ago", 3},       {"last_access_days_ago", 1}, {"offline", true},
            {"access_level", 110},        {"access_count", -1},        {"name", "A\u0084.TXT"},
            {"patches", {{{"offset", 54}, {"hex", "01 02"}}}}};
  ASSERT_TRUE(parse_file_entry(j, today, 1, &e, &err)) << err;
  EXPECT_EQ(e.upload_jdn, static_cast<uint32_t>(today - 3));
  EXPECT_EQ(e.last_access, static_cast<uint16_t>(today - 1));
  EXPECT_EQ(e.location, "OFFLINE");
  EXPECT_EQ(e.access_level, 110);
  EXPECT_EQ(e.access_count, -1);
  EXPECT_EQ(e.name, "A\x84.TXT");
  ASSERT_EQ(e.patches.size(), 1u);
  EXPECT_EQ(e.patches[0].bytes, (std::vector<uint8_t>{1, 2}));

  ASSERT_TRUE(parse_file_entry({{"upload_date", "1992-12-24"}, {"last_access_raw", 5}}, today, 1,
                               &e, &err));
  EXPECT_EQ(e.upload_jdn, 2448981u);
  EXPECT_EQ(e.last_access, 5);
  // upload_jdn takes a raw day number written in hex.
  ASSERT_TRUE(parse_file_entry({{"upload_jdn", "0x00255E55"}}, today, 1, &e, &err));
  EXPECT_EQ(e.upload_jdn, 2448981u);
}

TEST(Parse, Refusals) {
  // Besides the commented cases, these are refused: conflicting upload_date and upload_days_ago, a
  // dotted date, a subject over 16 bits, a negative area, a non-numeric size, offline together
  // with a location, bad hex and a non-boolean offline.
  const json cases[] = {
      {{"upload_day_ago", 3}},                            // misspelt field
      {{"upload_date", "1992-12-24"}, {"upload_days_ago", 1}},
      {{"upload_date", "24.12.1992"}},
      {{"subject", 70000}},
      {{"area", -1}},
      {{"size", "big"}},
      {{"offline", true}, {"location", "SHELF"}},
      {{"summary", "\u20ac"}},                            // not one byte
      {{"patches", {{{"offset", 3}, {"hex", "0G"}}}}},
      {{"offline", 1}},
  };
  for (const json& c : cases) {
    file_entry_spec e;
    std::string err;
    EXPECT_FALSE(parse_file_entry(c, 2461000, 1, &e, &err)) << c.dump();
    EXPECT_FALSE(err.empty()) << c.dump();
  }
}

TEST(FilebaseIndexes, DefinitionOfTheFive) {
  const auto ix = filebase_indexes();
  ASSERT_EQ(ix.size(), 5u);
  const char* names[] = {"name_idx", "sub_idx", "date_idx", "date1_idx", "sequence_idx"};
  // Each length is the sum of its segments, for example 2 + 2 + 4 + 13 = 21 for date_idx.
  const int lengths[] = {15, 17, 21, 21, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ix[i].name, names[i]);
    EXPECT_EQ(ix[i].key_length, lengths[i]);
    EXPECT_FALSE(ix[i].duplicates);
  }
  EXPECT_TRUE(ix[0].null_key);
  EXPECT_EQ(ix[0].empty_char, 0x20);
  auto segs = [](const index_spec& s) {
    std::vector<int> v;
    for (const key_segment& k : s.segments) v.insert(v.end(), {k.offset, k.length, k.mode});
    return v;
  };
  // Triples of offset, length and mode. date_idx keys subject, area, upload date, then name;
  // date1_idx puts the name before the date; sequence_idx is the 4 bytes at 21 with mode 3.
  EXPECT_EQ(segs(ix[2]), (std::vector<int>{13, 2, 0, 19, 2, 0, 15, 4, 0, 0, 13, 0}));
  EXPECT_EQ(segs(ix[3]), (std::vector<int>{13, 2, 0, 19, 2, 0, 0, 13, 0, 15, 4, 0}));
  EXPECT_EQ(segs(ix[4]), (std::vector<int>{21, 4, 3}));
}

}  // namespace
}  // namespace tx::mkfb
