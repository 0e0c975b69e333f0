// What a configuration line that is read as a comment would have meant, had it been
// written as a keyword line.
//
// A line is taken for a meant keyword line only when both hold:
//  - its first word (letters only) is a keyword, mistyped by one edit (two for keywords of
//    six letters or more), or the line starts with white space before a keyword, or the
//    keyword belongs to the other phase;
//  - the rest of the line has the shape of that keyword's arguments: option words, paths,
//    numbers and quoted text, as the keyword takes them. Prose (a comment in words) has
//    words of none of these kinds, so it is left alone.
#include "config/mistakes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/line_tokens.h"

namespace tx {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

enum class shape { none, quoted, one_char, number, path, names, options, area_options, subject_options };

struct keyword_info {
  const char* word;
  std::size_t match_length;  // characters the reader compares at the start of a line
  shape args;
  int phases;                // 1: phase 1 only, 2: phase 2 only, 3: both
};

constexpr keyword_info keywords[] = {
    {"FAST", 4, shape::none, 1},           {"AREA", 4, shape::area_options, 3},
    {"BOARD", 5, shape::quoted, 1},        {"MASTER", 6, shape::options, 3},
    {"MAIN", 4, shape::path, 3},           {"SEPARATOR", 9, shape::one_char, 3},
    {"PRIVATE", 7, shape::number, 3},      {"IGNORE", 6, shape::names, 3},
    {"SUBJECT", 4, shape::subject_options, 2}, {"URL", 3, shape::path, 3},
};

constexpr const char* option_words[] = {"CONDENSED", "ENHANCED", "RAW",  "BULLETIN", "HEADER",
                                        "NEW",       "GEN",      "TITLE", "HTML",    "FEED"};

bool is_letters(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// A DOS path or file name: a drive, a directory separator, a template conversion, an
// extension, or an ignore file's at sign.
bool is_path(std::string_view token) {
  if (token.empty()) return false;
  if (token[0] == '@') return token.size() > 1;
  if (token.find_first_of("\\:/%") != std::string_view::npos) return true;
  const std::size_t dot = token.find('.');
  return dot != std::string_view::npos && dot + 1 < token.size() && token[dot + 1] != '.';
}

// A word of an option list: an option word (a long one also mistyped), a number or a path.
bool is_option_material(std::string_view token) {
  if (is_option_word(token) || is_whole_number(token) || is_path(token)) return true;
  for (const char* word : option_words) {
    if (std::string_view(word).size() >= 6 && near_miss(token, word)) return true;
  }
  return false;
}

// The words of a line, split at spaces and tabs; text in double quotes is one word.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      end = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    }
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

bool all_option_material(const std::vector<std::string_view>& args, std::size_t from) {
  for (std::size_t i = from; i < args.size(); ++i) {
    if (args[i][0] != '"' && !is_option_material(args[i])) return false;
  }
  return true;
}

// True when args (the words after the keyword) look like what the keyword takes.
bool has_shape(shape s, const std::vector<std::string_view>& args) {
  switch (s) {
    case shape::none: return args.empty();
    case shape::quoted: return !args.empty() && args[0][0] == '"';
    case shape::one_char: return args.empty() || (args.size() == 1 && args[0].size() == 1);
    case shape::number: return args.size() == 1 && is_whole_number(args[0]);
    case shape::path: return args.size() == 1 && is_path(args[0]);
    case shape::names:
      return !args.empty() &&
             std::all_of(args.begin(), args.end(), [](std::string_view a) { return is_path(a); });
    case shape::options: return !args.empty() && all_option_material(args, 0);
    case shape::area_options: return !args.empty() && is_whole_number(args[0]) && all_option_material(args, 1);
    case shape::subject_options:
      // A number, or a template's name of any kind followed by options.
      return !args.empty() && (is_whole_number(args[0]) || args.size() > 1) &&
             all_option_material(args, 1);
  }
  return false;
}

bool in_phase(const keyword_info& k, bool phase2) { return (k.phases & (phase2 ? 2 : 1)) != 0; }

}  // namespace

int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Three rows of the optimal string alignment table.
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1])) {
        best = std::min(best, before[j - 2] + 1);
      }
      current[j] = best;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

bool near_miss(std::string_view word, std::string_view target) {
  const int allowed = target.size() >= 6 ? 2 : 1;
  const int d = edit_distance(word, target);
  return d > 0 && d <= allowed;
}

bool is_option_word(std::string_view token) {
  return std::any_of(std::begin(option_words), std::end(option_words),
                     [&](const char* word) { return equal_nocase(token, word); });
}

bool is_whole_number(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void warn_unknown_option(std::string_view token, config_ui& ui) {
  std::string text = "\"" + std::string(token) + "\" is not an option word; it is skipped";
  for (const char* word : option_words) {
    if (near_miss(token, word) && std::string_view(word).size() >= 4) {
      text += " (";
      text += word;
      text += " meant?)";
      break;
    }
  }
  ui.warn(text);
}

void check_comment_line(std::string_view line, bool phase2, config_ui& ui) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return;
  const bool indented = start > 0;
  const std::vector<std::string_view> words = split_words(line.substr(start));
  const std::string_view first = words.front();
  const std::vector<std::string_view> args(words.begin() + 1, words.end());

  // The keyword the line names as the reader would match it, white space left aside.
  for (const keyword_info& k : keywords) {
    if (first.size() < k.match_length || !starts_with_nocase(std::string(first).c_str(), k.word, k.match_length)) continue;
    if (!has_shape(k.args, args)) return;
    if (indented && in_phase(k, phase2)) {
      ui.warn(std::string(k.word) + " line indented by white space is read as a comment; " +
              "a keyword must start its line");
    } else if (!in_phase(k, phase2)) {
      ui.warn(std::string(k.word) + (phase2 ? " after the first AREA line has no effect"
                                            : " before the first AREA line is ignored"));
    }
    return;
  }

  // A mistyped keyword: the nearest keyword within reach whose arguments the line has.
  if (!is_letters(first)) return;
  const keyword_info* best = nullptr;
  int best_distance = 0;
  for (const keyword_info& k : keywords) {
    if (!near_miss(first, k.word) || !has_shape(k.args, args)) continue;
    const int d = edit_distance(first, k.word);
    if (best == nullptr || d < best_distance) best = &k, best_distance = d;
  }
  if (best == nullptr) return;
  std::string text = "\"" + std::string(first) + "\" is not a keyword; the line is read as a comment (" +
                     best->word + " meant?)";
  if (indented) text += "; a keyword must also start its line";
  ui.warn(text);
}

std::string place_line(const config_place& where, std::string_view kind, std::string_view text) {
  std::string out = where.file;
  if (where.line > 0) out += ":" + std::to_string(where.line);
  out += ": ";
  out += kind;
  out += ": ";
  out += text;
  return out;
}

void config_ui::refuse(std::string_view why) {
  std::string text(why);
  text += ": \"";
  text += line_start;
  text += '"';
  error(place, text);
}

std::string unmapped_warning(char32_t code) {
  char text[80];
  std::snprintf(text, sizeof text, "character U+%04X has no code page 437 form; it is written as '?'",
                static_cast<unsigned>(code));
  return text;
}

}  // namespace tx
