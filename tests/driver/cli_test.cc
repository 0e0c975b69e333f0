// The command line of build/tallydex, run as a process with stdin not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Result {
  int code;
  std::string err;
};

// Runs a shell command with stdin from /dev/null and returns its exit code and stderr.
Result run(const std::string& args) {
  std::string cmd = "cd /tmp && " + std::string(TALLYDEX_BIN) + " " + args +
                    " </dev/null 2>&1 >/dev/null";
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
  EXPECT_NE(r.err.find("Can't open parameter file (no\\such.cfg). Press ANY KEY"),
            std::string::npos)
      << r.err;
}

}  // namespace
