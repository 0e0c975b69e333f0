// build/tallydex run headless (as cron runs it) over boards built by mkfilebase, with
// listings that are not what they seem: symbolic links planted by another user in a shared
// folder, FIFOs without a reader, and FIFOs whose reader stopped reading. The tests run as
// root, who can give a link to another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"
#include "tests/driver/small_board.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Another user, who owns the links planted in the shared folder.
constexpr uid_t other_user = 65534;

using tx::testing::read_file;

struct outcome {
  int code = -1;          // exit code, -1 when ended by a signal or still running
  bool timed_out = false; // still running at the deadline (then killed)
  double seconds = 0;     // from the start of the wait to the end of the run
  std::string err;        // stderr
};

// A board with one area of four subjects and `files` files; the master and area listings
// and the bulletins go to C:\OUT, whose mode is `out_mode`.
class outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    dir = scratch.path();
  }

  void build(int files, mode_t out_mode = 0755) {
    json desc = tx::testing::four_subject_board(files, "A file with a summary line",
                                                "Line one of a description.\r\nLine two.");
    const std::string config =
        "MASTER CONDENSED C:\\OUT\\ALL.TXT ENHANCED C:\\OUT\\ALL.LNG RAW C:\\OUT\\ALL.RAW "
        "BULLETIN C:\\OUT\\ALL.ANS\n"
        "AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT ENHANCED C:\\OUT\\TOOLS.LNG\n";
    desc["text_files"] = {{{"path", "C:\\BBS\\TX.CFG"}, {"text", config}}};
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;
    fs::create_directories(out_dir());
    ASSERT_EQ(::chmod(out_dir().c_str(), out_mode), 0);
  }

  std::string out_dir() const { return dir + "/OUT"; }
  std::string out(const std::string& name) const { return out_dir() + "/" + name; }

  // Starts tallydex headless in the board's folder.
  pid_t start() const {
    const std::string cmd = "cd " + dir + " && exec env TX_DRIVE_C=" + dir +
                            " ASAN_OPTIONS=verify_asan_link_order=0 " + TALLYDEX_BIN +
                            " 'C:\\BBS\\TX.CFG' </dev/null >/dev/null 2>" + dir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // Waits for the run `pid`; one still running after `limit` is killed (a hang).
  outcome wait_for(pid_t pid, milliseconds limit = milliseconds(60000)) const {
    outcome o;
    const auto begin = steady_clock::now();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (steady_clock::now() - begin > limit) {
        o.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    o.seconds = std::chrono::duration<double>(steady_clock::now() - begin).count();
    if (!o.timed_out && WIFEXITED(status)) o.code = WEXITSTATUS(status);
    o.err = read_file(dir + "/stderr.txt");
    return o;
  }

  outcome run() const { return wait_for(start()); }

  // The temporary files of process `pid` in the listings' folder.
  std::vector<std::string> temporaries(pid_t pid) const {
    const std::string prefix = ".tallydex." + std::to_string(pid) + ".";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_dir())) {
      if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path());
    }
    return names;
  }

  tx::testing::temp_dir scratch{"tx-outputs"};
  std::string dir;  // scratch's path
};

// A link at a listing's name (or at a name that differs only in case) in a sticky
// world-writable folder: another user's is refused, with the link named, exit code 2, and
// its target is left as it was (though newer than every file listed, so it would pass for
// an up-to-date listing); our own is followed as everywhere. The other listings are
// written either way.
TEST_F(outputs, LinkInASharedFolderIsFollowedOnlyWhenItIsOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const struct {
    const char* name;
    uid_t owner;
  } cases[] = {{"TOOLS.TXT", other_user}, {"tools.txt", other_user}, {"TOOLS.TXT", 0},
               {"tools.txt", 0}};
  build(40, 01777);
  ASSERT_FALSE(HasFatalFailure());
  const std::string secret = dir + "/SECRET";
  for (const auto& c : cases) {
    const bool ours = c.owner == ::geteuid();
    SCOPED_TRACE(std::string(c.name) + (ours ? ", ours" : ", another user's"));
    for (const auto& e : fs::directory_iterator(out_dir())) fs::remove(e.path());
    { std::ofstream(secret) << "secret"; }
    if (ours) {  // older than the files it lists, or our link would pass for up to date
      const struct timespec epoch[2] = {{0, 0}, {0, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, secret.c_str(), epoch, 0), 0);
    }
    const std::string link = out(c.name);
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.owner, static_cast<gid_t>(-1)), 0);

    const outcome o = run();
    EXPECT_EQ(o.code, ours ? 0 : 2) << o.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_file(out("ALL.TXT")).find("F100000.ZIP"), std::string::npos);
    if (ours) {
      EXPECT_EQ(o.err, "");
      EXPECT_NE(read_file(secret).find("F100000.ZIP"), std::string::npos);
    } else {
      EXPECT_EQ(read_file(secret), "secret");
      EXPECT_EQ(o.err, "tallydex: error: Can't open output file " + link + ": symbolic link " +
                           link + " not followed: its owner (uid 65534) is neither this user "
                           "nor the owner of its folder, which others may write (Permission "
                           "denied)\n");
    }
  }
}

// A FIFO that no process reads, at a master and at an area listing's name: the run does
// not wait for a reader; it says why each cannot be written and ends with exit code 2,
// having written the other listings.
TEST_F(outputs, FifoWithoutAReaderFailsAtOnce) {
  build(40);
  ASSERT_FALSE(HasFatalFailure());
  for (const char* name : {"ALL.RAW", "TOOLS.LNG"}) ASSERT_EQ(::mkfifo(out(name).c_str(), 0644), 0);
  const outcome o = wait_for(start(), milliseconds(20000));
  ASSERT_FALSE(o.timed_out) << "the run waits for a reader";
  EXPECT_LT(o.seconds, 10.0);  // a bound that catches a wait, not a measure of speed
  EXPECT_EQ(o.code, 2);
  for (const char* name : {"ALL.RAW", "TOOLS.LNG"}) {
    EXPECT_NE(o.err.find("tallydex: error: Can't open output file " + out(name) +
                         ": no process reads the FIFO (No such device or address)\n"),
              std::string::npos)
        << o.err;
  }
  EXPECT_NE(read_file(out("TOOLS.TXT")).find("F100000.ZIP"), std::string::npos);
}

// A FIFO whose reader never reads, at the master ENHANCED listing's name, stops the run
// once the pipe is full; SIGTERM, SIGINT or SIGHUP then ends it at once with exit code 1,
// no temporary file left and the board's lock released, so the next run goes ahead.
TEST_F(outputs, SignalEndsARunWhoseWriteWaits) {
  build(2000);
  ASSERT_FALSE(HasFatalFailure());
  const std::string fifo = out("ALL.LNG");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
    ASSERT_GE(reader, 0);
    const pid_t pid = start();
    // Stuck: the pipe holds bytes and takes no more, and the run goes on.
    int held = 0, before = -1;
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    while ((held == 0 || held != before) && steady_clock::now() < deadline) {
      before = held;
      std::this_thread::sleep_for(milliseconds(400));
      ASSERT_EQ(::ioctl(reader, FIONREAD, &held), 0);
    }
    ASSERT_GT(held, 0);
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the run ended without waiting";

    ::kill(pid, sig);
    const outcome o = wait_for(pid, milliseconds(20000));
    ::close(reader);
    ASSERT_FALSE(o.timed_out) << "the signal did not end the run";
    EXPECT_LT(o.seconds, 5.0);  // a bound that catches a hang, not a measure of speed
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("tallydex: error: Interrupted by signal " + std::to_string(sig)),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(temporaries(pid).empty());

    const int lock = ::open((dir + "/nebbbs.cnf").c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the board's lock is still held";
    ::close(lock);
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
  }
  const outcome o = run();
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(read_file(out("ALL.LNG")).find("F101999.ZIP"), std::string::npos);
}

}  // namespace
