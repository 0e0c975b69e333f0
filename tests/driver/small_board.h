// What the headless driver tests share: a file's bytes, and the description of the small
// board most of them list.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "mkfilebase/mkfilebase.h"

namespace tx::testing {

// The whole contents of the file at `path` ("" when it cannot be read).
inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The mkfilebase description of a board with one area (1, "Tools", C:\BBS\TOOLS) of four
// subjects and `files` files F100000.ZIP, F100001.ZIP, ... taking the subjects in turn, each
// of 1000 bytes uploaded three days ago, with `summary` and, unless empty, `description`.
// The host's MAIN and data folders are C:\BBS\MAIN and C:\BBS\DATA.
inline nlohmann::json four_subject_board(int files, const std::string& summary,
                                         const std::string& description = "") {
  nlohmann::json desc = {
      {"host", {{"main_dir", "C:\\BBS\\MAIN"}, {"data_dir", "C:\\BBS\\DATA"}}},
      {"file_defaults", {{"area", 1}, {"upload_days_ago", 3}, {"size", 1000}}}};
  nlohmann::json subjects = nlohmann::json::array();
  for (int s = 1; s <= 4; ++s) subjects.push_back({{"number", s}, {"title", "Subject"}});
  desc["areas"] = {{{"number", 1}, {"name", "Tools"}, {"dir", "C:\\BBS\\TOOLS"},
                    {"subjects", subjects}}};
  for (int i = 0; i < files; ++i) {
    nlohmann::json f = {{"name", "F" + std::to_string(100000 + i) + ".ZIP"},
                        {"subject", 1 + i % 4},
                        {"summary", summary}};
    if (!description.empty()) f["description"] = description;
    desc["files"].push_back(f);
  }
  return desc;
}

}  // namespace tx::testing
