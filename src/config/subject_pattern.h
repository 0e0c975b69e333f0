// File names of the subjects made from a template: a template's file name is a pattern in
// which one integer conversion (as in C's formatted print, e.g. S%03d.TXT) stands for the
// subject number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tx {

// Formats pattern with value when the pattern holds exactly one integer conversion:
// '%', any of the flags "-+ 0#", an optional width, an optional '.' and precision, and one
// of d i u o x X ("%%" elsewhere in the pattern stands for one '%'). d and i show value as
// a signed 16-bit number, u o x X as an unsigned one. Every other pattern, and one whose
// width or precision exceeds 127, is taken literally. The pattern is never used as a
// format string of the C library.
std::string format_subject_pattern(std::string_view pattern, std::int16_t value);

// The file name of subject `number` from a template's file name: the name is split into
// drive, directory and file name; the file name with its extension (everything from the
// last '.' that follows the last '\' or '/') is formatted with the low 16 bits of number,
// and the path is joined again. A std::malloc copy, or null when no memory.
char* expand_subject_file(const char* pattern, std::int32_t number);

}  // namespace tx
