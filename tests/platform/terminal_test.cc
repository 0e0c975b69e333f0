/*
 * Checks the platform layer through its public calls: CP437 bytes to and from Unicode, UTF-8 and
 * plain ASCII, the decoding of sysop text files, PC scan codes of control keys, the message log
 * when no terminal is held, and the signal handlers. The log test relies on terminal_start
 * failing, which happens only when stdout is not a terminal. The signal tests rely on
 * install_signal_handlers running before any signal is raised.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/msg_log.h"
#include "platform/pc_keys.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace tx {
namespace {

TEST(Cp437, GlyphsOfTheScreen) {
  struct {
    uint8_t c;
    char32_t u;
  } cases[] = {{0x00, U' '},     {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'},
               {'A', U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9A, U'\u00DC'},
               {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
               {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'}, {0xE3, U'\u03C0'},
               {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  // Streaming int(t.c) names the failing byte in the message; a bare uint8_t would print as a
  // character.
  for (const auto& t : cases) EXPECT_EQ(cp437_to_unicode(t.c), t.u) << int(t.c);
}

TEST(Cp437, EveryByteMapsBackToItself) {
  // The walk starts at 1 because byte 0 shows as a space, the same glyph as the space byte, so its
  // way back gives that byte and not 0.
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(c))), c) << c;
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);  // the euro sign is not in the code page
}

TEST(Cp437, Utf8Text) {
  // The literal is split where a hex escape is followed by a hex digit, since the escape would
  // otherwise take that digit in; CR, LF and tab pass through as themselves.
  EXPECT_EQ(cp437_to_utf8("a\x9a" "b\xC9\xCD\r\n\t"), "a\xC3\x9C" "b\xE2\x95\x94\xE2\x95\x90\r\n\t");
  std::string s;
  // A code point above U+FFFF comes out as a four-byte sequence.
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

TEST(Cp437, SysopTextFromLinuxEditors) {
  struct {
    std::string in;
    std::string out;
    bool converted;
    std::vector<std::pair<char32_t, int>> unmapped;
  } cases[] = {
      {"plain ASCII\r\n", "plain ASCII\r\n", false, {}},
      {"\xef\xbb\xbf" "BOARD \"X\"\n", "BOARD \"X\"\n", false, {}},
      {"Sysop\xe2\x80\x99s \xe2\x80\x9cTools\xe2\x80\x9d \xe2\x80\x94 Caf\xc3\xa9", "Sysop's \"Tools\" - Caf\x82", true, {}},
      {"Wait\xe2\x80\xa6 \xc2\xa0\xe2\x95\x94", "Wait... \xff\xc9", true, {}},
      {"a\n\xe2\x98\x83\n\xf0\x9f\x98\x80", "a\n?\n?", true, {{0x2603, 2}, {0x1F600, 3}}},
      // Not valid UTF-8: taken as CP437 bytes, unchanged (a lone 0x82, an overlong form, a surrogate).
      {"Caf\x82 \xe2\x80\x99", "Caf\x82 \xe2\x80\x99", false, {}},
      {"\xc0\xaf", "\xc0\xaf", false, {}},
      {"\xed\xa0\x80", "\xed\xa0\x80", false, {}},
      {"\xe2\x80", "\xe2\x80", false, {}},
  };
  // Each case checks three results: the text, whether anything was changed, and the characters
  // with no CP437 form, each with its code point and its line counted from 1. A byte order mark is
  // dropped without counting as a change, and input that is not valid UTF-8 is kept as CP437
  // bytes.
  for (const auto& c : cases) {
    const sysop_text t = decode_sysop_text(c.in);
    EXPECT_EQ(t.text, c.out) << c.in;
    EXPECT_EQ(t.converted, c.converted) << c.in;
    std::vector<std::pair<char32_t, int>> unmapped;
    // The unmapped_char entries become pairs so the whole list compares with one EXPECT_EQ.
    for (const unmapped_char& u : t.unmapped) unmapped.emplace_back(u.code, u.line);
    EXPECT_EQ(unmapped, c.unmapped) << c.in;
  }
}

TEST(Cp437, AsciiStandIns) {
  const struct {
    uint8_t c;
    char ascii;
  } cases[] = {{0x00, ' '}, {'A', 'A'}, {'~', '~'}, {0x01, 'o'}, {0x1A, '>'}, {0x7F, '^'},
               {0x81, 'u'}, {0x9A, 'U'}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='},
               {0xC9, '+'}, {0xDA, '+'}, {0xC5, '+'}, {0xDB, '#'}, {0xE1, 'B'}, {0xF8, 'o'},
               {0xFF, ' '}};
  for (const auto& t : cases) EXPECT_EQ(cp437_to_ascii(t.c), t.ascii) << int(t.c);
  for (int c = 0; c < 256; ++c) {
    const char a = cp437_to_ascii(static_cast<uint8_t>(c));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << c;
  }
  EXPECT_EQ(cp437_to_ascii_text("\xC9\xCD\xBB \x84" "r\r\n"), "+=+ ar\r\n");
}

TEST(PcKeys, ScanCodesOfControlKeys) {
  EXPECT_EQ(pc_scan_code(0x1B), 0x01);
  EXPECT_EQ(pc_scan_code(0x08), 0x0E);
  EXPECT_EQ(pc_scan_code(0x09), 0x0F);
  EXPECT_EQ(pc_scan_code(0x0D), 0x1C);
  EXPECT_EQ(pc_scan_code(0x19), 0x15);  // Ctrl-Y
  EXPECT_EQ(pc_scan_code(0x00), 0x00);
}

TEST(MsgLog, HeadlessLinesGoToStderrAtOnce) {
  // Under a terminal, terminal_start would take it; the test needs the path where it fails and
  // lines go to stderr.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "stdout is a terminal";
  ASSERT_FALSE(terminal_start());
  ::testing::internal::CaptureStderr();
  msg_log("\nUSAGE : tallydex <configuration_file>\n\n");
  msg_log("Can't open \x9a" "ber.cfg\r\nPress ANY KEY  ");
  msg_log("\r\n  ");
  // The expected text has the empty lines dropped, the CP437 byte written as UTF-8, the line break
  // inside the second message shown as two spaces, and the prompt's trailing spaces trimmed, with
  // its line ended only by the later message.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "USAGE : tallydex <configuration_file>\n"
            "Can't open \xC3\x9C" "ber.cfg  Press ANY KEY\n");
  terminal_stop();  // harmless when the terminal was never started
}

TEST(Signals, BreakSignalsOnlySetTheFlag) {
  install_signal_handlers();
  // std::raise runs the handler on this thread before it returns, so the flag and the signal
  // number can be checked right after it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    clear_break_request();
    EXPECT_FALSE(break_requested());
    std::raise(sig);
    EXPECT_TRUE(break_requested()) << sig;
    EXPECT_EQ(break_signal(), sig);
  }
  clear_break_request();
  // A signal number of 0 is recorded as SIGINT.
  request_break(0);
  EXPECT_EQ(break_signal(), SIGINT);
  clear_break_request();
}

TEST(SignalsDeathTest, CrashSignalsStillEndTheProcess) {
  // The threadsafe style starts the child as a fresh run of the test binary rather than a fork of
  // this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Aborting after the handlers are installed must still kill the child with SIGABRT: the handlers
  // do not keep a crash signal from ending the process.
  EXPECT_EXIT(
      {
        install_signal_handlers();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace tx
