// tallydex on a real terminal: a run driven through tmux, looked at through its pane.
#include <gtest/gtest.h>
#include <signal.h>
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

// The child of process `parent` that runs the program at `program`, natively or under the
// emulator of a cross build (whose command line names the program); 0 when there is none.
pid_t child_running(pid_t parent, const std::string& program) {
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::canonical(program, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The parent's pid is the second field after the command name, which ends at the last ')'.
    const std::string stat = read_file(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (!(fields >> state >> ppid) || ppid != parent) continue;
    std::error_code exe_error;
    if (std::filesystem::read_symlink(entry.path() / "exe", exe_error) == wanted) {
      return static_cast<pid_t>(std::stol(name));
    }
    std::istringstream arguments(read_file(entry.path().string() + "/cmdline"));
    for (std::string argument; std::getline(arguments, argument, '\0');) {
      std::error_code path_error;
      if (std::filesystem::canonical(argument, path_error) == wanted) {
        return static_cast<pid_t>(std::stol(name));
      }
    }
  }
  return 0;
}

// A board whose run lasts a few seconds, built once for the suite.
class TallydexOnTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<tx::testing::temp_dir>("tx-tmux-board");
    ASSERT_TRUE(scratch_->ok());
    board_ = scratch_->file("board");
    const nlohmann::json desc = {
        {"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
        {"generate",
         {{"areas", 2}, {"subjects_per_area", 3}, {"entries", 120000},
          {"description_length", 80}, {"private_every", 50}, {"dir", "C:\\BBS\\GEN"}}},
        {"text_files",
         {{{"path", "C:\\BBS\\TX.CFG"},
           {"text",
            "MASTER CONDENSED C:\\BBS\\ALL.TXT ENHANCED C:\\BBS\\ALL.LNG\n"
            "AREA 1 CONDENSED C:\\BBS\\A1.TXT\n"
            "SUBJECT ALL CONDENSED C:\\BBS\\S1%d.TXT\n"
            "AREA 2 CONDENSED C:\\BBS\\A2.TXT\n"}},
          {{"path", "C:\\BBS\\WARN.CFG"},
           {"text", "MASTR CONDENSED C:\\BBS\\X.TXT\nAREA 1 GEN C:\\BBS\\NOPE CONDENSED C:\\BBS\\W1.TXT\n"}},
          {{"path", "C:\\BBS\\REFUSE.CFG"},
           {"text", "AREA words CONDENSED C:\\BBS\\R1.TXT\nSUBJECT 4294967296 RAW r.txt\nMASTER RAW C:\\BBS\\" +
                        std::string(982, 'R') + "\n"}}}}};
    std::string error;
    built_ = tx::mkfb::build_board(desc, board_, &error, nullptr);
    ASSERT_TRUE(built_) << error;
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    if (!tx::testing::have_tmux()) GTEST_SKIP() << "no tmux";
    ASSERT_TRUE(built_);
    tmux_ = std::make_unique<tmux_pane>("tx_driver_tmux");
  }

  // Runs tallydex with the given argument (no quotes in it) from the board's home directory,
  // in a pane of the given size and terminal type, with the environment settings env.
  void start(const std::string& argument, int columns = 80, int rows = 25,
             const std::string& term = "tmux-256color", const std::string& env = "") {
    ASSERT_TRUE(tmux_->start("cd " + board_ + " && " + env + " TX_DRIVE_C=" + board_ + " " +
                                 TALLYDEX_BIN + " \"" + argument + "\" 2>" + tmux_->dir() +
                                 "/err",
                             columns, rows, term));
  }
  // Starts the run and stops it at the termination question.
  void start_and_ask(const std::string& term = "tmux-256color", const std::string& env = "") {
    start("C:\\BBS\\TX.CFG", 80, 25, term, env);
    ASSERT_TRUE(tmux_->wait_for("TALLYDEX v1.3")) << tmux_->pane();
    // '+' and '-' are read and passed over; the 'x' after them asks the question. The keys
    // go at once, while the run has most of its records still ahead of it.
    tmux_->keys("+ - x");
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

  static inline std::unique_ptr<tx::testing::temp_dir> scratch_;  // the suite's board folder
  static inline std::string board_;                               // the board inside it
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
  EXPECT_EQ(s.fg, "5;227");  // the VGA colours of a 256-colour terminal
  EXPECT_EQ(s.bg, "5;19");
  EXPECT_TRUE(s.blink);

  tmux_->keys("x");
  EXPECT_EQ(exit_line(), "EXIT=5");
  EXPECT_TRUE(tmux_->restored());
  // Said again on stderr once the screen is restored, with the reason.
  EXPECT_NE(tmux_->file("err").find("tallydex: error: Can't open parameter file nosuch.cfg (" + board_ +
                                    "/nosuch.cfg): No such file or directory\n"),
            std::string::npos)
      << tmux_->file("err");
}

TEST_F(TallydexOnTerminal, HelpPrintsWithoutTheScreen) {
  start("--help");
  EXPECT_EQ(exit_line(), "EXIT=0");
  const std::string pane = tmux_->pane();
  for (const char* text : {"USAGE : tallydex <configuration_file>", "tallydex --check <configuration_file>",
                           "  -V, --version   show the version and exit"}) {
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

TEST_F(TallydexOnTerminal, RefusedLinesAreSaidAfterTheRestoredScreenAndEndWithTwo) {
  start("C:\\BBS\\REFUSE.CFG");
  // The AREA error waits for a key on the status row; stderr waits for the screen to go.
  ASSERT_TRUE(tmux_->wait_for("ERROR in AREA line: AREA                  Press ANY KEY.")) << tmux_->pane();
  EXPECT_EQ(tmux_->file("err"), "");
  tmux_->keys("x");
  EXPECT_EQ(exit_line(), "EXIT=2");
  EXPECT_TRUE(tmux_->restored());
  const std::string cfg = "C:\\BBS\\REFUSE.CFG";
  EXPECT_EQ(tmux_->file("err"),
            cfg + ":1: error: AREA line whose forum number is not a number is skipped: \"AREA words CONDENSED "
                  "C:\\BBS\\R1.TXT\"\n" +
                cfg + ":2: error: SUBJECT line whose number is beyond 65535 is skipped: \"SUBJECT 4294967296 RAW "
                      "r.txt\"\n" +
                cfg + ":3: error: line longer than 511 characters is skipped whole: \"MASTER RAW C:\\BBS\\" +
                std::string(42, 'R') + "\"\n");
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
  // The run waits at the question; a crash signal arrives from outside, sent by pid to the
  // tallydex that this pane's shell started (other tests may run theirs at the same time).
  const std::string shell = tmux_->display("#{pane_pid}");
  ASSERT_FALSE(shell.empty());
  const pid_t program = child_running(static_cast<pid_t>(std::stol(shell)), TALLYDEX_FILE);
  ASSERT_GT(program, 0) << "no tallydex below the pane's shell " << shell;
  ASSERT_EQ(::kill(program, SIGSEGV), 0);
  EXPECT_EQ(exit_line(), "EXIT=139");
  EXPECT_TRUE(tmux_->restored());
  EXPECT_EQ(master_listing_state(), before) << "an unfinished listing was put in place";
}

TEST_F(TallydexOnTerminal, YellowOnBrownInEachKindOfTerminalColours) {
  // The title row and the question window: VGA brown and yellow where the terminal has 256
  // or 24-bit colours, the ANSI colours (brown as colour 3, bright yellow as bold) else.
  const struct {
    const char* term;
    const char* env;
    const char* yellow;
    const char* brown;
  } cases[] = {
      {"xterm-256color", "", "5;227", "5;130"},
      {"xterm-256color", "COLORTERM=truecolor", "2;255;255;85", "2;170;85;0"},
      {"xterm", "", "33", "43"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.env);
    tmux_.reset();
    tmux_ = std::make_unique<tmux_pane>("tx_driver_tmux");
    start_and_ask(c.term, c.env);
    const std::string coloured = tmux_->pane(true);
    for (const char* text : {"TALLYDEX v1.3", "Terminate? (y/n)"}) {
      const size_t at = coloured.find(text);
      ASSERT_NE(at, std::string::npos) << text << "\n" << coloured;
      const auto s = sgr_at(coloured, at);
      EXPECT_EQ(s.fg, c.yellow) << text;
      EXPECT_EQ(s.bg, c.brown) << text;
    }
    tmux_->keys("y");
    EXPECT_EQ(exit_line(), "EXIT=0");
    EXPECT_TRUE(tmux_->restored());
  }
}

TEST_F(TallydexOnTerminal, TerminalThatCannotShowTheScreenRunsHeadless) {
  const std::string reference = reference_master_listing();
  const struct {
    int columns, rows;
    const char* term;
    const char* notice;
  } cases[] = {
      {70, 20, "xterm-256color",
       "tallydex: The terminal is 70 x 20, smaller than the 80 x 25 screen: running without it.\n"},
      {80, 25, "dumb", "tallydex: The terminal (TERM=dumb) cannot show the screen: running without it.\n"},
      {80, 25, "no-such-terminal",
       "tallydex: The terminal (TERM=no-such-terminal) cannot show the screen: running without it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    tmux_.reset();
    tmux_ = std::make_unique<tmux_pane>("tx_driver_tmux");
    // No key ever reaches a headless run: this one is answered by nobody.
    start("C:\\BBS\\TX.CFG", c.columns, c.rows, c.term);
    tmux_->keys("x");
    EXPECT_EQ(exit_line(), "EXIT=0");
    EXPECT_EQ(tmux_->pane().find("TALLYDEX v1.3"), std::string::npos) << tmux_->pane();
    const std::string err = tmux_->file("err");
    EXPECT_EQ(err.find(c.notice), 0u) << err;
    EXPECT_EQ(err.find(c.notice, 1), std::string::npos) << "said more than once:\n" << err;
    EXPECT_TRUE(tmux_->restored());
    EXPECT_EQ(read_file(board_ + "/BBS/ALL.TXT"), reference);
  }
}

TEST_F(TallydexOnTerminal, ResizedBelowTheScreenGoesHeadlessAndBackRedraws) {
  start("C:\\BBS\\TX.CFG");
  ASSERT_TRUE(tmux_->wait_for("TALLYDEX v1.3")) << tmux_->pane();
  tmux_->resize(70, 20);
  ASSERT_TRUE(tmux_->wait_for_file(
      "err", "tallydex: The terminal was made 70 x 20, smaller than the 80 x 25 screen"))
      << tmux_->file("err");
  EXPECT_EQ(tmux_->display("#{alternate_on}"), "0");
  tmux_->resize(80, 25);
  ASSERT_TRUE(tmux_->wait_for("TALLYDEX v1.3")) << tmux_->pane();
  EXPECT_EQ(tmux_->display("#{alternate_on}"), "1");
  // Every pane of the screen is back, and keys are read again.
  for (const char* text : {" Listings Being Generated ", " File Statistics ", " Current File "})
    EXPECT_NE(tmux_->pane().find(text), std::string::npos) << text << "\n" << tmux_->pane();
  tmux_->keys("x");
  ASSERT_TRUE(tmux_->wait_for("Terminate? (y/n)")) << tmux_->pane();
  tmux_->keys("y");
  EXPECT_EQ(exit_line(), "EXIT=0");
  EXPECT_TRUE(tmux_->restored());
}

TEST_F(TallydexOnTerminal, LocaleWithoutUtf8GetsTheLineDrawingSet) {
  // script(1) keeps the bytes the run writes to its terminal; tmux shows the frames.
  const std::string raw = tmux_->dir() + "/raw";
  ASSERT_TRUE(tmux_->start("cd " + board_ + " && LC_ALL=C TX_DRIVE_C=" + board_ +
                           " script -q -e -c \"" + TALLYDEX_BIN + " C:/BBS/TX.CFG\" " + raw));
  ASSERT_TRUE(tmux_->wait_for("TALLYDEX v1.3")) << tmux_->pane();
  tmux_->keys("x");
  ASSERT_TRUE(tmux_->wait_for("Terminate? (y/n)")) << tmux_->pane();
  // tmux marks cells of the line-drawing set with SO ... SI: a corner, then lines.
  const std::string screen = tmux_->pane(true);
  EXPECT_NE(screen.find("\x0elqqqqqqqqqqqqqqqqqqqqqqqqqq"), std::string::npos) << screen;
  EXPECT_NE(screen.find("   Terminate? (y/n)   "), std::string::npos) << screen;
  tmux_->keys("y");
  EXPECT_EQ(exit_line(), "EXIT=0");
  const std::string bytes = read_file(raw);
  ASSERT_NE(bytes.find("TALLYDEX v1.3"), std::string::npos);
  EXPECT_NE(bytes.find('\x0e'), std::string::npos) << "the line-drawing set was never used";
  for (size_t i = 0; i < bytes.size(); ++i)
    ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "at " << i << " of " << bytes.size();
}

}  // namespace
