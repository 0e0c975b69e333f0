// SUBJECT lines, subject templates and the "dirs" files.
#include <string>

#include "config/subject_pattern.h"
#include "config_fixture.h"

namespace tx::testing_config {
namespace {

// Drives prepare_subjects after read_config on a board whose host file and forum table give forums
// 1 to 3 the folders ONE, TWO and THREE, and give area 0 the main folder. Each folder's "dirs"
// file holds lines of a number and a title. It supplies the subject titles, and it also supplies
// the subjects themselves for a SUBJECT ALL template or for an area without SUBJECT lines. When a
// dirs file is read, the subjects are ordered by compare_subject_numbers, and every area needs a
// folder. The last three tests call the number order and the file-name template helpers on their
// own.
class SubjectsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    write_host_config("nebbbs.cnf", "T:\\BBS\\MAIN", "T:\\BBS\\DATA");
    write_forum_table("BBS/DATA/forum.dat", {{"One", "T:\\BBS\\ONE"}, {"Two", "T:\\BBS\\TWO"}, {"Three", "T:\\BBS\\THREE"}});
    // The base SetUp must run first, because it makes the scratch board the current directory,
    // where nebbbs.cnf is written and then loaded.
    load_startup_host_config(settings_);
  }

  // "number:title" of each subject of an area, with its condensed, raw, enhanced and NEW
  // file names.
  std::vector<std::string> subjects_of(std::uint16_t area_pos) {
    std::vector<std::string> out;
    collection* c = &area(area_pos).subjects;
    coll_seek(c, 0);
    while (auto* s = static_cast<subject_def*>(coll_next(c, nullptr))) {
      out.push_back(std::to_string(s->number) + ":" + text(s->title) + " C=" + text(s->outputs.condensed.file_name) +
                    " R=" + text(s->outputs.raw.file_name) + " E=" + text(s->outputs.enhanced.file_name) +
                    " N=" + text(s->outputs.new_files.file_name));
    }
    return out;
  }

  // Positions are 1-based and follow the collection's order after prepare_subjects.
  subject_def& subject(std::uint16_t area_pos, std::uint16_t pos) {
    return *static_cast<subject_def*>(coll_seek(&area(area_pos).subjects, pos));
  }
};

TEST_F(SubjectsTest, ExplicitSubjectGetsItsTitle) {
  // A title is the text after the number on a dirs line, with the CR-LF removed. Only subject 5,
  // named by a SUBJECT line, is made.
  write("BBS/THREE/dirs", "1 Other\r\n5 Games for DOS\r\n");
  read_config("AREA 3\nSUBJECT 5 CONDENSED S5.TXT HEADER H5.TXT NEW N5.TXT 2\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(subjects_of(1), std::vector<std::string>{"5:Games for DOS C=S5.TXT R=<null> E=<null> N=N5.TXT"});
  EXPECT_EQ(text(subject(1, 1).outputs.header.file_name), "H5.TXT");
  // Each subject keeps its own NEW cut-off, here two days back.
  EXPECT_EQ(subject(1, 1).new_since, packed_days_ago(2));
}

// SUBJECT ALL is a template: the dirs lines numbered 1 and 10 get its CONDENSED, ENHANCED and NEW
// names with their numbers put in, while the 0 line and the line without a number make no subject.
// Subject 2 has its own line, so it keeps only its RAW name. The result is ordered 1, 2, 10.
TEST_F(SubjectsTest, TemplateExpandsFromDirsAndAnExplicitSubjectOverridesIt) {
  write("BBS/ONE/dirs",
        "1 Archivers\n"
        "0 Never a subject\n"
        "Comment line\n"
        "10 Disk tools\n"
        "2 Editors\n");
  read_config(
      "AREA 1\n"
      "SUBJECT ALL CONDENSED T:\\LISTS\\S%d.CON ENHANCED E%02d.ENH HEADER HEAD.TXT "
      "NEW T:\\LISTS\\N%d.NEW 14\n"
      "SUBJECT 2 RAW R2.TXT\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(subjects_of(1), (std::vector<std::string>{
                                "1:Archivers C=T:\\LISTS\\S1.CON R=<null> E=E01.ENH N=T:\\LISTS\\N1.NEW",
                                "2:Editors C=<null> R=R2.TXT E=<null> N=<null>",
                                "10:Disk tools C=T:\\LISTS\\S10.CON R=<null> E=E10.ENH N=T:\\LISTS\\N10.NEW",
                            }));
  // The template's day count 14 is given to the subjects it expands.
  EXPECT_EQ(subject(1, 1).new_since, packed_days_ago(14));
  EXPECT_EQ(subject(1, 1).outputs.header.file_name, nullptr) << "the template's header is not carried over";
  // Subject 2 took nothing from the template, so it has no cut-off.
  EXPECT_EQ(subject(1, 2).new_since, 0);
}

// Two dirs lines give the number 3. The subject carries the later title with its extra space kept,
// and the line that holds only "9" gives an empty title rather than none.
TEST_F(SubjectsTest, SubjectsAreSortedAndTitledWithoutTemplate) {
  write("BBS/TWO/dirs", "7 Seven\n3 Three\n3  Three again\n9\n");
  read_config("AREA 2\nSUBJECT 7\nSUBJECT 9\nSUBJECT 3\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(subjects_of(1), (std::vector<std::string>{
                                "3: Three again C=<null> R=<null> E=<null> N=<null>",
                                "7:Seven C=<null> R=<null> E=<null> N=<null>",
                                "9: C=<null> R=<null> E=<null> N=<null>",
                            }));
}

// With no SUBJECT lines, each numbered dirs line becomes a subject, sorted by number.
TEST_F(SubjectsTest, AreaWithoutSubjectLinesTakesEveryNumberedLine) {
  write("BBS/MAIN/dirs", "2 Second\n1 First\n");
  read_config("AREA 0\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(subjects_of(1), (std::vector<std::string>{"1:First C=<null> R=<null> E=<null> N=<null>",
                                                      "2:Second C=<null> R=<null> E=<null> N=<null>"}));
}

// A dirs line numbered -1 or 65535 has the low 16 bits of the number -1 that a template carries.
// The line still becomes a subject and sorts first, and subjects 1 and 2 remain.
TEST_F(SubjectsTest, DirsLineWithTheTemplateMarkCostsNoOtherSubject) {
  // Without a template nothing is dropped after the expansion, whatever the numbers read.
  const struct {
    const char* dirs;
    const char* odd;
  } cases[] = {
      {"1 One\n-1 Minus\n2 Two\n", "-1:Minus"},
      {"1 One\n65535 Top\n2 Two\n", "65535:Top"},
  };
  for (const auto& c : cases) {
    // areas_ is emptied so that the case's AREA 1 is again at position 1.
    release_areas(&areas_);
    write("BBS/ONE/dirs", c.dirs);
    read_config("AREA 1\n");
    ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
    const std::string none = " C=<null> R=<null> E=<null> N=<null>";
    EXPECT_EQ(subjects_of(1), (std::vector<std::string>{c.odd + none, "1:One" + none, "2:Two" + none}))
        << c.dirs;
  }
}

// Area 1's folder has no dirs file here. The subjects keep the order of their lines and get no
// title, and the template stays a single subject numbered -1 with its pattern left unexpanded.
TEST_F(SubjectsTest, MissingDirsKeepsSubjectsAsConfigured) {
  read_config("AREA 1\nSUBJECT 4 RAW R4\nSUBJECT ALL CONDENSED S%d\nSUBJECT 2\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(subjects_of(1), (std::vector<std::string>{"4:<null> C=<null> R=R4 E=<null> N=<null>",
                                                      "-1:<null> C=S%d R=<null> E=<null> N=<null>",
                                                      "2:<null> C=<null> R=<null> E=<null> N=<null>"}));
}

// Forum 7 has no record, so its area has no folder. prepare_subjects reports that area's number
// and returns config_no_gen_dir, which maps to exit code 1.
TEST_F(SubjectsTest, AreaWithoutDirectoryStopsTheRun) {
  write("BBS/ONE/dirs", "1 One\n");
  read_config("AREA 1\nAREA 7\nAREA 2\n");
  EXPECT_EQ(prepare_subjects(&areas_, ui_), config_no_gen_dir);
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"gen:7"});
  EXPECT_EQ(config_exit_code(config_no_gen_dir), 1);
  EXPECT_EQ(area(1).subjects.count, 1) << "areas before the stop were prepared";
}

TEST_F(SubjectsTest, EmptyDirectoryTextStopsTheRun) {
  // The main-board directory now starts with a space, and area 0 then has no usable folder.
  write_host_config("nebbbs.cnf", " T:\\BBS\\MAIN", "T:\\BBS\\DATA");
  load_startup_host_config(settings_);
  read_config("AREA 0\n");
  EXPECT_EQ(prepare_subjects(&areas_, ui_), config_no_gen_dir);
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"gen:0"});
}

// Only the first SUBJECT line is shown on screen; the bare SUBJECT is skipped without a screen
// message. The numbers 0 and +3 are accepted, the latter as a template numbered -1, and NEW
// without its day count adds no file name. No dirs file exists, so the subjects stay in line
// order.
TEST_F(SubjectsTest, SubjectLineForms) {
  read_config(
      "AREA 1\n"
      "SUBJECT 4294967296 RAW X\n"  // a number that wraps to 0 is rejected
      "SUBJECT\n"
      "SUBJECT 0 RAW Z\n"
      "subj +3 raw P\n"             // a token not starting with a digit makes a template
      "SUBJECT 6 NEW N6.TXT\n");
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"subject:SUBJECT"});
  EXPECT_EQ(subjects_of(1), (std::vector<std::string>{"0:<null> C=<null> R=Z E=<null> N=<null>",
                                                      "-1:<null> C=<null> R=P E=<null> N=<null>",
                                                      "6:<null> C=<null> R=<null> E=<null> N=<null>"}));
}

// Only the low 16 bits, read as signed, are compared. 65541 - 65536 = 5 ties with 5, and 40000
// reads as -25536, which is below -1.
TEST(SubjectOrder, LowSixteenBitsDecide) {
  const struct {
    std::int32_t a, b;
    int sign;
  } cases[] = {{-1, 5, -1}, {5, -1, 1}, {5, 5, 0}, {65541, 5, 0}, {3, 10, -1}, {40000, -1, -1}};
  for (const auto& c : cases) {
    subject_def x{}, y{};
    x.number = c.a;
    y.number = c.b;
    const int r = compare_subject_numbers(&x, &y);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// A pattern with exactly one integer conversion is formatted with the value's 16 bits, so -1
// prints 65535 under %u and FFFF under %X. Flags, width and precision work as in printf. Any other
// pattern is returned unchanged, including one with only %%, a length modifier, %n, a width of 999
// or a precision of 200.
TEST(SubjectPattern, FormatsExactlyOneIntegerConversion) {
  const struct {
    const char* pattern;
    std::int16_t value;
    const char* expected;
  } cases[] = {
      {"S%03d.TXT", 7, "S007.TXT"}, {"S%d", 10, "S10"},        {"%-4d|", 7, "7   |"},
      {"%5.3d", 7, "  007"},        {"%05d", -3, "-0003"},      {"%+d", 5, "+5"},
      {"% d", 5, " 5"},             {"%i", -1, "-1"},           {"%u", -1, "65535"},
      {"%x", 255, "ff"},            {"%X", -1, "FFFF"},         {"%#x", 26, "0x1a"},
      {"%#o", 8, "010"},            {"%.0d", 0, ""},            {"%%%d", 5, "%5"},
      // taken literally: no conversion, two, another kind, or a field too wide
      {"LIST.TXT", 5, "LIST.TXT"},  {"100%", 5, "100%"},        {"%d%d", 5, "%d%d"},
      {"%s.TXT", 5, "%s.TXT"},      {"%n", 5, "%n"},            {"%ld", 5, "%ld"},
      {"%999d", 5, "%999d"},        {"%.200d", 5, "%.200d"},    {"S%%.TXT", 5, "S%%.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_subject_pattern(c.pattern, c.value), c.expected) << c.pattern;
}

// The directory part is never taken for an extension, and the number's low 16 bits are used (65537
// gives 1). The returned heap text belongs to the caller, which releases it with std::free.
TEST(SubjectPattern, ExpandsTheFileNameOfAPath) {
  const struct {
    const char* pattern;
    std::int32_t number;
    const char* expected;
  } cases[] = {
      {"C:\\LISTS\\S%d.CON", 10, "C:\\LISTS\\S10.CON"},
      {"S.%03d", 7, "S.007"},                  // an extension longer than three characters
      {"LISTS\\S%d", 2, "LISTS\\S2"},
      {"C:\\A.B\\S%d", 1, "C:\\A.B\\S1"},      // a dot in a directory is no extension
      {"C:S%dX.%d", 3, "C:S%dX.%d"},           // two conversions: literal
      {"\\S%d.TXT", 65537, "\\S1.TXT"},        // the low 16 bits of the number
  };
  for (const auto& c : cases) {
    char* name = expand_subject_file(c.pattern, c.number);
    EXPECT_EQ(text(name), c.expected) << c.pattern;
    std::free(name);
  }
}

}  // namespace
}  // namespace tx::testing_config
