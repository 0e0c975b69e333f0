// The configuration's messages as the progress screen shows them and the message log
// records them.
#include "driver/screen_ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "driver/run_report.h"
#include "tests/common/temp_dir.h"

namespace tx {
namespace {

// Keyboard reads come from keys_, so a message that waits for a key takes a scripted key instead
// of blocking. The video attribute is set to 0x1F before each test.
class ScreenUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kbd_set_source(&keys_);
    vid_set_attr(0x1F);
  }

  // The characters of row 22 from column 3, n cells.
  std::string row_text(int n) {
    std::string s;
    for (int c = 3; c < 3 + n; ++c) s += static_cast<char>(con_->at(c, 22).ch);
    return s;
  }

  // Members are built in declaration order and destroyed in reverse, so the console exists before
  // ui_ and outlives it.
  scoped_console con_;
  scripted_keys keys_;
  screen_config_ui ui_;
};

// The expected texts include their padding, such as 43 spaces after "SUBJECT", so the trailing
// cells must be blank too. Only the first 30 characters are looked for in the stderr log.
TEST_F(ScreenUiTest, MessagesWithoutWait) {
  const struct {
    void (*show)(screen_config_ui&);
    std::string screen;
  } cases[] = {
      {[](screen_config_ui& ui) { ui.subject_line_error("SUBJECT"); },
       "ERROR in SUBJECT line: SUBJECT" + std::string(43, ' ')},
      {[](screen_config_ui& ui) { ui.ignore_file_error("C:\\SKIP.LST"); },
       "ERROR: Can't open ignore file (C:\\SKIP.LST)."},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    c.show(ui_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(row_text(static_cast<int>(c.screen.size())), c.screen);
    EXPECT_NE(log.find(c.screen.substr(0, 30)), std::string::npos) << log;
  }
}

TEST_F(ScreenUiTest, AreaErrorWaitsForAKeyAndClearsTheStatusRow) {
  // One key is queued; left() reaching 0 shows that the message consumed it.
  keys_.push_text("x");
  ::testing::internal::CaptureStderr();
  ui_.area_line_error("AREA");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("ERROR in AREA line: AREA                  Press ANY KEY."), std::string::npos) << log;
  EXPECT_EQ(keys_.left(), 0u) << "the key was waited for";
  // After the key, columns 3 to 78 of row 22 must be blank with attribute 0x1E.
  for (int c = 3; c < 79; ++c) EXPECT_EQ(con_->at(c, 22), (cell{' ', 0x1E})) << "column " << c;
}

TEST_F(ScreenUiTest, StoppingMessagesStayOnTheScreen) {
  keys_.push_text("x");
  ::testing::internal::CaptureStderr();
  ui_.no_gen_directory(12);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys_.left(), 0u);
  // Sixty cells cut the text after "Pre"; the message stays on the row after its key.
  EXPECT_EQ(row_text(60), "No GEN directory specified for area 12      Aborting...  Pre");

  keys_.push_text("x");
  ::testing::internal::CaptureStderr();
  ui_.no_memory();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys_.left(), 0u);
  EXPECT_EQ(row_text(30), "Insufficient memory available.");
  // The first cell of the message has attribute 0x9E, while the last column is left blank with
  // 0x1E.
  EXPECT_EQ(con_->at(3, 22).attr, 0x9E);
  EXPECT_EQ(con_->at(78, 22), (cell{' ', 0x1E}));
}

TEST(RunLog, StatusTextsAreKeptWithoutTheirKeyPrompt) {
  const struct {
    const char* shown;
    const char* logged;
  } cases[] = {
      {"ERROR in AREA line: AREA                  Press ANY KEY.", "ERROR in AREA line: AREA"},
      {"Can't open parameter file (TX.CFG). Press ANY KEY", "Can't open parameter file (TX.CFG)."},
      {"No GEN directory specified for area 12      Aborting...  Press ANY KEY.",
       "No GEN directory specified for area 12      Aborting..."},
      {"Can't open output file OUT.LST  Press ANY KEY", "Can't open output file OUT.LST"},
      {"Press ANY KEY.", ""},
      {"Scanning file dates...", "Scanning file dates..."},
      {"Press ANY KEY to go on", "Press ANY KEY to go on"},
  };
  // A trailing "Press ANY KEY" and its period are dropped along with the padding before them,
  // while the message's own period stays. A text that is only the prompt becomes "", and "Press
  // ANY KEY to go on" is kept because the prompt is not at its end.
  for (const auto& c : cases) EXPECT_EQ(without_key_prompt(c.shown), c.logged) << c.shown;
}

TEST(RunLog, RefusedLineIsAnErrorOnStderrAndInTheLog) {
  const testing::temp_dir dir("tx-runlog");
  ASSERT_TRUE(dir.ok());
  const std::string log = dir.file("run.log");
  ::setenv("TX_LOG", log.c_str(), 1);
  {
    run_report report;
    report.take_message_log();
    reporting_config_ui ui(report);
    // place gives the "TX.CFG:3:" prefix, and line_start is quoted after the finding.
    ui.place = config_place{"TX.CFG", 3};
    ui.line_start = "AREA words";
    ::testing::internal::CaptureStderr();
    ui.refuse("AREA line whose forum number is not a number is skipped");
    // The notice reaches the log, without its key prompt, but not stderr, which holds only the
    // refused line.
    report.notice("ERROR in AREA line: AREA                  Press ANY KEY.");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "TX.CFG:3: error: AREA line whose forum number is not a number is skipped: \"AREA words\"\n");
    EXPECT_EQ(report.errors(), 1) << "the run ends with exit code 2";
  }
  ::unsetenv("TX_LOG");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The log holds both lines in the order they were given.
  EXPECT_EQ(text.str(),
            "TX.CFG:3: error: AREA line whose forum number is not a number is skipped: \"AREA words\"\n"
            "ERROR in AREA line: AREA\n");
}

}  // namespace
}  // namespace tx
