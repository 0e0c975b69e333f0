#include "driver/run.h"

#include <cstdio>
#include <string>

#include "platform/host_path.h"

namespace tx {

namespace {

// The program's own name as typed, without directory and extension.
std::string program_name(const char* argv0) {
  std::string p = argv0 != nullptr ? argv0 : "tallydex";
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  size_t dot = p.find('.');
  if (dot != std::string::npos) p.erase(dot);
  return p;
}

}  // namespace

int run_main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "USAGE : %s <configuration_file>\n", program_name(argv[0]).c_str());
    return exit_usage;
  }
  std::FILE* cfg = dos_fopen(argv[1], "rt");
  if (cfg == nullptr) {
    std::fprintf(stderr, "Can't open parameter file (%s). Press ANY KEY\n", argv[1]);
    return exit_config;
  }
  std::fclose(cfg);
  return exit_ok;
}

}  // namespace tx
