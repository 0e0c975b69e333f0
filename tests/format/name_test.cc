// File name pieces: the base name and the extension of a DOS path.
#include <gtest/gtest.h>

#include <cstring>

#include "format/name.h"

namespace tx {
namespace {

struct name_case {
  const char* path;
  const char* base;
  const char* ext;
};

// Cases cover a drive without a backslash, a dot in a directory name that must not count, two dots
// whose extension runs from the first, and a trailing separator.
TEST(FileNamePieces, BaseAndExtension) {
  const name_case cases[] = {
      {"C:\\NEB\\TALLYDEX.EXE", "TALLYDEX", ".EXE"},
      {"A:NAME.TXT", "NAME", ".TXT"},
      {"C:\\DIR.OLD\\README", "README", ""},
      {"ARCHIVE.TAR.Z", "ARCHIVE", ".TAR.Z"},
      {"PLAIN", "PLAIN", ""},
      {"", "", ""},
      {"C:\\DIR\\", "", ""},
      {".PROFILE", "", ".PROFILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char base[16], ext[16];
    // Each function returns the destination it was given.
    EXPECT_EQ(path_base(base, sizeof base, c.path), base);
    EXPECT_STREQ(base, c.base);
    EXPECT_EQ(path_ext(ext, sizeof ext, c.path), ext);
    EXPECT_STREQ(ext, c.ext);
  }
}

TEST(FileNamePieces, LongPiecesAreCutToTheDestination) {
  char base[10], ext[6];
  // The '#' fill would show through if a terminator were not written.
  std::memset(base, '#', sizeof base);
  std::memset(ext, '#', sizeof ext);
  path_base(base, sizeof base, "D:\\LISTS\\AVERYLONGNAME.LISTING");
  path_ext(ext, sizeof ext, "D:\\LISTS\\AVERYLONGNAME.LISTING");
  // Ten bytes hold nine characters and the terminator; six hold ".LIST".
  EXPECT_STREQ(base, "AVERYLONG");
  EXPECT_STREQ(ext, ".LIST");
}

}  // namespace
}  // namespace tx
