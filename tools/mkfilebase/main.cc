// mkfilebase DESCRIPTION.json OUTDIR: builds the board tree that the description describes.
#include <cstdio>
#include <string>

#include "mkfilebase/mkfilebase.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkfilebase DESCRIPTION.json OUTDIR\n");
    return 2;
  }
  std::string error;
  if (!tx::mkfb::build_board_file(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "mkfilebase: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
