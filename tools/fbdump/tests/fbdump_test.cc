/*
 * Tests the listing mode on a three-entry filebase built by the shared fixture. The output must
 * hold the header lines and one line per key in index order. Bad usage, a missing filebase, a
 * wrong format version and an overlong record must each give the right exit code and error
 * message.
 */
#include "fbdump/fbdump.h"

#include <gtest/gtest.h>

#include "tests/filebase/filebase_fixture.h"
#include "tools/fbdump/tests/fbdump_run.h"

namespace tx {
namespace {

using fbtest::lines;
using fbtest::run_result;

run_result run(const std::vector<std::string>& args) { return fbtest::run_fbdump_with(args); }

class Fbdump : public fbtest::filebase_test {
 protected:
  // `tweak` edits the build plan before it is written, so one test can rebuild the same three
  // entries with a damaged header or record.
  void write(const std::function<void(mkfb::isam_spec&)>& tweak = nullptr) {
    const std::vector<fbtest::entry> entries = {
        {"ZED.ZIP", 2, 1, 2448981}, {"ABC.ZIP", 1, 1, 2448990, 120}, {"MID.ZIP", 1, 3, 2448985}};
    auto plan = fbtest::filebase_spec(entries, 256, 0x0C);
    if (tweak) tweak(plan);
    build(plan);
  }
  std::string stem() const { return dir_.path() + "/FILES"; }
};

TEST_F(Fbdump, PrintsHeadersAndOneLinePerKey) {
  write();
  run_result r = run({stem(), "sub_idx"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto out = lines(r.out);
  // Six header lines and one line per entry.
  ASSERT_EQ(out.size(), 6u + 3u);
  EXPECT_EQ(out[0].rfind(stem() + ".DAT: version 0x0061 node_size", 0), 0u) << out[0];
  EXPECT_NE(out[0].find(" type 2 "), std::string::npos);
  EXPECT_EQ(out[1].rfind(stem() + ".IDX name_idx: version 0x0061 node_size 256", 0), 0u);
  EXPECT_NE(out[1].find(" members 4 member 0"), std::string::npos);
  EXPECT_NE(out[5].find("sequence_idx: "), std::string::npos);
  EXPECT_NE(out[5].find(" members 0 member 4"), std::string::npos);
  // sub_idx orders by subject, area, name; the sizes are 1000 + sequence number.
  EXPECT_EQ(out[6], "ABC.ZIP 1 1 01/02/93 1002 120");
  EXPECT_EQ(out[7], "MID.ZIP 1 3 12/28/92 1003 0");
  EXPECT_EQ(out[8], "ZED.ZIP 2 1 12/24/92 1001 0");

  // date_idx puts ABC.ZIP first although its upload day is the latest of the three.
  r = run({stem(), "date_idx"});
  EXPECT_EQ(r.code, 0);
  out = lines(r.out);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[6].rfind("ABC.ZIP ", 0), 0u);
}

TEST_F(Fbdump, ErrorsGoToStandardErrorWithTheCode) {
  run_result r = run({stem()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "fbdump: missing INDEX after the STEM\nTry 'fbdump --help' for more information.\n");
  r = run({stem(), "bogus_idx"});
  EXPECT_EQ(r.code, 2);

  // With no files built the open fails, giving exit 1 and the ISAM error code on err.
  r = run({stem(), "name_idx"});  // nothing built yet
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ISAM error 12"), std::string::npos) << r.err;

  write([](mkfb::isam_spec& s) { s.data_header.version = 0x62; });
  r = run({stem(), "name_idx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ISAM error 43"), std::string::npos) << r.err;

  // With record 1's length word at 5000, that record is reported, but the other two are still
  // listed: six headers and two key lines.
  write([](mkfb::isam_spec& s) { s.records[1].length_word = 5000; });
  r = run({stem(), "name_idx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ISAM error 153"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.out).size(), 6u + 2u);  // the other records are listed
}

}  // namespace
}  // namespace tx
