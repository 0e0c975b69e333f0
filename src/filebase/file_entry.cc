// File entry: one record of the filebase's variable-length data file.
//
// Fixed part, 156 bytes, then the variable part; little-endian unless marked BE.
//
//   Offset Width  Field
//   0      13     name, NAME.EXT, NUL-terminated within the field
//   13     2      subject number
//   15     4 BE   upload date, Julian Day Number (big-endian so the date index sorts by date)
//   19     2      area (forum) number
//   21     4      sequence number
//   25     25     location, NUL-terminated; "OFFLINE" for a file that is offline
//   50     4      size in bytes
//   54     32     -
//   86     2 s    access level
//   88     2      last download: low 16 bits of its Julian Day Number (not byte-swapped)
//   90     2      -
//   92     4 s    download count
//   96     60     summary, NUL-terminated
//   156    ...    long description, NUL-terminated text with CR and LF, up to 2048 bytes
#include "filebase/file_entry.h"

#include <cstring>

#include "support/date.h"

namespace tx {

namespace {


constexpr uint16_t jdn_1980_low = 19408;  // low 16 bits of JDN 2444240, 1 January 1980

// A view of a reader over the record that yields 0 beyond its length.
struct record_bytes {
  const uint8_t* data;
  size_t length;
  uint8_t at(size_t i) const { return i < length ? data[i] : 0; }
  uint16_t u16(size_t i) const { return static_cast<uint16_t>(at(i) | (at(i + 1) << 8)); }
  uint32_t u32(size_t i) const { return u16(i) | (static_cast<uint32_t>(u16(i + 2)) << 16); }
  uint32_t u32_be(size_t i) const {
    return (static_cast<uint32_t>(at(i)) << 24) | (static_cast<uint32_t>(at(i + 1)) << 16) |
           (static_cast<uint32_t>(at(i + 2)) << 8) | at(i + 3);
  }
  // The NUL-terminated text of a field, cut at the field's end and the record's end.
  std::string_view text(size_t offset, size_t width) const {
    if (offset >= length) return {};
    size_t avail = length - offset < width ? length - offset : width;
    const char* s = reinterpret_cast<const char*>(data + offset);
    const void* nul = std::memchr(s, 0, avail);
    return {s, nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : avail};
  }
};

}  // namespace

uint16_t julian_word_to_day(uint16_t word) {
  return static_cast<uint16_t>(word - jdn_1980_low);
}

file_entry decode_file_entry(const uint8_t* record, size_t length) {
  record_bytes r{record, record ? length : 0};
  file_entry e;
  e.name = r.text(entry_field::name, entry_field::name_width);
  e.subject = r.u16(entry_field::subject);
  e.upload_date = r.u32_be(entry_field::upload);
  e.area = r.u16(entry_field::area);
  e.sequence_number = r.u32(entry_field::sequence);
  e.location = r.text(entry_field::location, entry_field::location_width);
  e.size = r.u32(entry_field::size);
  e.access_level = static_cast<int16_t>(r.u16(entry_field::access_level));
  e.last_access = r.u16(entry_field::last_access);
  e.access_count = static_cast<int32_t>(r.u32(entry_field::access_count));
  e.summary = r.text(entry_field::summary, entry_field::summary_width);
  if (r.length > entry_field::fixed_part) {
    e.description = r.text(entry_field::fixed_part, r.length - entry_field::fixed_part);
  }
  return e;
}

uint16_t file_entry::upload_day() const { return julian_word_to_day(upload_word()); }

uint16_t file_entry::last_access_day() const { return julian_word_to_day(last_access); }

void file_entry::upload_calendar(DateRec* out) const { days_to_date(upload_day(), out); }

uint16_t file_entry::upload_dos_date() const {
  DateRec date;
  upload_calendar(&date);
  return date_to_packed(date);
}

void file_entry::upload_text(char out[9]) const {
  DateRec date;
  upload_calendar(&date);
  date_mmddyy(date.day, date.month, date.year, out);
}

void file_entry::last_access_text(char out[9]) const {
  DateRec date;
  days_to_date(last_access_day(), &date);
  date_mmddyy(date.day, date.month, date.year, out);
}

bool file_entry::offline() const {
  static const char word[] = "OFFLINE";
  if (location.size() != 7 || location[0] != 'O') return false;
  for (size_t i = 0; i < 7; ++i) {
    char c = location[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace tx
