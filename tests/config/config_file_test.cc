// The configuration file: phases, keywords, settings, MASTER lines.
#include <cstdio>
#include <string>

#include "config_fixture.h"

namespace tx::testing_config {
namespace {

using ConfigFileTest = BoardTest;

// Checks how read_configuration turns configuration text into settings and areas, mostly through
// the fixture's read_config, which writes the text to TALLYDEX.CFG in the scratch board and reads
// it into settings_ and areas_. Lines before the first AREA line and lines after it are read
// differently, so several cases put the same keyword on both sides to show which settings each
// phase changes. MASTER parsing is also driven directly through read_master_line, and
// main_line_finds_host_config is checked for its answer and for where it leaves the stream. Table
// cases read into a fresh run_settings so that no case inherits another's values.
TEST_F(ConfigFileTest, InitialSettingsWithoutAnyLine) {
  // A file holding only a comment still reads as config_ok, and each value checked below is what
  // settings_ keeps when no line changes it.
  EXPECT_EQ(read_config("; nothing but a comment\n"), config_ok);
  EXPECT_EQ(settings_.fast_mode, 0);
  EXPECT_EQ(settings_.private_level, 110);
  EXPECT_EQ(settings_.separator_char, 0xC4);
  EXPECT_STREQ(settings_.board_name, "");
  EXPECT_EQ(settings_.master_outputs.condensed.file_name, nullptr);
  EXPECT_EQ(settings_.master_new_since, 0);
  EXPECT_EQ(areas_.count, 0) << "a file without AREA lines defines no area";
  // No screen message is recorded for a comment line.
  EXPECT_TRUE(ui_.calls.empty());
}

TEST_F(ConfigFileTest, LowerCaseKeywordsAndLongerWordsMatchByTheirStart) {
  read_config(
      "faster please\n"
      "board \"My BBS\" ignored \"x\"\n"
      "private 20\n"
      "areas 0\n");
  // "faster please" counts as FAST and "areas 0" as AREA: a keyword is matched by its starting
  // letters, in any case, and the rest of the line does not stop the match.
  EXPECT_EQ(settings_.fast_mode, 1);
  // Only the first double-quoted text becomes the name; the word and the second quoted text after
  // it are not read.
  EXPECT_STREQ(settings_.board_name, "My BBS");
  EXPECT_EQ(settings_.private_level, 20);
  ASSERT_EQ(areas_.count, 1);
  EXPECT_EQ(area(1).number, 0);
}

TEST_F(ConfigFileTest, FastAndBoardWorkOnlyBeforeTheFirstArea) {
  read_config(
      "BOARD \"Before\"\n"
      "AREA 0\n"
      "FAST\n"
      "BOARD \"After\"\n");
  // FAST and the second BOARD come after the first AREA line, so neither changes what the earlier
  // lines set.
  EXPECT_EQ(settings_.fast_mode, 0);
  EXPECT_STREQ(settings_.board_name, "Before");
}

TEST_F(ConfigFileTest, BoardNameIsCutTo127Characters) {
  // The first line's 200-character name is cut, and the second BOARD has no double quotes, so it
  // leaves the cut name as it is.
  read_config("BOARD \"" + std::string(200, 'n') + "\"\nBOARD no quotes at all\n");
  EXPECT_EQ(std::string(settings_.board_name), std::string(127, 'n'));
}

// The separator is the first character after the single space that ends the keyword, and only the
// first character of "*-*" is used. A second space, a line end, no text at all, or a tab where the
// space should be all give a space.
TEST_F(ConfigFileTest, SeparatorForms) {
  const struct {
    const char* line;
    int expected;
  } cases[] = {
      {"SEPARATOR =\n", '='},
      {"SEPARATOR  =\n", ' '},
      {"SEPARATOR\n", ' '},
      {"SEPARATOR", ' '},
      {"SEPARATOR \r\n", ' '},
      {"separator *-*\n", '*'},
      {"SEPARATOR\t=\n", ' '},  // the tab belongs to the keyword's token
  };
  for (const auto& c : cases) {
    // Each case reads into its own run_settings, so a separator set by one case cannot carry into
    // the next.
    run_settings fresh;
    read_config(c.line, fresh);
    EXPECT_EQ(fresh.separator_char, c.expected) << c.line;
  }
}

// PRIVATE keeps 110 when the value is 0, not a number or missing, and a negative value is taken as
// given. 65556 comes out as 20 (65556 - 65536), so only the low 16 bits count. The last case shows
// that PRIVATE is also read after the first AREA line, unlike FAST.
TEST_F(ConfigFileTest, PrivateValues) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"PRIVATE 20\n", 20},    {"PRIVATE 0\n", 110},      {"PRIVATE abc\n", 110},
      {"PRIVATE -5\n", -5},    {"PRIVATE 65556\n", 20},   {"PRIVATE\n", 110},
      {"PRIVATE 30\nAREA 0\nPRIVATE 40\n", 40},
  };
  for (const auto& c : cases) {
    run_settings fresh;
    read_config(c.text, fresh);
    EXPECT_EQ(fresh.private_level, c.expected) << c.text;
  }
}

TEST_F(ConfigFileTest, MasterLineTakesEveryOption) {
  // Option words are matched in any case, and each takes the next token as its file name. NEW
  // takes a file name and then a day count, and the trailing "junk" is not read as an option.
  read_config("master condensed ALL.TXT Enhanced ALL.ENH RAW ALL.RAW BULLETIN ALL.BUL NEW ALL.NEW 7 junk\n");
  const listing_set& m = settings_.master_outputs;
  EXPECT_EQ(text(m.condensed.file_name), "ALL.TXT");
  EXPECT_EQ(text(m.enhanced.file_name), "ALL.ENH");
  EXPECT_EQ(text(m.raw.file_name), "ALL.RAW");
  EXPECT_EQ(text(m.bulletin.file_name), "ALL.BUL");
  EXPECT_EQ(text(m.new_files.file_name), "ALL.NEW");
  // HEADER is not on the line, so its listing has no file name.
  EXPECT_EQ(m.header.file_name, nullptr);
  // The day count 7 becomes the packed date seven days before today.
  EXPECT_EQ(settings_.master_new_since, packed_days_ago(7));
}

// A later MASTER line, even one after the first AREA line, replaces the whole set of MASTER
// listings, so the listings it does not name go back to no file name.
TEST_F(ConfigFileTest, SecondMasterLineReplacesTheFirst) {
  read_config(
      "MASTER CONDENSED A.TXT NEW A.NEW 3\n"
      "AREA 0\n"
      "MASTER RAW B.RAW RAW C.RAW\n");
  const listing_set& m = settings_.master_outputs;
  EXPECT_EQ(m.condensed.file_name, nullptr);
  EXPECT_EQ(m.new_files.file_name, nullptr);
  EXPECT_EQ(text(m.raw.file_name), "C.RAW") << "an option given twice keeps its last name";
  EXPECT_EQ(settings_.master_new_since, packed_days_ago(3)) << "the cut-off stays unless set again";
}

// read_master_line takes a writable char buffer, so each case copies its literal into a
// std::string. Each call replaces every MASTER listing, so the shared settings_ shows only the
// current case's result.
TEST_F(ConfigFileTest, OptionArgumentsAreTakenAsTheyCome) {
  const struct {
    const char* line;
    const char* condensed;
    const char* raw;
    const char* new_files;
  } cases[] = {
      {"MASTER CONDENSED RAW X.RAW\n", "RAW", "<null>", "<null>"},      // the next token is the name
      {"MASTER CONDENSED\tA.TXT RAW R\n", "<null>", "R", "<null>"},     // a tab joins two tokens
      {"MASTER RAW\n", "<null>", "<null>", "<null>"},                    // option word at the end
      {"MASTER NEW N.TXT\n", "<null>", "<null>", "<null>"},              // NEW without its day count
      {"MASTER NEW N.TXT 0 RAW R\n", "<null>", "R", "N.TXT"},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    read_master_line(line.data(), settings_, ui_);
    const listing_set& m = settings_.master_outputs;
    EXPECT_EQ(text(m.condensed.file_name), c.condensed) << c.line;
    EXPECT_EQ(text(m.raw.file_name), c.raw) << c.line;
    EXPECT_EQ(text(m.new_files.file_name), c.new_files) << c.line;
  }
  // The last case's day count 0 left the cut-off at today's packed date.
  EXPECT_EQ(settings_.master_new_since, packed_days_ago(0));
}

TEST_F(ConfigFileTest, LineLongerThanTheBufferIsRefusedWhole) {
  // 511 characters fill the line buffer; a longer line is not read at all, so no piece of
  // it is taken for a line of its own (here a FAST at character 512).
  read_config("; " + std::string(509, 'x') + "FAST\nPRIVATE 20\n");
  EXPECT_EQ(settings_.fast_mode, 0);
  EXPECT_EQ(settings_.private_level, 20) << "the next line is read";
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0].line, 1);
  // The quote holds the line's first 60 characters: "; " and 58 of the x's.
  EXPECT_EQ(ui_.errors[0].text, "line longer than 511 characters is skipped whole: \"; " + std::string(58, 'x') + "\"");

  // A line of exactly 511 characters, with or without its line end, is read whole.
  for (const char* end : {"\n", "\r\n", ""}) {
    run_settings fresh;
    ui_.errors.clear();
    // The name is 494 characters long, so with the 17 characters of "MASTER CONDENSED " the line
    // is exactly 511 before its ending. The last of the three endings is the end of the file
    // itself, and none of them gives an error.
    const std::string name = "T:\\" + std::string(511 - 20, 'N');  // after 17 + 3 characters
    read_config("MASTER CONDENSED " + name + end, fresh);
    EXPECT_EQ(text(fresh.master_outputs.condensed.file_name), name);
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front().text;
  }

  // A MASTER line of 1,000 characters names no listing (no cut path) and the lines after
  // it keep their numbers.
  run_settings fresh;
  ui_.errors.clear();
  read_config("MASTER CONDENSED T:\\" + std::string(980, 'L') + "\r\nFAST\r\nBOARD\r\n", fresh);
  EXPECT_EQ(fresh.master_outputs.condensed.file_name, nullptr);
  EXPECT_EQ(fresh.fast_mode, 1);
  // The two errors are the long line at 1 and the BOARD without a quoted name at 3, which shows
  // that the long line was counted only once.
  ASSERT_EQ(ui_.errors.size(), 2u);
  EXPECT_EQ(ui_.errors[0].line, 1);
  EXPECT_EQ(ui_.errors[1].line, 3);
}

// Before the first AREA line, IGNORE fills the program-wide list and SUBJ is dropped; after it,
// both attach to the latest area. SUBJ matches SUBJECT by its start, and "AREA 00" makes a second
// area with number 0 rather than reusing the first.
TEST_F(ConfigFileTest, IgnoreAndSubjectFollowThePhases) {
  read_config(
      "SUBJ 4 CONDENSED EARLY.TXT\n"
      "IGNORE allfiles.zip newfiles.txt\n"
      "AREA 0\n"
      "IGNORE area0.lst\n"
      "SUBJ 1 RAW S1.RAW\n"
      "AREA 00\n"
      "SUBJECT 2\n");
  // Names are stored upper-cased.
  EXPECT_EQ(names(&settings_.program_ignores), (std::vector<std::string>{"ALLFILES.ZIP", "NEWFILES.TXT"}));
  ASSERT_EQ(areas_.count, 2);
  EXPECT_EQ(names(&area(1).ignores), std::vector<std::string>{"AREA0.LST"});
  EXPECT_TRUE(names(&area(2).ignores).empty());
  ASSERT_EQ(area(1).subjects.count, 1) << "the SUBJ line before the first AREA is ignored";
  // coll_seek positions start at 1, as in the fixture's area().
  auto* s = static_cast<subject_def*>(coll_seek(&area(1).subjects, 1));
  EXPECT_EQ(s->number, 1);
  EXPECT_EQ(text(s->outputs.raw.file_name), "S1.RAW");
  // "SUBJECT 2" joined the area made by "AREA 00".
  EXPECT_EQ(area(2).subjects.count, 1);
}

// "area main" is refused because its forum number is not a number, so the SUBJECT and IGNORE lines
// after it still belong to area 1.
TEST_F(ConfigFileTest, RejectedAreaLeavesLaterLinesToThePreviousArea) {
  read_config(
      "AREA 0\n"
      "area main\n"
      "SUBJECT 3\n"
      "IGNORE x.zip\n");
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"area:area"}) << "the cut-up line reads as its keyword";
  ASSERT_EQ(areas_.count, 1);
  EXPECT_EQ(area(1).subjects.count, 1);
  EXPECT_EQ(names(&area(1).ignores), std::vector<std::string>{"X.ZIP"});
}

// The first AREA line is refused, so the SUBJECT and IGNORE lines after it have no area to join,
// and they are not added to the program-wide list either.
TEST_F(ConfigFileTest, LinesAfterARejectedFirstAreaAttachNowhere) {
  read_config("AREA x\nSUBJECT 3\nIGNORE x.zip\nAREA 0\n");
  // Only the later AREA 0 makes an area, and it starts with no subjects and no ignores.
  ASSERT_EQ(areas_.count, 1);
  EXPECT_EQ(area(1).subjects.count, 0);
  EXPECT_TRUE(names(&area(1).ignores).empty());
  EXPECT_TRUE(names(&settings_.program_ignores).empty());
}

// One host file is written per board folder. The MAIN line before the first AREA loads T:\BBS's
// nebbbs.cnf, and its data folder is stored with a trailing backslash. The MAIN line after it sets
// the filebase and lock paths from its folder without doubling the backslash, but loads nothing.
TEST_F(ConfigFileTest, MainLineSetsPathsAndLoadsTheHostConfigurationInPhaseOne) {
  write_host_config("BBS/nebbbs.cnf", "T:\\BBS\\MAIN", "T:\\BBS\\DATA");
  write_host_config("OTHER/nebbbs.cnf", "T:\\OTHER\\MAIN", "T:\\OTHER\\DATA");
  read_config(
      "MAIN T:\\BBS\n"
      "AREA 0\n"
      "MAIN T:\\OTHER\\\n");
  EXPECT_STREQ(settings_.host_data_dir, "T:\\BBS\\DATA\\") << "phase 2 does not reload the host files";
  EXPECT_STREQ(settings_.filebase_path, "T:\\OTHER\\files");
  EXPECT_STREQ(settings_.lock_path, "T:\\OTHER\\dummylok");
  // Area 0's folder is the main-board directory from the host file loaded in phase one.
  EXPECT_EQ(text(area(1).gen_dir), "T:\\BBS\\MAIN");
}

// MAIN with no folder and MAIN with a 75-character folder are both skipped, so both paths stay
// empty.
TEST_F(ConfigFileTest, MainLineWithoutUsableDirectoryIsSkipped) {
  read_config("MAIN\nMAIN " + std::string(75, 'd') + "\n");
  EXPECT_STREQ(settings_.filebase_path, "");
  EXPECT_STREQ(settings_.lock_path, "");
}

// CR-LF endings are removed before values are stored, so the file name has no trailing CR.
TEST_F(ConfigFileTest, DosTextLineEnds) {
  read_config("PRIVATE 20\r\nAREA 0 CONDENSED MAIN.TXT\r\n\x1a" "FAST\r\n");
  EXPECT_EQ(settings_.private_level, 20);
  EXPECT_EQ(text(area(1).outputs.condensed.file_name), "MAIN.TXT");
  EXPECT_EQ(settings_.fast_mode, 0) << "Ctrl-Z ends the text";
}

// Whether a MAIN line stands in for a nebbbs.cnf missing from the current directory: only
// one before the first AREA line (the reader loads a host configuration only there), whose
// folder holds a nebbbs.cnf; the stream is left where it was for the reader.
TEST_F(ConfigFileTest, MainLineFindsTheHostConfigurationOnlyBeforeTheFirstArea) {
  // The third case finds the upper-case HOME/NEBBBS.CNF through a lower-case MAIN line and folder.
  // The last case shows that a MAIN line naming a folder without the file does not end the search.
  write_host_config("HOME/NEBBBS.CNF", "T:\\HOME\\MAIN", "T:\\HOME\\DATA");
  const struct {
    const char* config;
    bool found;
  } cases[] = {
      {"AREA 1\n", false},
      {"MAIN T:\\HOME\nAREA 1\n", true},
      {"main t:\\home\\\r\nAREA 1\r\n", true},
      {"MAIN T:\\ELSEWHERE\nAREA 1\n", false},
      {"MAIN\nAREA 1\n", false},
      {"AREA 1\nMAIN T:\\HOME\n", false},
      {"; MAIN T:\\HOME\n", false},
      {"MAIN T:\\ELSEWHERE\nMAIN T:\\HOME\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // FAST is put first so that the stream can be moved past it before the call.
    write("TALLYDEX.CFG", std::string("FAST\n") + c.config);
    std::FILE* f = std::fopen((root_ / "TALLYDEX.CFG").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char first[6] = {};
    // With a 6-byte buffer, fgets reads exactly "FAST\n" and leaves the stream at offset 5.
    ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);  // the reader may stand anywhere
    EXPECT_EQ(main_line_finds_host_config(f), c.found);
    EXPECT_EQ(std::ftell(f), 5) << "the stream is put back";
    std::fclose(f);
  }
  // A pipe cannot be put back: nothing is read from it, and the run goes on as it did.
  std::FILE* pipe = ::popen("echo AREA 1", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_TRUE(main_line_finds_host_config(pipe));
  char line[16] = {};
  EXPECT_STREQ(std::fgets(line, sizeof line, pipe), "AREA 1\n");
  ::pclose(pipe);
}

}  // namespace
}  // namespace tx::testing_config
