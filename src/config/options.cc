#include "config/options.h"

#include <cstdlib>
#include <cstring>

#include "format/date.h"

namespace tx {

char* heap_copy(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void replace_text(char** field, std::string_view text) {
  char* copy = heap_copy(text);
  if (copy == nullptr) return;
  std::free(*field);
  *field = copy;
}

bool take_option_file(line_tokens& tokens, const char* token, const char* option,
                      char** file_name) {
  if (!equals_nocase(token, option)) return false;
  if (const char* name = tokens.next()) replace_text(file_name, name);
  return true;
}

bool take_new_option(line_tokens& tokens, const char* token, output_slot& slot,
                     std::uint16_t* new_since) {
  if (!equals_nocase(token, "NEW")) return false;
  const char* name = tokens.next();
  const char* days = name != nullptr ? tokens.next() : nullptr;
  if (days == nullptr) return true;
  replace_text(&slot.file_name, name);
  *new_since = new_since_date(read_number(days));
  return true;
}

std::uint16_t new_since_date(std::int32_t days) {
  DateRec today;
  date_today(&today);
  // Day numbers are 16-bit; the count's low 16 bits are subtracted with wrap-around.
  const auto day = static_cast<std::uint16_t>(date_to_days(today) - static_cast<std::uint16_t>(days));
  DateRec then;
  days_to_date(day, &then);
  return date_to_packed(then);
}

}  // namespace tx
