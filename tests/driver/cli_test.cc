// The command line of build/tallydex, run as a process with stdin not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mkfilebase/mkfilebase.h"
#include "tests/common/temp_dir.h"

namespace {

using tx::testing::temp_dir;

// Result of run(): code is the exit status, or -1 when the shell did not exit normally (for
// example, it was killed by a signal); err holds only what the program wrote to stderr.
struct run_outcome {
  int code;
  std::string err;
};

// Runs tallydex in dir with stdin from /dev/null and returns its exit code and stderr;
// what it writes to stdout lands in dir/stdout.txt.
run_outcome run(const std::string& args, const std::string& dir, const std::string& env = "") {
  // The order of the redirections matters. `2>&1` first points stderr at the pipe that popen
  // reads, and then `>file` moves only stdout to dir/stdout.txt; the other way round, stderr would
  // land in the file too. The env assignments stand before the program, so they hold for that one
  // command only.
  std::string cmd = "cd " + dir + " && " + env + " " + std::string(TALLYDEX_BIN) + " " + args +
                    " </dev/null 2>&1 >" + dir + "/stdout.txt";
  // Mode "r" reads the command's own stdout, which after the redirections carries only its stderr.
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // pclose gives the shell's wait status, which is decoded with WIFEXITED/WEXITSTATUS below.
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The damage entry sets the member field of the leaf at level 0, ordinal 0 of sub_idx to 3. The
// run must report the ISAM error with the index's host path, exit with 2, and print nothing to
// stdout.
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
  // Writes the board described by desc under dir; on failure, error holds the reason shown by the
  // assertion.
  ASSERT_TRUE(tx::mkfb::build_board(desc, dir, &error, nullptr)) << error;

  // Single quotes let the backslashes reach the program unchanged. TX_DRIVE_C maps drive C: to
  // dir, which is why the expected message names dir/BBS/DATA/FILES.IDX.
  run_outcome r = run("'C:\\BBS\\TX.CFG'", dir, "TX_DRIVE_C=" + dir);
  // A damaged filebase: the run finishes, says so once with a count, and ends with 2.
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("tallydex: error: Can't read the subject index (sub_idx) of the "
                       "filebase " + dir + "/BBS/DATA/FILES.IDX: ISAM error 231 (internal "
                       "error: a node owned by another index)"),
            std::string::npos)
      << r.err;
  // stdout went to dir/stdout.txt (see run), so an empty file means the run printed nothing there.
  std::FILE* out = std::fopen((dir + "/stdout.txt").c_str(), "rb");
  ASSERT_NE(out, nullptr);
  // An empty file gives EOF on the very first read.
  EXPECT_EQ(std::fgetc(out), EOF) << "nothing may be printed behind the screen";
  std::fclose(out);
}

}  // namespace

namespace {

// Returns the whole file as bytes, read in 4096-byte blocks until fread gives 0. A file that
// cannot be opened gives "", the same as an empty one, and several checks below rely on this.
std::string read_all(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Mode "wb" truncates an existing file. ASSERT_NE in a void helper returns from the helper only,
// so the calling test goes on after a failed open.
void write_all(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Every file below dir with its size and modification time, one a line.
std::string tree_state(const std::string& dir) {
  // The listing is written beside dir, not inside it, so it never lists itself, and it is removed
  // once read.
  const std::string listing = dir + ".state";
  // %T@ prints the modification time with fractions of a second, so rewriting a file with the same
  // bytes still changes the state. sort makes two states comparable as plain strings.
  std::system(("cd " + dir + " && find . -type f -printf '%p %s %T@\\n' | sort >" + listing).c_str());
  std::string s = "\n" + read_all(listing);  // every line begins after a newline
  std::remove(listing.c_str());
  return s;
}

// Like run_outcome, but stdout is captured too instead of being left in a file.
struct program_outcome {
  int code;
  std::string out, err;
};

// Runs `program args` in dir with stdin from /dev/null (and the environment assignments
// env before it) and gives its exit code, stdout and stderr.
program_outcome run_program(const std::string& program, const std::string& args, const std::string& dir,
                            const std::string& env = "") {
  // Both capture files are removed after reading, so a later tree_state of dir does not count them
  // as written.
  const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  // system returns a wait status like pclose's; -1 below stands for an abnormal end.
  const int st = std::system(("cd " + dir + " && " + env + " " + program + " " + args + " </dev/null >" + out +
                              " 2>" + err).c_str());
  program_outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_all(out), read_all(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// The folder as the system names it (the form the programs print), links resolved.
std::string real_folder(const std::string& dir) {
  // With a null buffer, realpath allocates the result, which free releases. If it fails, the path
  // is used as given.
  char* real = ::realpath(dir.c_str(), nullptr);
  const std::string s = real != nullptr ? real : dir;
  std::free(real);
  return s;
}

// Every form of the three command lines in an empty folder: exit code, stdout (whole, or
// its start where `out_starts` is set) and stderr.
TEST(CommandLine, EveryFormOfTheThreeProgramsGivesItsOutputAndCode) {
  const temp_dir scratch("tx-cli-forms");
  ASSERT_TRUE(scratch.ok());
  // The expected messages embed dir as the programs print it, so the resolved form is used, or the
  // string comparisons would fail.
  const std::string dir = real_folder(scratch.path());
  const std::string version = TX_VERSION;
  const std::string tx_usage = "tallydex: USAGE : tallydex <configuration_file>\n"
                               "Try 'tallydex --help' for more information.\n";
  const std::string tx_help = "USAGE : tallydex <configuration_file>\n"
                              "        tallydex --check <configuration_file>\n"
                              "        tallydex --help | --version\n";
  auto tx_error = [](const std::string& text) {
    return "tallydex: " + text + "\nTry 'tallydex --help' for more information.\n";
  };
  auto fb_error = [](const std::string& text) {
    return "fbdump: " + text + "\nTry 'fbdump --help' for more information.\n";
  };
  auto mk_error = [](const std::string& text) {
    return "mkfilebase: " + text + "\nTry 'mkfilebase --help' for more information.\n";
  };
  const std::string fb_help = "Usage: fbdump STEM INDEX\n";
  const std::string mk_help = "Usage: mkfilebase DESCRIPTION.json OUTDIR\n";
  const std::string tx = TALLYDEX_BIN, fb = FBDUMP_BIN, mk = MKFILEBASE_BIN;
  // One case per command line. When out_starts is set, only the start of stdout is compared, so
  // the help text can grow without breaking the table.
  const struct {
    std::string program, args;
    int code;
    std::string out;
    bool out_starts;
    std::string err;
  } cases[] = {
      // tallydex: the DOS form and its usage screen.
      {tx, "", 4, "", false, tx_usage},
      {tx, "one two", 4, "", false, tx_usage},
      {tx, "--", 4, "", false, tx_usage},
      {tx, "NOSUCH.CFG", 5, "", false,
       "tallydex: error: Can't open parameter file NOSUCH.CFG (" + dir + "/NOSUCH.CFG): No such file or directory\n"},
      {tx, "'no\\such.cfg'", 5, "", false,
       "tallydex: error: Can't open parameter file no\\such.cfg (" + dir + "/no/such.cfg): No such file or directory\n"},
      {tx, "-- -x.cfg", 5, "", false,
       "tallydex: error: Can't open parameter file -x.cfg (" + dir + "/-x.cfg): No such file or directory\n"},
      // Help and version: the first one given wins, wherever it stands.
      {tx, "--help", 0, tx_help, true, ""},
      {tx, "-h", 0, tx_help, true, ""},
      {tx, "--he", 0, tx_help, true, ""},
      {tx, "--help --version", 0, tx_help, true, ""},
      {tx, "TX.CFG --help", 0, tx_help, true, ""},
      {tx, "--version", 0, "tallydex " + version + "\n", false, ""},
      {tx, "-V", 0, "tallydex " + version + "\n", false, ""},
      {tx, "--version --help", 0, "tallydex " + version + "\n", false, ""},
      // --check.
      {tx, "--check NOSUCH.CFG", 5, "", false,
       "tallydex: error: the configuration NOSUCH.CFG cannot be opened (" + dir +
           "/NOSUCH.CFG: No such file or directory)\n"},
      {tx, "--check=NOSUCH.CFG", 5, "", false,
       "tallydex: error: the configuration NOSUCH.CFG cannot be opened (" + dir +
           "/NOSUCH.CFG: No such file or directory)\n"},
      {tx, "--check", 4, "", false, tx_error("option '--check' requires an argument")},
      {tx, "--check a b", 4, "", false, tx_error("extra operand 'b'")},
      // Usage errors.
      {tx, "--bogus", 4, "", false, tx_error("unrecognized option '--bogus'")},
      {tx, "--chek TX.CFG", 4, "", false, tx_error("unrecognized option '--chek'")},
      {tx, "-x", 4, "", false, tx_error("invalid option -- 'x'")},
      {tx, "--version=2", 4, "", false, tx_error("option '--version' doesn't allow an argument")},
      // fbdump.
      {fb, "", 2, "", false, fb_error("missing STEM and INDEX")},
      {fb, "STEM", 2, "", false, fb_error("missing INDEX after the STEM")},
      {fb, "a b c", 2, "", false, fb_error("extra operand 'c'")},
      {fb, "--help", 0, fb_help, true, ""},
      {fb, "-h", 0, fb_help, true, ""},
      {fb, "--version", 0, "fbdump (tallydex) " + version + "\n", false, ""},
      {fb, "-V --help", 0, "fbdump (tallydex) " + version + "\n", false, ""},
      {fb, "--check", 2, "", false, fb_error("option '--check' requires an argument")},
      {fb, "--json", 2, "", false, fb_error("option '--json' requires an argument")},
      {fb, "--check a b", 2, "", false, fb_error("extra operand 'b'")},
      {fb, "--json a sub_idx c", 2, "", false, fb_error("extra operand 'c'")},
      {fb, "--check a --json b", 2, "", false, fb_error("--check and --json exclude each other")},
      {fb, "--bogus", 2, "", false, fb_error("unrecognized option '--bogus'")},
      {fb, "-- NOSUCH bogus_idx", 2, "", false, "fbdump: unknown index bogus_idx\n"},
      // mkfilebase.
      {mk, "", 2, "", false, mk_error("missing DESCRIPTION.json and OUTDIR")},
      {mk, "a.json", 2, "", false, mk_error("missing OUTDIR")},
      {mk, "a b c", 2, "", false, mk_error("extra operand 'c'")},
      {mk, "--help", 0, mk_help, true, ""},
      {mk, "-h", 0, mk_help, true, ""},
      {mk, "--version", 0, "mkfilebase (tallydex) " + version + "\n", false, ""},
      {mk, "-V", 0, "mkfilebase (tallydex) " + version + "\n", false, ""},
      {mk, "--bogus", 2, "", false, mk_error("unrecognized option '--bogus'")},
      {mk, "-- nosuch.json out", 1, "", false, "mkfilebase: nosuch.json: cannot be read\n"},
  };
  // Each case runs in the same empty folder, so the not-found messages name dir/NOSUCH.CFG and
  // similar paths.
  for (const auto& c : cases) {
    // Labels failures with the program's base name and its arguments. If the path has no '/',
    // rfind gives npos, and npos + 1 wraps to 0, keeping the whole name.
    SCOPED_TRACE(c.program.substr(c.program.rfind('/') + 1) + " " + c.args);
    const program_outcome r = run_program(c.program, c.args, dir);
    EXPECT_EQ(r.code, c.code);
    if (c.out_starts) {
      // rfind(x, 0) can only match at position 0, so comparing the result with 0 tests that stdout
      // starts with the expected text.
      EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
  }
  // The help screen must also list each option with its short and long forms, checked anywhere in
  // the text rather than as a prefix.
  const std::string help = run_program(tx, "--help", dir).out;
  for (const char* option : {"--check CONFIG", "-h, --help", "-V, --version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
  }
}

// The manual pages name the version the programs print.
TEST(CommandLine, ManualPagesNameTheBuildsVersion) {
  // A missing page reads as "" (see read_all), which gives an empty title and fails the .TH check.
  for (const char* page : {"tallydex.1", "tallydex.cfg.5", "fbdump.1", "mkfilebase.1"}) {
    const std::string text = read_all(std::string(TX_SOURCE_DIR) + "/docs/man/" + page);
    // Without a newline, find gives npos and substr takes the whole text.
    const std::string title = text.substr(0, text.find('\n'));
    EXPECT_EQ(title.rfind(".TH ", 0), 0u) << page;
    // The adjacent string literals join at compile time, which needs TX_VERSION to be a string
    // literal. The title must hold the version in double quotes.
    EXPECT_NE(title.find("\"tallydex " TX_VERSION "\""), std::string::npos) << page << ": " << title;
  }
}

// The demo board, built afresh for each test.
class DemoBoard : public ::testing::Test {
 protected:
  // An ASSERT failing here stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.file("board");
    std::string error;
    ASSERT_TRUE(tx::mkfb::build_board_file(std::string(TX_SOURCE_DIR) + "/examples/demo/board.json", dir_,
                                           &error))
        << error;
    // Runs happen in home_. env_ maps drive C: to the board and sends the run log to dir_/run.log.
    home_ = dir_ + "/NEB";
    env_ = "TX_DRIVE_C=" + dir_ + " TX_LOG=" + dir_ + "/run.log";
  }
  // Built with the fixture, so it exists before SetUp calls ok() and file().
  temp_dir scratch_{"tx-cli-demo"};
  std::string dir_, home_, env_;  // the board inside scratch_, its NEB folder, the runs' variables
};

// --check must exit 0 with empty stderr, leave every file's size and time unchanged, and print a
// plan that the real run then matches.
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
  // stdout.txt would otherwise count as a file the run wrote.
  std::remove((home_ + "/stdout.txt").c_str());
  const std::string after = tree_state(dir_);
  int written = 0;
  std::size_t at = 0;
  // Each "\n./" starts a listed file. The path runs from after "./" to the first space, so the
  // line "\n./NEB/A.TXT 12 5.0" gives "NEB/A.TXT".
  while ((at = after.find("\n./", at)) != std::string::npos) {
    const std::string path = after.substr(at + 3, after.find(' ', at) - at - 3);
    at += 3;
    // Skips files that existed before (the trailing space stops one path from matching a longer
    // one) and paths with no '.'.
    if (before.find("\n./" + path + " ") != std::string::npos || path.find('.') == std::string::npos) continue;
    ++written;
    // The plan must name each written file by its full host path, as " -> path" at the end of a
    // line.
    EXPECT_NE(plan.find(" -> " + dir_ + "/" + path + "\n"), std::string::npos) << path << "\n" << plan;
  }
  // The demo board must produce more than 40 new files, so a plan that lists only a few cannot
  // pass.
  EXPECT_GT(written, 40);
}

// Each case gives a config text, the exit code of --check and the start of one stderr line. The
// third expected line stops at "ISAM error code", so only its start is matched.
TEST_F(DemoBoard, BrokenConfigurationsAreExplained) {
  struct {
    const char* config;
    int code;
    std::string line;
  } cases[] = {
      {"MAIN C:\\NEB\\DATA\nMASTR CONDENSED C:\\NEB\\ALL.TXT\nAREA 1\n", 0,
       "BAD.CFG:2: warning: \"MASTR\" is not a keyword; the line is read as a comment (MASTER meant?)"},
      {"MAIN C:\\NEB\\DATA\nAREA x\nAREA 1\n", 2,
       "BAD.CFG:2: error: AREA line whose forum number is not a number is skipped: \"AREA x\""},
      {"MAIN C:\\NEB\\NOWHERE\nAREA 1 GEN C:\\NEB\\FILES\\UTIL\n", 5,
       "tallydex: error: the filebase " + dir_ + "/NEB/NOWHERE/files.DAT cannot be opened (ISAM error code"},
  };
  for (const auto& c : cases) {
    write_all(home_ + "/BAD.CFG", c.config);
    const std::string before = tree_state(dir_);
    run_outcome r = run("--check BAD.CFG", home_, env_);
    const std::string out = read_all(home_ + "/stdout.txt");
    std::remove((home_ + "/stdout.txt").c_str());
    EXPECT_EQ(r.code, c.code) << c.config << out;
    // Prepending "\n" lets the expected text match at the start of any stderr line, the first
    // included.
    EXPECT_NE(("\n" + r.err).find(std::string("\n") + c.line), std::string::npos) << r.err;
    // Only the plan goes to stdout, so no error finding may show up there.
    EXPECT_EQ(out.find(": error: "), std::string::npos) << "findings go to stderr, the plan to stdout\n" << out;
    // --check writes nothing, even for a broken configuration.
    EXPECT_EQ(tree_state(dir_), before);
  }
  // A missing configuration under --check gives exit 5 and names the file.
  run_outcome missing = run("--check NOSUCH.CFG", home_, env_);
  EXPECT_EQ(missing.code, 5);
  EXPECT_NE(missing.err.find("tallydex: error: the configuration NOSUCH.CFG cannot be opened"), std::string::npos)
      << missing.err;
}

TEST_F(DemoBoard, WarningsOfAHeadlessRunGoToStderrAndTheRunLog) {
  std::string config = read_all(home_ + "/TALLYDEX.CFG");
  // Replaces the seven characters "MASTER " with the six of "MASTR ". If the demo config has no
  // "MASTER ", find gives npos and replace throws std::out_of_range.
  config.replace(config.find("MASTER "), 7, "MASTR ");
  write_all(home_ + "/WARN.CFG", "\xef\xbb\xbf" + config);
  run_outcome r = run("WARN.CFG", home_, env_);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string line = "WARN.CFG:18: warning: \"MASTR\" is not a keyword";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  // The same warning must reach the run log named by TX_LOG.
  EXPECT_NE(read_all(dir_ + "/run.log").find(line), std::string::npos);
  // read_all gives "" for a missing file too, so this passes whether the listing is absent or
  // empty.
  EXPECT_EQ(read_all(dir_ + "/NEB/FILES/MAIN/ALLFILES.TXT"), "") << "the mistyped MASTER line makes no master listing";
  EXPECT_NE(read_all(dir_ + "/NEB/FILES/UTIL/UTIL.TXT"), "") << "and the rest of the run is as before";
}

// The mistakes of a first run, each said in one message that names what to do: a run
// outside the board's home folder, a drive without its TX_DRIVE_ variable, a run log that
// cannot be opened.
TEST_F(DemoBoard, FirstRunMistakesAreSaidWithWhatToDo) {
  // Runs from the board's root, one level above NEB, where no nebbbs.cnf stands.
  const std::string root = real_folder(dir_);
  const std::string config = root + "/NEB/TALLYDEX.CFG";
  const std::string wrong_folder = "tallydex: error: no nebbbs.cnf in the current folder " + root +
                                   ", and no MAIN line of " + config +
                                   " finds one; run tallydex from the board's home folder, where nebbbs.cnf is\n";
  const std::string before = tree_state(dir_);
  for (const char* form : {"", "--check "}) {
    SCOPED_TRACE(form);
    // Both the plain form and --check must stop with exit 5, the one message, empty stdout, and no
    // file written.
    const program_outcome r = run_program(TALLYDEX_BIN, form + config, root, "TX_DRIVE_C=" + dir_);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.err, wrong_folder) << "said once, before the forum table or any folder is looked at";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree_state(dir_), before) << "nothing is written";
  }
  // A MAIN line whose folder holds a nebbbs.cnf stands in for the current folder's.
  write_all(home_ + "/DATA/NEBBBS.CNF", read_all(home_ + "/NEBBBS.CNF"));
  // After the copy, the same run from root succeeds and writes the master listing.
  program_outcome r = run_program(TALLYDEX_BIN, config, root, env_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_all(home_ + "/FILES/MAIN/ALLFILES.TXT"), "");

  // Without TX_DRIVE_C: the drive is named with the variable to set, and --check shows it.
  const std::string unmapped = "; drive C: is not mapped; set TX_DRIVE_C";
  // Without TX_DRIVE_C, the C: path is read from / on the host, and the message ends by naming the
  // variable to set.
  r = run_program(TALLYDEX_BIN, "'C:\\NEB\\TALLYDEX.CFG'", home_);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.err, "tallydex: error: Can't open parameter file C:\\NEB\\TALLYDEX.CFG (/NEB/TALLYDEX.CFG): No such "
                   "file or directory" + unmapped + "\n");
  // A relative config opens, but its C: ignore file then fails with the same hint.
  r = run_program(TALLYDEX_BIN, "TALLYDEX.CFG", home_);
  EXPECT_NE(r.err.find("tallydex: error: Can't open ignore file /NEB/TEXT/IGNORE.LST: No such file or directory" +
                       unmapped + "\n"),
            std::string::npos)
      << r.err;
  // The plan's Drives line shows that C: is unmapped; the ignore-file finding goes to stderr.
  r = run_program(TALLYDEX_BIN, "--check TALLYDEX.CFG", home_);
  EXPECT_NE(r.out.find("\nDrives         C: -> not mapped: read from / (set TX_DRIVE_C)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("ignore file C:\\NEB\\TEXT\\IGNORE.LST cannot be opened (/NEB/TEXT/IGNORE.LST: No such file "
                       "or directory" + unmapped + ")"),
            std::string::npos)
      << r.err;
  // With the mapping set, --check is clean and its Drives line shows the host folder.
  r = run_program(TALLYDEX_BIN, "--check TALLYDEX.CFG", home_, "TX_DRIVE_C=" + dir_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\nDrives         C: -> " + dir_ + " (TX_DRIVE_C)\n"), std::string::npos) << r.out;

  // A run log that cannot be opened: one warning, and the run goes on as without one.
  std::remove((home_ + "/FILES/MAIN/ALLFILES.TXT").c_str());
  // The log's folder does not exist, so the log cannot be opened.
  const std::string log = dir_ + "/no/such/folder/run.log";
  r = run_program(TALLYDEX_BIN, "TALLYDEX.CFG", home_, "TX_DRIVE_C=" + dir_ + " TX_LOG=" + log);
  // The run still exits 0, and stderr holds only the one warning.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "tallydex: warning: the run log TX_LOG=" + log + " cannot be opened (" + log +
                       ": No such file or directory); the run goes on without it\n");
  // The listing removed above is written again, showing that the run went on.
  EXPECT_NE(read_all(home_ + "/FILES/MAIN/ALLFILES.TXT"), "");
}

}  // namespace
