// A fault on a worker thread, on a real terminal in tmux: the crash handler runs there as
// on the main thread, so the terminal is given back and the crash hook runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/tmux_pane.h"

namespace {

TEST(WorkerCrashOnTerminal, FaultOnTheWriterThreadRestoresTheTerminalAndRunsTheHook) {
  if (!tx::testing::have_tmux()) GTEST_SKIP() << "no tmux";
  tx::testing::tmux_pane tmux("tx_worker_crash");
  // The sanitizers' own fault handler would take the signal first; the program's is tested.
  ASSERT_TRUE(tmux.start("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0 " +
                         std::string(TX_WORKER_CRASH_DEMO) + " " + tmux.dir() + "/mark " +
                         tmux.dir() + "/out.txt"));
  ASSERT_TRUE(tmux.wait_for("WORKER DEMO")) << tmux.pane();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
  tmux.keys("x");
  ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.pane();
  const std::string after = tmux.pane();
  EXPECT_NE(after.find("EXIT=139"), std::string::npos) << "ended by SIGSEGV\n" << after;
  EXPECT_EQ(after.find("WORKER DEMO"), std::string::npos) << after;
  EXPECT_TRUE(tmux.restored());
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.file("mark"), "crash hook ran\n");
}

}  // namespace
