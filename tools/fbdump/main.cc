/*
 * Runs fbdump on the process's standard streams and returns its code as the exit status.
 */
#include <cstdio>

#include "fbdump/fbdump.h"

int main(int argc, char** argv) { return tx::run_fbdump(argc, argv, stdout, stderr); }
