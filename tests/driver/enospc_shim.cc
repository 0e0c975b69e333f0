// A stand-in for a full file system, loaded with LD_PRELOAD: every write to a file under
// the directory named by TX_TEST_FULL_DIR fails with ENOSPC.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using write_fn = ssize_t (*)(int, const void*, size_t);

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  static write_fn next = nullptr;
  if (next == nullptr) next = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  const char* full = getenv("TX_TEST_FULL_DIR");
  if (full != nullptr && *full != '\0' && fd > 2) {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      size_t len = strlen(full);
      if (strncmp(path, full, len) == 0 && path[len] == '/') {
        errno = ENOSPC;
        return -1;
      }
    }
  }
  return next(fd, buf, count);
}
