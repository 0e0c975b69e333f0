// Readers of the fields of a board description.
#include <cstdlib>

#include "mkfilebase/detail.h"

namespace tx::mkfb {

// Returns true only when j is an object and every key it has is one of known. An empty object
// always passes, and with an empty known list any field is refused. The error names only the first
// key that is not recognised.
bool check_fields(const nlohmann::json& j, const char* what,
                  std::initializer_list<const char*> known, std::string* error) {
  if (!j.is_object()) return fail(error, std::string(what) + ": expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool found = false;
    for (const char* k : known) {
      if (it.key() == k) found = true;
    }
    if (!found) return fail(error, std::string(what) + ": unknown field \"" + it.key() + "\"");
  }
  return true;
}

bool get_int(const nlohmann::json& j, const char* key, int64_t lo, int64_t hi, int64_t* out,
             std::string* error) {
  auto it = j.find(key);
  // An absent key is not an error: *out keeps whatever default the caller put there. The same
  // holds in get_bool and get_bytes.
  if (it == j.end()) return true;
  int64_t v = 0;
  if (it->is_number_integer()) {
    v = it->get<int64_t>();
  } else if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    // Checked before the cast, because an unsigned JSON number above INT64_MAX would turn negative
    // in int64_t.
    if (u > static_cast<uint64_t>(INT64_MAX)) return fail(error, std::string(key) + ": out of range");
    v = static_cast<int64_t>(u);
  } else if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    char* end = nullptr;
    // A string is read as hex only with a digit after "0x". So "0x1F" gives 31, while "0x" alone
    // is parsed in base 10, stops at the 'x' and is refused.
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    v = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
    // The empty check is needed because strtoll on "" stops at the terminator and would yield 0 as
    // if it were valid. Trailing characters make end point at a non-NUL byte.
    if (s.empty() || *end != '\0') return fail(error, std::string(key) + ": not a number");
  } else {
    return fail(error, std::string(key) + ": not a number");
  }
  if (v < lo || v > hi)
    return fail(error, std::string(key) + ": " + std::to_string(v) + " is out of range");
  *out = v;
  return true;
}

bool get_bool(const nlohmann::json& j, const char* key, bool* out, std::string* error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) return fail(error, std::string(key) + ": expected true or false");
  *out = it->get<bool>();
  return true;
}

// Turns UTF-8 text into one byte per character, for characters up to U+00FF. Anything longer is
// refused, and *out is written only on success.
bool get_bytes(const nlohmann::json& j, const char* key, std::string* out, std::string* error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return fail(error, std::string(key) + ": expected a text");
  const std::string& s = it->get_ref<const std::string&>();
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      // A two-byte sequence is decoded to its value: C3 A9 ("é") gives (0x03 << 6) | 0x29 = 0xE9.
      unsigned cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      if (cp <= 0xFF) {
        bytes.push_back(static_cast<char>(cp));
        ++i;
        continue;
      }
    }
    return fail(error, std::string(key) + ": characters above U+00FF cannot be stored");
  }
  *out = std::move(bytes);
  return true;
}

// Reads pairs of hex digits as bytes. Spaces may stand only between bytes, so "DE AD" gives {0xDE,
// 0xAD} while "D E" and an odd digit count fail. On failure *out may hold some bytes already.
bool parse_hex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  int hi = -1;
  for (char ch : text) {
    if (ch == ' ') {
      if (hi >= 0) return false;
      continue;
    }
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else return false;
    if (hi < 0) {
      hi = v;
    } else {
      out->push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return hi < 0;
}

}  // namespace tx::mkfb
