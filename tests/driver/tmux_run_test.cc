// tallydex on a real terminal: a run driven through tmux, looked at through its pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/tmux_pane.h"

namespace {

using tx::testing::sgr_at;
using tx::testing::tmux_pane;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A board whose run lasts a few seconds, built once for the suite.
class TallydexOnTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = ::testing::TempDir() + "tx_tmux_board_" + std::to_string(getpid());
    std::system(("rm -rf " + board_).c_str());
    const nlohmann::json desc = {
        {"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
        {"generate",
         {{"areas", 2}, {"subjects_per_area", 3}, {"entries", 60000},
          {"description_length", 80}, {"private_every", 50}, {"dir", "C:\\BBS\\GEN"}}},
        {"text_files",
         {{{"path", "C:\\BBS\\TX.CFG"},
           {"text",
            "MASTER CONDENSED C:\\BBS\\ALL.TXT ENHANCED C:\\BBS\\ALL.LNG\n"
            "AREA 1 CONDENSED C:\\BBS\\A1.TXT\n"
            "SUBJECT ALL CONDENSED C:\\BBS\\S1%d.TXT\n"
            "AREA 2 CONDENSED C:\\BBS\\A2.TXT\n"}},
          {{"path", "C:\\BBS\\WARN.CFG"},
           {"text", "MASTR CONDENSED C:\\BBS\\X.TXT\nAREA 1 GEN C:\\BBS\\NOPE CONDENSED C:\\BBS\\W1.TXT\n"}}}}};
    std::string error;
    built_ = tx::mkfb::build_board(desc, board_, &error, nullptr);
    ASSERT_TRUE(built_) << error;
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + board_).c_str()); }

  void SetUp() override {
    if (!tx::testing::have_tmux()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(built_);
    tmux_ = std::make_unique<tmux_pane>("tx_driver_tmux");
  }

  // Runs tallydex with the given argument (no quotes in it) from the board's home directory.
  void start(const std::string& argument) {
    ASSERT_TRUE(tmux_->start("cd " + board_ + " && TX_DRIVE_C=" + board_ + " " + TALLYDEX_BIN +
                             " \"" + argument + "\" 2>" + tmux_->dir() + "/err"));
  }
  // Starts the run and stops it at the termination question.
  void start_and_ask() {
    start("C:\\BBS\\TX.CFG");
    ASSERT_TRUE(tmux_->wait_for("TALLYDEX v1.3")) << tmux_->pane();
    tmux_->keys("+ -");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux_->keys("x");
    ASSERT_TRUE(tmux_->wait_for("Terminate? (y/n)", 20000))
        << "the run ended before the question could be asked:\n" << tmux_->pane();
  }
  std::string exit_line() {
    EXPECT_TRUE(tmux_->wait_for("EXIT=", 30000)) << tmux_->pane();
    const std::string p = tmux_->pane();
    const size_t at = p.find("EXIT=");
    return at == std::string::npos ? "" : p.substr(at, p.find('\n', at) - at);
  }
  // The same board listed again headless: the master listing of an uninterrupted run.
  std::string reference_master_listing() {
    const std::string cmd = "cd " + board_ + " && TX_DRIVE_C=" + board_ + " " + TALLYDEX_BIN +
                            " 'C:\\BBS\\TX.CFG' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(board_ + "/BBS/ALL.TXT");
  }

  // The master listing as it stands ("missing" when there is none), and the names of the
  // temporary files beside it: a stopped run must leave both as they were.
  static std::string master_listing_state() {
    std::string state = ::access((board_ + "/BBS/ALL.TXT").c_str(), F_OK) == 0
                            ? read_file(board_ + "/BBS/ALL.TXT")
                            : std::string("missing");
    for (const auto& e : std::filesystem::directory_iterator(board_ + "/BBS")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".tallydex.", 0) == 0) state += "\ntemporary file " + name;
    }
    return state;
  }

  static inline std::string board_;
  static inline bool built_ = false;
  std::unique_ptr<tmux_pane> tmux_;
};

TEST_F(TallydexOnTerminal, MissingConfigurationWaitsForAKey) {
  start("nosuch.cfg");
  const std::string message = "Can't open parameter file (nosuch.cfg). Press ANY KEY";
  ASSERT_TRUE(tmux_->wait_for(message)) << tmux_->pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmux_->pane().find("EXIT="), std::string::npos) << "did not wait for a key";

  // Column 3 of row 22, blinking yellow on blue.
  const std::string plain = tmux_->pane();
  size_t row_start = 0;
  for (int row = 0; row < 22; ++row) row_start = plain.find('\n', row_start) + 1;
  const std::string row22 = plain.substr(row_start, plain.find('\n', row_start) - row_start);
  // The frame character before the message is three bytes of UTF-8.
  EXPECT_EQ(row22.find(message), 2u + 3u) << row22;
  const std::string coloured = tmux_->pane(true);
  const auto s = sgr_at(coloured, coloured.find(message));
  EXPECT_EQ(s.fg, "93");
  EXPECT_EQ(s.bg, "44");
  EXPECT_TRUE(s.blink);

  tmux_->keys("x");
  EXPECT_EQ(exit_line(), "EXIT=5");
  EXPECT_TRUE(tmux_->restored());
  // Said again on stderr once the screen is restored, with the reason.
  EXPECT_NE(tmux_->file("err").find("tallydex: error: Can't open parameter file nosuch.cfg: No "
                                    "such file or directory\n"),
            std::string::npos)
      << tmux_->file("err");
}

TEST_F(TallydexOnTerminal, HelpPrintsWithoutTheScreen) {
  start("--help");
  EXPECT_EQ(exit_line(), "EXIT=0");
  const std::string pane = tmux_->pane();
  for (const char* text : {"USAGE : tallydex <configuration_file>", "tallydex --check <configuration_file>",
                           "  --version  show the version"}) {
    EXPECT_NE(pane.find(text), std::string::npos) << text << "\n" << pane;
  }
  EXPECT_TRUE(tmux_->restored());
  EXPECT_EQ(tmux_->file("err"), "");
}

TEST_F(TallydexOnTerminal, WarningsWaitForNoKeyAndFollowTheRestoredScreen) {
  start("C:\\BBS\\WARN.CFG");
  EXPECT_EQ(exit_line(), "EXIT=0") << "no key was pressed";
  EXPECT_TRUE(tmux_->restored());
  const std::string err = tmux_->file("err");
  EXPECT_NE(err.find("C:\\BBS\\WARN.CFG:1: warning: \"MASTR\" is not a keyword"), std::string::npos) << err;
  EXPECT_NE(err.find("C:\\BBS\\WARN.CFG:2: warning: GEN folder C:\\BBS\\NOPE of area 1 does not exist"),
            std::string::npos)
      << err;
  EXPECT_FALSE(read_file(board_ + "/BBS/W1.TXT").empty());
}

TEST_F(TallydexOnTerminal, ScreenAndAnswerNoGoesOn) {
  start_and_ask();
  // The question window covers the title of the statistics pane and its "Files:" labels.
  const std::string screen = tmux_->pane();
  for (const char* text :
       {"    TALLYDEX v1.3", " Listings Being Generated ", " Current File ", "CONDENSED",
        "ENHANCED", "MASTER", "SUBJECT", "Bytes:", "File:", "Date:", "Size:", "ALL.TXT",
        "\xE2\x95\x91   Terminate? (y/n)   \xE2\x95\x91"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  tmux_->keys("n");
  EXPECT_EQ(exit_line(), "EXIT=0");
  EXPECT_TRUE(tmux_->restored());
  const std::string listed = read_file(board_ + "/BBS/ALL.TXT");
  EXPECT_EQ(listed, reference_master_listing()) << "a record was lost or repeated";
}

TEST_F(TallydexOnTerminal, AnswerYesEndsWithZero) {
  const std::string before = master_listing_state();
  start_and_ask();
  tmux_->keys("y");
  EXPECT_EQ(exit_line(), "EXIT=0");
  EXPECT_TRUE(tmux_->restored());
  EXPECT_EQ(master_listing_state(), before) << "an unfinished listing was put in place";
  EXPECT_EQ(tmux_->file("err"), "") << "a stop asked for is no error";
}

TEST_F(TallydexOnTerminal, BreakKeyEndsWithOne) {
  const std::string before = master_listing_state();
  start_and_ask();
  tmux_->keys("C-c");
  EXPECT_EQ(exit_line(), "EXIT=1");
  EXPECT_TRUE(tmux_->restored());
  EXPECT_NE(tmux_->file("err").find("tallydex: error: Interrupted by signal 2"), std::string::npos)
      << tmux_->file("err");
  EXPECT_EQ(master_listing_state(), before) << "an unfinished listing was put in place";
}

TEST_F(TallydexOnTerminal, CrashSignalRestoresAndLeavesTheOldListings) {
  const std::string before = master_listing_state();
  start_and_ask();
  // The run waits at the question; a crash signal arrives from outside, sent to this
  // pane's tallydex only (other tests may run theirs at the same time).
  const std::string shell = tmux_->display("#{pane_pid}");
  ASSERT_FALSE(shell.empty());
  ASSERT_EQ(std::system(("pkill -SEGV -P " + shell + " -f '^" + std::string(TALLYDEX_BIN) + " '")
                            .c_str()),
            0);
  EXPECT_EQ(exit_line(), "EXIT=139");
  EXPECT_TRUE(tmux_->restored());
  EXPECT_EQ(master_listing_state(), before) << "an unfinished listing was put in place";
}

}  // namespace
