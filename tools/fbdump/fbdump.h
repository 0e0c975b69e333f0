// fbdump: prints the headers of a filebase's data and index files and walks one of its
// indexes in key order, one line per key.
#pragma once

#include <cstdio>

namespace tx {

// Runs `fbdump STEM INDEX` with argv[1] = STEM, argv[2] = INDEX (name_idx, sub_idx,
// date_idx, date1_idx or sequence_idx). Writes the report to `out` and errors, with the
// ISAM error code, to `err`. 0 on success, 1 on an ISAM error, 2 on bad usage.
int run_fbdump(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace tx
