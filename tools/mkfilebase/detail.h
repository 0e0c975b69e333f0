// Byte helpers, a seeded generator and the readers of description fields, shared by the
// mkfilebase sources.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tx::mkfb {

inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Sets *error (when given) and returns false.
inline bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A small deterministic generator (same seed, same numbers on every platform).
inline uint64_t splitmix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Readers of description fields. Each returns false and sets *error (naming the field) when
// the field is present but not of the kind asked for; an absent field leaves *out as it is.

// Refuses any member of the object j whose name is not in known (typos in a description).
bool check_fields(const nlohmann::json& j, const char* what,
                  std::initializer_list<const char*> known, std::string* error);

// An integer in [lo, hi], written as a JSON number or as a "0x..." text.
bool get_int(const nlohmann::json& j, const char* key, int64_t lo, int64_t hi, int64_t* out,
             std::string* error);

bool get_bool(const nlohmann::json& j, const char* key, bool* out, std::string* error);

// A text taken byte for byte: each code point (at most 0xFF) becomes one byte.
bool get_bytes(const nlohmann::json& j, const char* key, std::string* out, std::string* error);

// Bytes written as hexadecimal pairs, spaces allowed between them.
bool parse_hex(const std::string& text, std::vector<uint8_t>* out);

}  // namespace tx::mkfb
