// Record text made into the web's text: every byte through the escaping table, numbers,
// dates, fragment identifiers and URL parts.
#include "listing/web_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cp437.h"
#include "support/date.h"

namespace tx {
namespace {

// Builds a fresh string through append_web_text; with no line_break, line ends become spaces, as
// the cases below expect.
std::string web(std::string_view text, const char* line_break = nullptr) {
  std::string out;
  append_web_text(out, text, line_break);
  return out;
}

// Tries each of the 256 byte values alone. The five markup characters expect entities and tab
// stays a tab. Other bytes below 0x20, and 0x7F, expect one space each; every remaining byte
// expects its code page 437 character as UTF-8.
TEST(WebText, EveryByteBecomesEscapedUtf8AndNoneAddsMarkup) {
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    const std::string out = web(byte);
    std::string expected;
    switch (c) {
      case '<': expected = "&lt;"; break;
      case '>': expected = "&gt;"; break;
      case '&': expected = "&amp;"; break;
      case '"': expected = "&quot;"; break;
      case '\'': expected = "&#39;"; break;
      case '\t': expected = "\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          expected = " ";  // control bytes as the listings show them
        } else {
          // For example, 0xB0 maps to U+2591, which is the three bytes E2 96 91 used further down.
          append_utf8(expected, cp437_to_unicode(static_cast<std::uint8_t>(c)));
        }
    }
    EXPECT_EQ(out, expected) << "byte " << c;
  }
}

TEST(WebText, RunsOfEveryLengthAndLineEnds) {
  // Long runs go sixteen bytes a step: an escaped byte at every place of a block is found.
  for (std::size_t at = 0; at < 40; ++at) {
    // Forty bytes span two full sixteen-byte blocks plus an eight-byte tail, so the escaped byte
    // is tried at every offset of a block and of the tail.
    std::string text(40, 'a');
    text[at] = '<';
    std::string expected(40, 'a');
    expected.replace(at, 1, "&lt;");
    EXPECT_EQ(web(text), expected) << at;
    text[at] = static_cast<char>(0xB0);  // light shade, U+2591
    // One input byte becomes three output bytes, so the expected text is 42 bytes long.
    expected = std::string(at, 'a') + "\xE2\x96\x91" + std::string(39 - at, 'a');
    EXPECT_EQ(web(text), expected) << at;
  }
  // With breaks, CR LF counts as one break. Without them, each of CR and LF becomes a space:
  // "one\r\ntwo" gives "one  two".
  const struct {
    std::string text;
    const char* with_breaks;
    const char* without;
  } cases[] = {
      {"one\r\ntwo", "one<br>two", "one  two"},
      {"one\ntwo\rthree", "one<br>two<br>three", "one two three"},
      {"a\r\n\r\nb", "a<br><br>b", "a    b"},
      {"end\r", "end<br>", "end "},
      {"</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;",
       "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\x1b[31mred\x07", " [31mred ", " [31mred "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web(c.text, "<br>"), c.with_breaks) << c.text;
    EXPECT_EQ(web(c.text), c.without) << c.text;
  }
}

TEST(WebText, NumbersAndDates) {
  const struct {
    std::uint64_t value;
    const char* grouped;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"},
               {4294967295u, "4,294,967,295"}, {18446744073709551615u, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) {
    std::string grouped, plain;
    append_grouped(grouped, c.value);
    append_decimal(plain, c.value);
    EXPECT_EQ(grouped, c.grouped);
    EXPECT_EQ(plain, std::to_string(c.value));
  }
  DateRec date;
  // The expected "2006-03-07" shows that day 7 and month 3 are padded to two digits.
  date.day = 7, date.month = 3, date.year = 2006;
  std::string iso;
  append_iso_date(iso, date);
  EXPECT_EQ(iso, "2006-03-07");
}

TEST(WebText, AnchorsAreUrlSafeAndTellNamesApart) {
  // "A B.ZIP", "A_B.ZIP" and "A_20B.ZIP" must give three different ids, as must names that differ
  // only in case.
  const char* names[] = {"GAME.ZIP", "game.zip", "A B.ZIP", "A_B.ZIP", "A_20B.ZIP", "<X>.TXT", "\xB0\xB1.ANS", "A-B"};
  std::set<std::string> seen;
  for (const char* name : names) {
    std::string id;
    append_anchor_part(id, name);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_"),
              std::string::npos)
        << id;
    // insert() returns false in .second when an earlier name already gave this id.
    EXPECT_TRUE(seen.insert(id).second) << "two names give " << id;
  }
  std::string url;
  append_url_part(url, "NEW FILES&1.HTM");
  // The space becomes %20 and "&" becomes %26, while letters, digits and the dot stay as they are.
  EXPECT_EQ(url, "NEW%20FILES%261.HTM");
}

}  // namespace
}  // namespace tx
