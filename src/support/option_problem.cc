/*
 * Chooses the getopt_long error message by the return code, then optopt, then whether the word is
 * a long option.
 */
#include "support/option_problem.h"

namespace tx {

std::string option_problem(int c, int optopt, const std::string& word) {
  if (c == ':') return "option '" + word + "' requires an argument";
  if (optopt == 0) return "unrecognized option '" + word + "'";
  if (word.starts_with("--")) return "option '" + word.substr(0, word.find('=')) + "' doesn't allow an argument";
  return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

}  // namespace tx
