// What fbdump's modes share: the filebase opened for reading only, the names of its five
// indexes, and readable texts for keys, records, dates and ISAM error codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "filebase/isam.h"

namespace tx::fbdump {

// An index by the name the filebase definition gives it, and its key number relative to
// the data file.
struct named_index {
  const char* name;
  int offset;
};
extern const named_index index_names[5];

// The named index, or null.
const named_index* find_index(const char* name);

// The filebase pair STEM.DAT / STEM.IDX opened in a kit of its own. Unlike a listing run,
// the open never writes: the header's mode word is left as the host stored it.
struct opened_filebase {
  isam_kit kit;
  int f = -1;              // the data file's number; its indexes are f + 1 .. f + 5
  int internal_errors = 0; // internal errors the kit reported (damaged nodes)
  std::FILE* report = nullptr;  // where internal errors are printed, when not null
  std::string stem;

  // Sets the kit up and opens the pair stem.DAT and stem.IDX, stem a host path of any
  // length. 0, or the ISAM error of the set-up or the open (nothing left open then).
  int open(const std::string& stem);
};

// Little-endian words of a header or record image.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}

// A short description of an ISAM error code, for messages ("the file ends sooner").
std::string isam_error_text(int code);

// The ISO 8601 date (YYYY-MM-DD, Gregorian calendar) of a day number counted from
// 1 January 1980.
std::string iso_date(uint16_t day);

// Index `index` (0-based, in definition order) key as its fields:
// (subject 1, area 2, name "ABC.ZIP").
std::string describe_key(int index, const uint8_t* key);

// A record's identifying fields: (name "ABC.ZIP", area 2, subject 1, sequence 7). Bytes
// beyond `length` count as zero.
std::string describe_record(const uint8_t* record, size_t length);

}  // namespace tx::fbdump
