// File name pieces of a DOS path: the base name and the extension, as the progress screen
// shows them (base name and extension in separate fields, lined up on the dot).
#pragma once

#include <cstddef>

namespace tx {

// Stores the base name of path (the file name after the last backslash, else after the
// first colon, else from the start; up to its first dot) in dest with a NUL, cut to
// dest_size - 1 characters. Returns dest.
char* path_base(char* dest, std::size_t dest_size, const char* path);

// Stores the extension of path (from the first dot after the last backslash to the end,
// dot included; empty without a dot) in dest with a NUL, cut to dest_size - 1 characters.
// Returns dest.
char* path_ext(char* dest, std::size_t dest_size, const char* path);

}  // namespace tx
