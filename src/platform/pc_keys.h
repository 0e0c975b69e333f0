// PC keyboard codes: the scan code of each key of a US keyboard.
#pragma once

#include <cstdint>

namespace tx {

// The scan code of the key that types the ASCII character c on a US keyboard (with Shift
// or Ctrl where needed: Ctrl-A is 0x01 on the A key); 0 when no key types it.
uint8_t pc_scan_code(uint8_t c);

}  // namespace tx
