/*
 * Tests the path helpers for DOS-style names: a bounded copy, splitting a path into drive,
 * directory, name and extension with a flags result, joining those parts back, telling a dot
 * directory from an extension dot, and two host helpers that join a directory to a file and cut a
 * text at a space.
 */
#include "support/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tx {
namespace {

TEST(CopyBounded, CopiesAtMostNCharactersAndTerminates) {
  struct table_case {
    const char* src;
    std::size_t n;
    const char* expected;
  } cases[] = {{".CONF", 4, ".CON"}, {"ab", 4, "ab"}, {"abcd", 4, "abcd"}, {"abc", 0, ""},
               {nullptr, 4, ""}};
  // dest is filled with x first, so a passing case proves the terminator is written; at most n
  // characters are copied, so dest needs n + 1 bytes.
  for (const table_case& k : cases) {
    char dest[8];
    std::memset(dest, 'x', sizeof dest);
    copy_bounded(dest, k.src, k.n);
    EXPECT_STREQ(dest, k.expected) << (k.src ? k.src : "(null)") << " " << k.n;
  }
  // A null destination must not crash.
  copy_bounded(nullptr, "abc", 3);
}

TEST(SplitPath, FindsDriveDirectoryNameAndExtension) {
  const std::string long_name = "\\" + std::string(100, 'A') + ".TXT";
  const std::string long_dir = "\\" + std::string(70, 'D') + "\\N";
  struct table_case {
    std::string path;
    const char* drive;
    std::string directory;
    std::string name;
    const char* extension;
    int flags;
  } cases[] = {
      {"C:\\LISTS\\S%03d.CON", "C:", "\\LISTS\\", "S%03d", ".CON", 2 + 4 + 8 + 16},
      {"C:\\LISTS\\", "C:", "\\LISTS\\", "", "", 8 + 16},
      {"C:\\LISTS\\..", "C:", "\\LISTS\\..", "", "", 8 + 16},
      {"..", "", "..", "", "", 8},
      {"C:.", "C:", ".", "", "", 8 + 16},
      {"FILE.TAR.GZ", "", "", "FILE.TAR", ".GZ", 2 + 4},
      {"NAME.", "", "", "NAME", ".", 2 + 4},
      {"*.TXT", "", "", "*", ".TXT", 1 + 2 + 4},
      {"\\DIR?\\NAME", "", "\\DIR?\\", "NAME", "", 4 + 8},
      {"A:\\DIR.X\\NAME", "A:", "\\DIR.X\\", "NAME", "", 4 + 8 + 16},
      {"a/b/c.txt", "", "a/b/", "c", ".txt", 2 + 4 + 8},
      {"   D:NAME.EXTENSION", "D:", "", "NAME", ".EXT", 2 + 4 + 16},
      {"AB:C", "", "", "AB:C", "", 4},
      {"C:", "C:", "", "", "", 16},
      {"", "", "", "", "", 0},
      {long_name, "", "\\", std::string(79, 'A'), "", 4 + 8},
      {long_dir, "", long_dir.substr(0, 65), "N", "", 4 + 8},
  };
  // Going by the table, flags add 16 for a drive, 8 for a directory, 4 for a name, 2 for an
  // extension and 1 for a wildcard in name or extension, but not in the directory. A drive is one
  // letter and a colon, and leading spaces are skipped. Each part is cut to its buffer: name 79,
  // directory 65, extension 4 with its dot; a cut name also loses its extension.
  for (const table_case& k : cases) {
    char drive[3], directory[66], name[80], extension[5];
    int flags = split_path(k.path.c_str(), drive, directory, name, extension);
    EXPECT_EQ(flags, k.flags) << k.path;
    EXPECT_STREQ(drive, k.drive) << k.path;
    EXPECT_EQ(directory, k.directory) << k.path;
    EXPECT_EQ(name, k.name) << k.path;
    EXPECT_STREQ(extension, k.extension) << k.path;
    // Null outputs give the same flags.
    EXPECT_EQ(split_path(k.path.c_str(), nullptr, nullptr, nullptr, nullptr), k.flags) << k.path;
  }
}

TEST(JoinPath, AddsTheSeparatorsThatAreMissing) {
  struct table_case {
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {nullptr, "\\LISTS", "S7", "TXT", "\\LISTS\\S7.TXT"},
      {"C:", "\\A\\", "N", ".E", "C:\\A\\N.E"},
      {"cde", "x/", "n", "", "c:x/n"},
      {"", "", "S%d.CON", nullptr, "S%d.CON"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  // A backslash after the directory and a dot before the extension are added when missing; the
  // drive gives only its first letter and a colon.
  for (const table_case& k : cases) {
    char dest[32];
    EXPECT_EQ(join_path(dest, sizeof dest, k.drive, k.directory, k.name, k.extension), 1);
    EXPECT_STREQ(dest, k.expected);
  }
  char small[5];
  // When the path is too long, 0 comes back and dest holds as much as fits, terminated.
  EXPECT_EQ(join_path(small, sizeof small, "C:", "\\LISTS", "S7", "TXT"), 0);
  EXPECT_STREQ(small, "C:\\L");
}

TEST(IsDotDirectory, TellsComponentsFromExtensions) {
  struct table_case {
    const char* path;
    bool expected;
  } cases[] = {{".", true},     {"..", true},     {"A\\.", true},  {"a/..", true},
               {"X:.", true},   {"C:..", true},   {"NAME.", false}, {"AB:.", false},
               {"C:X.", false}, {"...", false}};
  for (const table_case& k : cases) {
    const char* dot = k.path + std::strlen(k.path) - 1;
    // dot points at the last character; it ends a dot directory only as . or .. alone, after a
    // separator, or after a one-letter drive.
    EXPECT_EQ(is_dot_directory(k.path, dot), k.expected) << k.path;
  }
}

TEST(HostTexts, JoinDirectoryAndFileAndCutAtFirstSpace) {
  EXPECT_EQ(join_dir_file("C:\\BBS", "dirs"), "C:\\BBS\\dirs");
  EXPECT_EQ(join_dir_file("C:\\BBS\\", "forum.dat"), "C:\\BBS\\forum.dat");
  // Only a backslash ending the directory counts, so a forward slash gets one added after it.
  EXPECT_EQ(join_dir_file("C:\\BBS/", "dirs"), "C:\\BBS/\\dirs");
  EXPECT_EQ(join_dir_file("", "files"), "\\files");

  struct table_case {
    const char* text;
    const char* expected;
  } cases[] = {{"C:\\BBS\\DATA extra words", "C:\\BBS\\DATA"}, {" lead", ""}, {"none", "none"}};
  for (const table_case& k : cases) {
    char buf[32];
    std::strcpy(buf, k.text);
    // The returned text ends before the first space, so a leading space leaves it empty.
    EXPECT_STREQ(cut_at_first_space(buf), k.expected);
  }
}

}  // namespace
}  // namespace tx
