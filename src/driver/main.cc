// tallydex: writes the file listings and bulletins of a NEB board.
#include "driver/run.h"

int main(int argc, char** argv) { return tx::run_main(argc, argv); }
