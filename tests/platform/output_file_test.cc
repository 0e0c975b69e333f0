#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dir_cache.h"
#include "platform/host_path.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tx_output_file_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The names in the directory other than `keep`.
  std::vector<std::string> others(const std::string& keep) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != keep) names.push_back(e.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
  std::shared_ptr<output_writer> writer_ = std::make_shared<output_writer>();
};

// Text written in pieces of every size, over many buffers, with patches inside a buffer,
// across a buffer boundary and at the very end: the file holds exactly the text with the
// patches laid over it, and only once the writer has finished it.
TEST_F(OutputFileTest, WritesThePiecesAndPatchesInOrderAndPutsTheFileInPlace) {
  const std::string target = path("LIST.TXT");
  std::ofstream(target) << "old contents";
  std::string expected;
  output_file f(writer_);
  ASSERT_TRUE(f.open(target));
  for (int i = 0; expected.size() < 5 * output_writer::buffer_size; ++i) {
    std::string piece(static_cast<std::size_t>((i * 7919) % 3000), static_cast<char>('a' + i % 26));
    f.write(piece.data(), piece.size());
    expected += piece;
    ASSERT_EQ(f.position(), static_cast<std::int64_t>(expected.size()));
  }
  const struct {
    std::int64_t pos;
    std::string text;
  } patches[] = {{10, "FIRST"},
                 {static_cast<std::int64_t>(output_writer::buffer_size) - 3, "ACROSS"},
                 {static_cast<std::int64_t>(expected.size()) - 4, "LAST"}};
  for (const auto& p : patches) {
    f.patch(p.pos, p.text.data(), p.text.size());
    expected.replace(static_cast<std::size_t>(p.pos), p.text.size(), p.text);
  }
  EXPECT_EQ(read(target), "old contents");
  f.finish(false);
  writer_->wait_idle();
  ASSERT_TRUE(f.finished());
  EXPECT_EQ(f.error(), 0) << f.failed_step();
  EXPECT_EQ(read(target), expected);
  EXPECT_TRUE(others("LIST.TXT").empty());
}

// The file the writer puts in place is known to the case-blind look-up without reading
// the directory again.
TEST_F(OutputFileTest, FilesPutInPlaceAreKnownToCaseBlindLookUps) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a settled directory
  EXPECT_EQ(find_case_blind(dir_.string(), "new.txt"), "");
  const unsigned long long reads = directory_reads();
  output_file f(writer_);
  ASSERT_TRUE(f.open(path("New.Txt")));
  f.write("x", 1);
  f.finish(true);
  writer_->wait_idle();
  EXPECT_EQ(find_case_blind(dir_.string(), "NEW.TXT"), "New.Txt");
  EXPECT_EQ(directory_reads(), reads);
  struct stat sb;
  ASSERT_EQ(::stat(path("New.Txt").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mtime, 0);  // dated back
}

// A write that fails in the writer is kept with its step and reason; the target keeps its
// old contents and no temporary file is left. One that cannot be created fails at open.
TEST_F(OutputFileTest, FailuresAreKeptForTheReport) {
  output_file full(writer_);
  ASSERT_TRUE(full.open("/dev/full"));
  full.write("text", 4);
  full.finish(false);
  writer_->wait_idle();
  ASSERT_TRUE(full.finished());
  EXPECT_EQ(full.error(), ENOSPC);
  EXPECT_STREQ(full.failed_step(), "write");

  output_file missing(writer_);
  EXPECT_FALSE(missing.open(path("NODIR/LIST.TXT")));
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_STREQ(missing.failed_step(), "create");

  // Discarded after buffers went to the writer: the old file stays, nothing else.
  const std::string target = path("KEEP.TXT");
  std::ofstream(target) << "kept";
  {
    output_file f(writer_);
    ASSERT_TRUE(f.open(target));
    const std::string big(3 * output_writer::buffer_size, 'z');
    f.write(big.data(), big.size());
    f.discard();
  }
  EXPECT_EQ(read(target), "kept");
  EXPECT_TRUE(others("KEEP.TXT").empty());
}

// A FIFO is written in place; it cannot seek, so a patch goes where the output stands.
TEST_F(OutputFileTest, FifoGetsItsPatchesWhereItStands) {
  const std::string fifo = path("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  output_file f(writer_);
  ASSERT_TRUE(f.open(fifo));
  f.write("ab", 2);
  EXPECT_EQ(f.position(), -1);
  f.patch(f.position(), "XY", 2);
  f.write("cd", 2);
  f.finish(false);
  writer_->wait_idle();
  EXPECT_EQ(f.error(), 0);
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "abXYcd");
  ::close(reader);
}

}  // namespace
}  // namespace tx
