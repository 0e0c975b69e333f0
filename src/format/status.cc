#include "format/status.h"

#include "format/format.h"

namespace tx {

namespace {

// 76 blanks in attribute 0x1E from column 3 of row 22, then the text in the attribute
// behind the pointer argument.
constexpr char status_template[] = "\x91\x03\x16\xffL \x1eL\x10\xff\xfc\x03\xff\xfc";

}  // namespace

void show_status(std::uint8_t attr, const char* text) {
  tprint_status(status_template, &attr, text != nullptr ? text : "");
}

}  // namespace tx
