// Runs a command and reports its wall time and peak resident memory.
//
//   tx_measure COMMAND [ARGUMENT...]
//
// The command inherits the environment, the current directory and standard input and
// output. Prints one line on stderr: "seconds=S peak_kb=K exit=E". Exits with the
// command's exit code (125 when it could not be started).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tx_measure COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(125);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return 125;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "seconds=%.3f peak_kb=%ld exit=%d\n", seconds, usage.ru_maxrss, code);
  return code;
}
