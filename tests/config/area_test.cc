// The host configuration, the forum table and AREA lines.
#include <string>

#include "config_fixture.h"

namespace tx::testing_config {
namespace {

// Before each test, a host configuration is written whose main and data paths carry text after a
// space, along with a forum table of three records. The startup host configuration is then loaded
// into settings_, so every test begins with those paths set.
class AreaTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The trailing " extra" and " junk" let the tests check where a path is cut at its first space
    // and where it is kept whole.
    write_host_config("nebbbs.cnf", "T:\\BBS\\MAIN extra", "T:\\BBS\\DATA junk");
    // Records are numbered from 1 in this order: AREA 1 gets Utilities, AREA 2 gets Games and Fun,
    // and AREA 3 gets Third Forum.
    write_forum_table("BBS/DATA/forum.dat", {{"Utilities", "T:\\BBS\\UTIL"},
                                             {"Games and Fun", "T:\\BBS\\GAMES old"},
                                             {"Third Forum", "T:\\BBS\\THIRD"}});
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(load_startup_host_config(settings_));
  }
};

TEST_F(AreaTest, StartupHostConfigurationSetsThePaths) {
  // The data directory is cut at its space and given a trailing backslash; the filebase and lock
  // paths are built from that cut form.
  EXPECT_STREQ(settings_.host_data_dir, "T:\\BBS\\DATA\\");
  EXPECT_STREQ(settings_.filebase_path, "T:\\BBS\\DATA\\files");
  EXPECT_STREQ(settings_.lock_path, "T:\\BBS\\DATA\\dummylok");
  // The raw host configuration bytes keep the main directory whole, " extra" included.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings_.host_config) + 206), "T:\\BBS\\MAIN extra");
}

TEST_F(AreaTest, MissingOrShortHostConfiguration) {
  run_settings fresh;
  // A directory with no nebbbs.cnf gives false and leaves a fresh run_settings with empty paths.
  EXPECT_FALSE(load_host_config(fresh, "T:\\NOWHERE\\"));
  EXPECT_STREQ(fresh.host_data_dir, "");
  EXPECT_STREQ(fresh.filebase_path, "");

  // The 220-byte file loads successfully, yet it clears the data directory that SetUp had set in
  // settings_.
  write_host_config("SHORT/nebbbs.cnf", "T:\\M", "", 220);
  EXPECT_TRUE(load_host_config(settings_, "T:\\SHORT\\"));
  EXPECT_STREQ(settings_.host_data_dir, "")
      << "a file that ends before offset 232 names no data directory, whatever the previous one named";
}

TEST_F(AreaTest, MainBoardTitleAndDirectory) {
  // AREA 0 takes the main directory from the host configuration, cut at its space; its title is
  // the BOARD name followed by " - Main Board".
  read_config("BOARD \"My BBS\"\nAREA 0\nAREA 00 CONDENSED MAIN.TXT\n");
  ASSERT_EQ(areas_.count, 2);
  EXPECT_EQ(text(area(1).title), "My BBS - Main Board");
  EXPECT_EQ(text(area(1).gen_dir), "T:\\BBS\\MAIN");
  EXPECT_EQ(area(2).number, 0) << "00 is the main board too";
  EXPECT_EQ(text(area(2).outputs.condensed.file_name), "MAIN.TXT");
}

TEST_F(AreaTest, MainBoardWithoutBoardName) {
  // With no BOARD line, the title starts with an empty board name.
  read_config("AREA 0\n");
  EXPECT_EQ(text(area(1).title), " - Main Board");
}

TEST_F(AreaTest, ForumRecordGivesTitleAndDirectory) {
  // Areas stay in file order rather than number order, so area(1) holds number 2.
  read_config("BOARD \"My BBS\"\nAREA 2\nAREA 3\nAREA 1\n");
  ASSERT_EQ(areas_.count, 3);
  EXPECT_EQ(area(1).number, 2);
  EXPECT_EQ(text(area(1).title), "My BBS - Games and Fun") << "the forum name is taken whole";
  EXPECT_EQ(text(area(1).gen_dir), "T:\\BBS\\GAMES") << "the directory is cut at its first space";
  EXPECT_EQ(text(area(2).title), "My BBS - Third Forum") << "AREA 3 reads the record at offset 426";
  EXPECT_EQ(text(area(2).gen_dir), "T:\\BBS\\THIRD");
  EXPECT_EQ(text(area(3).title), "My BBS - Utilities");
}

TEST_F(AreaTest, ForumsWithoutRecord) {
  // Number 4 is past the three records, and -1 is negative; both still add an area, but with a
  // null title and directory.
  read_config("AREA 4\nAREA -1\n");
  ASSERT_EQ(areas_.count, 2);
  for (std::uint16_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(area(i).title, nullptr);
    EXPECT_EQ(area(i).gen_dir, nullptr);
  }
  EXPECT_EQ(area(2).number, -1);
}

TEST_F(AreaTest, MissingForumTable) {
  // Without the forum table, only the GEN option supplies a directory.
  std::filesystem::remove(root_ / "BBS/DATA/forum.dat");
  read_config("AREA 1 GEN T:\\G\n");
  EXPECT_EQ(area(1).title, nullptr);
  EXPECT_EQ(text(area(1).gen_dir), "T:\\G");
}

TEST_F(AreaTest, RejectedNumbers) {
  // "games", a bare AREA and "-0" are each reported to ui_ and add nothing. The lowercase keyword
  // with "+2" is accepted as number 2.
  read_config("AREA games\nAREA\nAREA -0\narea +2\n");
  EXPECT_EQ(ui_.calls, (std::vector<std::string>{"area:AREA", "area:AREA", "area:AREA"}));
  ASSERT_EQ(areas_.count, 1);
  EXPECT_EQ(area(1).number, 2);
}

TEST_F(AreaTest, EveryOption) {
  // Option words match in any case, and a later RAW replaces an earlier one. The bare 14 sets
  // new_since, and the unknown "stray" does not stop TITLE and RAW from taking effect afterwards.
  read_config(
      "AREA 1 condensed C.TXT ENHANCED E.TXT HEADER H.TXT RAW R.TXT GEN T:\\X BULLETIN B.TXT "
      "NEW N.TXT 14 stray TITLE \"Raw CONDENSED files\" RAW R2.TXT\n");
  const area_def& a = area(1);
  EXPECT_EQ(text(a.outputs.condensed.file_name), "C.TXT");
  EXPECT_EQ(text(a.outputs.enhanced.file_name), "E.TXT");
  EXPECT_EQ(text(a.outputs.header.file_name), "H.TXT");
  EXPECT_EQ(text(a.outputs.raw.file_name), "R2.TXT");
  EXPECT_EQ(text(a.outputs.bulletin.file_name), "B.TXT");
  EXPECT_EQ(text(a.outputs.new_files.file_name), "N.TXT");
  EXPECT_EQ(a.new_since, packed_days_ago(14));
  EXPECT_EQ(text(a.gen_dir), "T:\\X");
  EXPECT_EQ(text(a.title), "Raw CONDENSED files") << "option words inside the quotes belong to the title";
  EXPECT_EQ(a.condensed_totals_pos, 0);
}

TEST_F(AreaTest, TitleForms) {
  // Each case gives one AREA line with its expected title and raw file name; "<null>" marks a line
  // that sets no RAW file.
  const struct {
    const char* line;
    const char* title;
    const char* raw;
  } cases[] = {
      {"AREA 0 TITLE \"Main files\" RAW R\n", "Main files", "R"},
      {"AREA 0 TITLE \"\" RAW R\n", "", "R"},
      {"AREA 0 TITLE \"Ends \"RAW RAW R\n", "Ends ", "R"},     // the token holding the quote is dropped
      {"AREA 0 TITLE \"two  spaces\"\n", "two  spaces", "<null>"},
      {"AREA 0 TITLE no quotes RAW R\n", " - Main Board", "R"},  // TITLE without quotes is skipped
      {"AREA 0 TITLE \"unclosed RAW R\n", " - Main Board", "R"},
      {"AREA 0 TITLE\n", " - Main Board", "<null>"},
  };
  for (const auto& c : cases) {
    // Emptying the list before each case is what lets count be checked as 1.
    release_areas(&areas_);
    std::string line = c.line;
    // The reader takes a writable buffer, so it is given a copy of the literal.
    read_area_line(line.data(), &areas_, settings_, ui_);
    ASSERT_EQ(areas_.count, 1) << c.line;
    EXPECT_EQ(text(area(1).title), c.title) << c.line;
    EXPECT_EQ(text(area(1).outputs.raw.file_name), c.raw) << c.line;
  }
}

TEST_F(AreaTest, MainDirectoryHoldsTheFilebaseWhileForumsComeFromItsDataDirectory) {
  write_host_config("ALT/nebbbs.cnf", "T:\\ALT\\MAIN", "T:\\ALTDATA");
  write_forum_table("ALTDATA/forum.dat", {{"Alt One", "T:\\ALT\\ONE"}});
  // After MAIN, the filebase path comes from the MAIN directory itself. The data directory and the
  // forum table come from ALT's host configuration, and the title has an empty board name.
  read_config("MAIN T:\\ALT\nAREA 1\n");
  EXPECT_STREQ(settings_.filebase_path, "T:\\ALT\\files");
  EXPECT_STREQ(settings_.host_data_dir, "T:\\ALTDATA\\");
  EXPECT_EQ(text(area(1).title), " - Alt One");
}

}  // namespace
}  // namespace tx::testing_config
