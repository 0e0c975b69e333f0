// A stand-in for a folder whose names cannot be read, loaded with LD_PRELOAD: reading the
// entries of the folder named by TX_TEST_UNREADABLE_DIR fails with EOVERFLOW (what a 32-bit
// readdir gives for a large inode number), after opendir succeeded.
// Both readdir and readdir64 are replaced, so the headers must declare each under its own
// name: without 64-bit offsets here, readdir is not renamed to readdir64.
#undef _FILE_OFFSET_BITS
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True when d lists the folder named by TX_TEST_UNREADABLE_DIR.
bool unreadable(DIR* d) {
  const char* dir = getenv("TX_TEST_UNREADABLE_DIR");
  if (dir == nullptr || *dir == '\0' || d == nullptr) return false;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(d));
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return strcmp(path, dir) == 0;
}

template <typename Fn>
Fn next_of(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" struct dirent* readdir(DIR* d) {
  using readdir_fn = struct dirent* (*)(DIR*);
  static readdir_fn next = next_of<readdir_fn>("readdir");
  if (unreadable(d)) {
    errno = EOVERFLOW;
    return nullptr;
  }
  return next(d);
}

extern "C" struct dirent64* readdir64(DIR* d) {
  using readdir64_fn = struct dirent64* (*)(DIR*);
  static readdir64_fn next = next_of<readdir64_fn>("readdir64");
  if (unreadable(d)) {
    errno = EOVERFLOW;
    return nullptr;
  }
  return next(d);
}
