// The command line of build/tallydex, run as a process with stdin not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"

namespace {

using tx::testing::temp_dir;

struct run_outcome {
  int code;
  std::string err;
};

// Runs tallydex in dir with stdin from /dev/null and returns its exit code and stderr;
// what it writes to stdout lands in dir/stdout.txt.
run_outcome run(const std::string& args, const std::string& dir, const std::string& env = "") {
  std::string cmd = "cd " + dir + " && " + env + " " + std::string(TALLYDEX_BIN) + " " + args +
                    " </dev/null 2>&1 >" + dir + "/stdout.txt";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(CommandLine, WrongArgumentCountShowsUsage) {
  const temp_dir dir("tx-cli-usage");
  ASSERT_TRUE(dir.ok());
  for (const char* args : {"", "one two"}) {
    run_outcome r = run(args, dir.path());
    EXPECT_EQ(r.code, 4) << args;
    EXPECT_NE(r.err.find("USAGE : tallydex <configuration_file>"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, MissingConfigurationFileNamesThePathAsTyped) {
  const temp_dir dir("tx-cli-missing");
  ASSERT_TRUE(dir.ok());
  run_outcome r = run("'no\\such.cfg'", dir.path());
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err,
            "tallydex: error: Can't open parameter file no\\such.cfg (no/such.cfg): No such "
            "file or directory\n");
}

TEST(Run, InternalIsamErrorsAreShownAndTheRunGoesOn) {
  const temp_dir scratch("tx-cli-damaged");
  ASSERT_TRUE(scratch.ok());
  const std::string dir = scratch.file("board");
  // A subject index leaf that claims to belong to another index member.
  const nlohmann::json desc = {
      {"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
      {"areas", {{{"number", 1}, {"name", "Tools"}, {"dir", "C:\\BBS\\TOOLS"},
                  {"subjects", {{{"number", 1}, {"title", "All"}}}}}}},
      {"filebase", {{"damage", {{{"index", "sub_idx"}, {"level", 0}, {"ordinal", 0},
                                 {"field", "member"}, {"value", 3}}}}}},
      {"files", {{{"name", "ONE.ZIP"}, {"area", 1}, {"subject", 1}},
                 {{"name", "TWO.ZIP"}, {"area", 1}, {"subject", 1}}}},
      {"text_files", {{{"path", "C:\\BBS\\TX.CFG"},
                       {"text", "AREA 1 CONDENSED C:\\BBS\\ONE.TXT\n"}}}}};
  std::string error;
  ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;

  run_outcome r = run("'C:\\BBS\\TX.CFG'", dir, "TX_DRIVE_C=" + dir);
  // A damaged filebase: the run finishes, says so once with a count, and ends with 2.
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("tallydex: error: Can't read the subject index (sub_idx) of the "
                       "filebase " + dir + "/BBS/DATA/FILES.IDX: ISAM error 231 (internal "
                       "error: a node owned by another index)"),
            std::string::npos)
      << r.err;
  std::FILE* out = std::fopen((dir + "/stdout.txt").c_str(), "rb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fgetc(out), EOF) << "nothing may be printed behind the screen";
  std::fclose(out);
}

}  // namespace

namespace {

std::string read_all(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

void write_all(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Every file below dir with its size and modification time, one a line.
std::string tree_state(const std::string& dir) {
  const std::string listing = dir + ".state";
  std::system(("cd " + dir + " && find . -type f -printf '%p %s %T@\\n' | sort >" + listing).c_str());
  std::string s = "\n" + read_all(listing);  // every line begins after a newline
  std::remove(listing.c_str());
  return s;
}

TEST(CommandLine, HelpAndVersionPrintToStdoutAndExitZero) {
  const temp_dir scratch("tx-cli-help");
  ASSERT_TRUE(scratch.ok());
  const std::string& dir = scratch.path();
  run_outcome help = run("--help", dir);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  const std::string text = read_all(dir + "/stdout.txt");
  EXPECT_EQ(text.rfind("USAGE : tallydex <configuration_file>\n        tallydex --check <configuration_file>\n", 0), 0u)
      << text;
  run_outcome version = run("--version", dir);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(read_all(dir + "/stdout.txt"), "TALLYDEX 1.3\n");
}

TEST(CommandLine, AnyOtherDoubleDashWordIsAUsageError) {
  const temp_dir scratch("tx-cli-usage");
  ASSERT_TRUE(scratch.ok());
  const std::string& dir = scratch.path();
  for (const char* args : {"--bogus", "--chek TX.CFG", "TX.CFG --help", "--check", "--check a b"}) {
    run_outcome r = run(args, dir);
    EXPECT_EQ(r.code, 4) << args;
    EXPECT_NE(r.err.find("USAGE : tallydex <configuration_file>"), std::string::npos) << args << "\n" << r.err;
    EXPECT_EQ(read_all(dir + "/stdout.txt"), "") << args;
  }
  run_outcome r = run("--bogus", dir);
  EXPECT_EQ(r.err.rfind("tallydex: unknown option --bogus\n", 0), 0u) << r.err;
}

// The demo board, built afresh for each test.
class DemoBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.file("board");
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board_file(std::string(TX_SOURCE_DIR) + "/examples/demo/board.json", dir_,
                                           &error))
        << error;
    home_ = dir_ + "/NEB";
    env_ = "TX_DRIVE_C=" + dir_ + " TX_LOG=" + dir_ + "/run.log";
  }
  temp_dir scratch_{"tx-cli-demo"};
  std::string dir_, home_, env_;  // the board inside scratch_, its NEB folder, the runs' variables
};

TEST_F(DemoBoard, CheckPrintsEveryListingAndWritesNothing) {
  const std::string before = tree_state(dir_);
  run_outcome r = run("--check TALLYDEX.CFG", home_, env_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string plan = read_all(home_ + "/stdout.txt");
  std::remove((home_ + "/stdout.txt").c_str());
  EXPECT_EQ(tree_state(dir_), before) << "no file is written, created or dated";
  EXPECT_NE(plan.find("\n0 warnings, 0 errors\n"), std::string::npos) << plan;

  // Every file a real run then writes is in the plan with its full host path.
  run("TALLYDEX.CFG", home_, "TX_DRIVE_C=" + dir_);
  std::remove((home_ + "/stdout.txt").c_str());
  const std::string after = tree_state(dir_);
  int written = 0;
  std::size_t at = 0;
  while ((at = after.find("\n./", at)) != std::string::npos) {
    const std::string path = after.substr(at + 3, after.find(' ', at) - at - 3);
    at += 3;
    if (before.find("\n./" + path + " ") != std::string::npos || path.find('.') == std::string::npos) continue;
    ++written;
    EXPECT_NE(plan.find(" -> " + dir_ + "/" + path + "\n"), std::string::npos) << path << "\n" << plan;
  }
  EXPECT_GT(written, 40);
}

TEST_F(DemoBoard, BrokenConfigurationsAreExplained) {
  struct {
    const char* config;
    int code;
    const char* line;
  } cases[] = {
      {"MAIN C:\\NEB\\DATA\nMASTR CONDENSED C:\\NEB\\ALL.TXT\nAREA 1\n", 0,
       "BAD.CFG:2: warning: \"MASTR\" is not a keyword; the line is read as a comment (MASTER meant?)"},
      {"MAIN C:\\NEB\\DATA\nAREA x\nAREA 1\n", 2,
       "BAD.CFG:2: error: AREA line whose forum number is not a number is skipped: \"AREA x\""},
      {"MAIN C:\\NEB\\NOWHERE\nAREA 1 GEN C:\\NEB\\FILES\\UTIL\n", 5,
       "C:\\NEB\\NOWHERE\\files: error: the filebase cannot be opened (ISAM error code"},
  };
  for (const auto& c : cases) {
    write_all(home_ + "/BAD.CFG", c.config);
    const std::string before = tree_state(dir_);
    run_outcome r = run("--check BAD.CFG", home_, env_);
    const std::string out = read_all(home_ + "/stdout.txt");
    std::remove((home_ + "/stdout.txt").c_str());
    EXPECT_EQ(r.code, c.code) << c.config << out;
    EXPECT_NE(("\n" + r.err).find(std::string("\n") + c.line), std::string::npos) << r.err;
    EXPECT_EQ(out.find(": error: "), std::string::npos) << "findings go to stderr, the plan to stdout\n" << out;
    EXPECT_EQ(tree_state(dir_), before);
  }
  run_outcome missing = run("--check NOSUCH.CFG", home_, env_);
  EXPECT_EQ(missing.code, 5);
  EXPECT_NE(missing.err.find("NOSUCH.CFG: error: the configuration cannot be opened"), std::string::npos)
      << missing.err;
}

TEST_F(DemoBoard, WarningsOfAHeadlessRunGoToStderrAndTheRunLog) {
  std::string config = read_all(home_ + "/TALLYDEX.CFG");
  config.replace(config.find("MASTER "), 7, "MASTR ");
  write_all(home_ + "/WARN.CFG", "\xef\xbb\xbf" + config);
  run_outcome r = run("WARN.CFG", home_, env_);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string line = "WARN.CFG:18: warning: \"MASTR\" is not a keyword";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  EXPECT_NE(read_all(dir_ + "/run.log").find(line), std::string::npos);
  EXPECT_EQ(read_all(dir_ + "/NEB/FILES/MAIN/ALLFILES.TXT"), "") << "the mistyped MASTER line makes no master listing";
  EXPECT_NE(read_all(dir_ + "/NEB/FILES/UTIL/UTIL.TXT"), "") << "and the rest of the run is as before";
}

}  // namespace
