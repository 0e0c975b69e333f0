// Reading a configuration line: the tokeniser shared by every line reader, the number
// reading rule, and case-blind comparisons of keywords and option words.
//
// Internal to the configuration readers.
#pragma once

#include <cstdint>

namespace tx {

// Separators of ordinary tokens: runs of space, CR and LF (a tab belongs to a token).
inline constexpr const char* token_separators = " \r\n";

// Cuts a line into tokens the way the configuration has always been read: each token is
// terminated in place by overwriting the one separator that follows it, so the line reads
// as its first token afterwards. `rest` is where the next search begins; it never moves
// beyond the line's terminating NUL.
class line_tokens {
 public:
  explicit line_tokens(char* line) : rest_(line) {}

  // The next token, skipping leading separators; null when the line is used up.
  char* next(const char* separators = token_separators);

  // The text not yet tokenised.
  char* rest() const { return rest_; }
  // Resumes tokenising at p, a position within the text not yet tokenised.
  void resume_at(char* p) { rest_ = p; }

 private:
  char* rest_;
};

// The number reading rule: leading white space skipped, an optional '+' or '-', decimal
// digits up to the first other character, wrapping in 32 bits; no digits read as 0.
std::int32_t read_number(const char* text);

// True when text, read by the number reading rule, has digits whose value is above 65535
// (a subject or forum number beyond what the filebase can hold, wrapped or not).
bool number_beyond_16_bits(const char* text);

// True when the first n characters of text equal those of word, ASCII letters folded.
bool starts_with_nocase(const char* text, const char* word, std::size_t n);

// True when token equals word as a whole, ASCII letters folded.
bool equals_nocase(const char* token, const char* word);

// Upper-cases the ASCII letters a-z of text in place.
void upper_case(char* text);

}  // namespace tx
