// `tallydex --check` against the run it stands for: over boards built by mkfilebase with
// one fault each, the check and a headless run end with the same exit code, and each says
// the fault on stderr. The check writes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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

  // Builds the board afresh with the given configuration, filebase damage and file count.
  void build(const std::string& config, const json& damage, int files = 6) {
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
    if (!damage.is_null()) desc["filebase"] = {{"damage", damage}};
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
  json damage;               // filebase damage, null for none
  int code;                  // what both end with
  std::string check_says;    // a part of the check's stderr ("" for nothing at all)
  std::string run_says;      // a part of the run's stderr ("" for nothing at all)
};

TEST_F(CheckAgrees, CheckAndRunEndWithTheSameCodeAndSayTheFault) {
  const std::string cfg = "C:\\BBS\\TX.CFG";
  const std::string refused_area = cfg + ":4: error: AREA line whose forum number is not a number is skipped: "
                                         "\"AREA words CONDENSED C:\\OUT\\W.TXT\"";
  const std::string refused_subject = cfg + ":4: error: SUBJECT line whose number is beyond 65535 is skipped: "
                                            "\"SUBJECT 4294967296 RAW r.txt\"";
  const std::string long_line = cfg + ":2: error: line longer than 511 characters is skipped whole: \"MASTER RAW C:\\OUT\\" +
                                std::string(42, 'R') + "\"";
  const json member_damage = {{{"index", "sub_idx"}, {"level", 0}, {"ordinal", 0}, {"field", "member"}, {"value", 3}}};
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
       "tallydex: error: Can't create output file " + board_ + "/BBS/DATA: Is a directory"},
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
       "C:\\NOWHERE\\files: error: the filebase cannot be opened", "tallydex: error: Can't open filebase"},
      {"area without a file directory", sound + "AREA 7 CONDENSED C:\\OUT\\SEVEN.TXT\n", nullptr, 1,
       cfg + ": error: no GEN directory for area 7", "tallydex: error: No GEN directory specified for area 7"},
      {"damaged subject index", sound, member_damage, 2,
       "tallydex: error: the filebase index sub_idx of " + board_ + "/BBS/DATA/FILES.IDX cannot be walked (area 1, "
       "subject 1): ISAM error 231 (damaged index node)",
       "tallydex: error: ISAM fatal error #231 in the filebase"},
  };
  for (const broken& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.config, c.damage);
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
            "): ISAM error 36 (the file ends sooner than the index says)\n";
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
