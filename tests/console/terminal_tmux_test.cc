// Runs the terminal demo in a private tmux server and looks at what the pane shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// The colours and blink in effect at a position of a capture with escape sequences.
struct sgr_state {
  std::string fg, bg;
  bool blink = false;
};

sgr_state sgr_at(const std::string& capture, size_t pos) {
  sgr_state s;
  for (size_t i = capture.find("\x1b["); i < pos; i = capture.find("\x1b[", i + 1)) {
    size_t end = capture.find('m', i);
    if (end == std::string::npos || end > pos) break;
    std::string params = capture.substr(i + 2, end - i - 2);
    size_t from = 0;
    while (from <= params.size()) {
      size_t semi = params.find(';', from);
      std::string p = params.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
      int v = p.empty() ? 0 : std::atoi(p.c_str());
      if (v == 38 || v == 48) {  // extended colour: its own parameters follow
        size_t next = params.find(';', semi + 1);
        if (semi != std::string::npos && next != std::string::npos &&
            params.compare(semi + 1, next - semi - 1, "5") == 0) {
          size_t last = params.find(';', next + 1);
          (v == 38 ? s.fg : s.bg) = "5;" + params.substr(next + 1, last - next - 1);
          semi = last;
        } else {
          semi = std::string::npos;
        }
      } else if (v == 0) {
        s = sgr_state();
      } else if (v == 5) {
        s.blink = true;
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        s.fg = p;
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        s.bg = p;
      }
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
  }
  return s;
}

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    socket_ = "tx_console_test_" + std::to_string(getpid());
    dir_ = ::testing::TempDir() + socket_;
    std::system(("mkdir -p " + dir_).c_str());
  }
  void TearDown() override {
    if (!socket_.empty()) {
      std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
      std::system(("rm -rf " + dir_).c_str());
    }
  }

  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Starts the demo in an 80 x 25 pane; the pane stays open after it ends.
  void start(const std::string& mode) {
    std::string script = "stty -g > " + dir_ + "/before; " + TX_TERMINAL_DEMO + " " + mode +
                         "; echo EXIT=$?; stty -g > " + dir_ + "/after; sleep 60";
    std::string cmd = tmux() + " new-session -d -x 80 -y 25 -e TERM=tmux-256color '" + script + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::system((tmux() + " set-option -g default-terminal tmux-256color >/dev/null").c_str());
  }
  std::string pane(bool escapes) {
    return run(tmux() + " capture-pane -p" + (escapes ? " -e" : "") + " -t 0");
  }
  // Waits until the pane shows text (up to 10 s unless told).
  bool wait_for(const std::string& text, int ms = 10000) {
    for (int i = 0; i < ms / 50; ++i) {
      if (pane(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void keys(const std::string& k) { std::system((tmux() + " send-keys -t 0 " + k).c_str()); }
  std::string file(const std::string& name) { return run("cat " + dir_ + "/" + name); }

  std::string socket_;
  std::string dir_;
};

TEST_F(TerminalTmuxTest, DrawsColouredCellsReadsKeysAndRestores) {
  start("draw");
  ASSERT_TRUE(wait_for("Hello")) << pane(false);
  std::string plain = pane(false);
  EXPECT_NE(plain.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA \xCE\xB1"), std::string::npos)
      << "box, smiley and alpha as Unicode:\n" << plain;
  // Yellow on blue, bright white on red, blinking yellow on blue.
  std::string coloured = pane(true);
  struct {
    const char* text;
    std::string fg, bg;
    bool blink;
  } cells[] = {{"Hello", "93", "44", false}, {"RED", "97", "41", false},
               {"BLINK", "93", "44", true}};
  for (const auto& c : cells) {
    size_t at = coloured.find(c.text);
    ASSERT_NE(at, std::string::npos) << c.text;
    sgr_state s = sgr_at(coloured, at);
    EXPECT_EQ(s.fg, c.fg) << c.text;
    EXPECT_EQ(s.bg, c.bg) << c.text;
    EXPECT_EQ(s.blink, c.blink) << c.text;
  }
  EXPECT_EQ(run(tmux() + " display-message -p -t 0 '#{cursor_flag}'"), "0\n");
  EXPECT_EQ(run(tmux() + " display-message -p -t 0 '#{alternate_on}'"), "1\n");

  keys("Right");
  EXPECT_TRUE(wait_for("EARLY LATE", 1500)) << pane(false);  // the demo now sleeps 3 s
  keys("q");
  ASSERT_TRUE(wait_for("EXIT=")) << pane(false);
  std::string after = pane(false);
  EXPECT_NE(after.find("Demo message \xC3\x9C\ndone keys=0,77,113\nEXIT=0"), std::string::npos)
      << after;
  EXPECT_EQ(after.find("Hello"), std::string::npos) << after;
  EXPECT_EQ(run(tmux() + " display-message -p -t 0 '#{alternate_on}'"), "0\n");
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
  EXPECT_EQ(run(tmux() + " display-message -p -t 0 '#{alternate_on}'"), "0\n");
  EXPECT_EQ(run(tmux() + " display-message -p -t 0 '#{cursor_flag}'"), "1\n");
  EXPECT_EQ(file("before"), file("after"));
}

}  // namespace
