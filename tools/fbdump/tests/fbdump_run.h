// Runs fbdump in the test process and collects its exit code, output and errors.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fbdump/fbdump.h"

namespace tx::fbtest {

struct run_result {
  int code;
  std::string out, err;
};

inline std::string slurp(std::FILE* f) {
  std::string s;
  // Rewinds to read back what fbdump wrote. The stream is closed afterwards, so each FILE is
  // slurped once.
  std::rewind(f);
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

inline run_result run_fbdump_with(const std::vector<std::string>& args) {
  // argv[0] is "fbdump". The c_str pointers stay valid while `args` lives, which lasts the whole
  // call.
  std::vector<const char*> argv{"fbdump"};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int code = run_fbdump(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, slurp(out), slurp(err)};
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops each newline, and a final newline adds no empty line.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace tx::fbtest
