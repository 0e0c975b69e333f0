// A filebase record (one file offered for download), decoded from the record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tx {

struct DateRec;

// Where the fields stand in a record: byte offsets (and widths of the texts) in the fixed
// part; the long description follows the fixed part.
namespace entry_field {
constexpr size_t name = 0, name_width = 13;
constexpr size_t subject = 13;
constexpr size_t upload = 15;
constexpr size_t area = 19;
constexpr size_t sequence = 21;
constexpr size_t location = 25, location_width = 25;
constexpr size_t size = 50;
constexpr size_t access_level = 86;
constexpr size_t last_access = 88;
constexpr size_t access_count = 92;
constexpr size_t summary = 96, summary_width = 60;
constexpr size_t fixed_part = 156;
}  // namespace entry_field

// The fields of one record. The texts are views into the record buffer that was decoded,
// each cut at its NUL or at the end of its field, whichever comes first; they stay valid
// while that buffer is unchanged.
struct file_entry {
  std::string_view name;          // NAME.EXT
  uint16_t subject = 0;
  uint32_t upload_date = 0;       // Julian Day Number
  uint16_t area = 0;
  uint32_t sequence_number = 0;
  std::string_view location;      // "OFFLINE" when the file is offline
  uint32_t size = 0;              // bytes
  int16_t access_level = 0;
  uint16_t last_access = 0;       // low 16 bits of a Julian Day Number
  int32_t access_count = 0;       // downloads
  std::string_view summary;       // one-line description
  std::string_view description;   // long description, may hold CR and LF

  // The low 16 bits of the upload date's Julian Day Number.
  uint16_t upload_word() const { return static_cast<uint16_t>(upload_date & 0xFFFF); }
  // Days since 1 January 1980 of the upload and of the last download.
  uint16_t upload_day() const;
  uint16_t last_access_day() const;
  // The upload date as day, month and year.
  void upload_calendar(DateRec* out) const;
  // The upload date as a DOS packed date ((year - 1980) * 512 + month * 32 + day).
  uint16_t upload_dos_date() const;
  // MM/DD/YY texts of the upload and the last download, NUL-terminated (9 bytes).
  void upload_text(char out[9]) const;
  void last_access_text(char out[9]) const;
  // True when location is "OFFLINE" in any case but with an upper-case first "O".
  bool offline() const;
  // True when the entry may be listed: access_level below private_level (signed).
  bool listed(int16_t private_level) const { return access_level < private_level; }
};

// Decodes the record of `length` bytes at `record` (as read by read_var_record). Bytes of
// the fixed part beyond `length` count as zero.
file_entry decode_file_entry(const uint8_t* record, size_t length);

// Days since 1 January 1980 of a 16-bit Julian Day Number word, modulo 65536.
uint16_t julian_word_to_day(uint16_t word);

}  // namespace tx
