// fbdump --json: the demo board's export matches the description it was built from; texts,
// dates, order and unreadable records.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "mkfilebase/mkfilebase.h"
#include "platform/cp437.h"
#include "tests/filebase/isam_fixture.h"
#include "tools/fbdump/tests/fbdump_run.h"

namespace tx {
namespace {

using nlohmann::json;

// The exit code and output of one fbdump run, with each stdout line parsed as an ordered_json
// object so that the order of keys stays checkable.
struct exported {
  fbtest::run_result result;
  std::vector<nlohmann::ordered_json> objects;
};

// A line that fails to parse is reported and still appended as a discarded value, so the later
// size checks count it.
exported export_json(const std::vector<std::string>& args) {
  exported e{fbtest::run_fbdump_with(args), {}};
  for (const std::string& line : fbtest::lines(e.result.out)) {
    auto j = nlohmann::ordered_json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    e.objects.push_back(j);
  }
  return e;
}

// Drops the four-character extension of the data file, e.g. ".../FILES.DAT" becomes ".../FILES",
// the stem fbdump takes as its argument.
std::string stem_of(const mkfb::board_info& info) {
  return info.dat_path.substr(0, info.dat_path.size() - 4);
}

// The description's text as the export gives it: CR LF as "\n", CP437 as UTF-8.
std::string as_exported(std::string text) {
  // Searches again from the start after each replacement, so every CR LF pair becomes one "\n"; a
  // lone CR is left as it is.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return cp437_to_utf8(text);
}

// Builds the demo board, rebuilds each described entry the way the builder does, and checks every
// exported object against the entry with the same name.
TEST(FbdumpJson, DemoBoardRoundTrips) {
  std::ifstream in(std::string(TX_SOURCE_DIR) + "/examples/demo/board.json");
  const json desc = json::parse(in);
  fbtest::temp_dir dir;
  mkfb::board_info info;
  std::string error;
  ASSERT_TRUE(mkfb::build_board(desc, dir.path(), &error, &info)) << error;

  std::map<std::string, mkfb::file_entry_spec> described;
  int ordinal = 0;
  for (const json& f : desc["files"]) {
    json merged = desc.value("file_defaults", json::object());
    merged.update(f);
    mkfb::file_entry_spec e;
    // The ordinal counts from 1 with file_defaults merged underneath, matching what read_files
    // passes, so both parses see the same input.
    ASSERT_TRUE(mkfb::parse_file_entry(merged, info.today, ++ordinal, &e, &error)) << error;
    described[e.name] = e;
  }

  exported ex = export_json({"--json", stem_of(info)});
  EXPECT_EQ(ex.result.code, 0);
  EXPECT_EQ(ex.result.err, "");
  // A repeated name would collapse into one map entry, so this also catches duplicated names.
  ASSERT_EQ(ex.objects.size(), described.size());
  std::vector<uint8_t> previous;
  for (const auto& o : ex.objects) {
    const std::vector<std::string> keys = {"name", "area", "subject", "uploaded", "size",
                                           "offline", "location", "access_level", "access_count",
                                           "last_access", "summary", "description"};
    std::vector<std::string> got;
    for (const auto& item : o.items()) got.push_back(item.key());
    // The comparison includes order, since ordered_json keeps the keys in the order fbdump wrote
    // them.
    EXPECT_EQ(got, keys);
    const std::string name = o["name"];
    ASSERT_TRUE(described.count(name)) << name;
    const mkfb::file_entry_spec& e = described[name];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(o["area"], e.area);
    EXPECT_EQ(o["subject"], e.subject);
    int32_t jdn = 0;
    EXPECT_TRUE(mkfb::parse_ymd(o["uploaded"], &jdn));
    EXPECT_EQ(static_cast<uint32_t>(jdn), e.upload_jdn);
    EXPECT_EQ(o["size"], e.size);
    // Only the exact upper-case "OFFLINE" counts as offline.
    EXPECT_EQ(o["offline"], e.location == "OFFLINE");
    EXPECT_EQ(o["location"], e.location);
    EXPECT_EQ(o["access_level"], e.access_level);
    EXPECT_EQ(o["access_count"], e.access_count);
    // A last access of 0 is exported as null; any other value is compared through the same 16-bit
    // truncation its field holds.
    if (e.last_access == 0) {
      EXPECT_TRUE(o["last_access"].is_null());
    } else {
      ASSERT_TRUE(mkfb::parse_ymd(o["last_access"], &jdn));
      EXPECT_EQ(static_cast<uint16_t>(jdn), e.last_access);
    }
    EXPECT_EQ(o["summary"], as_exported(e.summary));
    EXPECT_EQ(o["description"], as_exported(e.description));
    // The sequence index orders the 4-byte numbers byte by byte, low byte first.
    std::vector<uint8_t> key;
    // For example, sequence 0x0102 gives the key 02 01 00 00; vectors compare lexicographically,
    // and the empty starting value sorts below any key.
    for (int b = 0; b < 4; ++b) key.push_back(static_cast<uint8_t>(e.sequence >> (8 * b)));
    EXPECT_LT(previous, key);
    previous = key;
  }
}

// B.ZIP carries CP437 bytes, mixed line ends, negative counts and a date past 2100. BAD.ZIP's
// length word of 5000 exceeds the read buffer, so only two objects come out, in sub_idx order.
TEST(FbdumpJson, TextsDatesOrderAndUnreadableRecords) {
  const json desc = {
      {"today", "2000-01-01"},
      {"filebase", {{"node_size", 128}}},
      {"files",
       {{{"name", "B.ZIP"}, {"subject", 2}, {"upload_date", "2100-03-01"}, {"last_access_raw", 0},
         {"summary", "Caf\u0082 \u00ba"}, {"description", "one\r\ntwo\rthree\nfour"},
         {"location", "offline"}, {"access_level", -3}, {"access_count", -1}},
        {{"name", "A.ZIP"}, {"subject", 2}, {"upload_date", "1993-03-07"},
         {"last_access_date", "1999-12-31"}, {"location", "OFFLINE"}},
        {{"name", "BAD.ZIP"}, {"subject", 1}, {"length_word", 5000}}}}};
  fbtest::temp_dir dir;
  mkfb::board_info info;
  std::string error;
  ASSERT_TRUE(mkfb::build_board(desc, dir.path(), &error, &info)) << error;

  exported ex = export_json({"--json", stem_of(info), "sub_idx"});
  // Exit code 1 means the export finished but skipped a record.
  EXPECT_EQ(ex.result.code, 1);
  // record_pos[2] is the position of the third described file, BAD.ZIP.
  EXPECT_EQ(ex.result.err, "fbdump: record " + std::to_string(info.filebase.record_pos[2]) +
                               " skipped: unreadable (error 153: record longer than the "
                               "2204-byte buffer)\n");
  ASSERT_EQ(ex.objects.size(), 2u);
  // Comparing the raw line pins the key order, the number formatting and the defaults for every
  // field A.ZIP leaves out.
  EXPECT_EQ(ex.result.out.substr(0, ex.result.out.find('\n')),
            R"({"name":"A.ZIP","area":0,"subject":2,"uploaded":"1993-03-07","size":0,)"
            R"("offline":true,"location":"OFFLINE","access_level":0,"access_count":0,)"
            R"("last_access":"1999-12-31","summary":"","description":""})");
  const auto& b = ex.objects[1];
  EXPECT_EQ(b["name"], "B.ZIP");
  EXPECT_EQ(b["uploaded"], "2100-03-01");  // the Gregorian calendar, past 2100
  EXPECT_TRUE(b["last_access"].is_null());
  EXPECT_EQ(b["summary"], "Caf\u00e9 \u2551");
  // CR LF, a lone CR and a lone LF are all exported as "\n".
  EXPECT_EQ(b["description"], "one\ntwo\nthree\nfour");
  EXPECT_EQ(b["offline"], false);  // "offline" in lower case is not
  EXPECT_EQ(b["access_level"], -3);
  EXPECT_EQ(b["access_count"], -1);

  // An unknown index or a missing stem exits with 2, and a stem with no files behind it exits with
  // 5.
  EXPECT_EQ(fbtest::run_fbdump_with({"--json", stem_of(info), "bogus_idx"}).code, 2);
  EXPECT_EQ(fbtest::run_fbdump_with({"--json"}).code, 2);
  EXPECT_EQ(fbtest::run_fbdump_with({"--json", dir.file("NONE")}).code, 5);
}

}  // namespace
}  // namespace tx
