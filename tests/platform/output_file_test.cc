#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dir_cache.h"
#include "platform/host_path.h"
#include "platform/signals.h"
#include "tests/common/temp_dir.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
  }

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

  testing::temp_dir scratch_{"tx-output-file"};
  fs::path dir_;  // scratch_'s path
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

// A FIFO that no process reads is refused at once, with the reason, and nothing else is
// created; a reader opened meanwhile would release an open that waits for one.
TEST_F(OutputFileTest, FifoWithoutAReaderFailsAtOnce) {
  const std::string fifo = path("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  output_file f(writer_);
  auto opened = std::async(std::launch::async, [&f, &fifo] { return f.open(fifo); });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waits for a reader";
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  }
  EXPECT_FALSE(opened.get());
  EXPECT_EQ(f.error(), ENXIO);
  EXPECT_STREQ(f.failed_step(), "open");
  EXPECT_EQ(f.reason(), "no process reads the FIFO (No such device or address)");
  EXPECT_TRUE(others("PIPE").empty());
}

// A FIFO read slowly gets every byte in order: the writes wait for room as long as it takes.
TEST_F(OutputFileTest, SlowlyReadFifoGetsEveryByte) {
  const std::string fifo = path("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string expected;
  for (int i = 0; expected.size() < 12 * output_writer::buffer_size; ++i) {
    expected += "line " + std::to_string(i) + "\r\n";
  }
  output_file f(writer_);
  ASSERT_TRUE(f.open(fifo));
  std::string got;
  std::thread drain([&] {
    char chunk[4096];
    while (got.size() < expected.size()) {
      const ssize_t n = ::read(reader, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(n > 0 ? 1 : 5));
    }
  });
  f.write(expected.data(), expected.size());
  f.finish(false);
  writer_->wait_idle();
  drain.join();
  ::close(reader);
  EXPECT_EQ(f.error(), 0) << f.reason();
  EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
}

// A write to a FIFO whose reader stopped reading waits until a break signal arrives, and
// then fails, so that the writer is free again.
TEST_F(OutputFileTest, BreakEndsAWriteThatWaitsForRoom) {
  const std::string fifo = path("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never read
  ASSERT_GE(reader, 0);
  output_file f(writer_);
  ASSERT_TRUE(f.open(fifo));
  const std::string text(8 * output_writer::buffer_size, 'x');  // more than the pipe holds
  f.write(text.data(), text.size());
  f.finish(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(f.finished());
  request_break(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!f.finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  clear_break_request();
  EXPECT_TRUE(f.finished()) << "the write goes on waiting";
  char chunk[4096];
  while (!f.finished()) {  // a write that went on waiting is released
    if (::read(reader, chunk, sizeof chunk) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(f.error(), EINTR);
  EXPECT_STREQ(f.failed_step(), "write");
  ::close(reader);
}

// Links on the way to an output, planted by others in folders they may write, are not
// followed (the tests run as root, who can give links away).
class OutputLinkTest : public OutputFileTest {
 protected:
  static constexpr uid_t other = 65534;

  void SetUp() override {
    OutputFileTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    fs::create_directories(dir_ / "outside");
    std::ofstream(path("outside/secret")) << "secret";
  }

  // A folder `name` with `mode` and owner, made afresh.
  std::string folder(const std::string& name, mode_t mode, uid_t owner) {
    const std::string p = path(name);
    fs::create_directories(p);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    EXPECT_EQ(::chown(p.c_str(), owner, static_cast<gid_t>(-1)), 0);
    return p;
  }

  // A symbolic link at `at` with text `to`, owned by `owner`.
  static void link(const std::string& to, const std::string& at, uid_t owner) {
    ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
    ASSERT_EQ(::lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
  }

  // Opens `host` and writes "listing"; whether the open succeeded.
  bool write_listing(const std::string& host, output_file& f) {
    if (!f.open(host)) return false;
    f.write("listing", 7);
    f.finish(false);
    writer_->wait_idle();
    EXPECT_EQ(f.error(), 0) << f.reason();
    return true;
  }
};

TEST_F(OutputLinkTest, OutputLinkIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  const struct {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky world-writable folder", 01777, 0, other, false},
      {"our own link there", 01777, 0, 0, true},
      {"the link of the folder's owner", 01777, other, other, true},
      {"another user's link in a folder that its group may write", 0775, 0, other, false},
      {"another user's link in a folder only its owner may write", 0755, 0, other, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shared = folder("shared" + std::to_string(n++), c.folder_mode, c.folder_owner);
    const std::string listing = shared + "/LIST.TXT";
    link(path("outside/secret"), listing, c.link_owner);
    output_file f(writer_);
    EXPECT_EQ(write_listing(listing, f), c.followed);
    EXPECT_EQ(read(path("outside/secret")), c.followed ? "listing" : "secret");
    EXPECT_TRUE(fs::is_symlink(listing));
    if (!c.followed) {
      EXPECT_EQ(f.error(), EACCES);
      EXPECT_EQ(f.reason(), "symbolic link " + listing + " not followed: its owner (uid 65534) is "
                            "neither this user nor the owner of its folder, which others may "
                            "write (Permission denied)");
      EXPECT_EQ(first_refused_link(listing).link, listing);
      EXPECT_EQ(resolve_links(listing), listing);  // the walk stops there
    }
    std::ofstream(path("outside/secret")) << "secret";
  }
}

// Every link of a chain, and a link standing for a folder of the path, is checked.
TEST_F(OutputLinkTest, EveryLinkOnTheWayIsChecked) {
  const std::string shared = folder("shared", 01777, 0);
  // Our link to another user's link, in the shared folder, to the secret.
  link("next", shared + "/LIST.TXT", 0);
  link(path("outside/secret"), shared + "/next", other);
  // Another user's link in the shared folder standing for a folder of ours.
  link(path("outside"), shared + "/web", other);
  // Our link to a folder through that link.
  link(shared + "/web", path("mine"), 0);

  for (const std::string& listing :
       {shared + "/LIST.TXT", shared + "/web/secret", path("mine/secret")}) {
    SCOPED_TRACE(listing);
    output_file f(writer_);
    EXPECT_FALSE(write_listing(listing, f));
    EXPECT_EQ(read(path("outside/secret")), "secret");
  }
  EXPECT_EQ(first_refused_link(shared + "/LIST.TXT").link, shared + "/next");
  EXPECT_EQ(first_refused_link(path("mine/secret")).link, shared + "/web");
  EXPECT_EQ(first_refused_link(path("mine/secret")).owner, other);
  EXPECT_EQ(first_refused_link(path("mine/secret")).folder, shared);

  // Once the links are ours, the same paths are followed.
  ASSERT_EQ(::lchown((shared + "/next").c_str(), 0, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::lchown((shared + "/web").c_str(), 0, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(first_refused_link(path("mine/secret")).link, "");
  output_file f(writer_);
  EXPECT_TRUE(write_listing(shared + "/LIST.TXT", f));
  EXPECT_EQ(read(path("outside/secret")), "listing");
}

// The writer's thread takes none of the signals that arrive from outside (they are the
// main thread's) and every fault of its own code (for the crash handler).
sigset_t g_worker_mask;
std::atomic<bool> g_worker_mask_seen{false};
void note_worker_mask() {
  ::pthread_sigmask(SIG_BLOCK, nullptr, &g_worker_mask);
  g_worker_mask_seen.store(true);
}

TEST_F(OutputFileTest, WriterThreadBlocksOnlyTheSignalsFromOutside) {
  g_worker_mask_seen.store(false);
  set_worker_start_hook(&note_worker_mask);
  output_file f(writer_);
  ASSERT_TRUE(f.open(path("MASK.TXT")));
  f.write("x", 1);
  f.finish(false);
  writer_->wait_idle();
  set_worker_start_hook(nullptr);
  ASSERT_TRUE(g_worker_mask_seen.load());
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(sigismember(&g_worker_mask, sig), 1) << strsignal(sig);
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EQ(sigismember(&g_worker_mask, sig), 0) << strsignal(sig);
  }
}

// A job handed over while the writer's thread sleeps is done without any later call: the
// end of a file (it is put in place) and a full buffer (its bytes reach the file).
TEST_F(OutputFileTest, JobHandedToTheSleepingWriterIsDoneWithoutFurtherCalls) {
  output_file first(writer_);  // starts the thread
  ASSERT_TRUE(first.open(path("FIRST.TXT")));
  first.write("x", 1);
  first.finish(false);
  writer_->wait_idle();

  // Long enough for the thread to have gone to sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  output_file ended(writer_);
  ASSERT_TRUE(ended.open(path("ENDED.TXT")));
  ended.write("the end", 7);
  ended.finish(false);
  // Polled without touching the writer; the bound only catches a job that waits forever.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ended.finished() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ended.finished()) << "the end of the file waits for a later call";
  EXPECT_EQ(read(path("ENDED.TXT")), "the end");

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  output_file full(writer_);
  ASSERT_TRUE(full.open(path("FULL.TXT")));
  const std::string bytes(output_writer::buffer_size + 1, 'b');  // one full buffer handed over
  full.write(bytes.data(), bytes.size());
  const std::string temp = full.temporary_path();
  struct stat sb {};
  while ((::stat(temp.c_str(), &sb) != 0 ||
          sb.st_size < static_cast<off_t>(output_writer::buffer_size)) &&
         std::chrono::steady_clock::now() < give_up + std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sb.st_size, static_cast<off_t>(output_writer::buffer_size))
      << "a full buffer waits for a later call";
  full.finish(false);
  writer_->wait_idle();
  EXPECT_EQ(read(path("FULL.TXT")), bytes);
}

}  // namespace
}  // namespace tx
