#include "support/wrap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tx {
namespace {

struct wrapped_text {
  std::string text;
  int lines;
};

// Wraps with wrap_text, and checks that wrap_text_into gives the same text, line count and
// length within a buffer of exactly wrap_buffer_size bytes.
wrapped_text wrap(const std::string& text, int width, const char* line_break = "\r\n") {
  std::int16_t lines = -1;
  std::unique_ptr<char, decltype(&std::free)> out(
      wrap_text(text.c_str(), &lines, static_cast<std::int16_t>(width), line_break), &std::free);
  EXPECT_NE(out, nullptr);
  const std::size_t break_len = std::strlen(line_break);
  std::vector<char> into(wrap_buffer_size(text.size(), break_len));
  std::int16_t into_lines = -1;
  const std::size_t length = wrap_text_into(text.c_str(), text.size(), &into_lines,
                                            static_cast<std::int16_t>(width), line_break,
                                            break_len, into.data());
  if (out != nullptr) {
    EXPECT_EQ(std::string(into.data(), length), std::string(out.get())) << text;
    EXPECT_EQ(into[length], '\0') << text;
    EXPECT_EQ(into_lines, lines) << text;
  }
  return {out ? std::string(out.get()) : std::string("<null>"), lines};
}

TEST(WrapText, BreaksAndNormalisesSpacing) {
  struct table_case {
    const char* text;
    int width;
    const char* expected;
    int lines;
  } cases[] = {
      {"The end.  New  line here", 10, "The end. \r\nNew line\r\nhere", 3},
      {"abcdef", 5, "abcd\r\nef", 2},
      {"abcde", 5, "abcde", 1},
      {"abcdefghij", 4, "abc\r\ndef\r\nghij", 3},
      {"abcdefghijk", 4, "abc\r\ndef\r\nghi\r\njk", 4},
      {"aaa bbb", 5, "aaa\r\nbbb", 2},
      {"ab cde fg", 6, "ab\r\ncde fg", 2},
      {"   one    two  three", 72, "one two three", 1},
      {"aaa      bbb", 4, "aaa\r\nbbb", 2},
      {"Hi. there! ok? yes", 72, "Hi.  there!  ok?  yes", 1},
      {"Done.   Next", 72, "Done.  Next", 1},
      {"End. ", 72, "End.  ", 1},
      {"trailing   ", 72, "trailing ", 1},
      {"    ", 72, "", 1},
      {"ab\ncd", 72, "ab\n\r\ncd", 2},
      {"ab\n", 72, "ab\n\r\n", 1},
      {"x. y", 2, "x\r\n. \r\ny", 3},
      // Words longer than eight characters, and control characters other than LF, which
      // belong to the word they stand in.
      {"abcdefghijklmnopqrstuvwxy", 10, "abcdefghi\r\njklmnopqr\r\nstuvwxy", 3},
      {"one\ttwo\tthree\tfour", 8, "one\ttwo\r\n\tthree\t\r\nfour", 3},
      {"tab\there and\rthere", 72, "tab\there and\rthere", 1},
  };
  for (const table_case& k : cases) {
    wrapped_text w = wrap(k.text, k.width);
    EXPECT_EQ(w.text, k.expected) << '"' << k.text << "\" width " << k.width;
    EXPECT_EQ(w.lines, k.lines) << '"' << k.text << "\" width " << k.width;
  }
}

TEST(WrapText, NarrowWidthsAndEmptyTextComeBackUnchanged) {
  for (int width : {1, 0, -1, -32768}) {
    wrapped_text w = wrap("a   b.  c", width);
    EXPECT_EQ(w.text, "a   b.  c") << width;
    EXPECT_EQ(w.lines, 0) << width;
  }
  wrapped_text w = wrap("", 72);
  EXPECT_EQ(w.text, "");
  EXPECT_EQ(w.lines, 0);
}

TEST(WrapText, NullArgumentsGiveNullAndNoLines) {
  std::int16_t lines = 7;
  EXPECT_EQ(wrap_text(nullptr, &lines, 72, "\r\n"), nullptr);
  EXPECT_EQ(lines, 0);
  lines = 7;
  EXPECT_EQ(wrap_text("text", &lines, 72, nullptr), nullptr);
  EXPECT_EQ(lines, 0);
}

// Small widths with a long break string need far more than twice the text: every
// character may end up on a line of its own.
TEST(WrapText, SmallWidthsWithLongBreaksStayInsideTheBuffer) {
  EXPECT_EQ(wrap("a b c", 2, "<BREAK>").text, "a<BREAK>b<BREAK>c");
  EXPECT_EQ(wrap("abcde", 2, "<BREAK>").text, "a<BREAK>b<BREAK>c<BREAK>de");

  // Random texts: nothing but spacing changes, and no line is longer than the width
  // (plus the second space of a sentence end on the last line).
  std::mt19937 rng(12345);
  const std::string alphabet = "ab  .!?";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
    const int width = 2 + static_cast<int>(rng() % 7);
    for (const char* line_break : {"", "|", "<--BREAK-->"}) {
      wrapped_text w = wrap(text, width, line_break);
      const std::string brk = line_break;
      auto strip = [&](std::string s) {
        if (!brk.empty()) {
          for (std::size_t at; (at = s.find(brk)) != std::string::npos;) s.erase(at, brk.size());
        }
        std::erase(s, ' ');
        return s;
      };
      EXPECT_EQ(strip(w.text), strip(text)) << '"' << text << "\" width " << width;
      if (brk.empty()) continue;
      std::size_t start = 0;
      for (std::size_t at; (at = w.text.find(brk, start)) != std::string::npos;) {
        EXPECT_LE(at - start, static_cast<std::size_t>(width)) << '"' << text << '"';
        start = at + brk.size();
      }
      EXPECT_LE(w.text.size() - start, static_cast<std::size_t>(width) + 1) << '"' << text << '"';
    }
  }
}

// The wrap as its steps describe it, one character at a time: a line is filled with the
// text's runs, one space between words (two after a sentence end), no space at its start,
// up to LF, the end or the width; a full line is broken at its last space (or a word too
// long for it before its last character), and the break string follows.
wrapped_text reference_wrap(const std::string& text, int width, const std::string& brk) {
  if (text.empty() || width < 2) return {text, 0};
  const std::string t = text + '\0';
  std::string out;
  std::size_t in = 0;
  char prev = '\0';
  int lines = 0;
  for (bool finished = false; !finished; ++lines) {
    const std::size_t line_start = out.size();
    const std::size_t line_end = line_start + static_cast<std::size_t>(width);
    std::size_t last_at = line_start;
    std::size_t last_resume = in;
    while (t[in] == ' ') ++in;
    while (out.size() < line_end) {
      const char ch = t[in];
      if (ch != ' ' && ch != '\n' && ch != '\0') {
        out += ch;
        prev = ch;
        ++in;
      } else if (ch == ' ') {
        if (prev == '.' || prev == '!' || prev == '?') {
          out += "  ";
          prev = ' ';
        } else if (prev != ' ') {
          out += ' ';
          prev = ' ';
        }
        last_at = out.size() - 1;
        last_resume = ++in;
        if (out.size() < line_end) {
          while (t[in] == ' ') ++in;
          last_resume = in;
        }
      } else {
        out += ch;
        prev = ch;
        last_at = out.size() - 1;
        break;
      }
    }
    const char ch = t[in];
    if (last_at == line_start && ch != '\n' && ch != '\0') {
      out.pop_back();
      --in;
    } else if (ch == '\n') {
      ++in;
      finished = t[in] == '\0';
    } else if (ch == '\0') {
      finished = true;
    } else {
      out.resize(last_at);
      in = last_resume;
    }
    if (ch != '\0') out += brk;
  }
  return {out.substr(0, out.find('\0')), lines};
}

// Long texts of words, runs of spaces, sentence ends, line feeds, tabs and CP437 bytes,
// wrapped at every width around the descriptions' 72 and beyond, as the steps describe.
TEST(WrapText, LongTextsAsTheStepsDescribe) {
  std::mt19937 rng(72);
  const std::vector<std::string> pieces = {"word", "a", "archive", "utility", "BBS", "x", " ",
                                           " ", " ", " ", "  ", "   ", ".", "!", "?", ". ",
                                           "\n", "\t", "\xb0\xb1", "registered", "Files:",
                                           std::string(80, 'L')};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t length = rng() % 2100;
    while (text.size() < length) {
      // Mostly words and single spaces, as descriptions are; the rest now and then.
      const std::size_t k = rng() % 4 != 0 ? rng() % 10 : rng() % pieces.size();
      text += pieces[k];
    }
    for (int width : {2, 3, 40, 71, 72, 73, 100, 125, 126, 127, 200}) {
      for (const char* brk : {"\r\n", "", "<BR>"}) {
        const wrapped_text want = reference_wrap(text, width, brk);
        const wrapped_text got = wrap(text, width, brk);
        ASSERT_EQ(got.text, want.text) << "round " << round << " width " << width;
        ASSERT_EQ(got.lines, want.lines) << "round " << round << " width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace tx
