// The format engine through the buffer and file renderers: field codes, repeats, loops,
// calls, parameters and the typed argument list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "format/format.h"

namespace tx {
namespace {

struct rendered {
  int result;
  std::string text;
};

rendered buf(const char* tmpl, std::initializer_list<fmt_arg> args, std::uint16_t size = 400) {
  std::vector<char> out(size + 1u, '#');
  std::uint16_t len = 0xFFFF;
  const int r = tprint_buffer(size, &len, out.data(), tmpl, args);
  EXPECT_EQ(out[len], '\0');
  return {r, std::string(out.data(), len)};
}

struct counter_like {
  std::uint64_t v;
  std::uint64_t value() const { return v; }
};

struct int_case {
  const char* tmpl;
  fmt_arg arg;
  const char* want;
};

TEST(FormatIntegers, FieldsFlagsAndOverflow) {
  const std::uint64_t big = 18446744073709551615ull;
  const std::int16_t minus_one = -1;
  const std::uint16_t ffff = 0xFFFF;
  const std::int32_t neg32 = -1234;
  const std::uint8_t byte = 200;
  const int_case cases[] = {
      {"\xe3\x04\x80", std::int16_t{12}, "12  "},
      {"\xe3\x04\x80", std::int16_t{1234}, "   "},          // exactly W characters overflows
      {"\xe3\x04\x80", std::int16_t{123}, "123 "},         // W - 1 characters fit
      {"\xe3\x05@", std::int16_t{7}, "    7"},
      {"\xe0\xe5\x0e\x84", std::uint32_t{4294967295u}, "4,294,967,295 "},
      {"\xe0\xe8\x0f" "D", &big, "              "},        // 26 characters overflow 15
      {"\xe5\x0b" "D", std::int32_t{999}, "        999"},
      {"\xe5\x0b" "D", std::int32_t{1000}, "      1,000"},
      {"\xe5\x0b" "D", std::int32_t{-1234}, "     -1,234"},
      {"\xe5\x00\x00", std::int32_t{-5}, "-5"},              // no justification: no padding
      {"\xe3\x06\xc0", std::int16_t{42}, "  42  "},          // centred
      {"\xe3\x05\xc0", std::int16_t{42}, " 42  "},           // odd pad to the right
      {"\xe3\x06\x20", std::int16_t{-42}, "-00042"},         // zeros after the sign
      {"\xe3\x06\x50", std::int16_t{42}, "   +42"},          // explicit plus
      {"\xe3\x06\x48", std::int16_t{-42}, "  -$42"},         // currency after the sign
      {"\xe3\x09\x01", std::int16_t{12345}, "1.2345e4"},     // scientific form
      {"\xe3\x05\x02", std::int16_t{12345}, "    "},       // neither form fits
      {"\xe3\x09\x42", std::int16_t{12345}, "    12345"},    // fixed form fits
      {"\xe5\x06\x42", std::int32_t{1234567}, "     "},      // sci 1.234567e6 does not fit
      {"\xe3\x0a\x42", std::int16_t{7}, "         7"},
      {"\xe3\x04\x81", std::int16_t{7}, "7e0 "},            // one digit: no point
      {"\xe3\x03\x01", std::int16_t{7}, "  "},
      {"\xe3\x06\x00", minus_one, "-1"},
      {"\xe0\xe3\x06\x00", ffff, "65535"},
      {"\xe4\x06\x00", &minus_one, "-1"},
      {"\xe0\xe4\x06\x00", &ffff, "65535"},
      {"\xe1\x00\x00", std::uint16_t{0x1FF}, "-1"},          // 8 bits of the slot, signed
      {"\xe0\xe1\x00\x00", std::uint16_t{0x1FF}, "255"},
      {"\xe2\x00\x00", &byte, "-56"},
      {"\xe6\x00\x04", &neg32, "-1,234"},
      {"\xe7\x00\x04", std::int64_t{-9223372036854775807ll - 1}, "-9,223,372,036,854,775,808"},
      {"\xe0\xe7\x00\x04", big, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.tmpl)));
    const rendered r = buf(c.tmpl, {c.arg});
    EXPECT_EQ(r.text, c.want);
    EXPECT_EQ(r.result, 0);  // the buffer renderer clears field errors
  }
  // Width 0 means 126; a width above 126 is held to 126.
  EXPECT_EQ(buf("\xe3\x00\x40", {std::int16_t{1}}).text, std::string(125, ' ') + "1");
  EXPECT_EQ(buf("\xe3\xff\xff\x40", {std::int16_t{1}}).text, std::string(125, ' ') + "1");
}

TEST(FormatIntegers, PointerToCounterObject) {
  const counter_like bytes{1234567890123ull};
  EXPECT_EQ(buf("\xe0\xe8\x0f\x84|", {&bytes}).text, std::string(14, ' ') + "|");  // 17 > 15
  EXPECT_EQ(buf("\xe0\xe8\x14\x84|", {&bytes}).text, "1,234,567,890,123   |");
}

struct str_case {
  const char* tmpl;
  const char* arg;
  const char* want;
};

TEST(FormatStrings, CutCaseAndJustify) {
  const str_case cases[] = {
      {"\xfb\x0c\x80|", "README.TXT", "README.TXT  |"},
      {"\xfb\x06\xc0|", "abc", " abc  |"},
      {"\xfb\x14\x81|", "out.lst", "OUT.LST             |"},
      {"\xfb\x08" "A|", "tally", "   TALLY|"},
      {"\xfb\x05\x83|", "MiXeD", "mixed|"},         // lower case wins over upper
      {"\xfb\x04\x80|", "LONGNAME", "LONG|"},        // cut before justification
      {"\xfb\x06\x20|", "ab", "0000ab|"},
      {"\xfb\x06\x00|", "ab", "ab|"},                 // no justification: no padding
      {"\xfb\x0c\x80|", "", "|"},                     // empty: nothing, not W spaces
      {"\xfb\x0c\x80|", nullptr, "|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(buf(c.tmpl, {c.arg}).text, c.want);
  }
  EXPECT_EQ(buf("\xfbL\xc0|", {"Title"}).text,
            std::string(35, ' ') + "Title" + std::string(36, ' ') + "|");
  // Width 0 means 126.
  EXPECT_EQ(buf("\xfb\x00\x80", {std::string(200, 'x')}).text, std::string(126, 'x'));
  EXPECT_EQ(buf("\xfb\x00\x80", {"x"}).text, "x" + std::string(125, ' '));
}

TEST(FormatChars, CharacterCodesAndTextCode) {
  EXPECT_EQ(buf("[\x02*]", {}).text, "[*]");
  EXPECT_EQ(buf("[\x02\xff\xfb]", {'\xba'}).text, "[\xba]");
  EXPECT_EQ(buf("[\x02\xff\xff]", {}).text, "[\xff]");
  EXPECT_EQ(buf("[\x03inline\0]", {}).text, "[inline]");
  EXPECT_EQ(buf("[\x03\xff\xfc]", {"arg"}).text, "[arg]");
  EXPECT_EQ(buf("[\x03\xff\xfb]", {"arg"}).text, "[arg]");  // \xff\xfb: a far pointer as well
  EXPECT_EQ(buf("[\x03\xff\xfc]", {std::string(300, 'y')}).text, "[" + std::string(126, 'y') + "]");
  EXPECT_EQ(buf("[\xf9\x03\xc1]", {'q'}).text, "[ Q ]");
  const std::uint8_t c = 'z';
  EXPECT_EQ(buf("[\xfa\x02\x40]", {&c}).text, "[ z]");
}

TEST(FormatRepeat, ItemsPerRenderer) {
  EXPECT_EQ(buf("\x01\x03" "ab", {}).text, "aaab");  // buffer: one literal byte is the item
  EXPECT_EQ(buf("\x01\x00" "ab", {}).text, "ab");    // 0 counts as 1
  EXPECT_EQ(buf("\x01\x1e\x02 |", {}).text, std::string(30, ' ') + "|");
  EXPECT_EQ(buf("\x01" "7 \x03\xff\xfc", {"s"}).text, std::string(55, ' ') + "s");
  // Codes inside the item take fresh arguments on every repetition.
  EXPECT_EQ(buf("\x01\x03\x03\xff\xfc.", {"a", "b", "c"}).text, "abc.");
  EXPECT_EQ(buf("\x01\x03\x02\xff\xfb.", {'x', 'y', 'z'}).text, "xyz.");
  EXPECT_EQ(buf("\x01\x02\xe0\xe3\x02\x00", {std::uint16_t{0xFFFF}, std::uint16_t{0xFFFF}}).text,
            "  ");  // the unsigned mark is taken again: 65535 overflows 2 both times
  EXPECT_EQ(buf("\x01\x02\xe0\xe3\x06\x00", {std::uint16_t{0xFFFF}, std::uint16_t{0xFFFF}}).text,
            "6553565535");
  // Count from the argument list.
  EXPECT_EQ(buf("\x01\xff\xfb-", {std::int16_t{4}}).text, "----");
}

TEST(FormatRepeat, FileRendererRepeatsTheWholeRun) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::uint16_t count = 0;
  EXPECT_EQ(tprint_file(f, &count, "\x01\x03" "ab\x02.", {}), 0);
  EXPECT_EQ(count, 7);
  std::rewind(f);
  char got[16] = {};
  EXPECT_EQ(std::fread(got, 1, sizeof got, f), 7u);
  EXPECT_STREQ(got, "ababab.");

  // A literal run is at most 126 bytes: a repeat takes the first piece of a longer run.
  const std::string run(200, 'r');
  EXPECT_EQ(tprint_file(f, &count, ("\x01\x02" + run).c_str(), {}), 0);
  EXPECT_EQ(count, 126 * 2 + 74);
  std::fclose(f);
}

TEST(FormatTemplates, WorkedTemplatesOfTheListings) {
  EXPECT_EQ(buf("\x02\xff\xfb\x01\x1a New Files since \x03\xff\xfc\x01\x1a \x02\xff\xfb\r\n",
                {'\xba', "03/07/93", '\xba'})
                .text,
            "\xba" + std::string(26, ' ') + "New Files since 03/07/93" + std::string(26, ' ') +
                "\xba\r\n");
  const counter_like bytes{1234567};
  EXPECT_EQ(buf("\x02\xff\xfb   Files: \xe0\xe5\x0e\x84\x01\x1e\x02 Bytes: \xe0\xe8\x0f\x84\x02\xff\xfb",
                {'\xb3', std::uint32_t{1234}, &bytes, '\xb3'})
                .text,
            "\xb3   Files: 1,234" + std::string(9 + 30, ' ') + "Bytes: 1,234,567" +
                std::string(6, ' ') + "\xb3");
  EXPECT_EQ(buf("\x01" "5 \x03\xff\xfc\x01\x08-   \x01\x0e-\r\n", {"\x1b[0;37m"}).text,
            std::string(53, ' ') + "\x1b[0;37m--------   --------------\r\n");
  // Literal bytes of the file and buffer renderers include TAB, BEL and 0x80-0xAF.
  EXPECT_EQ(buf("a\tb\x07\x80\xaf\xdf", {}).text, "a\tb\x07\x80\xaf\xdf");
}

TEST(FormatEnd, BytesThatEndTheTemplate) {
  const char* const enders[] = {"ab\xefzz", "ab\xf4zz", "ab\xff\xffzz", "ab\xff\x10zz",
                                "ab\xff\x4azz" /* a screen code */, "ab\x00zz"};
  for (const char* t : enders) {
    SCOPED_TRACE(t);
    EXPECT_EQ(buf(t, {}).text, "ab");
  }
  // A NUL that is an inline parameter does not end the template.
  EXPECT_EQ(buf("\x02\x00" "cd", {}).text, std::string("\0cd", 3));
}

TEST(FormatBuffer, RoomAndResult) {
  EXPECT_EQ(buf("hello", {}, 5).text, "hello");
  EXPECT_EQ(buf("hello world", {}, 5).text, "hello");
  EXPECT_EQ(buf("ab\xfb\x08\x80", {"field"}, 5).text, "abfie");
  EXPECT_EQ(buf("ab\x02x\x03" "cdef\0", {}, 4).text, "abxc");
  EXPECT_EQ(buf("anything", {}, 0).text, "");
}

TEST(FormatArguments, MissingOrOfAnotherKindEndRendering) {
  struct bad_case {
    const char* tmpl;
    std::vector<fmt_arg> args;
  };
  const std::int16_t v16 = 1;
  const bad_case cases[] = {
      {"ok \xe3\x04\x80 rest", {}},                         // missing
      {"ok \xe3\x04\x80 rest", {std::int32_t{1}}},          // 32-bit where 16 is asked
      {"ok \xe5\x04\x80 rest", {std::int16_t{1}}},
      {"ok \xe7\x04\x80 rest", {std::int32_t{1}}},
      {"ok \xe4\x04\x80 rest", {std::int16_t{1}}},          // value where a pointer is asked
      {"ok \xe6\x04\x80 rest", {&v16}},                     // pointer to another width
      {"ok \xfb\x04\x80 rest", {std::int16_t{1}}},
      {"ok \x03\xff\xfc rest", {&v16}},
      {"ok \x02\xff\xfb rest", {"text"}},
      {"ok \x03\xff\xfd rest", {"far text"}},               // near asked, far given
      {"ok \xfd\xfc\x04\x80 rest", {"far text"}},
      {"ok \xe3\xff\xfb\x80 rest", {std::int16_t{1}}},      // width from a missing argument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    std::uint16_t len = 0;
    char out[64];
    EXPECT_EQ(tprint_buffer(60, &len, out, c.tmpl, fmt_args(c.args)), -1);
    EXPECT_STREQ(out, "ok ");
  }
}

TEST(FormatArguments, ParametersFromTheList) {
  const std::uint8_t width = 6;
  EXPECT_EQ(buf("\xe3\xff\xfb\xff\xfb|", {std::int16_t{5}, std::int16_t{5}, std::int16_t{0x40}}).text,
            "    5|");
  EXPECT_EQ(buf("\xe3\xff\xfc\x40|", {std::int16_t{5}, &width}).text, "     5|");
  EXPECT_EQ(buf("\xfd\xfc\x06\x80|", {fmt_near("near")}).text, "near  |");
  EXPECT_EQ(buf("\x03\xff\xfd|", {fmt_near("n")}).text, "n|");
  EXPECT_EQ(buf("\xe3\xff\xfd\x40|", {std::int16_t{5}, fmt_near(&width)}).text, "     5|");
  EXPECT_EQ(buf("\x02\xff\xff|", {}).text, "\xff|");
}

TEST(FormatNesting, LoopCallAndJump) {
  EXPECT_EQ(buf("<\x04" "ab\0>", {}).text, "<ab>");
  EXPECT_EQ(buf("<\x01\x03\x04" "a\x03\xff\xfc\0>", {"1", "2", "3"}).text, "<a1a2a3>");
  const fmt_arg inner[] = {std::int16_t{7}};
  EXPECT_EQ(buf("<\x05>", {"[\xe3\x02\x40]", fmt_block(inner)}).text, "<[ 7]>");
  // Repeated call: each rendering takes the next pair.
  const fmt_arg other[] = {std::int16_t{8}};
  EXPECT_EQ(buf("<\x01\x02\x05>", {"[\xe3\x02\x40]", fmt_block(inner), "(\xe3\x02\x00)",
                                   fmt_block(other)})
                .text,
            "<[ 7](8)>");
  // The current argument block: the called template reads on in the caller's list.
  EXPECT_EQ(buf("<\x05\x03\xff\xfc>", {"\x03\xff\xfc", fmt_current(), "x", "y"}).text, "<xy>");
  // A jump does not come back; "current" keeps the template and position or the list.
  const fmt_arg bang[] = {"!"};
  EXPECT_EQ(buf("<\x06 never", {"j\x03\xff\xfc", fmt_block(bang)}).text, "<j!");
  EXPECT_EQ(buf("<\x06\x03\xff\xfc>", {fmt_current(), fmt_current(), "z"}).text, "<z>");
  EXPECT_EQ(buf("<\x06\x03\xff\xfc>", {fmt_current(), fmt_block(bang)}).text, "<!>");
  // A template that calls itself ends with an error, not a crash: when its arguments run
  // out, and when the nesting grows too deep.
  EXPECT_EQ(buf("x\x05", {fmt_current(), fmt_current(), fmt_current(), fmt_current()}).result, -1);
  fmt_arg self[2] = {fmt_current(), fmt_current()};
  self[1] = fmt_block(self);
  const rendered deep = buf("x\x05", {fmt_current(), fmt_block(self)});
  EXPECT_EQ(deep.result, -1);
  EXPECT_EQ(deep.text, std::string(17, 'x'));
}

TEST(FormatFile, CountsAndResult) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("prefix", f);
  std::uint16_t count = 0;
  EXPECT_EQ(tprint_file(f, &count, "Line \xfb\x06\x80\r\n", {"one"}), 0);
  EXPECT_EQ(count, 13);
  // An overflowed number field: -1, the rest of the line is written and counted.
  EXPECT_EQ(tprint_file(f, &count, "n=\xe3\x02\x80;end\r\n", {std::int16_t{123}}), -1);
  EXPECT_EQ(count, 9);
  std::rewind(f);
  char got[64] = {};
  std::fread(got, 1, sizeof got - 1, f);
  EXPECT_STREQ(got, "prefixLine one   \r\nn= ;end\r\n");
  std::fclose(f);

  // A stream that cannot tell its position counts 0.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* p = fdopen(fds[1], "wb");
  count = 99;
  EXPECT_EQ(tprint_file(p, &count, "abc", {}), 0);
  EXPECT_EQ(count, 0);
  std::fclose(p);
  char back[4] = {};
  EXPECT_EQ(read(fds[0], back, 3), 3);
  EXPECT_STREQ(back, "abc");
  close(fds[0]);
}

}  // namespace
}  // namespace tx
