// The configuration check: `tallydex --check CONFIG`.
#pragma once

namespace tx {

// Reads the configuration and everything a run would read from it, opens the filebase
// read-only, and prints the plan of the run (every area, subject, listing and bulletin
// with its host path) and then every warning and error to stdout. Writes no file and
// takes no lock. The exit code: 0 clean, 2 with warnings or errors that do not stop a
// run, else the code a run would end with (1, 3, 5).
int run_check(const char* config_path);

}  // namespace tx
