// A listing closed just before the run waits for a key is put in place at once, not when
// the key comes: the writer's thread is woken by the listing's last job even when it has
// been asleep, and whatever the main thread does next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

// The temporary files beside the listings, one a line ("" when there is none).
std::string listings_state(const std::string& bbs) {
  std::string state;
  for (const auto& e : fs::directory_iterator(bbs)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".tallydex.", 0) == 0) state += "temporary file " + name + "\n";
  }
  return state;
}

TEST(WriterOnTerminal, ClosedListingIsPutInPlaceWhileTheRunWaitsForAKey) {
  if (!tx::testing::have_tmux()) GTEST_SKIP() << "no tmux";
  tx::testing::tmux_pane tmux("tx_writer_wakeup");
  const std::string board = tmux.dir() + "/board";
  // One area of four subjects whose files are all private: the walk through each subject
  // writes only the listing's frame, so the writer's thread has long been idle when a
  // subject's listing is closed. Subject 3's listing name is taken by a folder: its open
  // fails and the run waits for a key, right after subject 2's listing was handed over.
  const nlohmann::json desc = {
      {"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
      {"generate",
       {{"areas", 1}, {"subjects_per_area", 4}, {"entries", 40000}, {"description_length", 60},
        {"private_every", 1}, {"dir", "C:\\BBS\\GEN"}}},
      {"text_files",
       {{{"path", "C:\\BBS\\TX.CFG"},
         {"text", "AREA 1\nSUBJECT ALL CONDENSED C:\\BBS\\S%d.TXT\n"}}}}};
  std::string error;
  ASSERT_TRUE(tx::mkfb::build_board(desc, board, &error, nullptr)) << error;
  const std::string bbs = board + "/BBS";
  fs::create_directory(bbs + "/S3.TXT");

  ASSERT_TRUE(tmux.start("cd " + board + " && TX_DRIVE_C=" + board + " " + TALLYDEX_BIN +
                         " \"C:\\BBS\\TX.CFG\" 2>" + tmux.dir() + "/err"));
  ASSERT_TRUE(tmux.wait_for("Can't open output file")) << tmux.pane();
  // The bound is generous (a loaded machine); a listing left to the next key never comes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(bbs + "/S2.TXT") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(fs::exists(bbs + "/S1.TXT"));
  EXPECT_TRUE(fs::exists(bbs + "/S2.TXT")) << "subject 2's listing waits for the key\n"
                                           << listings_state(bbs);
  EXPECT_EQ(listings_state(bbs), "");
  EXPECT_EQ(tmux.pane().find("EXIT="), std::string::npos) << "the run did not wait for a key";

  tmux.keys("x");
  ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("EXIT=2"), std::string::npos) << tmux.pane();
  EXPECT_TRUE(fs::exists(bbs + "/S4.TXT"));
  EXPECT_TRUE(tmux.restored());
}

}  // namespace
