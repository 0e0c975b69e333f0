// The configuration check: `tallydex --check CONFIG`.
#pragma once

#include <string>

namespace tx {

// Reads the configuration and everything a run would read from it, opens the filebase
// read-only and walks the keys a run walks, and looks at every output a run would write.
// Prints the plan of the run (every area, subject, listing and bulletin with its host
// path) to stdout, every warning and error to stderr as a run says them, and their count
// to stdout. Writes no file and takes no lock. Returns the exit code a run would end with
// for all that can be known without writing: 0 when there is no error (warnings do not
// count), 2 with errors that do not stop a run, else the code of the stop (1, 3, 5). A lock
// held by a running run is said as a warning, not counted.
int run_check(const char* config_path);

// The error of a start without the board's host configuration (no nebbbs.cnf in the
// current folder, and no MAIN line of the configuration `config_path` that finds one in
// its folder instead): names the current folder and says to run from the board's home
// folder.
std::string no_home_folder_text(const char* config_path);

}  // namespace tx
