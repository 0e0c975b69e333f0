#include "platform/pc_keys.h"

#include <cstring>
#include <initializer_list>

namespace tx {

namespace {

// Keys in scan-code order from 0x02, each with its unshifted and shifted character.
struct key_row {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};

constexpr key_row key_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

uint8_t pc_scan_code(uint8_t c) {
  switch (c) {
    case 0x1B: return 0x01;  // Esc
    case 0x08: return 0x0E;  // Backspace
    case 0x09: return 0x0F;  // Tab
    case 0x0D: return 0x1C;  // Enter
    case ' ': return 0x39;
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) c = static_cast<uint8_t>('a' + c - 1);  // Ctrl-letter
  if (c == 0) return 0;
  for (const key_row& row : key_rows) {
    for (const char* set : {row.plain, row.shifted}) {
      const char* hit = std::strchr(set, static_cast<char>(c));
      if (hit != nullptr) return static_cast<uint8_t>(row.first_scan + (hit - set));
    }
  }
  return 0;
}

}  // namespace tx
