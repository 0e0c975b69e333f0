// build/tallydex over a filebase whose index is damaged, and over one that another program
// changes while the run reads it, run as cron runs it. What a sysop must be able to trust:
// exit 0 only for right listings; a listing cut short by the index never replaces the old
// one, and one written where none existed is dated back so that the next run writes it.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"
#include "tests/driver/small_board.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using tx::testing::read_file;

// Every regular file directly in dir: name -> contents.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path());
  }
  return files;
}

std::int64_t mtime_of(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return -1;
  return sb.st_mtime;
}

void date_back_all(const std::string& dir) {
  const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  for (const auto& e : fs::directory_iterator(dir)) {
    ::utimensat(AT_FDCWD, e.path().c_str(), epoch, 0);
  }
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// Where index member `member` of an index file has its leaves: the root's position and the
// positions of the leftmost leaf and its right neighbour (uncompressed nodes without
// duplicates, as mkfilebase writes them by default).
struct index_nodes {
  std::uint32_t root = 0;
  std::uint32_t first_leaf = 0;
  std::uint32_t second_leaf = 0;
};

index_nodes find_nodes(const std::string& idx, int member) {
  index_nodes n;
  n.root = u32_at(idx, 64 * member + 40);
  std::uint32_t at = n.root;
  for (int depth = 0; depth < 8 && idx.at(at + 12) != 1; ++depth) at = u32_at(idx, at + 14);
  n.first_leaf = at;
  n.second_leaf = u32_at(idx, at);
  return n;
}

// Flips bit `mask` of the byte at `offset` of the file at `path`.
void flip_bit(const std::string& path, std::uint32_t offset, unsigned char mask) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(offset);
  char c = 0;
  f.get(c);
  f.seekp(offset);
  f.put(static_cast<char>(c ^ mask));
}

struct outcome {
  int code = -1;
  std::string out;
  std::string err;
};

constexpr int sub_member = 1;   // the subject index's member number in FILES.IDX
constexpr int date_member = 2;  // the date index's
constexpr unsigned char member_byte = 13;  // a node's owning member number

// A board with one area of four subjects, listed at every level with NEW listings and
// bulletins; the configuration is C:\BBS\TX.CFG, the listings are in C:\OUT.
class damage : public ::testing::Test {
 protected:
  void build(int files, const json& filebase = json::object()) {
    scratch = std::make_unique<tx::testing::temp_dir>("tx-damage");  // a fresh board each time
    ASSERT_TRUE(scratch->ok());
    dir = scratch->path();
    json desc = tx::testing::four_subject_board(files, "A file with a summary line");
    desc["filebase"] = filebase;
    desc["text_files"] = {{{"path", "C:\\BBS\\TX.CFG"}, {"text", config}}};
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;
    fs::create_directories(dir + "/OUT");
    idx = dir + "/BBS/DATA/FILES.IDX";
  }

  outcome run() const {
    const std::string cmd = "cd " + dir + " && exec env TX_DRIVE_C=" + dir +
                            " ASAN_OPTIONS=verify_asan_link_order=0 " + TALLYDEX_BIN +
                            " 'C:\\BBS\\TX.CFG' </dev/null >" + dir + "/stdout.txt 2>" + dir +
                            "/stderr.txt";
    const int status = std::system(cmd.c_str());
    outcome o;
    if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
    o.out = read_file(dir + "/stdout.txt");
    o.err = read_file(dir + "/stderr.txt");
    return o;
  }

  std::string out(const std::string& name) const { return dir + "/OUT/" + name; }

  std::string config =
      "MASTER CONDENSED C:\\OUT\\ALL.TXT ENHANCED C:\\OUT\\ALL.LNG NEW C:\\OUT\\ALLNEW.TXT 30 "
      "BULLETIN C:\\OUT\\ALL.ANS\n"
      "AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT NEW C:\\OUT\\TOOLSNEW.TXT 30 BULLETIN "
      "C:\\OUT\\TOOLS.ANS\n"
      "SUBJECT ALL CONDENSED C:\\OUT\\S%d.TXT\n";
  std::unique_ptr<tx::testing::temp_dir> scratch;
  std::string dir;  // scratch's path once built
  std::string idx;
};

// One way of damaging FILES.IDX, the stderr line it gives, and the listings the damage
// feeds (every other listing is written as usual).
struct damage_case {
  const char* what;
  std::function<void(const std::string& idx)> apply;
  const char* error_line;  // after "tallydex: error: " and the index file's host path
  std::vector<std::string> cut;
  // Listings that a first run over the damaged filebase does not create: NEW listings that
  // the cut date scan finds nothing new for.
  std::vector<std::string> not_created = {};
};

const std::vector<std::string> every_listing = {"ALL.TXT",   "ALL.LNG",      "ALLNEW.TXT",
                                                "ALL.ANS",   "TOOLS.TXT",    "TOOLSNEW.TXT",
                                                "TOOLS.ANS", "S1.TXT",       "S2.TXT",
                                                "S3.TXT",    "S4.TXT"};

std::vector<damage_case> damage_cases() {
  return {
      {"truncated to 10240 bytes",
       [](const std::string& idx) { ASSERT_EQ(::truncate(idx.c_str(), 10240), 0); },
       "Can't read the subject index (sub_idx) of the filebase ", every_listing,
       {"TOOLSNEW.TXT"}},
      {"a bit flipped in the subject index's root",
       [](const std::string& idx) {
         flip_bit(idx, find_nodes(read_file(idx), sub_member).root + member_byte, 0x04);
       },
       "Can't read the subject index (sub_idx) of the filebase ", every_listing},
      // The walk of subject 1 leaves the first leaf and meets the damaged one: what it
      // listed before stays out of every listing it fed.
      {"a bit flipped in the subject index's second leaf",
       [](const std::string& idx) {
         flip_bit(idx, find_nodes(read_file(idx), sub_member).second_leaf + member_byte, 0x04);
       },
       "Can't read the subject index (sub_idx) of the filebase ",
       {"ALL.TXT", "ALL.LNG", "ALLNEW.TXT", "ALL.ANS", "TOOLS.TXT", "TOOLSNEW.TXT", "TOOLS.ANS",
        "S1.TXT"}},
      // The date scan decides which NEW listings get a section of a subject: only they are
      // held back; the subject walk is sound and every other listing is written.
      {"a bit flipped in the date index's root",
       [](const std::string& idx) {
         flip_bit(idx, find_nodes(read_file(idx), date_member).root + member_byte, 0x04);
       },
       "Can't read the date index (date_idx) of the filebase ", {"ALLNEW.TXT", "TOOLSNEW.TXT"},
       {"TOOLSNEW.TXT"}},
  };
}

bool is_cut(const damage_case& c, const std::string& name) {
  for (const std::string& n : c.cut) {
    if (n == name) return true;
  }
  return false;
}

// Over listings of a sound filebase (dated back, so that none is up to date): the cut ones
// keep their bytes and their date, the others are written anew; exit 2 with the error
// said once. A first run over the damaged filebase writes every listing, the cut ones dated
// back to the epoch.
TEST_F(damage, DamagedIndexKeepsOldListingsAndEndsWithExitCode2) {
  for (const damage_case& c : damage_cases()) {
    SCOPED_TRACE(c.what);
    build(400);
    ASSERT_FALSE(HasFatalFailure());
    outcome o = run();
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.err, "");
    const std::string sound_idx = read_file(idx);
    date_back_all(dir + "/OUT");
    const auto old = snapshot(dir + "/OUT");
    ASSERT_EQ(old.size(), every_listing.size());

    c.apply(idx);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(read_file(idx), sound_idx);
    o = run();
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_EQ(o.out, "");
    const std::string line = std::string("tallydex: error: ") + c.error_line + idx;
    EXPECT_EQ(o.err.rfind("tallydex: error: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(line + ": ISAM error "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("); the listings it fed do not replace the old ones"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find(line), o.err.rfind(line)) << "said once: " << o.err;
    const auto after = snapshot(dir + "/OUT");
    EXPECT_EQ(after.size(), old.size()) << "no temporary file is left";
    for (const std::string& name : every_listing) {
      SCOPED_TRACE(name);
      if (is_cut(c, name)) {
        EXPECT_EQ(after.at(name), old.at(name));
        EXPECT_EQ(mtime_of(out(name)), 0);
      } else {
        EXPECT_NE(mtime_of(out(name)), 0);
      }
    }

    // A first run over the damaged filebase: every listing is there, the cut ones dated back.
    for (const std::string& name : every_listing) fs::remove(out(name));
    o = run();
    EXPECT_EQ(o.code, 2) << o.err;
    for (const std::string& name : every_listing) {
      SCOPED_TRACE(name);
      bool created = true;
      for (const std::string& n : c.not_created) created = created && n != name;
      if (!created) {
        EXPECT_FALSE(fs::exists(out(name)));
      } else {
        EXPECT_EQ(mtime_of(out(name)) == 0, is_cut(c, name)) << mtime_of(out(name));
      }
    }
    TearDown();
    dir.clear();
  }
}

// A cut walk lists what it read before the damage in no listing that replaces an old one,
// but a listing written where none stood shows the entries read before the cut and the
// box totals of what it listed.
TEST_F(damage, SecondLeafDamageListsTheFirstLeafOnlyInANewDatedBackListing) {
  build(400);
  ASSERT_FALSE(HasFatalFailure());
  flip_bit(idx, find_nodes(read_file(idx), sub_member).second_leaf + member_byte, 0x04);
  const outcome o = run();
  EXPECT_EQ(o.code, 2) << o.err;
  const std::string s1 = read_file(out("S1.TXT"));
  EXPECT_NE(s1.find("F100000.ZIP"), std::string::npos) << "the first leaf is listed";
  EXPECT_EQ(s1.find("F100396.ZIP"), std::string::npos) << "the walk ended at the damage";
  EXPECT_EQ(mtime_of(out("S1.TXT")), 0);
}

// The web pages and feeds fed by a cut walk keep their old bytes, as the listings do: the
// subject index's damage holds back every page and feed of the walk; the date index's holds
// back the feeds, whose subjects the date scan chooses as it does for the NEW listings, and
// leaves the pages, which the scan does not choose, to be written anew.
TEST_F(damage, DamagedIndexKeepsOldWebPagesAndFeeds) {
  const struct {
    const char* what;
    int member;
    std::vector<std::string> kept;
  } cases[] = {
      {"subject index", sub_member, {"ALL.TXT", "ALL.HTM", "ALL.XML", "TOOLS.HTM", "TOOLS.XML", "S1.HTM"}},
      {"date index", date_member, {"ALL.XML", "TOOLS.XML"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config =
        "MASTER CONDENSED C:\\OUT\\ALL.TXT HTML C:\\OUT\\ALL.HTM FEED C:\\OUT\\ALL.XML 30\n"
        "AREA 1 HTML C:\\OUT\\TOOLS.HTM FEED C:\\OUT\\TOOLS.XML 30\n"
        "SUBJECT 1 HTML C:\\OUT\\S1.HTM\n";
    build(400);
    ASSERT_FALSE(HasFatalFailure());
    outcome o = run();
    ASSERT_EQ(o.code, 0) << o.err;
    date_back_all(dir + "/OUT");
    const auto old = snapshot(dir + "/OUT");
    flip_bit(idx, find_nodes(read_file(idx), c.member).root + member_byte, 0x04);
    o = run();
    EXPECT_EQ(o.code, 2) << o.err;
    const auto after = snapshot(dir + "/OUT");
    EXPECT_EQ(after.size(), old.size()) << "no temporary file is left";
    for (const auto& [name, bytes] : old) {
      SCOPED_TRACE(name);
      const bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      if (kept) {
        EXPECT_EQ(after.at(name), bytes);
      }
      EXPECT_EQ(mtime_of(out(name)) == 0, kept);
    }
    TearDown();
    dir.clear();
  }
}

// Records that the date scan cannot read (the data file's header puts its end before
// them; the subject walk reads them whole and lists them): the scan's error is said with
// its count, and the master NEW listing, which the scan decides, is dated back. No area
// NEW listing is started, as nothing was found new; the other listings are written as
// usual.
TEST_F(damage, UnreadableRecordsInTheDateScanDateTheNewListingBack) {
  build(40, {{"data_header", {{"logical_end", 100}}}});
  ASSERT_FALSE(HasFatalFailure());
  const outcome o = run();
  EXPECT_EQ(o.code, 2) << o.err;
  EXPECT_EQ(o.err, "tallydex: error: Can't read a file entry of the filebase " + dir +
                       "/BBS/DATA/FILES.DAT: ISAM error code 30 (4 times)\n");
  EXPECT_EQ(mtime_of(out("ALLNEW.TXT")), 0);
  EXPECT_FALSE(fs::exists(out("TOOLSNEW.TXT")));
  for (const char* name : {"ALL.TXT", "ALL.LNG", "ALL.ANS", "TOOLS.TXT", "TOOLS.ANS", "S1.TXT"}) {
    EXPECT_GT(mtime_of(out(name)), 0) << name;
  }
  EXPECT_NE(read_file(out("S1.TXT")).find("F100036.ZIP"), std::string::npos);
}

// Sound boards give no error anywhere: empty, tiny, and trees of many small leaves (with
// and without key compression), where the walks meet the ends of leaves and of the index
// in every place.
TEST_F(damage, SoundBoardsGiveNoError) {
  const struct {
    int files;
    json filebase;
  } boards[] = {
      {0, json::object()},
      {1, json::object()},
      {7, {{"leaf_keys", 2}, {"branch_keys", 2}}},
      {400, {{"leaf_keys", 3}, {"branch_keys", 3}, {"compression", 12}}},
      {400, {{"node_size", 128}, {"compression", 4}}},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(b.filebase.dump() + " " + std::to_string(b.files));
    build(b.files, b.filebase);
    ASSERT_FALSE(HasFatalFailure());
    const outcome o = run();
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    TearDown();
    dir.clear();
  }
}

// Ends the run it holds (by its process id) when a failed check leaves it running.
struct child_guard {
  pid_t pid = 0;
  ~child_guard() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// One way a board program changes the filebase while it is read.
struct change_case {
  const char* what;
  const char* file;  // under BBS/DATA
  std::function<void(const std::string& path)> apply;
};

// The master CONDENSED listing is a FIFO that the test reads: the run cannot finish before
// the test has drained it, so the filebase is changed while the run reads it, every time.
// The run ends with exit 2, says so once, and dates back the listings it put in place.
TEST_F(damage, FilebaseChangedDuringTheRunDatesTheListingsBack) {
  const std::vector<change_case> cases = {
      {"no change", nullptr, nullptr},
      {"FILES.IDX replaced", "FILES.IDX",
       [](const std::string& path) {
         fs::copy_file(path, path + ".new");
         fs::rename(path + ".new", path);
       }},
      {"FILES.DAT written in place", "FILES.DAT",
       [](const std::string& path) {
         const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       }},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    build(1500);
    ASSERT_FALSE(HasFatalFailure());
    const std::string fifo = out("ALL.TXT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETPIPE_SZ, 4096);  // the run blocks as soon as it can

    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string cmd = "cd " + dir + " && exec env TX_DRIVE_C=" + dir +
                              " ASAN_OPTIONS=verify_asan_link_order=0 " + TALLYDEX_BIN +
                              " 'C:\\BBS\\TX.CFG' </dev/null >" + dir + "/stdout.txt 2>" +
                              dir + "/stderr.txt";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    child_guard guard{pid};
    // The first bytes of the master listing: the run has opened the filebase and is
    // listing. (The long time-out only catches a hang.)
    std::string listed;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 120000), 1);
    ssize_t n = ::read(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    listed.append(buf, static_cast<std::size_t>(n));
    if (c.apply) c.apply(dir + "/BBS/DATA/" + c.file);
    ASSERT_FALSE(HasFatalFailure());
    for (;;) {
      p = {fd, POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, 120000), 1);
      n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) continue;
      listed.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    guard.pid = 0;
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = read_file(dir + "/stderr.txt");
    EXPECT_NE(listed.find("F101499.ZIP"), std::string::npos) << "the whole listing was read";
    if (c.apply == nullptr) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << err;
      EXPECT_EQ(err, "");
      EXPECT_NE(mtime_of(out("TOOLS.TXT")), 0);
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 2) << err;
      EXPECT_EQ(err, "tallydex: error: The filebase changed while the run read it (" + dir +
                         "/BBS/DATA/" + c.file +
                         "); the listings written are dated back so that the next run writes "
                         "them again\n");
      for (const char* name : {"ALL.LNG", "ALLNEW.TXT", "ALL.ANS", "TOOLS.TXT", "TOOLSNEW.TXT",
                               "TOOLS.ANS", "S1.TXT", "S4.TXT"}) {
        EXPECT_EQ(mtime_of(out(name)), 0) << name;
      }
    }
    TearDown();
    dir.clear();
  }
}

}  // namespace
