/*
 * Splits DOS paths into parts and joins them back, and builds a directory-and-file name.
 * split_path works on a bounded copy, walking it from the end and cutting each part off with a
 * terminator as it is found, so what is left ahead is the next part to look at.
 */
#include "support/path.h"

#include <cstring>

namespace tx {

void copy_bounded(char* dest, const char* src, std::size_t n) {
  if (dest == nullptr) return;
  std::size_t len = 0;
  if (src != nullptr) {
    while (len < n && src[len] != '\0') ++len;
    std::memcpy(dest, src, len);
  }
  dest[len] = '\0';
}

int split_path(const char* path, char* drive, char* directory, char* name, char* extension) {
  for (char* part : {drive, directory, name, extension}) {
    if (part != nullptr) part[0] = '\0';
  }
  if (path == nullptr) return 0;
  while (*path == ' ') ++path;

  // The copy is preceded by a terminator, which stands for the start of the copy.
  char work[path_split_max + 2];
  work[0] = '\0';
  char* const copy = work + 1;
  copy_bounded(copy, path, path_split_max);
  const std::size_t len = std::strlen(copy);
  char* const drive_colon = copy + 1;

  int flags = 0;
  bool name_found = false;
  bool extension_found = false;
  // Walking from the end, 'C:\DOS\EDIT.COM' gives extension '.COM', then name 'EDIT' at the last
  // backslash, then directory '\DOS\' at the drive colon, with flags 30.
  for (char* p = copy + len - 1; p >= work; --p) {
    const char ch = *p;
    // Wildcards met after the name is found lie in the directory and are not flagged.
    if (p != work && (ch == '*' || ch == '?')) {
      if (!name_found) flags |= split_wildcards;
      continue;
    }
    if (p != work && ch == '.') {
      if (!name_found && p == copy + len - 1 && is_dot_directory(copy, p)) {
        name_found = true;
      } else if (!name_found && !extension_found) {
        flags |= split_extension;
        extension_found = true;
        copy_bounded(extension, p, path_extension_max);
        *p = '\0';
      }
      continue;
    }
    const bool at_drive = (p == drive_colon && ch == ':');
    const bool at_start = (p == work);
    if (!at_drive && !at_start && ch != '\\' && ch != '/') continue;
    // The last separator ends the name; earlier separators stay in the directory, which is cut
    // only at the drive colon or the start.
    if (!name_found) {
      if (p[1] != '\0') flags |= split_name;
      copy_bounded(name, p + 1, path_name_max);
      p[1] = '\0';
      name_found = true;
    } else if (at_drive || at_start) {
      if (p[1] != '\0') flags |= split_directory;
      copy_bounded(directory, p + 1, path_directory_max);
      p[1] = '\0';
    }
    if (at_drive || at_start) break;
  }

  if (copy[0] != '\0' && copy[1] == ':') {
    flags |= split_drive;
    copy_bounded(drive, copy, path_drive_max);
  }
  return flags;
}

int join_path(char* dest, std::size_t dest_size, const char* drive, const char* directory,
              const char* name, const char* extension) {
  if (dest == nullptr || dest_size == 0) return 0;
  std::size_t used = 0;
  bool whole = true;
  auto put = [&](const char* text, std::size_t n) {
    // used never exceeds dest_size - 1, so room always keeps a byte for the terminator.
    std::size_t room = dest_size - 1 - used;
    if (n > room) {
      n = room;
      whole = false;
    }
    std::memcpy(dest + used, text, n);
    used += n;
  };
  if (drive != nullptr && drive[0] != '\0') {
    put(drive, 1);
    put(":", 1);
  }
  if (directory != nullptr && directory[0] != '\0') {
    std::size_t n = std::strlen(directory);
    put(directory, n);
    if (directory[n - 1] != '\\' && directory[n - 1] != '/') put("\\", 1);
  }
  if (name != nullptr) put(name, std::strlen(name));
  if (extension != nullptr && extension[0] != '\0') {
    if (extension[0] != '.') put(".", 1);
    put(extension, std::strlen(extension));
  }
  dest[used] = '\0';
  return whole ? 1 : 0;
}

bool is_dot_directory(const char* path, const char* dot) {
  const char* p = dot;
  // Steps back over a second dot, so that '..' is checked as one component.
  if (p > path && p[-1] == '.') --p;
  if (p == path) return true;
  const char before = p[-1];
  return before == '\\' || before == '/' || (before == ':' && p - 1 == path + 1);
}

std::string join_dir_file(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  // Only a backslash counts as already present; a trailing '/' gets a backslash after it.
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += name;
  return joined;
}

char* cut_at_first_space(char* text) {
  if (text != nullptr) {
    if (char* space = std::strchr(text, ' ')) *space = '\0';
  }
  return text;
}

}  // namespace tx
