// The keyboard: key test, two-step reading of extended keys, flushing.
#include "console/keyboard.h"

#include "console/console_state.h"
#include "platform/pc_keys.h"
#include "platform/signals.h"

namespace tx {

namespace {

// How long one wait for a key lasts before the idle routine and the break request are
// looked at again.
constexpr int wait_slice_ms = 50;

}  // namespace

void scripted_keys::push_text(std::string_view text) {
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    uint8_t scan = pc_scan_code(b);
    push(pc_key{b, scan != 0 ? scan : uint8_t{0x39}});
  }
}

pc_key scripted_keys::take_key() {
  pc_key k = keys_.front();
  keys_.pop_front();
  return k;
}

uint8_t scan_code_of(uint8_t c) { return pc_scan_code(c); }

void kbd_init() { con_state().enhanced = true; }

int kbd_hit() {
  console_state& c = con_state();
  return c.keys != nullptr && c.keys->key_waiting() ? 1 : 0;
}

int kbd_getch() {
  console_state& c = con_state();
  if (c.pending) {
    c.pending = false;
    return c.pending_code;
  }
  console_sync(c, true);
  while (c.keys == nullptr || !c.keys->key_waiting()) {
    if (c.keys == nullptr) return kbd_no_key;
    bool handled = c.idle != nullptr && c.idle();
    if (break_requested()) return kbd_no_key;
    if (!c.keys->wait_key(handled ? 0 : wait_slice_ms)) return kbd_no_key;
  }
  pc_key k = c.keys->take_key();
  if (k.ch != 0 && k.ch != 0xE0 && k.scan != 0) return k.ch;
  // An extended key (0 or 0xE0 with its scan code) or a key without scan code: 0 now,
  // the scan code (or the character) on the next call.
  c.pending = true;
  c.pending_code = k.scan != 0 ? k.scan : k.ch;
  return 0;
}

void kbd_flush() {
  console_state& c = con_state();
  c.pending = false;
  if (c.keys == nullptr) return;
  while (c.keys->key_waiting()) c.keys->take_key();
}

int to_lower(int c) {
  int low = c & 0xFF;
  if (low >= 'A' && low <= 'Z') return c + ('a' - 'A');
  return c;
}

void kbd_set_idle(kbd_idle_fn fn) { con_state().idle = fn; }

void kbd_set_source(key_source* source) { con_state().keys = source; }

}  // namespace tx
