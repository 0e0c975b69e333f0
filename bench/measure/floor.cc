// The I/O floor of a listing run: what reading the run's input and writing its output costs
// with nothing in between. Reads every input file from start to end in 128 KiB blocks (as
// cat does), then writes as many files of the same sizes into a directory, in 128 KiB
// blocks (the size of the program's own writes), from this one process.
//
//   tx_floor SIZES OUTDIR INPUT...
//
// SIZES holds one "BYTES NAME" line per file to write; OUTDIR must exist. Exits 0, or 1
// with a message on stderr when a file cannot be read or written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t read_block = 128 * 1024;
constexpr std::size_t write_block = 128 * 1024;

bool fail(const std::string& what) {
  std::fprintf(stderr, "tx_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool read_through(const char* path, std::vector<char>& buffer) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path);
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
  }
  ::close(fd);
  return n == 0 || fail(path);
}

bool write_file(const std::string& path, unsigned long long bytes, const std::vector<char>& block) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(path);
  while (bytes > 0) {
    const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
      ::close(fd);
      return fail(path);
    }
    bytes -= n;
  }
  return ::close(fd) == 0 || fail(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tx_floor SIZES OUTDIR INPUT...\n");
    return 2;
  }
  std::vector<char> in(read_block);
  for (int i = 3; i < argc; ++i) {
    if (!read_through(argv[i], in)) return 1;
  }
  std::FILE* sizes = std::fopen(argv[1], "r");
  if (sizes == nullptr) {
    fail(argv[1]);
    return 1;
  }
  const std::vector<char> block(write_block, 'x');
  unsigned long long bytes = 0;
  char name[4096];
  int ok = 1;
  while (ok && std::fscanf(sizes, "%llu %4095s", &bytes, name) == 2) {
    ok = write_file(std::string(argv[2]) + "/" + name, bytes, block);
  }
  std::fclose(sizes);
  return ok ? 0 : 1;
}
