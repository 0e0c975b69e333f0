// A private tmux server with one 80 x 25 pane, for tests that run a program on a real
// terminal and look at what the pane shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/common/temp_dir.h"

namespace tx::testing {

// Runs a shell command and returns what it printed.
inline std::string shell_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The colours and blink in effect at a position of a capture with escape sequences.
struct sgr_state {
  std::string fg, bg;
  bool blink = false;
};

inline sgr_state sgr_at(const std::string& capture, size_t pos) {
  sgr_state s;
  for (size_t i = capture.find("\x1b["); i < pos; i = capture.find("\x1b[", i + 1)) {
    size_t end = capture.find('m', i);
    if (end == std::string::npos || end > pos) break;
    std::string params = capture.substr(i + 2, end - i - 2);
    size_t from = 0;
    while (from <= params.size()) {
      size_t semi = params.find(';', from);
      std::string p =
          params.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
      int v = p.empty() ? 0 : std::atoi(p.c_str());
      if (v == 38 || v == 48) {  // extended colour: "5;N" or "2;R;G;B" follows
        size_t next = params.find(';', semi + 1);
        const int count = semi == std::string::npos || next == std::string::npos ? 0
                          : params.compare(semi + 1, next - semi - 1, "5") == 0 ? 1
                          : params.compare(semi + 1, next - semi - 1, "2") == 0 ? 3
                                                                                : 0;
        if (count == 0) {
          semi = std::string::npos;
        } else {
          size_t last = next;
          for (int k = 0; k < count && last != std::string::npos; ++k)
            last = params.find(';', last + 1);
          (v == 38 ? s.fg : s.bg) = params.substr(semi + 1, last == std::string::npos
                                                               ? std::string::npos
                                                               : last - semi - 1);
          semi = last;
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

// One tmux server of its own (socket named after the test, the process and a count, so a
// pane made after another one was closed never meets that server while it shuts down) with
// a scratch directory. The pane runs a shell script and stays open after it ends.
class tmux_pane {
 public:
  explicit tmux_pane(const std::string& name)
      : socket_(name + "_" + std::to_string(getpid()) + "_" + std::to_string(next_number())),
        scratch_("tx-tmux"),
        dir_(scratch_.path()) {}
  ~tmux_pane() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
  tmux_pane(const tmux_pane&) = delete;
  tmux_pane& operator=(const tmux_pane&) = delete;

  // The scratch directory (removed with the server).
  const std::string& dir() const { return dir_; }
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Starts script in a pane of the given size (80 x 25 unless told) under the terminal
  // type term, in a UTF-8 locale and without COLORTERM; the terminal settings before and after it are kept in the files "before"
  // and "after" of the scratch directory, and "EXIT=<code>" is printed when it ends, after
  // "after" is complete.
  bool start(const std::string& script, int columns = 80, int rows = 25,
             const std::string& term = "tmux-256color") {
    const std::string full = "export TERM=" + term + " LC_ALL=C.UTF-8; unset COLORTERM; stty -g > " + dir_ + "/before; " +
                             script + "; rc=$?; stty -g > " + dir_ + "/after.part; mv " + dir_ +
                             "/after.part " + dir_ + "/after; echo EXIT=$rc; sleep 120";
    const std::string cmd = tmux() + " new-session -d -x " + std::to_string(columns) + " -y " +
                            std::to_string(rows) + " '" + full + "'";
    if (std::system(cmd.c_str()) != 0) return false;
    std::system((tmux() + " set-option -g default-terminal tmux-256color >/dev/null").c_str());
    return true;
  }
  // Resizes the pane's window.
  void resize(int columns, int rows) const {
    std::system((tmux() + " resize-window -t 0 -x " + std::to_string(columns) + " -y " +
                 std::to_string(rows) + " >/dev/null 2>&1")
                    .c_str());
  }
  // Waits until a file of the scratch directory holds text (up to ms milliseconds).
  bool wait_for_file(const std::string& name, const std::string& text, int ms = 20000) const {
    for (int i = 0; i < ms / 20; ++i) {
      if (file(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string pane(bool escapes = false) const {
    return shell_output(tmux() + " capture-pane -p" + (escapes ? " -e" : "") + " -t 0");
  }
  // Waits until the pane shows text (up to ms milliseconds).
  bool wait_for(const std::string& text, int ms = 20000) const {
    for (int i = 0; i < ms / 20; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void keys(const std::string& k) const {
    std::system((tmux() + " send-keys -t 0 " + k).c_str());
  }
  // A tmux format of the pane, such as "#{alternate_on}", without its newline.
  std::string display(const std::string& format) const {
    std::string s = shell_output(tmux() + " display-message -p -t 0 '" + format + "'");
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string file(const std::string& name) const {
    return shell_output("cat " + dir_ + "/" + name);
  }
  // True when the terminal was given back as it was found: the alternate screen left and
  // the tty settings unchanged.
  bool restored() const {
    return display("#{alternate_on}") == "0" && !file("before").empty() &&
           file("before") == file("after");
  }

 private:
  static int next_number() {
    static int count = 0;
    return ++count;
  }
  std::string socket_;
  temp_dir scratch_;  // removed after the server is gone
  std::string dir_;   // scratch_'s path
};

}  // namespace tx::testing
