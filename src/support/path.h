// Helpers for DOS path names and texts taken from host files. Comparisons are byte-wise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tx {

// Copies src into dest: whole with its terminator when it is shorter than n characters,
// otherwise exactly n characters followed by a terminator (dest needs n + 1 bytes). A
// null dest does nothing; a null src gives an empty string.
void copy_bounded(char* dest, const char* src, std::size_t n);

// The parts split_path found.
enum split_flags : int {
  split_wildcards = 1,   // a '*' or '?' in the name or extension
  split_extension = 2,
  split_name = 4,
  split_directory = 8,
  split_drive = 16,
};

// Longest part split_path stores, without the terminator; a destination needs one more byte.
inline constexpr std::size_t path_drive_max = 2;      // letter and colon
inline constexpr std::size_t path_directory_max = 65;
inline constexpr std::size_t path_name_max = 79;
inline constexpr std::size_t path_extension_max = 4;  // the dot and three characters
// split_path looks at no more than this many characters of a path (after leading spaces).
inline constexpr std::size_t path_split_max = 80;

// Splits a DOS path into drive ("C:"), directory (with its final separator), name and
// extension (with its dot). Each destination may be null; the given ones are cleared
// first, and longer parts are cut to the sizes above. Leading spaces are skipped. The
// last component "." or ".." is a directory, not an extension. Returns the split_flags
// of the parts found.
int split_path(const char* path, char* drive, char* directory, char* name, char* extension);

// Joins the parts into dest: the drive's first character and a colon, the directory
// followed by a backslash unless it ends in '\' or '/', the name, and the extension
// preceded by a dot unless it begins with one. Each part may be null or empty. dest
// holds dest_size bytes and is always terminated; returns 1, or 0 when the result was
// cut to fit (or dest is null or dest_size is 0).
int join_path(char* dest, std::size_t dest_size, const char* drive, const char* directory,
              const char* name, const char* extension);

// Whether the '.' at dot, the last character of path, (or the pair ".." ending there) is
// a whole path component: it follows the start of the path, a slash, a backslash, or a
// drive colon at the path's second position. Otherwise it starts an extension.
bool is_dot_directory(const char* path, const char* dot);

// A directory and a file name in it: the directory followed by a backslash unless its
// last character already is one (so an empty directory gives "\" and the root), then
// the name.
std::string join_dir_file(std::string_view directory, std::string_view name);

// Terminates text at its first space, if it has one. Returns text.
char* cut_at_first_space(char* text);

}  // namespace tx
