// fbdump: prints the headers of a filebase's data and index files and walks one of its
// indexes in key order, one line per key; checks a filebase's integrity (--check); exports
// its records as JSON lines (--json).
#pragma once

#include <cstdio>
#include <string>

namespace tx {

// Runs fbdump with its command line:
//   fbdump STEM INDEX           headers and one line per key of INDEX (name_idx, sub_idx,
//                               date_idx, date1_idx or sequence_idx); 0, 1 on an ISAM error
//   fbdump --check STEM         integrity check; 0 clean, 1 problems found
//   fbdump --json STEM [INDEX]  one JSON object per record in INDEX order (default
//                               sequence_idx); 0, or 1 when records could not be read
//   fbdump --help | --version   the usage or the version on `out`; 0
// Options and operands may come in any order, "--" ends the options. Reports go to `out`,
// errors to `err`. Bad usage gives 2, said with a hint to --help; --check and --json give
// 5 when the filebase cannot be opened.
int run_fbdump(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

namespace fbdump {

// fbdump --check STEM: one line per problem on `out`, then a summary line.
int run_check(const std::string& stem, std::FILE* out, std::FILE* err);

// fbdump --json STEM INDEX: the records as NDJSON on `out`, unreadable ones on `err`.
int run_json(const std::string& stem, const char* index_name, std::FILE* out, std::FILE* err);

}  // namespace fbdump
}  // namespace tx
