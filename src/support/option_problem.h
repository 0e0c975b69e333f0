// The words of a command-line mistake found by getopt_long, in the C library's own phrasing.
#pragma once

#include <string>

namespace tx {

// The text of the mistake getopt_long reported by returning c (':' a missing argument, any
// other value an unknown option) with optopt its option code, for word, the command-line
// word that holds the option: "option '--check' requires an argument", "unrecognized option
// '--x'", "option '--help' doesn't allow an argument" or "invalid option -- 'x'".
std::string option_problem(int c, int optopt, const std::string& word);

}  // namespace tx
