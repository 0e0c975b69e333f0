// IGNORE lines and ignore files.
#include <string>

#include "config_fixture.h"

namespace tx::testing_config {
namespace {

using IgnoreTest = BoardTest;

// Covers how ignored file names reach a name collection. read_ignore_line splits an IGNORE line at
// spaces and upper-cases each name whole, while a name that begins with @ makes read_ignore_file
// read a list file whose lines are cut to 12 characters and upper-cased. A list file that cannot
// be opened is reported and the rest of the line is still read. A name the collection cannot store
// returns config_no_memory, which also makes read_config stop at that line.
TEST_F(IgnoreTest, NamesOnTheLineAreUpperCasedWhole) {
  std::string line = "IGNORE allfiles.zip newfiles.txt averyveryverylongname.zip\tx\n";
  EXPECT_EQ(read_ignore_line(line.data(), &settings_.program_ignores, ui_), config_ok);
  EXPECT_EQ(names(&settings_.program_ignores),
            (std::vector<std::string>{"ALLFILES.ZIP", "NEWFILES.TXT", "AVERYVERYVERYLONGNAME.ZIP\tX"}));
}

TEST_F(IgnoreTest, IgnoreFileLinesAreCutAndUpperCased) {
  // The 130-character line comes back as two names, its first piece cut to 12 characters and a
  // 3-character rest, so long lines are read in pieces. The empty line gives an empty name, and
  // last.txt is read even without a line end.
  write("BBS/SKIP.LST", "short.zip\r\n" "twentycharacters.zip\r\n" "\r\n" + std::string(130, 'a') + "\nlast.txt");
  read_config("AREA 0\nIGNORE @T:\\BBS\\skip.lst\n");
  EXPECT_EQ(names(&area(1).ignores),
            (std::vector<std::string>{"SHORT.ZIP", "TWENTYCHARAC", "", "AAAAAAAAAAAA", "AAA", "LAST.TXT"}));
  EXPECT_TRUE(names(&settings_.program_ignores).empty());
  EXPECT_TRUE(ui_.calls.empty());
}

TEST_F(IgnoreTest, MissingIgnoreFileShowsTheErrorAndTheLineGoesOn) {
  // A lone @ adds no name and shows nothing.
  std::string line = "IGNORE a.zip @T:\\NONE.LST @ b.zip\n";
  EXPECT_EQ(read_ignore_line(line.data(), &settings_.program_ignores, ui_), config_ok);
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"ignore:T:\\NONE.LST"});
  EXPECT_EQ(names(&settings_.program_ignores), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
}

TEST_F(IgnoreTest, NamesThatCannotBeStoredEndTheRun) {
  collection full;
  init_name_collection(&full);
  full.capacity = 1;  // the next insert fails as it would without memory
  std::string line = "IGNORE a.zip b.zip\n";
  EXPECT_EQ(read_ignore_line(line.data(), &full, ui_), config_no_memory);
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"memory"});
  EXPECT_EQ(config_exit_code(config_no_memory), 1);
  coll_clear(&full);

  write("BBS/SKIP.LST", "a\nb\n");
  ui_.calls.clear();
  // A zero-initialized collection cannot take even the first name from the file.
  collection none{};
  EXPECT_EQ(read_ignore_file("T:\\BBS\\SKIP.LST", &none, ui_), config_no_memory);
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"memory"});

  ui_.calls.clear();
  EXPECT_EQ(read_config("IGNORE x.zip\n"), config_ok);
  // program_ignores already holds X.ZIP, so with a capacity of 1 the next IGNORE name cannot be
  // stored.
  settings_.program_ignores.capacity = 1;
  EXPECT_EQ(read_config("IGNORE y.zip\nAREA 0\n"), config_no_memory);
  EXPECT_EQ(areas_.count, 0) << "reading stops at the failing line";
}

}  // namespace
}  // namespace tx::testing_config
