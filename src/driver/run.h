// The run sequence: from the command line to the exit code.
#pragma once

#include <vector>

namespace tx {

struct run_settings;
struct collection;
struct file_identity;

// Exit codes of a run.
enum exit_code : int {
  exit_ok = 0,           // normal end, or the user confirmed the stop
  exit_break = 1,        // break key; an area without a file directory
  exit_trouble = 2,      // finished, but an output, a HEADER or ignore file, or records
                         // or an index of the filebase could not be read or written, a
                         // configuration line was refused, or the filebase changed
  exit_isam_setup = 3,   // the ISAM file manager could not be set up
  exit_usage = 4,        // wrong command line: not one configuration, an unknown option,
                         // an option without its argument
  exit_config = 5,       // configuration file or filebase could not be opened, no
                         // nebbbs.cnf (current folder or MAIN line), or a folder's names
                         // could not be read
  exit_busy = 6,         // another run over the same board holds its lock
};

// ISAM set-up: node buffers, file table entries, sectors of 128 bytes per node buffer.
inline constexpr int isam_node_buffers = 12;
inline constexpr int isam_files = 22;
inline constexpr int isam_sectors = 8;

// Runs the whole program for the given command line and returns its exit code. The
// command line follows the GNU rules: besides the one configuration path it takes
// --check CONFIG, -h/--help and -V/--version, in any order, and "--" ends the options; an
// unknown option or one without its argument is a usage error.
int run_main(int argc, char** argv);

// The identities of what a run reads and no listing may replace: every file read so far,
// the filebase's data and index files, and the HEADER files of every area and subject.
std::vector<file_identity> run_inputs(const run_settings& settings, collection* areas);

}  // namespace tx
