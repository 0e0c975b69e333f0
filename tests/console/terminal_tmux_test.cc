// Runs the terminal demo in a private tmux server and looks at what the pane shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/tmux_pane.h"

namespace {

using tx::testing::sgr_at;
using tx::testing::sgr_state;
using tx::testing::tmux_pane;

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tx::testing::have_tmux()) GTEST_SKIP() << "no tmux";
    tmux_ = std::make_unique<tmux_pane>("tx_console_test");
  }

  // Starts the demo in an 80 x 25 pane; the pane stays open after it ends.
  void start(const std::string& mode) {
    ASSERT_TRUE(tmux_->start(std::string(TX_TERMINAL_DEMO) + " " + mode));
  }
  std::string pane(bool escapes) { return tmux_->pane(escapes); }
  bool wait_for(const std::string& text, int ms = 10000) { return tmux_->wait_for(text, ms); }
  void keys(const std::string& k) { tmux_->keys(k); }
  std::string file(const std::string& name) { return tmux_->file(name); }
  std::string display(const std::string& format) { return tmux_->display(format); }

  std::unique_ptr<tmux_pane> tmux_;
};

TEST_F(TerminalTmuxTest, DrawsColouredCellsReadsKeysAndRestores) {
  start("draw");
  ASSERT_TRUE(wait_for("Hello")) << pane(false);
  std::string plain = pane(false);
  EXPECT_NE(plain.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA \xCE\xB1"), std::string::npos)
      << "box, smiley and alpha as Unicode:\n" << plain;
  // Yellow on blue, bright white on red, blinking yellow on blue: in the VGA colours, as the
  // 256-colour cube has them.
  std::string coloured = pane(true);
  struct {
    const char* text;
    std::string fg, bg;
    bool blink;
  } cells[] = {{"Hello", "5;227", "5;19", false}, {"RED", "5;231", "5;124", false},
               {"BLINK", "5;227", "5;19", true}};
  for (const auto& c : cells) {
    size_t at = coloured.find(c.text);
    ASSERT_NE(at, std::string::npos) << c.text;
    sgr_state s = sgr_at(coloured, at);
    EXPECT_EQ(s.fg, c.fg) << c.text;
    EXPECT_EQ(s.bg, c.bg) << c.text;
    EXPECT_EQ(s.blink, c.blink) << c.text;
  }
  EXPECT_EQ(display("#{cursor_flag}"), "0");
  EXPECT_EQ(display("#{alternate_on}"), "1");

  keys("Right");
  EXPECT_TRUE(wait_for("EARLY LATE", 1500)) << pane(false);  // the demo now sleeps 3 s
  keys("q");
  ASSERT_TRUE(wait_for("EXIT=")) << pane(false);
  std::string after = pane(false);
  EXPECT_NE(after.find("Demo message \xC3\x9C\ndone keys=0,77,113\nEXIT=0"), std::string::npos)
      << after;
  EXPECT_EQ(after.find("Hello"), std::string::npos) << after;
  EXPECT_EQ(display("#{alternate_on}"), "0");
  EXPECT_EQ(file("before"), file("after"));
}

TEST_F(TerminalTmuxTest, CrashSignalRestoresTheTerminal) {
  start("crash");
  ASSERT_TRUE(wait_for("Hello")) << pane(false);
  keys("x");
  ASSERT_TRUE(wait_for("EXIT=")) << pane(false);
  std::string after = pane(false);
  EXPECT_NE(after.find("EXIT=134"), std::string::npos) << after;
  EXPECT_EQ(after.find("Hello"), std::string::npos) << after;
  EXPECT_EQ(display("#{alternate_on}"), "0");
  EXPECT_EQ(display("#{cursor_flag}"), "1");
  EXPECT_EQ(file("before"), file("after"));
}

}  // namespace
