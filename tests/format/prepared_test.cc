// Prepared templates render what tprint_buffer renders, byte for byte, over a table of
// templates and values that reach every edge of the fields: numbers one character short
// of their field, as long as it and longer, the smallest and largest values of each
// width, texts empty, as wide as their field and wider, and rooms that cut the output.
#include "format/prepared.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format/format.h"

namespace tx {
namespace {

struct outcome {
  int result;
  std::uint16_t length;
  std::string text;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const outcome& o) {
  return os << o.result << " " << o.length << " \"" << o.text << "\"";
}

outcome interpreted(const char* tmpl, std::uint16_t room, const std::vector<fmt_arg>& args) {
  std::vector<char> out(room + 1u, '#');
  std::uint16_t length = 0xFFFF;
  const int r = tprint_buffer(room, &length, out.data(), tmpl, fmt_args(args));
  return {r, length, std::string(out.data(), length + 1u)};
}

outcome prepared(const prepared_template& p, std::uint16_t room, const std::vector<fmt_arg>& args) {
  std::vector<char> out(room + 1u, '#');
  std::uint16_t length = 0xFFFF;
  const int r = p.render(room, &length, out.data(), fmt_args(args));
  return {r, length, std::string(out.data(), length + 1u)};
}

// Integers around every length up to 20 digits, and the ends of each width.
std::vector<std::int64_t> edge_numbers() {
  std::vector<std::int64_t> v = {0, 1, -1, 7, -7};
  for (std::int64_t p = 10;; p *= 10) {
    for (std::int64_t x : {p - 1, p, p + 1}) {
      v.push_back(x);
      v.push_back(-x);
    }
    if (p > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  for (std::int64_t x : {std::int64_t{127}, std::int64_t{128}, std::int64_t{255}, std::int64_t{256},
                         std::int64_t{32767}, std::int64_t{32768}, std::int64_t{65535},
                         std::int64_t{2147483647}, std::int64_t{2147483648},
                         std::int64_t{4294967295}, std::numeric_limits<std::int64_t>::max()}) {
    v.push_back(x);
    v.push_back(-x);
  }
  v.push_back(std::numeric_limits<std::int64_t>::min());
  return v;
}

// Texts around every field width used, and beyond the 126 characters a piece holds.
std::vector<std::string> edge_texts() {
  std::vector<std::string> v = {"", "a", "Mixed Case zZ", "\xb3\xc4 box"};
  for (std::size_t n : {7u, 8u, 9u, 11u, 12u, 13u, 19u, 20u, 21u, 43u, 44u, 45u, 59u, 75u, 76u,
                        77u, 125u, 126u, 127u, 200u}) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i % 2 ? 'a' + i % 26 : 'A' + i % 26);
    v.push_back(s);
  }
  return v;
}

// The argument of kind k for value i of its table.
fmt_arg make_arg(char k, std::int64_t n, const std::string& s) {
  switch (k) {
    case 'b': return fmt_arg(static_cast<std::int16_t>(static_cast<std::int8_t>(n)));
    case 'h': return fmt_arg(static_cast<std::int16_t>(n));
    case 'i': return fmt_arg(static_cast<std::int32_t>(n));
    case 'l': return fmt_arg(static_cast<std::int64_t>(n));
    case 'c': return fmt_arg(static_cast<char>(n));
    default: return fmt_arg(s.c_str());
  }
}

struct template_case {
  const char* tmpl;
  const char* kinds;  // one letter an argument: b h i l integers of 8 16 32 64 bits, c a
                      // character, s a text
  bool prepared;      // whether it is prepared (else rendered by the interpreter)
};

// Each template with its decoding above it ("<- arg": from the argument list).
const template_case templates[] = {
    // The listings' per-record templates.
    // text <- arg, left in 12 · " " · text <- arg · "  " · text <- arg · "  " · text <- arg, left in 44 · CR LF
    {"\xfb\x0c\x80 \x03\xff\xfc  \x03\xff\xfc  \xfc,\x80\r\n", "ssss", true},
    // int32 <- arg, right in 10, grouped
    {"\xe5\nD", "i", true},
    // uint32 <- arg, grouped · "." · uint32 <- arg · "M"
    {"\xe0\xe5\x00\x04.\xe0\xe5\x00\x00M", "ii", true},
    // text <- arg, right in 10
    {"\xfb\n@", "s", true},
    // 15 × ' ' · "Total Accesses = " · int32 <- arg, left in 12, grouped · "    Last Access = " ·
    //   text <- arg · CR LF CR LF
    {"\x01\x0f Total Accesses = \xe5\x0c\x84    Last Access = \x03\xff\xfc\r\n\r\n", "is", true},
    // Integer fields: every width, flag and the unsigned prefix.
    // int8 <- arg, left in 4 · "|" · uint8 <- arg, right in 4
    {"\xe1\x04\x80|\xe0\xe1\x04@", "bb", true},
    // int16 <- arg, zero-padded in 6 · "|" · int16 <- arg, "+", unpadded in 6 · "|" ·
    //   int16 <- arg, "$", unpadded in 7 · "|" · uint16 <- arg, centred in 6
    {"\xe3\x06\x20|\xe3\x06\x10|\xe3\x07\x08|\xe0\xe3\x06\xc0", "hhhh", true},
    // int32 <- arg, left in 14, grouped · "|" · uint32 <- arg, left in 14, grouped · "|" ·
    //   int32 <- arg, grouped · "|" · int32 <- arg, scientific, unpadded in 5
    {"\xe5\x0e\x84|\xe0\xe5\x0e\x84|\xe5\x00\x04|\xe5\x05\x01", "iiii", true},
    // int64 <- arg, right in 21, grouped · "|" · uint64 <- arg, left in 26, grouped · "|" ·
    //   int64 <- arg, scientific when wider than 8, unpadded
    {"\xe7\x15\x44|\xe0\xe7\x1a\x84|\xe7\x08\x02", "lll", true},
    // unsigned · "x" · int16 <- arg, right in 4
    {"\xe0x\xe3\x04@", "h", true},             // the unsigned mark waits over literal text
    // unsigned · 2 × (int16 <- arg, right in 6)
    {"\xe0\x01\x02\xe3\x06@", "hh", true},     // ... and is taken by the first repetition
    // 2 × (unsigned · int16 <- arg, right in 6)
    {"\x01\x02\xe0\xe3\x06@", "hh", true},     // ... or by every repetition
    // String fields: cut, case, justification, width 0, near and far pointers.
    // text <- arg, upper, left in 20 · "|" · text <- arg, upper, right in 8 · "|" ·
    //   text <- arg, centred in 76 · "|" · text <- arg (width 0: up to 126) · "|" ·
    //   text <- arg, lower, zero-padded in 6 · "|" · text <- arg, zero-padded in 5
    {"\xfb\x14\x81|\xfb\x08" "A|\xfbL\xc0|\xfb\x00\x00|\xfb\x06\x22|\xfb\x05\x20", "ssssss", true},
    // near · text <- arg (a near pointer), left in 5
    {"\xfd\xfc\x05\x80", "s", true},
    // Repeats of literals, characters and fields; text codes.
    // 5 × 'x' · 1 × 'y' (a count of 0) · 3 × (char <- arg) · 2 × char 'z'
    {"\x01\x05x\x01\x00y\x01\x03\x02\xff\xfb\x01\x02\x02z", "ccc", true},
    // 2 × (int32 <- arg, left in 3) · "|" · 2 × (text <- arg, left in 3)
    {"\x01\x02\xe5\x03\x80|\x01\x02\xfb\x03\x80", "iiss", true},
    // text "inline text" · " after" · text 0xFF "text" (inline, led by the byte 0xFF) · "!" ·
    //   text <- arg
    {"\x03inline text\x00 after\x03\xff\xff" "text\x00!\x03\xff\xfb", "s", true},
    // char 0xFF · char 'A' · char 0x00 · "<"
    {"\x02\xff\xff\x02\x41\x02\x00<", "", true},
    // Where a template ends: NUL, an alternate code, an unknown code, a bad selector.
    // "ab" · alternate code 0x4A: the end ("cd" is never reached)
    {"ab\xff\x4a" "cd", "", true},
    // "ab" · unknown code 0xE9: the end
    {"ab\xe9" "cd", "", true},
    // "ab" · repeat count with the selector 0x01: the end
    {"ab\x01\xff\x01" "cd", "", true},
    // "ab" · int16 <- arg in 4, flags with the selector 0x01: the end
    {"ab\xe3\x04\xff\x01" "cd", "h", false},
    // Not prepared: pointers, character fields, loops, counts and widths from the list.
    // int16 through a pointer <- arg, left in 4 (no argument given)
    {"\xe4\x04\x80", "", false},
    // char <- arg, left in 3
    {"\xf9\x03\x80", "c", false},
    // 3 × loop { "x" }
    {"\x01\x03\x04x\x00", "", false},
    // (arg) × 'x'
    {"\x01\xff\xfbx", "c", false},
    // int16 <- arg, left in (arg)
    {"\xe3\xff\xfb\x80", "hc", false},
};

TEST(PreparedTemplate, RendersAsTheInterpreterOverEveryEdge) {
  const std::vector<std::int64_t> numbers = edge_numbers();
  const std::vector<std::string> texts = edge_texts();
  for (const template_case& t : templates) {
    const prepared_template p(t.tmpl);
    EXPECT_EQ(p.prepared(), t.prepared) << t.tmpl;
    const std::string kinds = t.kinds;
    const std::size_t rounds = std::max(numbers.size(), texts.size());
    for (std::size_t round = 0; round < rounds; ++round) {
      // Each argument takes a value of its table, the arguments of one round different ones.
      std::vector<fmt_arg> args;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::size_t i = round + 7 * k;
        args.push_back(make_arg(kinds[k], numbers[i % numbers.size()], texts[i % texts.size()]));
      }
      for (std::uint16_t room : {400, 128, 80, 10, 1, 0}) {
        ASSERT_EQ(prepared(p, room, args), interpreted(t.tmpl, room, args))
            << "template \"" << t.tmpl << "\" round " << round << " room " << room;
      }
    }
  }
}

// Arguments missing or of another kind: the interpreter's result -1 and partial text.
TEST(PreparedTemplate, WrongArgumentsGiveTheInterpretersError) {
  // text <- arg, left in 12 · " " · text <- arg · "  " · int32 <- arg, left in 4 · "!"
  const prepared_template p("\xfb\x0c\x80 \x03\xff\xfc  \xe5\x04\x80!");
  ASSERT_TRUE(p.prepared());
  const std::string name = "NAME.ZIP";
  const std::vector<std::vector<fmt_arg>> cases = {
      {},
      {fmt_arg(name.c_str())},
      {fmt_arg(name.c_str()), fmt_arg(std::int32_t{5})},
      {fmt_arg(name.c_str()), fmt_arg(name.c_str()), fmt_arg(std::int16_t{5})},
      {fmt_arg(name.c_str()), fmt_near(fmt_arg(name.c_str())), fmt_arg(std::int32_t{5})},
      {fmt_arg(name.c_str()), fmt_arg(name.c_str()), fmt_arg(std::int32_t{5}), fmt_arg('x')},
  };
  for (const auto& args : cases) {
    const outcome want = interpreted("\xfb\x0c\x80 \x03\xff\xfc  \xe5\x04\x80!", 80, args);
    EXPECT_EQ(prepared(p, 80, args), want) << args.size();
  }
}

}  // namespace
}  // namespace tx
