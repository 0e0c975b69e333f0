// Warnings about likely mistakes, and text saved by Linux editors (UTF-8, byte order mark).
#include <functional>
#include <string>

#include "config/mistakes.h"
#include "config_fixture.h"

namespace tx::testing_config {
namespace {

// Checks the warnings and errors the readers send through config_ui::warning and config_ui::error,
// each with a file name and a line number. The fixture board gives forum 1 a folder with a dirs
// file and forum 2 a folder without one, so that table cases can reach both. Each table case
// empties areas_ and the recorded messages, and reads into a fresh run_settings loaded from the
// host file. A likely mistake must raise a warning while the configuration still reads as it would
// without the check, and a refused line must give exactly one error quoting its start. UTF-8 text,
// byte order marks, header files and the edit distance behind the suggestions are also covered.
class WarningsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    write_host_config("nebbbs.cnf", "T:\\BBS\\MAIN", "T:\\BBS\\DATA");
    write_forum_table("BBS/DATA/forum.dat", {{"Utilities", "T:\\BBS\\UTIL"}, {"Games", "T:\\BBS\\GAMES"}});
    write("BBS/MAIN/dirs", "1 General\r\n");
    write("BBS/UTIL/dirs", "1 Archivers\r\n2 Disk tools\r\n");
    fs::create_directories(root_ / "BBS/GAMES");
    // Every case needs the host file loaded, because area folders and default titles come from it.
    ASSERT_TRUE(load_startup_host_config(settings_));
  }

  // Joins the recorded warnings as "file:line: text", one per line, for failure messages.
  std::string warning_list() const {
    std::string out;
    for (const auto& w : ui_.warnings) out += w.file + ":" + std::to_string(w.line) + ": " + w.text + "\n";
    return out;
  }
};

// A line that starts every case's configuration, so that each mistake sits on line 2 or later.
constexpr const char* head = "BOARD \"Test BBS\"\n";

// One likely mistake: the configuration text, where its warning must appear, and what the reader
// must still make of the text.
struct mistake {
  const char* name;
  std::string config;
  int line;                // where the (first) warning is
  const char* text;        // a part of its text
  std::function<void(const run_settings&, const collection&, area_def*)> meaning;  // what the configuration still means
};

TEST_F(WarningsTest, EachLikelyMistakeIsWarnedAboutWithoutChangingWhatIsRead) {
  // Duplicate AREA and SUBJECT lines are both kept, and a forum without a record leaves its area
  // without a title. In the last case U+2603 becomes '?', while the other accented character is
  // converted.
  const mistake cases[] = {
      {"mistyped MASTER", std::string(head) + "MASTR CONDENSED T:\\ALL.TXT\nAREA 1\n", 2,
       "\"MASTR\" is not a keyword; the line is read as a comment (MASTER meant?)",
       []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) { EXPECT_EQ(s.master_outputs.condensed.file_name, nullptr); }},
      {"swapped letters in SUBJECT", std::string(head) + "AREA 1\nSUBEJCT 1 CONDENSED S1.TXT\n", 3,
       "(SUBJECT meant?)", [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(a->subjects.count, 2u); }},
      {"mistyped option word", std::string(head) + "AREA 1 CONDENSD T:\\U.TXT RAW T:\\U.RAW\n", 2,
       "\"CONDENSD\" is not an option word; it is skipped (CONDENSED meant?)",
       [](const run_settings&, const collection&, area_def* a) {
         // The misspelt option word is dropped, yet the RAW later on the line is still read.
         EXPECT_EQ(a->outputs.condensed.file_name, nullptr);
         EXPECT_EQ(text(a->outputs.raw.file_name), "T:\\U.RAW");
       }},
      {"AREA indented by a space", std::string(head) + "AREA 1\n AREA 2 CONDENSED T:\\G.TXT\n", 3,
       "AREA line indented by white space is read as a comment",
       []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) { EXPECT_EQ(areas.count, 1u); }},
      {"AREA indented by a tab", std::string(head) + "AREA 1\n\tAREA 2 CONDENSED T:\\G.TXT\n", 3,
       "AREA line indented by white space", []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) { EXPECT_EQ(areas.count, 1u); }},
      {"NEW without a day count", std::string(head) + "MASTER NEW T:\\N.TXT BULLETIN T:\\B.ANS\nAREA 1\n", 2,
       "NEW day count \"BULLETIN\" is not a number; it counts as 0 days",
       []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) {
         // NEW took BULLETIN as its day count, so BULLETIN never acted as an option word.
         EXPECT_EQ(text(s.master_outputs.new_files.file_name), "T:\\N.TXT");
         EXPECT_EQ(s.master_outputs.bulletin.file_name, nullptr);
       }},
      {"option word taken as a file name", std::string(head) + "AREA 1 CONDENSED ENHANCED T:\\U.LNG\n", 2,
       "CONDENSED takes the option word ENHANCED as its file name",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(text(a->outputs.condensed.file_name), "ENHANCED"); }},
      {"GEN folder that does not exist", std::string(head) + "AREA 1 GEN T:\\BBS\\NOPE\n", 2,
       "GEN folder T:\\BBS\\NOPE of area 1 does not exist",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(text(a->gen_dir), "T:\\BBS\\NOPE"); }},
      {"missing dirs file", std::string(head) + "AREA 2\n", 2, "no \"dirs\" file T:\\BBS\\GAMES\\dirs for area 2",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(text(a->gen_dir), "T:\\BBS\\GAMES"); }},
      {"the same AREA twice", std::string(head) + "AREA 1\nAREA 0\nAREA 1 RAW T:\\U.RAW\n", 4,
       "area 1 was already defined on line 2; its listings are made twice",
       []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) { EXPECT_EQ(areas.count, 3u); }},
      {"the same SUBJECT twice", std::string(head) + "AREA 1\nSUBJECT 2 RAW A.RAW\nSUBJECT 2 RAW B.RAW\n", 4,
       "subject 2 of area 1 was already defined on line 3; the subject is listed twice",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(a->subjects.count, 2u); }},
      {"forum without a record", std::string(head) + "AREA 7 GEN T:\\BBS\\UTIL\n", 2,
       "forum 7 has no record in T:\\BBS\\DATA\\forum.dat",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(a->title, nullptr); }},
      {"FAST after the first AREA line", std::string(head) + "AREA 1\nFAST\n", 3,
       "FAST after the first AREA line has no effect",
       []([[maybe_unused]] const run_settings& s, [[maybe_unused]] const collection& areas, area_def*) { EXPECT_EQ(s.fast_mode, 0); }},
      {"SUBJECT before the first AREA line", std::string(head) + "SUBJECT 1 RAW S.RAW\nAREA 1\n", 2,
       "SUBJECT before the first AREA line is ignored",
       []( const run_settings&, const collection&, area_def* a) {
         // The two subjects come from the Utilities dirs file, and the early SUBJECT line left no
         // RAW name.
         ASSERT_EQ(a->subjects.count, 2u) << "the subjects of the \"dirs\" file";
         EXPECT_EQ(static_cast<subject_def*>(coll_seek(&a->subjects, 1))->outputs.raw.file_name, nullptr);
       }},
      {"character without a CP437 form", std::string(head) + "AREA 1 TITLE \"Snow \xe2\x98\x83 \xc3\xa9\"\n", 2,
       "character U+2603 has no code page 437 form; it is written as '?'",
       [](const run_settings&, const collection&, area_def* a) { EXPECT_EQ(text(a->title), "Snow ? \x82"); }},
  };
  for (const mistake& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no areas, no warnings and a fresh run_settings.
    release_areas(&areas_);
    ui_.warnings.clear();
    run_settings settings;
    ASSERT_TRUE(load_startup_host_config(settings));
    ASSERT_EQ(read_config(c.config, settings), config_ok);
    // prepare_subjects runs as well, so the warnings from both steps are collected.
    ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok) << warning_list();
    ASSERT_FALSE(ui_.warnings.empty()) << "no warning";
    EXPECT_TRUE(ui_.errors.empty()) << "a likely mistake is no error: " << ui_.errors.front().text;
    bool found = false;
    // Other warnings may appear, but each one whose text holds the case's fragment must point at
    // TALLYDEX.CFG and the expected line.
    for (const auto& w : ui_.warnings) {
      if (w.text.find(c.text) == std::string::npos) continue;
      found = true;
      EXPECT_EQ(w.file, "TALLYDEX.CFG");
      EXPECT_EQ(w.line, c.line) << w.text;
    }
    EXPECT_TRUE(found) << warning_list();
    // The lambdas get the area at position 1, which is null when no area was made.
    auto* current = static_cast<area_def*>(coll_seek(&areas_, 1));
    c.meaning(settings, areas_, current);
  }
}

// None of these lines gives a warning: lines that start with words such as Fast, Past or Mail, an
// indented line, a #-prefixed AREA line, a blank line, and a valid configuration with a template
// and an explicit subject.
TEST_F(WarningsTest, CommentsInWordsAndASoundConfigurationGiveNoWarning) {
  ASSERT_EQ(read_config("; TALLYDEX.CFG of the board\n"
                        "Fast mode is off on this board.\n"
                        "Past lists: see the sysop.\n"
                        "Mail the sysop about areas.\n"
                        "   indented comment line\n"
                        "#AREA 9 CONDENSED T:\\OLD.TXT\n"
                        "\n"
                        "BOARD \"Test BBS\"\n"
                        "MASTER CONDENSED T:\\ALL.TXT NEW T:\\NEW.TXT 14\n"
                        "AREA 0 CONDENSED T:\\MAIN.TXT TITLE \"Main board: NEW files\"\n"
                        "AREA 1 CONDENSED T:\\U.TXT\n"
                        "SUBJECT ALL CONDENSED T:\\U%02d.TXT\n"
                        "SUBJECT 2 RAW T:\\U2.RAW\n"
                        "Old areas are not listed any more.\n"),
            config_ok);
  EXPECT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_TRUE(ui_.warnings.empty()) << warning_list();
}

TEST_F(WarningsTest, WarningsNameTheFileAndLineOfLongAndCrLfLines) {
  // A line longer than 511 characters is refused whole, and is one line of the count.
  const std::string long_comment = "; " + std::string(600, 'x') + "\r\n";
  ASSERT_EQ(read_config("; one\r\n" + long_comment + "MASTR CONDENSED T:\\ALL.TXT\r\nAREA 1\r\n"), config_ok);
  ASSERT_EQ(ui_.warnings.size(), 1u) << warning_list();
  EXPECT_EQ(ui_.warnings[0].line, 3);
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0].line, 2);
}

TEST_F(WarningsTest, Utf8ConfigurationIsReadAsCodePage437) {
  // U+2019 (typographic apostrophe), U+00E9, an en dash and a byte order mark.
  const std::string config = "BOARD \"Test BBS\"\n"
                             "AREA 1 TITLE \"Sysop\xe2\x80\x99s Tools\"\n"
                             "AREA 0 TITLE \"Caf\xc3\xa9 \xe2\x80\x93 Games\"\n";
  ASSERT_EQ(read_config("\xef\xbb\xbf" + config), config_ok);
  // U+2019 becomes an apostrophe, and in the next title U+00E9 becomes \x82 and the en dash a
  // hyphen. These characters have code page 437 forms, so no warning is given; area 2 is the AREA
  // 0 line.
  EXPECT_EQ(text(area(1).title), "Sysop's Tools");
  EXPECT_EQ(text(area(2).title), "Caf\x82 - Games");
  EXPECT_EQ(std::string(settings_.board_name), "Test BBS") << "the first line after the byte order mark is read";
  EXPECT_TRUE(ui_.warnings.empty()) << warning_list();
}

TEST_F(WarningsTest, ByteOrderMarkedConfigurationReadsLikeTheSameFileWithout) {
  const std::string config = "BOARD \"Test BBS\"\nMASTER RAW T:\\ALL.RAW\nAREA 1 CONDENSED T:\\U.TXT\n";
  ASSERT_EQ(read_config("\xef\xbb\xbf" + config), config_ok);
  EXPECT_EQ(std::string(settings_.board_name), "Test BBS");
  EXPECT_EQ(text(settings_.master_outputs.raw.file_name), "T:\\ALL.RAW");
  // An area without a TITLE is titled with the board name, " - " and the forum name from
  // forum.dat.
  EXPECT_EQ(text(area(1).title), "Test BBS - Utilities");
}

// A byte order mark at the start of a dirs file or an ignore file is skipped, so the first name
// and the first subject read as they would without it.
TEST_F(WarningsTest, ByteOrderMarkOfDirsAndIgnoreFilesIsSkipped) {
  write("BBS/UTIL/dirs", "\xef\xbb\xbf" "1 Archivers\r\n");
  write("SKIP.LST", "\xef\xbb\xbf" "allfiles.zip\r\n");
  ASSERT_EQ(read_config("IGNORE @T:\\SKIP.LST\nAREA 1\n"), config_ok);
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(names(&settings_.program_ignores), std::vector<std::string>{"ALLFILES.ZIP"});
  auto* subject = static_cast<subject_def*>(coll_seek(&area(1).subjects, 1));
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->number, 1);
  EXPECT_EQ(text(subject->title), "Archivers");
}

TEST_F(WarningsTest, HeaderFilesAreCheckedForCharactersWithoutACodePage437Form) {
  write("HDR.TXT", "Welcome\r\nto the \xe2\x98\x83 board\r\n");
  ASSERT_EQ(read_config("AREA 1 HEADER T:\\HDR.TXT\nSUBJECT 1 HEADER T:\\NONE.TXT\n"), config_ok);
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  ui_.warnings.clear();
  // With false, the character without a code page 437 form is warned about at its own file and
  // line, and the subject's HEADER file that does not open is not reported.
  check_header_files(&areas_, ui_, false);
  ASSERT_EQ(ui_.warnings.size(), 1u) << warning_list();
  EXPECT_EQ(ui_.warnings[0].file, "T:\\HDR.TXT");
  EXPECT_EQ(ui_.warnings[0].line, 2);
  EXPECT_TRUE(ui_.errors.empty());
  // With true, the same check runs again and adds a second warning, and the file that does not
  // open is now an error.
  check_header_files(&areas_, ui_, true);
  ASSERT_EQ(ui_.warnings.size(), 2u) << warning_list();
  ASSERT_EQ(ui_.errors.size(), 1u) << "a HEADER file that does not open is an error";
  EXPECT_EQ(ui_.errors[0].file, "T:\\NONE.TXT");
  EXPECT_NE(ui_.errors[0].text.find("HEADER file cannot be opened"), std::string::npos);
}

// A line the readers refuse: an error at its line that quotes its start, the line (or the
// option) skipped, and the rest of the configuration read as before.
struct refusal {
  std::string config;
  // The line within config, counted without the BOARD line that the loop puts first.
  int line;
  std::string text;  // the whole error text
  std::function<void(const run_settings&, const collection&, area_def*)> meaning;
  // The expected ui_.calls; only refused AREA and SUBJECT lines show one.
  std::vector<std::string> screen = {};  // the screen messages shown
};

TEST_F(WarningsTest, EachRefusedLineIsAnErrorThatQuotesTheLine) {
  using areas_t = const collection&;
  auto no_change = [](const run_settings&, areas_t, area_def*) {};
  // The 80 extra characters make the quote cut to the line's first 60.
  const std::string long_area = "AREA words " + std::string(80, 'w');
  // AREA and SUBJECT numbers above 65535 are refused rather than cut to 16 bits, and the
  // 73-character MAIN folder is over the 70 allowed. After a refused option or line, the defaults
  // from the host file and the BOARD line stay in place.
  const refusal cases[] = {
      {"AREA 1\nAREA words CONDENSED T:\\W.TXT\nIGNORE X.ZIP\n", 2,
       "AREA line whose forum number is not a number is skipped: \"AREA words CONDENSED T:\\W.TXT\"",
       [](const run_settings&, areas_t areas, area_def* a) {
         EXPECT_EQ(areas.count, 1u);
         EXPECT_EQ(names(&a->ignores), std::vector<std::string>{"X.ZIP"}) << "later lines attach to the area before";
       },
       {"area:AREA"}},
      {"AREA\n", 1, "AREA line without a forum number is skipped: \"AREA\"",
       [](const run_settings&, areas_t areas, area_def*) { EXPECT_EQ(areas.count, 0u); }, {"area:AREA"}},
      {long_area + "\n", 1,
       "AREA line whose forum number is not a number is skipped: \"" + long_area.substr(0, 60) + "\"",
       no_change, {"area:AREA"}},
      {"AREA 65537 RAW T:\\A.RAW\n", 1,
       "AREA line whose forum number is beyond 65535 is skipped: \"AREA 65537 RAW T:\\A.RAW\"",
       [](const run_settings&, areas_t areas, area_def*) { EXPECT_EQ(areas.count, 0u); }, {"area:AREA"}},
      {"AREA 1\nSUBJECT 4294967296 RAW r.txt\n", 2,
       "SUBJECT line whose number is beyond 65535 is skipped: \"SUBJECT 4294967296 RAW r.txt\"",
       [](const run_settings&, areas_t, area_def* a) { EXPECT_EQ(a->subjects.count, 0u); }, {"subject:SUBJECT"}},
      {"AREA 1\nSUBJECT 65537 RAW r.txt\n", 2,
       "SUBJECT line whose number is beyond 65535 is skipped: \"SUBJECT 65537 RAW r.txt\"",
       [](const run_settings&, areas_t, area_def* a) { EXPECT_EQ(a->subjects.count, 0u); }, {"subject:SUBJECT"}},
      {"AREA 1\nSUBJECT\n", 2, "SUBJECT line without a number or options is skipped: \"SUBJECT\"", no_change},
      {"MASTER RAW T:\\U.RAW CONDENSED\nAREA 1\n", 1,
       "CONDENSED at the end of the line has no file name; it is skipped: \"MASTER RAW T:\\U.RAW CONDENSED\"",
       [](const run_settings& s, areas_t, area_def*) {
         // Only the trailing CONDENSED is dropped; the RAW before it stays.
         EXPECT_EQ(text(s.master_outputs.raw.file_name), "T:\\U.RAW");
         EXPECT_EQ(s.master_outputs.condensed.file_name, nullptr);
       }},
      {"AREA 1 GEN\n", 1, "GEN at the end of the line has no folder; it is skipped: \"AREA 1 GEN\"",
       [](const run_settings&, areas_t, area_def* a) { EXPECT_EQ(text(a->gen_dir), "T:\\BBS\\UTIL"); }},
      {"AREA 1 NEW T:\\N.TXT\n", 1,
       "NEW without a day count after its file name is skipped: \"AREA 1 NEW T:\\N.TXT\"",
       [](const run_settings&, areas_t, area_def* a) { EXPECT_EQ(a->outputs.new_files.file_name, nullptr); }},
      {"AREA 1\nSUBJECT 1 NEW\n", 2,
       "NEW at the end of the line has no file name and day count; it is skipped: \"SUBJECT 1 NEW\"", no_change},
      {"AREA 1 TITLE Tools\n", 1, "TITLE without a text in double quotes is skipped: \"AREA 1 TITLE Tools\"",
       [](const run_settings&, areas_t, area_def* a) { EXPECT_EQ(text(a->title), "Test BBS - Utilities"); }},
      {"BOARD Test BBS\nAREA 1\n", 1, "BOARD without a name in double quotes is skipped: \"BOARD Test BBS\"",
       [](const run_settings& s, areas_t, area_def*) { EXPECT_EQ(std::string(s.board_name), "Test BBS"); }},
      {"MAIN\nAREA 1\n", 1, "MAIN without a folder is skipped: \"MAIN\"",
       [](const run_settings& s, areas_t, area_def*) { EXPECT_EQ(std::string(s.filebase_path), "T:\\BBS\\DATA\\files"); }},
      {"MAIN T:\\" + std::string(70, 'D') + "\nAREA 1\n", 1,
       "MAIN folder is too long for the filebase path (at most 70 characters); the line is skipped: \"MAIN T:\\" +
           std::string(52, 'D') + "\"",
       [](const run_settings& s, areas_t, area_def*) { EXPECT_EQ(std::string(s.filebase_path), "T:\\BBS\\DATA\\files"); }},
      {"PRIVATE\nAREA 1\n", 1, "PRIVATE without a level is skipped: \"PRIVATE\"",
       [](const run_settings& s, areas_t, area_def*) { EXPECT_EQ(s.private_level, 110); }},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.config.substr(0, 70));
    release_areas(&areas_);
    ui_.warnings.clear();
    ui_.errors.clear();
    ui_.calls.clear();
    run_settings settings;
    ASSERT_TRUE(load_startup_host_config(settings));
    // The BOARD line puts every case one line further down, which is why the expected line adds 1.
    ASSERT_EQ(read_config("BOARD \"Test BBS\"\n" + c.config, settings), config_ok);
    ASSERT_EQ(ui_.errors.size(), 1u) << warning_list();
    EXPECT_EQ(ui_.errors[0].file, "TALLYDEX.CFG");
    EXPECT_EQ(ui_.errors[0].line, c.line + 1);
    EXPECT_EQ(ui_.errors[0].text, c.text);
    // Screen messages are compared in full, so a case without a screen list expects none.
    EXPECT_EQ(ui_.calls, c.screen);
    c.meaning(settings, areas_, static_cast<area_def*>(coll_seek(&areas_, 1)));
  }
}

// Letters are compared without regard to case, and two adjacent letters swapped count as one edit,
// as SUBEJCT, mastre and ARAE show. near_miss allows one edit for a keyword under six letters and
// two edits from six letters on, and an exact match is not a near miss.
TEST(EditDistance, CountsEditsAndSwapsWithoutRegardToCase) {
  struct { const char* a; const char* b; int d; } cases[] = {
      {"MASTR", "MASTER", 1}, {"mastre", "MASTER", 1}, {"SUBEJCT", "SUBJECT", 1}, {"AREA", "area", 0},
      {"ARAE", "AREA", 1},    {"", "FAST", 4},         {"SEPERATER", "SEPARATOR", 2}, {"IGNOR", "IGNORE", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
  EXPECT_TRUE(near_miss("PRIVTE", "PRIVATE"));
  EXPECT_TRUE(near_miss("PRVTE", "PRIVATE")) << "two edits for a keyword of six letters or more";
  EXPECT_TRUE(near_miss("MIAN", "MAIN"));
  EXPECT_FALSE(near_miss("MN", "MAIN")) << "one edit only for shorter keywords";
  EXPECT_FALSE(near_miss("AREA", "AREA"));
}

}  // namespace
}  // namespace tx::testing_config
