// The readers over a board built by mkfilebase, an independent writer of the host files.
#include <mkfilebase/mkfilebase.h>

#include <string>

#include "config_fixture.h"

namespace tx::testing_config {
namespace {

using BuiltBoardTest = BoardTest;

TEST_F(BuiltBoardTest, HostFilesDirsAndConfigurationTogether) {
  ::setenv("TX_DRIVE_C", root_.c_str(), 1);
  // Area 2 lists subject 10 before subject 1, and "write": false builds the board without a
  // filebase.
  const auto desc = nlohmann::json::parse(R"({
    "host": { "main_dir": "C:\\BBS\\MAIN", "data_dir": "C:\\BBS\\DATA" },
    "areas": [
      { "number": 0, "subjects": [ { "number": 1, "title": "General" } ] },
      { "number": 2, "name": "Disk Utilities", "dir": "C:\\BBS\\UTIL",
        "subjects": [ { "number": 10, "title": "Disk tools" }, { "number": 1, "title": "Archivers" } ] }
    ],
    "filebase": { "write": false }
  })");
  std::string error;
  // On failure, build_board's error text is shown with the assertion.
  ASSERT_TRUE(mkfb::build_board(desc, root_.string(), &error)) << error;

  ASSERT_TRUE(load_startup_host_config(settings_));
  EXPECT_STREQ(settings_.filebase_path, "C:\\BBS\\DATA\\files");
  read_config(
      "BOARD \"Test Board\"\n"
      "AREA 0\n"
      "AREA 2 CONDENSED C:\\LISTS\\UTIL.TXT\n"
      "SUBJECT ALL RAW C:\\LISTS\\U%02d.RAW\n");
  // prepare_subjects runs before the subjects are read; SUBJECT ALL gives every subject a RAW
  // file, with %02d filled from the subject number.
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  ASSERT_EQ(areas_.count, 2);
  EXPECT_EQ(text(area(1).title), "Test Board - Main Board");
  EXPECT_EQ(text(area(1).gen_dir), "C:\\BBS\\MAIN");
  EXPECT_EQ(text(area(2).title), "Test Board - Disk Utilities");
  EXPECT_EQ(text(area(2).gen_dir), "C:\\BBS\\UTIL");

  std::vector<std::string> subjects;
  collection* c = &area(2).subjects;
  // Seeking to 0 and then calling coll_next until it returns null walks every subject of the area.
  coll_seek(c, 0);
  while (auto* s = static_cast<subject_def*>(coll_next(c, nullptr))) {
    subjects.push_back(std::to_string(s->number) + " " + text(s->title) + " " + text(s->outputs.raw.file_name));
  }
  // The subjects come out ordered by number, 1 before 10, even though the description lists 10
  // first.
  EXPECT_EQ(subjects, (std::vector<std::string>{"1 Archivers C:\\LISTS\\U01.RAW", "10 Disk tools C:\\LISTS\\U10.RAW"}));
  ::unsetenv("TX_DRIVE_C");
}

}  // namespace
}  // namespace tx::testing_config
