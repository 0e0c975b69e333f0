/*
 * Exercises the keyboard layer through a scripted key source. Extended keys come back from
 * kbd_getch in two calls, a zero and then the code, while kbd_hit peeks without consuming and
 * kbd_flush drops both the queued keys and a pending second half. Waits end at once when no key
 * can arrive or when a break is requested. Each test calls kbd_init and then points the layer at
 * the fixture's scripted_keys, in that order. The screen must be forced out before a key wait, and
 * scan_code_of must follow the US layout.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "platform/signals.h"

namespace tx {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kbd_init();
    kbd_set_source(&keys);
  }
  // Clears the break raised in BreakDuringWait so it does not reach later tests.
  void TearDown() override { clear_break_request(); }

  scoped_console con;
  scripted_keys keys;
};

// A zero or 0xE0 lead byte with a scan code yields 0 and then the scan code. With a zero scan code
// the lead byte itself is the second value, as for 0x82.
TEST_F(KeyboardTest, KeysAreDeliveredInOneOrTwoSteps) {
  struct {
    pc_key key;
    std::vector<int> calls;  // what successive kbd_getch calls return
  } cases[] = {
      {{'a', 0x1E}, {'a'}},
      {{0x00, scan_up}, {0, scan_up}},           // numeric-pad arrow
      {{0xE0, scan_up}, {0, scan_up}},           // separate cursor block
      {{0x00, scan_f1}, {0, scan_f1}},
      {{0x82, 0x00}, {0, 0x82}},                 // typed with Alt on the numeric pad
      {{0xE0, 0x00}, {0, 0xE0}},
      {{0x00, 0x00}, {0, 0}},                    // the break key's empty code
  };
  for (const auto& t : cases) {
    keys.push(t.key);
    // The trailing 'z' proves that no leftover half of the key is still pending.
    keys.push({'z', 0x2C});
    for (int want : t.calls) EXPECT_EQ(kbd_getch(), want) << int(t.key.ch) << "/" << int(t.key.scan);
    EXPECT_EQ(kbd_getch(), 'z');
  }
}

TEST_F(KeyboardTest, HitDoesNotConsume) {
  EXPECT_EQ(kbd_hit(), 0);
  keys.push_text("q");
  EXPECT_EQ(kbd_hit(), 1);
  EXPECT_EQ(kbd_hit(), 1);
  EXPECT_EQ(kbd_getch(), 'q');
  EXPECT_EQ(kbd_hit(), 0);
}

TEST_F(KeyboardTest, FlushDiscardsWaitingKeysAndThePendingScanCode) {
  keys.push({0x00, scan_f10});
  keys.push_text("yn");
  EXPECT_EQ(kbd_getch(), 0);
  // Called between the two halves of F10, so the scan code still owed must be dropped along with
  // "yn".
  kbd_flush();
  EXPECT_EQ(keys.left(), 0u);
  keys.push_text("n");
  EXPECT_EQ(kbd_getch(), 'n');  // not the F10 scan code 0x44
}

TEST_F(KeyboardTest, ToLowerChangesOnlyCapitalLetters) {
  struct {
    int in, out;
  } cases[] = {{'Y', 'y'}, {'A', 'a'}, {'Z', 'z'}, {'y', 'y'}, {'1', '1'},
               {0xC7, 0xC7}, {'@', '@'}, {'[', '['}, {0x1559, 0x1579}};
  for (const auto& t : cases) EXPECT_EQ(to_lower(t.in), t.out) << t.in;
}

TEST_F(KeyboardTest, WaitReturnsAtOnceWhenNoKeyCanArrive) {
  // An empty script makes kbd_getch return kbd_no_key at once instead of blocking; a null source
  // does the same.
  EXPECT_EQ(kbd_getch(), kbd_no_key);  // scripted queue empty
  kbd_set_source(nullptr);
  EXPECT_EQ(kbd_hit(), 0);
  EXPECT_EQ(kbd_getch(), kbd_no_key);
  kbd_flush();
}

// A source on which a key never arrives within a wait, but might.
class silent_keys : public key_source {
 public:
  bool key_waiting() override { return false; }
  pc_key take_key() override { return {}; }
  // Counts waits and reports true, so the layer keeps waiting until something else stops it.
  bool wait_key(int) override {
    ++waits;
    return true;
  }
  int waits = 0;
};

int g_idle_calls = 0;
bool idle_that_breaks() {
  // Raises the break on the third call and never reports work done.
  if (++g_idle_calls == 3) request_break(SIGINT);
  return false;
}

// The idle routine runs before each wait: idle 1, wait 1, idle 2, wait 2, then idle 3 raises the
// break, and the layer returns kbd_no_key without a third wait.
TEST_F(KeyboardTest, BreakDuringWaitEndsTheWaitAfterTheIdleRoutine) {
  silent_keys silent;
  kbd_set_source(&silent);
  g_idle_calls = 0;
  kbd_set_idle(idle_that_breaks);
  EXPECT_EQ(kbd_getch(), kbd_no_key);
  EXPECT_EQ(g_idle_calls, 3);
  EXPECT_EQ(silent.waits, 2);
  EXPECT_TRUE(break_requested());
  kbd_set_idle(nullptr);
}

// Records how the screen was handed over.
class spy_display : public display {
 public:
  void show(const console_state&, bool force) override { (force ? forced : deferred)++; }
  void bell() override { ++bells; }
  int forced = 0, deferred = 0, bells = 0;
};

// Writing text and a bell only defers the screen update, though the bell rings at once. kbd_getch
// then forces one show before it takes the key.
TEST_F(KeyboardTest, ScreenIsShownBeforeAKeyWait) {
  spy_display spy;
  con->set_display(&spy);
  vid_puts("x\a");
  EXPECT_EQ(spy.forced, 0);
  EXPECT_GT(spy.deferred, 0);
  EXPECT_EQ(spy.bells, 1);
  keys.push_text("k");
  EXPECT_EQ(kbd_getch(), 'k');
  EXPECT_EQ(spy.forced, 1);
  // Detaches the spy before it leaves scope.
  con->set_display(nullptr);
}

TEST(ScanCodes, UsKeyboard) {
  struct {
    uint8_t c, scan;
  } cases[] = {{'1', 0x02}, {'0', 0x0B}, {'q', 0x10}, {'Q', 0x10}, {'p', 0x19}, {'a', 0x1E},
               {'y', 0x15}, {'n', 0x31}, {'z', 0x2C}, {'/', 0x35}, {'?', 0x35}, {' ', 0x39},
               {'\r', 0x1C}, {0x1B, 0x01}, {0x03, 0x2E}, {'+', 0x0D}, {'-', 0x0C}, {0x80, 0}};
  // Shifted and unshifted characters share a scan code, 0x03 maps to the C key, and 0x80 has none,
  // giving 0.
  for (const auto& t : cases) EXPECT_EQ(scan_code_of(t.c), t.scan) << int(t.c);
}

}  // namespace
}  // namespace tx
