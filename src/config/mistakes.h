// Likely mistakes in a configuration that reads as something else than was meant: a
// keyword line that is taken for a comment, and the words of an option list. Internal to
// the configuration readers; each finding is a warning through config_ui.
#pragma once

#include <string>
#include <string_view>

#include "config/config_ui.h"

namespace tx {

// The number of single-character insertions, deletions, substitutions and swaps of two
// neighbours that turn a into b, ASCII letters folded.
int edit_distance(std::string_view a, std::string_view b);

// True when word is one edit from target, or two when target has six letters or more,
// and not equal to it.
bool near_miss(std::string_view word, std::string_view target);

// Looks at a line that the reader takes for a comment (it matches no keyword of the
// current phase) and warns when it looks like a keyword line that was meant: a mistyped
// keyword, an indented keyword line, or a keyword of the other phase. `phase2` is true
// from the first AREA line on.
void check_comment_line(std::string_view line, bool phase2, config_ui& ui);

// True when token is one of the option words of MASTER, AREA and SUBJECT lines.
bool is_option_word(std::string_view token);

// Warns about a token of an option list that is no option word (and is skipped).
void warn_unknown_option(std::string_view token, config_ui& ui);

// True when text is a whole number as the configuration writes one: an optional sign and
// decimal digits, nothing else.
bool is_whole_number(std::string_view text);

// The warning about a character of a UTF-8 text that code page 437 has no form for.
std::string unmapped_warning(char32_t code);

}  // namespace tx
