#include "platform/host_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dir_cache.h"
#include "tests/common/temp_dir.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    root_ = scratch_.path();
    fs::create_directories(root_ / "NEB" / "Files");
    std::FILE* f = std::fopen((root_ / "NEB" / "Files" / "FILES.DAT").c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
    ::setenv("TX_DRIVE_C", root_.c_str(), 1);
    ::unsetenv("TX_DRIVE_D");
  }
  void TearDown() override {
    ::unsetenv("TX_DRIVE_C");
  }
  testing::temp_dir scratch_{"tx-host-path"};
  fs::path root_;  // scratch_'s path
};

TEST_F(HostPathTest, MapsDrivesSeparatorsAndCase) {
  const std::string r = root_.string();
  struct table_case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\NEB\\FILES\\files.dat", r + "/NEB/Files/FILES.DAT"},
      {"c:\\neb\\files", r + "/NEB/Files"},
      {"C:\\NEB\\FILES\\NEW.LST", r + "/NEB/Files/NEW.LST"},   // new file keeps its spelling
      {"C:\\NOPE\\FILES", r + "/NOPE/FILES"},                    // missing directory: rest as given
      {"D:\\LISTS\\A.LST", "/LISTS/A.LST"},                      // unmapped drive is dropped
      {"relative\\name.txt", "relative/name.txt"},
      {"", ""},
  };
  for (const table_case& c : cases) {
    EXPECT_EQ(host_path(c.dos), c.host) << c.dos;
  }
}

TEST_F(HostPathTest, OpensThroughMapping) {
  std::FILE* f = dos_fopen("C:\\neb\\files\\Files.Dat", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  EXPECT_EQ(dos_fopen("C:\\neb\\none\\x.dat", "rb"), nullptr);
}

// The names of a directory are read once for case-blind look-ups and kept while the
// directory is unchanged; the files this process makes and removes are taken into them
// without a new read, changes by others are seen.
TEST_F(HostPathTest, CaseBlindLookUpsKeepTheDirectoryNames) {
  const std::string dir = (root_ / "NEB" / "Files").string();
  forget_directory_names();
  // A change older than a tick of the file system's clock, so the first read is reliable.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const unsigned long long first = directory_reads();
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\files.dat"), dir + "/FILES.DAT");
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\A1.LST"), dir + "/A1.LST");
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\Files.Dat"), dir + "/FILES.DAT");
  const unsigned long long after_first = directory_reads();
  EXPECT_EQ(after_first - first, 2u);  // NEB (for "FILES") and NEB/Files, once each

  // Files this process creates and removes, told to the kept names.
  auto create = [&](const std::string& name) {
    const std::string path = dir + "/" + name;
    own_directory_change change(path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    change.added(path);
  };
  auto remove = [&](const std::string& name) {
    const std::string path = dir + "/" + name;
    own_directory_change change(path);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    change.removed(path);
  };
  create("New.Lst");
  create("old.lst");
  remove("old.lst");
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\NEW.LST"), dir + "/New.Lst");
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\OLD.LST"), dir + "/OLD.LST");
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\FILES.DAT"), dir + "/FILES.DAT");
  EXPECT_EQ(directory_reads(), after_first);

  // A file made by someone else, a tick later: the directory is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::fclose(std::fopen((root_ / "NEB" / "Files" / "other.lst").c_str(), "wb"));
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\OTHER.LST"), dir + "/other.lst");
  EXPECT_EQ(directory_reads(), after_first + 1);

  // Names that fold alike: the entry the directory lists first, as a search of the whole
  // directory finds it; an own change to one of them leaves nothing stale.
  std::fclose(std::fopen((root_ / "NEB" / "Files" / "Twin.Txt").c_str(), "wb"));
  std::fclose(std::fopen((root_ / "NEB" / "Files" / "TWIN.txt").c_str(), "wb"));
  auto listed_first = [&](const std::string& folded) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (::strcasecmp(name.c_str(), folded.c_str()) == 0) return name;
    }
    return std::string();
  };
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\twin.TXT"), dir + "/" + listed_first("twin.txt"));
  remove(listed_first("twin.txt"));
  EXPECT_EQ(host_path("C:\\NEB\\FILES\\twin.TXT"), dir + "/" + listed_first("twin.txt"));
}

TEST(HostPathSplit, FolderAndBaseName) {
  struct split_case {
    const char* path;
    const char* folder;
    const char* base_name;
  };
  const split_case cases[] = {
      {"/srv/bbs/NEB/MASTER.TXT", "/srv/bbs/NEB", "MASTER.TXT"},
      {"/MASTER.TXT", "/", "MASTER.TXT"},
      {"MASTER.TXT", ".", "MASTER.TXT"},
      {"NEB/MASTER.TXT", "NEB", "MASTER.TXT"},
      {"/srv/bbs/", "/srv/bbs", ""},
      {"NEB//MASTER.TXT", "NEB/", "MASTER.TXT"},
      {"", ".", ""},
  };
  for (const split_case& c : cases) {
    EXPECT_EQ(host_folder(c.path), c.folder) << c.path;
    EXPECT_EQ(host_base_name(c.path), c.base_name) << c.path;
  }
}

// Kept names are fresh only when they were read after the file system's clock had passed
// the directory's last change by a step of the times' own grain.
TEST(DirectoryNames, FreshOnlyWhenReadAfterTheClockPassedTheLastChange) {
  const struct {
    struct timespec modified, changed, clock;
    bool fresh;
    const char* what;
  } cases[] = {
      {{100, 123456789}, {100, 123456789}, {100, 123456789}, false, "read in the change's tick"},
      {{100, 123456789}, {100, 123456789}, {100, 123456790}, true, "a nanosecond on"},
      {{100, 123456789}, {100, 200000001}, {100, 150000000}, false, "the change time is later"},
      {{100, 120000000}, {100, 340000000}, {100, 349999999}, false, "hundredths: within a grain"},
      {{100, 120000000}, {100, 340000000}, {100, 350000000}, true, "hundredths: a grain on"},
      {{100, 0}, {100, 0}, {101, 999999999}, false, "whole seconds: within two"},
      {{100, 0}, {100, 0}, {102, 0}, true, "whole seconds: two on"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_read_after_change(c.modified, c.changed, c.clock), c.fresh) << c.what;
  }
}

TEST(DosTextReader, DropsCrBeforeLfAndStopsAtCtrlZ) {
  const char data[] = "AREA 1\r\nLINE\rTWO\n\r\nEND\x1aGARBAGE";
  std::FILE* f = ::fmemopen(const_cast<char*>(data), sizeof data - 1, "rb");
  ASSERT_NE(f, nullptr);
  dos_text_reader r(f);
  char buf[64];
  std::string lines;
  while (r.gets(buf, sizeof buf) != nullptr) lines += std::string("[") + buf + "]";
  EXPECT_EQ(lines, "[AREA 1\n][LINE\rTWO\n][\n][END]");
  EXPECT_EQ(r.get(), EOF);
  std::fclose(f);
}

TEST(DosTextReader, GetsSplitsLongLines) {
  const char data[] = "ABCDEFG\n";
  std::FILE* f = ::fmemopen(const_cast<char*>(data), sizeof data - 1, "rb");
  dos_text_reader r(f);
  char buf[4];
  ASSERT_NE(r.gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "ABC");
  ASSERT_NE(r.gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "DEF");
  ASSERT_NE(r.gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "G\n");
  EXPECT_EQ(r.gets(buf, sizeof buf), nullptr);
  std::fclose(f);
}

}  // namespace
}  // namespace tx

TEST(DosTextReader, SkipsAUtf8ByteOrderMarkAtTheStartOnly) {
  struct {
    std::string data;
    std::string lines;
  } cases[] = {
      {"\xef\xbb\xbf" "AREA 1\r\n", "[AREA 1\n]"},
      {"\xef\xbb\xbf", ""},
      {"\xef\xbb" "X\n", "[\xef\xbb" "X\n]"},           // not the whole mark: bytes as they are
      {"\xef\n", "[\xef\n]"},
      {"A\xef\xbb\xbf\n", "[A\xef\xbb\xbf\n]"},          // later in the text: bytes as they are
      {"\xef\xbb\xbf\r\nB\n", "[\n][B\n]"},              // the CR LF right after the mark
  };
  for (const auto& c : cases) {
    std::FILE* f = ::fmemopen(const_cast<char*>(c.data.data()), c.data.size(), "rb");
    ASSERT_NE(f, nullptr);
    tx::dos_text_reader r(f);
    char buf[64];
    std::string lines;
    while (r.gets(buf, sizeof buf) != nullptr) lines += std::string("[") + buf + "]";
    EXPECT_EQ(lines, c.lines);
    std::fclose(f);
  }
}
