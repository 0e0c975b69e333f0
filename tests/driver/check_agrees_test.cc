// `tallydex --check` against the run it stands for: over boards built by mkfilebase with
// one fault each, the check and a headless run end with the same exit code, and each says
// the fault on stderr. The check writes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"
#include "tests/driver/small_board.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using tx::testing::read_file;

// Every file under dir with its size and modification time.
std::map<std::string, std::string> tree_state(const std::string& dir) {
  std::map<std::string, std::string> state;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat sb;
    if (::lstat(e.path().c_str(), &sb) != 0) continue;
    state[e.path().string()] = std::to_string(sb.st_size) + " " + std::to_string(sb.st_mtim.tv_sec) + "." +
                               std::to_string(sb.st_mtim.tv_nsec);
  }
  return state;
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

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// Index members of FILES.IDX and where their nodes keep what the cases damage.
constexpr int sub_member = 1;
constexpr int date_member = 2;
constexpr std::uint32_t member_byte = 13;  // a node's owning member number

// The root of index member `member` of the index file image `idx`.
std::uint32_t root_of(const std::string& idx, int member) { return u32_at(idx, 64 * member + 40); }

// The leftmost leaf of index member `member` (nodes without duplicates, as mkfilebase
// writes them by default).
std::uint32_t first_leaf_of(const std::string& idx, int member) {
  std::uint32_t at = root_of(idx, member);
  for (int depth = 0; depth < 8 && idx.at(at + 12) != 1; ++depth) at = u32_at(idx, at + 14);
  return at;
}

// Another user, who owns the links planted in a shared folder.
constexpr uid_t other_user = 65534;

struct outcome {
  int code = -1;
  std::string err;
};

// The board of one case: area 1 with two subjects and a few files, the configuration
// C:\BBS\TX.CFG, a HEADER file and an ignore file; listings go to C:\OUT.
class CheckAgrees : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_dir_.ok() && io_dir_.ok());
    board_ = board_dir_.path();
    io_ = io_dir_.path();
  }

  // Builds the board afresh with the given configuration, filebase settings (as in a
  // description's "filebase": layout and damage) and file count.
  void build(const std::string& config, const json& filebase, int files = 6) {
    fs::remove_all(board_);
    json desc = {{"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
                 {"areas", {{{"number", 1}, {"name", "Tools"}, {"dir", "C:\\BBS\\TOOLS"},
                             {"subjects", {{{"number", 1}, {"title", "One"}}, {{"number", 2}, {"title", "Two"}}}}}}},
                 {"file_defaults", {{"area", 1}, {"upload_days_ago", 3}, {"size", 1000}}},
                 {"text_files", {{{"path", "C:\\BBS\\TX.CFG"}, {"text", config}},
                                 {{"path", "C:\\BBS\\HDR.TXT"}, {"text", "Our files\r\n"}},
                                 {{"path", "C:\\BBS\\SKIP.LST"}, {"text", "ALL.TXT\r\n"}}}}};
    for (int i = 0; i < files; ++i) {
      desc["files"].push_back({{"name", "F" + std::to_string(i) + ".ZIP"}, {"subject", 1 + i % 2}});
    }
    if (!filebase.is_null()) desc["filebase"] = filebase;
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board(desc, board_, &error, nullptr)) << error;
    fs::create_directories(board_ + "/OUT");
  }

  // Runs tallydex with `args` from the board's folder, stdin not a terminal.
  outcome run(const std::string& args) const {
    const std::string cmd = "cd " + board_ + " && TX_DRIVE_C=" + board_ + " " + TALLYDEX_BIN + " " + args +
                            " </dev/null >" + io_ + "/out 2>" + io_ + "/err";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(io_ + "/err")};
  }

  tx::testing::temp_dir board_dir_{"tx-check-board"};  // the board, built afresh by build()
  tx::testing::temp_dir io_dir_{"tx-check-io"};        // the runs' stdout, stderr and codes
  std::string board_, io_;                             // their paths
};

// The configuration every case starts from: sound, listed at every level.
const std::string sound =
    "MASTER CONDENSED C:\\OUT\\ALL.TXT\n"
    "AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT HEADER C:\\BBS\\HDR.TXT\n"
    "SUBJECT ALL CONDENSED C:\\OUT\\S%d.TXT\n";

struct broken {
  const char* name;
  std::string config;
  json filebase;             // the description's "filebase" (layout, damage), null for none
  int code;                  // what both end with
  std::string check_says;    // a part of the check's stderr ("" for nothing at all)
  std::string run_says;      // a part of the run's stderr ("" for nothing at all)
  int files = 6;             // files on the board
  // Done to the board once it is built (the board's folder), or null.
  std::function<void(const std::string& board)> spoil = nullptr;
  bool needs_root = false;   // gives a link to another user
};

// Plants a symbolic link at C:\OUT\TOOLS.TXT to the file SECRET, owned by `owner`, in an
// output folder that everyone may write (sticky, as shared upload folders are).
void plant_link(const std::string& board, uid_t owner) {
  const std::string secret = board + "/SECRET";
  { std::ofstream(secret) << "secret"; }
  ASSERT_EQ(::chmod((board + "/OUT").c_str(), 01777), 0);
  const std::string link = board + "/OUT/TOOLS.TXT";
  ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

TEST_F(CheckAgrees, CheckAndRunEndWithTheSameCodeAndSayTheFault) {
  const std::string cfg = "C:\\BBS\\TX.CFG";
  const std::string refused_area = cfg + ":4: error: AREA line whose forum number is not a number is skipped: "
                                         "\"AREA words CONDENSED C:\\OUT\\W.TXT\"";
  const std::string refused_subject = cfg + ":4: error: SUBJECT line whose number is beyond 65535 is skipped: "
                                            "\"SUBJECT 4294967296 RAW r.txt\"";
  const std::string long_line = cfg + ":2: error: line longer than 511 characters is skipped whole: \"MASTER RAW C:\\OUT\\" +
                                std::string(42, 'R') + "\"";
  const json member_damage = {
      {"damage", {{{"index", "sub_idx"}, {"level", 0}, {"ordinal", 0}, {"field", "member"}, {"value", 3}}}}};
  // The sound configuration with another line for area 1.
  auto with_area = [](const std::string& line) {
    std::string config = sound;
    const std::size_t at = config.find("AREA 1 ");
    return config.replace(at, config.find('\n', at) - at, line);
  };
  const std::string idx = board_ + "/BBS/DATA/FILES.IDX";
  const std::string dat = board_ + "/BBS/DATA/FILES.DAT";
  const std::string tools = board_ + "/OUT/TOOLS.TXT";
  const broken cases[] = {
      {"sound", sound, nullptr, 0, "", ""},
      {"mistyped keyword (a warning only)", "MASTR RAW C:\\OUT\\ALL.RAW\n" + sound, nullptr, 0,
       cfg + ":1: warning: \"MASTR\" is not a keyword", cfg + ":1: warning: \"MASTR\" is not a keyword"},
      {"AREA words", sound + "AREA words CONDENSED C:\\OUT\\W.TXT\n", nullptr, 2, refused_area, refused_area},
      {"SUBJECT number beyond 16 bits", sound + "SUBJECT 4294967296 RAW r.txt\n", nullptr, 2, refused_subject,
       refused_subject},
      {"line of 1,000 characters", "BOARD \"B\"\nMASTER RAW C:\\OUT\\" + std::string(982, 'R') + "\n" + sound,
       nullptr, 2, long_line, long_line},
      {"MAIN without its folder", "MAIN\n" + sound, nullptr, 2, cfg + ":1: error: MAIN without a folder is skipped",
       cfg + ":1: error: MAIN without a folder is skipped"},
      {"listing in a folder that does not exist", sound + "MASTER RAW C:\\NOPE\\ALL.RAW\n", nullptr, 2,
       "tallydex: error: output file C:\\NOPE\\ALL.RAW (" + board_ + "/NOPE/ALL.RAW) cannot be created: its folder "
       "does not exist",
       "tallydex: error: Can't create output file " + board_ + "/NOPE/ALL.RAW"},
      {"listing at the name of a folder", sound + "MASTER RAW C:\\BBS\\DATA\n", nullptr, 2,
       "tallydex: error: output file C:\\BBS\\DATA (" + board_ + "/BBS/DATA) cannot be written: it is a folder",
       "tallydex: error: Can't open output file " + board_ + "/BBS/DATA: Is a directory"},
      {"listing naming an input", sound + "MASTER RAW C:\\BBS\\TX.CFG\n", nullptr, 2,
       "tallydex: error: output file C:\\BBS\\TX.CFG (" + board_ + "/BBS/TX.CFG) is one of the run's inputs",
       "tallydex: error: Output file " + board_ + "/BBS/TX.CFG is one of the run's inputs"},
      {"HEADER file missing", sound + "AREA 1 CONDENSED C:\\OUT\\T1.TXT HEADER C:\\BBS\\NOHDR.TXT\n", nullptr, 2,
       "C:\\BBS\\NOHDR.TXT: error: HEADER file cannot be opened (" + board_ + "/BBS/NOHDR.TXT: No such file",
       "tallydex: error: Can't open header file " + board_ + "/BBS/NOHDR.TXT: No such file"},
      {"ignore file missing", "IGNORE @C:\\BBS\\NOSKIP.LST\n" + sound, nullptr, 2,
       cfg + ":1: error: ignore file C:\\BBS\\NOSKIP.LST cannot be opened",
       "tallydex: error: Can't open ignore file " + board_ + "/BBS/NOSKIP.LST"},
      {"filebase that does not open", "MAIN C:\\NOWHERE\n" + sound, nullptr, 5,
       "tallydex: error: the filebase " + board_ + "/NOWHERE/files.DAT cannot be opened",
       "tallydex: error: Can't open filebase"},
      {"area without a file directory", sound + "AREA 7 CONDENSED C:\\OUT\\SEVEN.TXT\n", nullptr, 1,
       cfg + ": error: no GEN directory for area 7", "tallydex: error: No GEN directory specified for area 7"},
      // What a run leaves alone today is said as a warning only: a NEW listing while no
      // file is new for it (the files are 3 days old), an area listing newer than its files.
      {"NEW listing in a folder that does not exist, nothing new",
       with_area("AREA 1 CONDENSED C:\\OUT\\TOOLS.TXT NEW C:\\NOPE\\NEW.TXT 1"), nullptr, 0,
       "tallydex: warning: output file C:\\NOPE\\NEW.TXT (" + board_ + "/NOPE/NEW.TXT) cannot be created: its "
       "folder does not exist; a run creates it once a file is new for it\n",
       ""},
      {"area listing naming an input newer than its files", with_area("AREA 1 CONDENSED C:\\BBS\\DATA\\forum.dat"),
       nullptr, 0,
       "tallydex: warning: output file C:\\BBS\\DATA\\forum.dat (" + board_ + "/BBS/DATA/forum.dat) is one of the "
       "run's inputs; a run does not write it; a run leaves it as it is while it is newer than its files\n",
       ""},
      {"damaged subject index", sound, member_damage, 2,
       "tallydex: error: the filebase index sub_idx of " + idx + " cannot be walked (area 1, subject 1): ISAM error "
       "231 (internal error: a node owned by another index)",
       "tallydex: error: Can't read the subject index (sub_idx) of the filebase " + idx + ": ISAM error 231 ("},
      {"index cut to 10240 bytes", sound, nullptr, 2,
       "tallydex: error: the filebase index sub_idx of " + idx + " cannot be walked (area 1, subject 1): ISAM error "
       "36 (fewer bytes read than asked: the file ends too soon)",
       "tallydex: error: Can't read the subject index (sub_idx) of the filebase " + idx + ": ISAM error 36 (", 400,
       [](const std::string& board) { fs::resize_file(board + "/BBS/DATA/FILES.IDX", 10240); }},
      {"a bit flipped in the subject index's root", sound, nullptr, 2,
       "tallydex: error: the filebase index sub_idx of " + idx + " cannot be walked (area 1, subject 1): ISAM error ",
       "tallydex: error: Can't read the subject index (sub_idx) of the filebase " + idx + ": ISAM error ", 400,
       [](const std::string& board) {
         const std::string path = board + "/BBS/DATA/FILES.IDX";
         flip_bit(path, root_of(read_file(path), sub_member) + member_byte, 0x04);
       }},
      // The run's date scan stops at each subject's newest file; damage behind it changes
      // no listing, and the check does not walk there either.
      {"a bit flipped in the date index behind the newest files", sound, nullptr, 0, "", "", 400,
       [](const std::string& board) {
         const std::string path = board + "/BBS/DATA/FILES.IDX";
         flip_bit(path, first_leaf_of(read_file(path), date_member) + member_byte, 0x04);
       }},
      // Records beyond the end the data file's header gives: the subject walk reads them
      // whole, the date scan cannot.
      {"records the date scan cannot read", sound, {{"data_header", {{"logical_end", 100}}}}, 2,
       "tallydex: error: a file entry of the filebase " + dat + " cannot be read (area 1, subject 1 in the date "
       "index's order): ISAM error 30 (a record position beyond the end of the data)",
       "tallydex: error: Can't read a file entry of the filebase " + dat + ": ISAM error code 30", 40},
      {"another user's link at a listing's name in a shared folder", sound, nullptr, 2,
       "tallydex: error: output file C:\\OUT\\TOOLS.TXT (" + tools + ") cannot be written: symbolic link " + tools +
       " is not followed: its owner (uid 65534) is neither this user nor the owner of its folder",
       "tallydex: error: Can't open output file " + tools + ": symbolic link " + tools + " not followed", 6,
       [](const std::string& board) { plant_link(board, other_user); }, true},
      {"our own link at a listing's name in a shared folder", sound, nullptr, 0, "", "", 6,
       [](const std::string& board) { plant_link(board, ::geteuid()); }},
      {"FIFO at a listing's name that no process reads", sound, nullptr, 2,
       "tallydex: error: output file C:\\OUT\\TOOLS.TXT (" + tools + ") is a FIFO: a run fails at once unless a "
       "process reads it when the run opens it",
       "tallydex: error: Can't open output file " + tools + ": no process reads the FIFO", 6,
       [](const std::string& board) { ASSERT_EQ(::mkfifo((board + "/OUT/TOOLS.TXT").c_str(), 0644), 0); }},
  };
  for (const broken& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root gives a link to another user
    build(c.config, c.filebase, c.files);
    ASSERT_FALSE(HasFatalFailure());
    if (c.spoil) c.spoil(board_);
    ASSERT_FALSE(HasFatalFailure());
    const auto before = tree_state(board_);
    const outcome check = run("--check '" + cfg + "'");
    EXPECT_EQ(tree_state(board_), before) << "the check wrote, created or dated a file";
    const outcome listed = run("'" + cfg + "'");
    EXPECT_EQ(check.code, c.code) << check.err;
    EXPECT_EQ(listed.code, c.code) << listed.err;
    if (c.check_says.empty()) {
      EXPECT_EQ(check.err, "");
    } else {
      EXPECT_NE(check.err.find(c.check_says), std::string::npos) << check.err;
    }
    if (c.run_says.empty()) {
      EXPECT_EQ(listed.err, "");
    } else {
      EXPECT_NE(listed.err.find(c.run_says), std::string::npos) << listed.err;
    }
  }
}

TEST_F(CheckAgrees, TruncatedIndexIsSaidWithTheFirstProblemsAndTheirCount) {
  // Four subjects, each walked in sub_idx and date_idx: eight walks that end in the cut.
  build(sound + "SUBJECT 3 RAW C:\\OUT\\S3.RAW\nSUBJECT 4 RAW C:\\OUT\\S4.RAW\n", nullptr, 400);
  const std::string idx = board_ + "/BBS/DATA/FILES.IDX";
  fs::resize_file(idx, 4096);
  const outcome check = run("--check 'C:\\BBS\\TX.CFG'");
  EXPECT_EQ(check.code, 2);
  // The first five problems in the order of the walks, then the count.
  const std::pair<int, const char*> first[] = {
      {1, "sub_idx"}, {1, "date_idx"}, {2, "sub_idx"}, {2, "date_idx"}, {3, "sub_idx"}};
  std::string said;
  for (const auto& [subject, index] : first) {
    said += "tallydex: error: the filebase index " + std::string(index) + " of " + idx +
            " cannot be walked (area 1, subject " + std::to_string(subject) +
            "): ISAM error 36 (fewer bytes read than asked: the file ends too soon)\n";
  }
  said += "tallydex: error: 8 problems in all in the indexes and records of the filebase " + idx +
          "; a run lists what it can read and ends with exit code 2\n";
  EXPECT_EQ(check.err, said);
}

TEST_F(CheckAgrees, LockOfARunningRunIsSaidButNotCounted) {
  build(sound, nullptr);
  // A run in progress holds the board's lock (flock on nebbbs.cnf) for a second.
  const std::string holder = "cd " + board_ + " && flock nebbbs.cnf sleep 1 & sleep 0.3; ";
  const std::string cmd = holder + "cd " + board_ + " && TX_DRIVE_C=" + board_ + " " + TALLYDEX_BIN +
                          " --check 'C:\\BBS\\TX.CFG' </dev/null >" + io_ + "/out 2>" + io_ + "/err; echo $? >" +
                          io_ + "/code; wait";
  ASSERT_TRUE(fs::exists(board_ + "/nebbbs.cnf")) << "the lock file of the board";
  std::system(cmd.c_str());
  EXPECT_EQ(read_file(io_ + "/code"), "0\n") << read_file(io_ + "/err");
  EXPECT_EQ(read_file(io_ + "/err"), "tallydex: warning: another run over this board holds its lock on " + board_ +
                                         "/nebbbs.cnf; a run started now would end with exit code 6\n");
}

}  // namespace
