// The option words of MASTER, AREA and SUBJECT lines, and the heap copies that records
// own. Internal to the configuration readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.h"
#include "config/config_ui.h"
#include "config/line_tokens.h"

namespace tx {

// A std::malloc copy of text with its terminator; null when no memory.
char* heap_copy(std::string_view text);

// Replaces *field by a heap copy of text. When no memory can be had the field is left
// unchanged.
void replace_text(char** field, std::string_view text);

// If token is the option word (whole token, ASCII letters folded): takes the next token
// of the line as a file name into *file_name and returns true. An option word at the end
// of the line is refused (an error; it is skipped). Otherwise returns false and consumes
// nothing. Warns when the argument is itself an option word (it is still taken as the name).
bool take_option_file(line_tokens& tokens, const char* token, const char* option,
                      char** file_name, config_ui& ui);

// The NEW option: if token is "NEW", takes a file name and a day count from the line;
// the slot gets the name and *new_since the date that many days before today. NEW without
// both is refused (an error; nothing changes). True when token was NEW. Warns when the
// name is an option word, or the count is not a number (it is read by the number reading
// rule all the same).
bool take_new_option(line_tokens& tokens, const char* token, output_slot& slot,
                     std::uint16_t* new_since, config_ui& ui);

// The web options, taken as NEW and the file options are: "HTML file" (the level's web
// page) and "FEED file days" (its Atom feed of the uploads of the last `days` days; the
// set's feed_since gets the date). True when token was one of them.
bool take_web_option(line_tokens& tokens, const char* token, listing_set& set, config_ui& ui);

// The words of one option list that are no option word: each is skipped with a warning,
// except a file name right after such a word, which is taken as that word's argument.
class stray_words {
 public:
  // An option word took its arguments.
  void option_taken() { after_stray_ = false; }
  // token matched no option word.
  void skip(const char* token, config_ui& ui);

 private:
  bool after_stray_ = false;
};

// Keeps a config_ui's place while a reader works on another file, and puts it back.
class place_scope {
 public:
  place_scope(config_ui& ui, std::string file, int line = 0) : ui_(ui), saved_(ui.place) {
    ui_.place = config_place{std::move(file), line};
  }
  ~place_scope() { ui_.place = std::move(saved_); }
  place_scope(const place_scope&) = delete;
  place_scope& operator=(const place_scope&) = delete;

 private:
  config_ui& ui_;
  config_place saved_;
};

// The current area: the element under the cursor of `areas`, or null.
inline area_def* current_area(collection* areas) {
  return areas->cursor != nullptr ? static_cast<area_def*>(coll_payload(areas->cursor)) : nullptr;
}

}  // namespace tx
