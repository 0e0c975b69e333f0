// Byte totals and file sizes too long for their fields, over boards built by mkfilebase:
// the totals lines of every level and of the NEW listings keep their boxes whole, the
// bulletins show every count in full, and large sizes show in megabytes.
#include <gtest/gtest.h>

#include <sstream>

#include "board_fixture.h"
#include "expected.h"

namespace tx::testing {
namespace {

using json = nlohmann::json;

constexpr std::uint32_t largest_size = 0xFFFFFFFFu;

// Files in subject 1 of the area whose sizes add up to total: as many of the largest size
// as fit, then the rest. Returns their number.
std::uint32_t add_files(json& desc, int area, std::uint64_t total) {
  std::uint32_t n = 0;
  while (total > 0) {
    const std::uint64_t size = total < largest_size ? total : largest_size;
    desc["files"].push_back({{"name", "A" + std::to_string(area) + "F" + std::to_string(1000 + n) +
                                          ".ISO"},
                             {"area", area},
                             {"subject", 1},
                             {"size", size},
                             {"upload_days_ago", 3},
                             {"summary", "Disc image"}});
    total -= size;
    ++n;
  }
  return n;
}

// Every box line of a listing (one that begins with a frame or corner character) holds 78
// characters with one frame character at each end: the right one in column 78 and no
// second one before it.
void expect_boxes_whole(const std::string& listing, const std::string& what) {
  static const std::string starts = "\xba\xb3\xc9\xc8\xda\xc0";
  static const std::string ends = "\xba\xb3\xbb\xbc\xbf\xd9";
  std::istringstream in(listing);
  std::string line;
  int boxes = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t kind = line.empty() ? std::string::npos : starts.find(line[0]);
    if (kind == std::string::npos) continue;
    ++boxes;
    ASSERT_EQ(line.size(), 78u) << what << ": " << line;
    EXPECT_EQ(line[77], ends[kind]) << what << ": " << line;
    if (line[0] == '\xba' || line[0] == '\xb3') {
      EXPECT_EQ(line.find_first_of("\xba\xb3", 1), 77u) << what << ": " << line;
    }
  }
  EXPECT_GT(boxes, 0) << what;
}

// Totals around the widths of the byte fields: 14 characters, 15 (the field's width), and
// 17 (longer than the field).
class large_totals : public board_test, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(large_totals, TotalsLinesKeepTheirFrameAndBulletinsShowTheTotalInFull) {
  const std::uint64_t total = GetParam();
  json desc = json::parse(R"({
    "areas": [
      { "number": 1, "name": "Big", "dir": "C:\\BBS\\BIG",
        "subjects": [ { "number": 1, "title": "Images" } ] },
      { "number": 2, "name": "Small", "dir": "C:\\BBS\\SMALL",
        "subjects": [ { "number": 1, "title": "Misc" } ] }
    ],
    "files": [
      { "name": "SMALL.ZIP", "area": 2, "subject": 1, "size": 1000, "upload_days_ago": 3 }
    ]
  })");
  const std::uint32_t files = add_files(desc, 1, total);
  build(desc);
  ASSERT_FALSE(HasFatalFailure());
  const std::uint16_t cutoff = new_since_date(7);
  set_slots(settings.master_outputs,
            {out("M.CON"), out("M.ENH"), "", out("M.BUL"), "", out("M.NEW")});
  st.master_new_since = cutoff;
  area_def big = make_area(1, "Big", {out("A1.CON"), out("A1.ENH"), "", out("A1.BUL"), "",
                                      out("A1.NEW")},
                           cutoff);
  add_subject(big, 1, "Images", {out("S1.CON"), "", "", "", "", out("S1.NEW")}, cutoff);
  area_def small = make_area(2, "Small", {out("A2.CON")});
  add_subject(small, 1, "Misc", {});
  run({std::move(big), std::move(small)});

  // Every level, the NEW listings included: the subject's and the area's totals lines.
  const std::string subject_line = subject_totals(files, total);
  const std::string area_line = area_totals(files, total);
  for (const char* name : {"S1.CON", "A1.CON", "M.CON", "A1.ENH", "M.ENH", "S1.NEW", "A1.NEW",
                           "M.NEW"}) {
    EXPECT_NE(file(name).find(subject_line + "\r\n"), std::string::npos) << name;
  }
  for (const char* name : {"A1.CON", "M.CON", "A1.ENH", "M.ENH", "A1.NEW", "M.NEW"}) {
    EXPECT_NE(file(name).find(area_line + "\r\n"), std::string::npos) << name;
  }
  for (const char* name : {"S1.CON", "A1.CON", "A2.CON", "M.CON", "A1.ENH", "M.ENH", "S1.NEW",
                           "A1.NEW", "M.NEW"}) {
    expect_boxes_whole(file(name), name);
  }

  // Bulletins: the subject line, the area totals and (a little more) the grand totals.
  const std::string heading = bulletin_heading(days_ago_text(0, '-'));
  const std::string big_lines = bulletin_forum(1, "Big") +
                                bulletin_subject(1, "Images", files, total) +
                                bulletin_area_totals(files, total);
  EXPECT_EQ(file("A1.BUL"), heading + big_lines);
  EXPECT_EQ(file("M.BUL"), heading + big_lines + bulletin_forum(2, "Small") +
                               bulletin_subject(1, "Misc", 1, 1000) +
                               bulletin_area_totals(1, 1000) +
                               bulletin_grand_totals(files + 1, total + 1000));
}

INSTANTIATE_TEST_SUITE_P(AroundTheFieldWidths, large_totals,
                         ::testing::Values(99999999999ull,     // 99,999,999,999
                                           100000000000ull,    // 100,000,000,000
                                           999999999999ull,    // 999,999,999,999
                                           1000000000000ull)); // 1,000,000,000,000

// Sizes from 10,000,000 bytes on show in megabytes in CONDENSED, ENHANCED and NEW entries;
// smaller sizes and offline files as before.
TEST_F(board_test, LargeSizesShowInMegabytes) {
  struct table_case {
    const char* name;
    std::uint32_t size;
    const char* column;
  } const cases[] = {
      {"F1.BIN", 9999999, " 9,999,999"},  {"F2.BIN", 10000000, "     10.0M"},
      {"F3.BIN", 10049999, "     10.0M"}, {"F4.BIN", 10050000, "     10.1M"},
      {"F5.ISO", 700000000, "    700.0M"}, {"F6.ISO", 734003200, "    734.0M"},
      {"F7.ISO", 2147483648u, "  2,147.5M"}, {"F8.ISO", largest_size, "  4,295.0M"},
  };
  json desc = json::parse(R"({ "areas": [ { "number": 1, "name": "One", "dir": "C:\\BBS\\ONE",
                                "subjects": [ { "number": 1, "title": "All" } ] } ] })");
  std::uint64_t total = 0;
  for (const table_case& c : cases) {
    desc["files"].push_back({{"name", c.name}, {"area", 1}, {"subject", 1}, {"size", c.size},
                             {"upload_days_ago", 3}, {"summary", "Image"}});
    total += c.size;
  }
  desc["files"].push_back({{"name", "F9.ISO"}, {"area", 1}, {"subject", 1},
                           {"size", largest_size}, {"upload_days_ago", 3}, {"offline", true},
                           {"summary", "Gone"}});
  build(desc);
  ASSERT_FALSE(HasFatalFailure());
  const std::uint16_t cutoff = new_since_date(7);
  area_def a = make_area(1, "One", {out("A1.CON"), out("A1.ENH"), "", "", "", out("A1.NEW")},
                         cutoff);
  add_subject(a, 1, "All", {});
  run({std::move(a)});

  const std::string date = days_ago_text(3);
  std::string lines;
  for (const table_case& c : cases) {
    const std::string line = condensed(c.name, c.column, date, "Image");
    EXPECT_EQ(c.column, size_column(c.size)) << c.name;
    EXPECT_NE(file("A1.ENH").find(line + sp(15) + "Total Accesses = "), std::string::npos)
        << c.name;
    lines += line;
  }
  lines += condensed("F9.ISO", "OFFLINE", date, "Gone");
  const std::string header = area_upper("One", today_mmddyy()) + double_blank() +
                             area_lower(area_totals(9, total + largest_size));
  EXPECT_EQ(file("A1.CON"), header + subject_box("Subject 1    - All", 9, total + largest_size) +
                                lines);
  EXPECT_NE(file("A1.NEW").find(subject_box("Subject 1    - All", 9, total + largest_size) +
                                lines),
            std::string::npos);
}

}  // namespace
}  // namespace tx::testing
