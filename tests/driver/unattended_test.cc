// build/tallydex as cron runs it: stdin from /dev/null, stdout and stderr to files, over
// boards built by mkfilebase in a scratch folder. What a sysop who was not watching must be
// able to trust: the exit code, a silent successful run, listings that are complete old
// ones or complete new ones (never cut), one run per board, inputs never overwritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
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

using tx::testing::read_file;

// Every regular file under dir (relative path -> contents), symbolic links not followed,
// temporary files left out.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && !e.is_symlink() &&
        e.path().filename().string().rfind(".tallydex.", 0) != 0) {
      files[fs::relative(e.path(), dir).string()] = read_file(e.path());
    }
  }
  return files;
}

// The temporary files left in dir.
// The temporary files in `dir`; with `pid`, only those of that process.
std::vector<std::string> temporaries(const std::string& dir, pid_t pid = 0) {
  const std::string prefix = pid != 0 ? ".tallydex." + std::to_string(pid) + "." : ".tallydex.";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path());
  }
  return names;
}

void date_back(const std::string& dir) {
  const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  for (const auto& e : fs::directory_iterator(dir)) {
    ::utimensat(AT_FDCWD, e.path().c_str(), epoch, AT_SYMLINK_NOFOLLOW);
  }
}

struct outcome {
  int code = -1;    // exit code, -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;  // stdout
  std::string err;  // stderr
};

// A board with one area of `subjects` subjects and `files` files, listed at every level,
// with bulletins; the configuration is C:\BBS\TX.CFG, the listings are in C:\OUT.
class unattended : public ::testing::Test {
 protected:
  void build(int files, const std::string& config = default_config(), int damaged = 0) {
    ASSERT_TRUE(scratch.ok());
    dir = scratch.path();
    json desc = tx::testing::four_subject_board(
        files, "A file with a summary line that is long enough to take room",
        "Line one of a description.\r\nLine two of it.");
    for (int i = 0; i < damaged && i < files; ++i) desc["files"][i]["marker"] = 4660;
    desc["text_files"] = {{{"path", "C:\\BBS\\TX.CFG"}, {"text", config}}};
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;
    fs::create_directories(dir + "/OUT");
  }

  static std::string default_config() {
    return "MASTER CONDENSED C:\\OUT\\ALL.TXT ENHANCED C:\\OUT\\ALL.LNG RAW C:\\OUT\\ALL.RAW "
           "BULLETIN C:\\OUT\\ALL.ANS\n"
           "AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT ENHANCED C:\\OUT\\TOOLS.LNG BULLETIN "
           "C:\\OUT\\TOOLS.ANS\n"
           "SUBJECT ALL CONDENSED C:\\OUT\\S%d.TXT\n";
  }

  // Starts tallydex in the board's folder; `shell` runs before it (ulimit, say).
  pid_t start(const std::string& env = "", const std::string& shell = "") const {
    const std::string cmd = "cd " + dir + " && " + shell + " exec env TX_DRIVE_C=" + dir +
                            " ASAN_OPTIONS=verify_asan_link_order=0 " + env + " " +
                            TALLYDEX_BIN + " 'C:\\BBS\\TX.CFG' </dev/null >" + dir +
                            "/stdout.txt 2>" + dir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  outcome wait_for(pid_t pid) const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome o;
    if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = read_file(dir + "/stdout.txt");
    o.err = read_file(dir + "/stderr.txt");
    return o;
  }

  outcome run(const std::string& env = "", const std::string& shell = "") const {
    return wait_for(start(env, shell));
  }

  std::string out(const std::string& name) const { return dir + "/OUT/" + name; }

  tx::testing::temp_dir scratch{"tx-unattended"};
  std::string dir;  // scratch's path once built
};

TEST_F(unattended, SuccessfulRunIsSilentAndItsLogEndsWithASummary) {
  build(40);
  ASSERT_FALSE(HasFatalFailure());
  const std::string log = dir + "/run.log";
  outcome o = run("TX_LOG=" + log);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  const std::string text = read_file(log);
  EXPECT_NE(text.find("\nTALLYDEX started at "), std::string::npos) << text;
  EXPECT_NE(text.find("\nScanning file dates...\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" with exit code 0: 11 listings written, 0 up to date, 0 failed; 40 "
                      "files, 40,000 bytes listed; "),
            std::string::npos)
      << text;
  EXPECT_TRUE(temporaries(dir + "/OUT").empty());

  // The second run finds the area and subject listings up to date.
  o = run("TX_LOG=" + log);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(read_file(log).find(" with exit code 0: 5 listings written, 6 up to date, 0 failed"),
            std::string::npos)
      << read_file(log);
}

// A listing on a device that is full, and one in a folder on a full file system: the run
// says so with the full path and the reason, ends with exit code 2, keeps the old listing
// byte for byte and leaves no temporary file; the next run on a roomy disk writes it.
TEST_F(unattended, FullDiskKeepsTheOldListingAndEndsWithExitCode2) {
  build(40, default_config() + "AREA 1 RAW /dev/full\n");
  ASSERT_FALSE(HasFatalFailure());
  outcome o = run();
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("tallydex: error: Can't write output file /dev/full: No space left on "
                       "device\n"),
            std::string::npos)
      << o.err;

  build(40);  // the same board without the /dev/full listing
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(run().code, 0);
  const auto good = snapshot(dir + "/OUT");
  date_back(dir + "/OUT");  // none of them is up to date now
  const std::string shim = std::string(TX_BINARY_DIR) + "/tests/driver/libtx_enospc_shim.so";
  o = run("LD_PRELOAD=" + shim + " TX_TEST_FULL_DIR=" + dir + "/OUT");
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("tallydex: error: Can't write output file " + out("TOOLS.TXT") +
                       ": No space left on device\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(snapshot(dir + "/OUT"), good);
  EXPECT_TRUE(temporaries(dir + "/OUT").empty());

  EXPECT_EQ(run().code, 0);
  EXPECT_EQ(snapshot(dir + "/OUT"), good);
}

// A run killed at any moment leaves each listing complete (the old one or the new one),
// and the next run clears the temporary files a SIGKILL left.
TEST_F(unattended, KilledRunsNeverLeaveACutListing) {
  build(6000);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(run().code, 0);
  const auto complete = snapshot(dir + "/OUT");
  for (int sig : {SIGTERM, SIGKILL, SIGQUIT}) {
    for (int delay_ms : {30, 120, 250, 450}) {
      date_back(dir + "/OUT");
      const pid_t pid = start("", "ulimit -c 0;");
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ::kill(pid, sig);
      const outcome o = wait_for(pid);
      // (A SIGTERM before the handlers are installed ends the process before it writes.)
      if (sig == SIGTERM && o.code > 0) {
        EXPECT_EQ(o.code, 1) << delay_ms;
        EXPECT_NE(o.err.find("Interrupted by signal 15"), std::string::npos) << o.err;
      }
      EXPECT_EQ(snapshot(dir + "/OUT"), complete) << sig << " after " << delay_ms << " ms";
      // Its own temporary files are gone; a SIGKILL's stay until a later run reaches
      // their folder, which a run stopped early may not have done.
      if (sig != SIGKILL) {
        EXPECT_TRUE(temporaries(dir + "/OUT", pid).empty()) << sig << " after " << delay_ms;
      }
    }
  }
  EXPECT_EQ(run().code, 0);
  EXPECT_TRUE(temporaries(dir + "/OUT").empty());
  EXPECT_EQ(snapshot(dir + "/OUT"), complete);
}

// A file size limit: the write that passes it fails (no SIGXFSZ), the old listing stays.
TEST_F(unattended, FileSizeLimitLeavesTheOldListing) {
  build(400);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(run().code, 0);
  const auto complete = snapshot(dir + "/OUT");
  date_back(dir + "/OUT");
  const outcome o = run("", "ulimit -f 64;");  // 64 blocks of 512 bytes
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find(": File too large\n"), std::string::npos) << o.err;
  EXPECT_EQ(snapshot(dir + "/OUT"), complete);
  EXPECT_TRUE(temporaries(dir + "/OUT").empty());
}

TEST_F(unattended, SecondRunOverTheSameBoardExits6AndChangesNothing) {
  build(20);
  ASSERT_FALSE(HasFatalFailure());
  // Another run holds the board's lock.
  const int fd = ::open((dir + "/nebbbs.cnf").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto before = snapshot(dir);
  outcome o = run();
  EXPECT_EQ(o.code, 6);
  EXPECT_NE(o.err.find("tallydex: error: Another run over this board is in progress"),
            std::string::npos)
      << o.err;
  auto after = snapshot(dir);
  after.erase("stdout.txt");
  after.erase("stderr.txt");
  EXPECT_EQ(after, before);
  ::close(fd);
  EXPECT_EQ(run().code, 0);
}

TEST_F(unattended, SymbolicLinkListingIsReplacedAtItsTarget) {
  build(20);
  ASSERT_FALSE(HasFatalFailure());
  fs::create_directories(dir + "/WEB");
  {
    std::ofstream(dir + "/WEB/tools.txt") << "old";
  }
  ::chmod((dir + "/WEB/tools.txt").c_str(), 0640);
  date_back(dir + "/WEB");  // older than the files it lists
  fs::create_symlink("../WEB/tools.txt", out("TOOLS.TXT"));
  EXPECT_EQ(run().code, 0);
  EXPECT_TRUE(fs::is_symlink(out("TOOLS.TXT")));
  EXPECT_NE(read_file(dir + "/WEB/tools.txt").find("F100000.ZIP"), std::string::npos);
  struct stat sb;
  ASSERT_EQ(::stat((dir + "/WEB/tools.txt").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u);
  EXPECT_TRUE(temporaries(dir + "/WEB").empty());
}

// Listings that name the run's inputs are refused before anything is written to them.
TEST_F(unattended, ListingNamingAnInputIsRefused) {
  build(20, "MASTER RAW C:\\BBS\\DATA\\files.dat ENHANCED C:\\BBS\\TX.CFG\n"
            "AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT\n");
  ASSERT_FALSE(HasFatalFailure());
  const auto before = snapshot(dir + "/BBS");
  const outcome o = run();
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(snapshot(dir + "/BBS"), before);
  EXPECT_NE(o.err.find("tallydex: error: Output file " + dir + "/BBS/DATA/FILES.DAT is one of "
                       "the run's inputs; it is not written\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Output file " + dir + "/BBS/TX.CFG is one of"), std::string::npos)
      << o.err;
  EXPECT_NE(read_file(out("TOOLS.TXT")).find("F100000.ZIP"), std::string::npos);
}

// Records that cannot be read: the listing is written but dated back, the error is said
// once with its count, and the next run over the repaired filebase writes it right.
TEST_F(unattended, UnreadableRecordsDateTheListingsBack) {
  build(12, default_config(), 3);
  ASSERT_FALSE(HasFatalFailure());
  outcome o = run();
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("tallydex: error: Can't read a file entry of the filebase "),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(" (3 times)\n"), std::string::npos) << o.err;
  struct stat sb;
  ASSERT_EQ(::stat(out("S1.TXT").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mtime, 0);
  EXPECT_EQ(read_file(out("S1.TXT")).find("F100000.ZIP"), std::string::npos);

  build(12);  // repaired
  ASSERT_FALSE(HasFatalFailure());
  o = run();
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(read_file(out("S1.TXT")).find("F100000.ZIP"), std::string::npos);
  ASSERT_EQ(::stat(out("S1.TXT").c_str(), &sb), 0);
  EXPECT_NE(sb.st_mtime, 0);
}

// Inputs that are directories are reported as the "Can't open" of their kind.
TEST_F(unattended, InputsThatAreDirectoriesAreReported) {
  build(5, default_config() + "AREA 1 HEADER C:\\OUT\n");
  ASSERT_FALSE(HasFatalFailure());
  outcome o = run();
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("tallydex: error: Can't open header file " + dir + "/OUT: Is a directory"),
            std::string::npos)
      << o.err;

  fs::create_directories(dir + "/BBS/CFGDIR");
  const std::string cmd = "cd " + dir + " && TX_DRIVE_C=" + dir + " " + TALLYDEX_BIN +
                          " 'C:\\BBS\\CFGDIR' </dev/null >/dev/null 2>" + dir + "/stderr.txt";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(read_file(dir + "/stderr.txt").find("Can't open parameter file C:\\BBS\\CFGDIR (" + dir +
                                                "/BBS/CFGDIR): Is a directory\n"),
            std::string::npos)
      << read_file(dir + "/stderr.txt");
}

// A folder whose names cannot be read is an error, never an empty folder: the run says the
// folder's path and the system's reason beside the "Can't open" of what it looked for, and
// ends as for an input it cannot read.
TEST_F(unattended, FolderReadErrorsAreReported) {
  build(5);
  ASSERT_FALSE(HasFatalFailure());
  // The filebase's folder is then found only by a case-blind look-up in BBS.
  fs::rename(dir + "/BBS/DATA", dir + "/BBS/data");
  ASSERT_EQ(run().code, 0);
  const auto good = snapshot(dir + "/OUT");
  const std::string shim = std::string(TX_BINARY_DIR) + "/tests/driver/libtx_readdir_shim.so";
  const std::string reason = ": Value too large for defined data type\n";

  const std::string bbs = fs::canonical(dir + "/BBS").string();
  outcome o = run("LD_PRELOAD=" + shim + " TX_TEST_UNREADABLE_DIR=" + bbs);
  EXPECT_EQ(o.code, 5);
  EXPECT_NE(o.err.find("tallydex: error: Can't read folder " + bbs + reason), std::string::npos)
      << o.err;
  // The forum table in the folder not found: the area has no folder, which ends the run.
  EXPECT_NE(o.err.find("tallydex: error: No GEN directory specified for area 1"), std::string::npos)
      << o.err;
  EXPECT_EQ(snapshot(dir + "/OUT"), good);
  // --check says it too, with the run's exit code.
  const std::string check = "cd " + dir + " && LD_PRELOAD=" + shim + " TX_TEST_UNREADABLE_DIR=" + bbs +
                            " ASAN_OPTIONS=verify_asan_link_order=0 TX_DRIVE_C=" + dir + " " +
                            TALLYDEX_BIN + " --check 'C:\\BBS\\TX.CFG' </dev/null >/dev/null 2>" + dir +
                            "/check.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(check.c_str())), 5);
  EXPECT_NE(read_file(dir + "/check.txt")
                .find("tallydex: error: the names of the folder " + bbs +
                      " cannot be read (Value too large for defined data type)\n"),
            std::string::npos)
      << read_file(dir + "/check.txt");

  // The listings' folder, read for the temporary files that killed runs left.
  const std::string listings = fs::canonical(dir + "/OUT").string();
  o = run("LD_PRELOAD=" + shim + " TX_TEST_UNREADABLE_DIR=" + listings);
  EXPECT_EQ(o.code, 5);
  EXPECT_NE(o.err.find("tallydex: error: Can't read folder " + listings + reason),
            std::string::npos)
      << o.err;
}

// A filebase of which most records lie past 2 GiB, some near 4 GiB, in a sparse data file
// (the 32-bit build reads them as well): every entry listed, the totals right, exit 0.
TEST_F(unattended, RecordsPastTwoGiBAreListed) {
  ASSERT_TRUE(scratch.ok());
  dir = scratch.path();
  constexpr int files = 12;
  json desc = tx::testing::four_subject_board(files, "A file far into the data file");
  desc["files"][4]["gap_before"] = 0x80000000u;  // F100004 and on: past 2 GiB
  desc["files"][9]["gap_before"] = 0x70000000u;  // F100009 and on: past 3.75 GiB
  desc["text_files"] = {{{"path", "C:\\BBS\\TX.CFG"}, {"text", default_config()}}};
  std::string error;
  ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;
  fs::create_directories(dir + "/OUT");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/BBS/DATA/FILES.DAT").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0xF0000000ll);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the data file takes its full size on disk";

  const std::string log = dir + "/run.log";
  const outcome o = run("TX_LOG=" + log);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(read_file(log).find(" with exit code 0: 11 listings written, 0 up to date, 0 failed; "
                                "12 files, 12,000 bytes listed; "),
            std::string::npos)
      << read_file(log);
  const std::string master = read_file(out("ALL.TXT"));
  for (int i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(100000 + i) + ".ZIP";
    EXPECT_NE(master.find(name), std::string::npos) << name;
    EXPECT_NE(read_file(out("S" + std::to_string(1 + i % 4) + ".TXT")).find(name),
              std::string::npos)
        << name;
  }
}
}  // namespace
