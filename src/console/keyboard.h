// The keyboard: PC keys as (character, scan code) pairs, extended keys delivered in two
// steps (0, then the scan code).
//
// Keys come from a key_source: the terminal in production (console.h), a scripted queue
// in tests, none at all when input is not a terminal (then no key is ever waiting and a
// wait for a key returns at once).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace tx {

// One key as the PC keyboard BIOS reports it.
struct pc_key {
  uint8_t ch = 0;    // character code; 0 or 0xE0 for an extended key
  uint8_t scan = 0;  // scan code; 0 for a character typed without a key of its own
};

// Scan codes of the keys the program and its tests name.
inline constexpr uint8_t scan_esc = 0x01, scan_enter = 0x1C, scan_f1 = 0x3B, scan_f10 = 0x44,
                         scan_home = 0x47, scan_up = 0x48, scan_page_up = 0x49,
                         scan_left = 0x4B, scan_right = 0x4D, scan_end = 0x4F,
                         scan_down = 0x50, scan_page_down = 0x51, scan_insert = 0x52,
                         scan_delete = 0x53;

// Where keys come from.
class key_source {
 public:
  virtual ~key_source() = default;
  // True when a key is waiting; the key stays waiting.
  virtual bool key_waiting() = 0;
  // Takes the waiting key; only called after key_waiting() returned true.
  virtual pc_key take_key() = 0;
  // Waits up to timeout_ms for a key. Returns false when no key can ever arrive, so that
  // a caller waiting for one stops at once.
  virtual bool wait_key(int timeout_ms) = 0;
};

// A fixed queue of keys for tests; once it is empty no key can arrive.
class scripted_keys : public key_source {
 public:
  void push(pc_key k) { keys_.push_back(k); }
  // Queues each byte of text as a key with a nonzero scan code.
  void push_text(std::string_view text);
  size_t left() const { return keys_.size(); }

  bool key_waiting() override { return !keys_.empty(); }
  pc_key take_key() override;
  bool wait_key(int) override { return !keys_.empty(); }

 private:
  std::deque<pc_key> keys_;
};

// The scan code a US keyboard gives the ASCII character c (0 when it has none).
uint8_t scan_code_of(uint8_t c);

// Idle routine called while kbd_getch waits; returns true when it handled the wait itself.
using kbd_idle_fn = bool (*)();

// The value kbd_getch returns when no key can arrive (input not a terminal), and when a
// break signal arrived during the wait and the idle routine did not end the run.
inline constexpr int kbd_no_key = 0x0D;

// Selects the enhanced keyboard functions (our key sources always provide them).
void kbd_init();
// 1 if a key is waiting, else 0; the key stays waiting.
int kbd_hit();
// The next key's character code (0-255); 0 for an extended key, whose scan code (or, for a
// key without scan code, its character code) is returned by the next call. Waits for a key,
// calling the idle routine, showing the screen first; see kbd_no_key for when it does not.
int kbd_getch();
// Discards every waiting key and the pending second byte of an extended key.
void kbd_flush();
// c with A-Z in its low byte turned into a-z; other values unchanged.
int to_lower(int c);
// Sets (or, with null, removes) the idle routine.
void kbd_set_idle(kbd_idle_fn fn);
// Sets the key source of the current console; null means no keys.
void kbd_set_source(key_source* source);

}  // namespace tx
