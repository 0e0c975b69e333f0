// The command line of build/tallydex, run as a process with stdin not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "mkfilebase/mkfilebase.h"

namespace {

struct Result {
  int code;
  std::string err;
};

// Runs tallydex in dir with stdin from /dev/null and returns its exit code and stderr;
// what it writes to stdout lands in dir/stdout.txt.
Result run(const std::string& args, const std::string& dir = "/tmp",
           const std::string& env = "") {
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
  for (const char* args : {"", "one two"}) {
    Result r = run(args);
    EXPECT_EQ(r.code, 4) << args;
    EXPECT_NE(r.err.find("USAGE : tallydex <configuration_file>"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, MissingConfigurationFileNamesThePathAsTyped) {
  Result r = run("'no\\such.cfg'");
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err,
            "tallydex: error: Can't open parameter file no\\such.cfg (no/such.cfg): No such "
            "file or directory\n");
}

TEST(Run, InternalIsamErrorsAreShownAndTheRunGoesOn) {
  const std::string dir = ::testing::TempDir() + "tx_cli_damaged_" + std::to_string(getpid());
  std::system(("rm -rf " + dir).c_str());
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

  Result r = run("'C:\\BBS\\TX.CFG'", dir, "TX_DRIVE_C=" + dir);
  // A damaged filebase: the run finishes, says so once with a count, and ends with 2.
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("tallydex: error: ISAM fatal error #231 in the filebase " + dir +
                       "/BBS/DATA/FILES.DAT"),
            std::string::npos)
      << r.err;
  std::FILE* out = std::fopen((dir + "/stdout.txt").c_str(), "rb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fgetc(out), EOF) << "nothing may be printed behind the screen";
  std::fclose(out);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
