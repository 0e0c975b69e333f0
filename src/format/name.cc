/*
 * Splits a DOS path into its base name and its extension with the C string functions, and copies
 * each out through one bounded copier.
 */
#include "format/name.h"

#include <cstring>

namespace tx {
namespace {

// Copies [from, to) into dest, cut to dest_size - 1 characters, with a NUL.
char* copy_piece(char* dest, std::size_t dest_size, const char* from, const char* to) {
  if (dest_size == 0) return dest;
  std::size_t n = static_cast<std::size_t>(to - from);
  // n is cut so that the NUL still fits: a base name "README" with dest_size 4 gives "REA". A
  // dest_size of 0 gets nothing, not even a NUL.
  if (n > dest_size - 1) n = dest_size - 1;
  std::memcpy(dest, from, n);
  dest[n] = '\0';
  return dest;
}

}  // namespace

char* path_base(char* dest, std::size_t dest_size, const char* path) {
  const char* start = std::strrchr(path, '\\');
  // The colon counts only when the path has no backslash: "A:FILE.C" gives "FILE".
  if (start == nullptr) start = std::strchr(path, ':');
  start = start ? start + 1 : path;
  const char* dot = std::strchr(start, '.');
  return copy_piece(dest, dest_size, start, dot ? dot : start + std::strlen(start));
}

char* path_ext(char* dest, std::size_t dest_size, const char* path) {
  const char* start = std::strrchr(path, '\\');
  if (start == nullptr) start = path;
  const char* dot = std::strchr(start, '.');
  const char* end = start + std::strlen(start);
  return copy_piece(dest, dest_size, dot ? dot : end, end);
}

}  // namespace tx
