/*
 * Takes the option words that carry arguments from a line_tokens stream into heap texts that
 * records own. A new text replaces an old one only once its copy exists. Each take_ function
 * returns false without consuming anything when the token is not its word. It returns true once
 * the word is recognised, even when the option is refused.
 */
#include "config/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/mistakes.h"
#include "support/date.h"

namespace tx {

char* heap_copy(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  // memcpy is skipped for empty text, whose data() may be null.
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void replace_text(char** field, std::string_view text) {
  char* copy = heap_copy(text);
  // When allocation fails, the field keeps its old text, so it is never left freed.
  if (copy == nullptr) return;
  std::free(*field);
  *field = copy;
}

namespace {

// Warns when an option's argument is another option word, which is taken as the argument.
void check_argument(const char* option, const char* argument, config_ui& ui) {
  if (is_option_word(argument)) {
    ui.warn(std::string(option) + " takes the option word " + argument +
            " as its file name; is the file name missing?");
  }
}

}  // namespace

void stray_words::skip(const char* token, config_ui& ui) {
  const bool argument = after_stray_ && !is_option_word(token) &&
                        std::strpbrk(token, "\\:./") != nullptr;
  after_stray_ = !argument;
  if (!argument) warn_unknown_option(token, ui);
}

bool take_option_file(line_tokens& tokens, const char* token, const char* option,
                      char** file_name, config_ui& ui) {
  if (!equals_nocase(token, option)) return false;
  const char* name = tokens.next();
  if (name == nullptr) {
    ui.refuse(std::string(option) + " at the end of the line has no " +
              (equals_nocase(option, "GEN") ? "folder" : "file name") + "; it is skipped");
    // True is returned although nothing was taken, so the caller does not treat the option word as
    // a stray word.
    return true;
  }
  check_argument(option, name, ui);
  replace_text(file_name, name);
  return true;
}

namespace {

// An option word followed by a file name and a day count (NEW, FEED): the slot gets the
// name and *since the date that many days before today. Without both it is refused.
bool take_file_and_days(line_tokens& tokens, const char* token, const char* option,
                        output_slot& slot, std::uint16_t* since, config_ui& ui) {
  if (!equals_nocase(token, option)) return false;
  const char* name = tokens.next();
  // The day count is looked for only after a name. If a name is read and no count follows, that
  // name is consumed and dropped.
  const char* days = name != nullptr ? tokens.next() : nullptr;
  const std::string word(option);
  if (days == nullptr) {
    ui.refuse(name == nullptr ? word + " at the end of the line has no file name and day count; it is skipped"
                              : word + " without a day count after its file name is skipped");
    return true;
  }
  check_argument(option, name, ui);
  // A count that is not a whole number is still used as the number reading rule reads it: "7x"
  // counts as 7 days.
  if (!is_whole_number(days)) {
    ui.warn(word + " day count \"" + days + "\" is not a number; it counts as " +
            std::to_string(read_number(days)) + " days");
  }
  replace_text(&slot.file_name, name);
  *since = new_since_date(read_number(days));
  return true;
}

}  // namespace

bool take_new_option(line_tokens& tokens, const char* token, output_slot& slot,
                     std::uint16_t* new_since, config_ui& ui) {
  return take_file_and_days(tokens, token, "NEW", slot, new_since, ui);
}

bool take_web_option(line_tokens& tokens, const char* token, listing_set& set, config_ui& ui) {
  // HTML is tried first; a token that is neither word consumes nothing.
  return take_option_file(tokens, token, "HTML", &set.html.file_name, ui) ||
         take_file_and_days(tokens, token, "FEED", set.feed, &set.feed_since, ui);
}

std::uint16_t new_since_date(std::int32_t days) {
  // For example, if today is day number 100, a count of 5 gives day 95. A count of 70000 subtracts
  // its low 16 bits, 4464.
  DateRec today;
  date_today(&today);
  // Day numbers are 16-bit; the count's low 16 bits are subtracted with wrap-around.
  const auto day = static_cast<std::uint16_t>(date_to_days(today) - static_cast<std::uint16_t>(days));
  DateRec then;
  days_to_date(day, &then);
  return date_to_packed(then);
}

}  // namespace tx
