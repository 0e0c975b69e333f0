/*
 * Opens a filebase for reading only and turns its raw bytes into text: index names into key
 * numbers, ISAM error codes into short phrases, day numbers into ISO dates, and key or record
 * images into lists of named fields. open() hooks the kit's fatal-error callback to this object
 * before starting the kit, so damaged nodes met later are counted and, when a report stream is
 * set, printed. describe_key takes segment offsets and lengths from the filebase definition and
 * passes each slice of the key to describe_field. describe_field recognises a field by its record
 * offset and width together.
 */
#include "fbdump/filebase_view.h"

#include <cstdio>
#include <cstring>

#include "filebase/file_entry.h"
#include "filebase/filebase_def.h"

namespace tx::fbdump {

const named_index index_names[5] = {{"name_idx", name_idx},
                                    {"sub_idx", sub_idx},
                                    {"date_idx", date_idx},
                                    {"date1_idx", date1_idx},
                                    {"sequence_idx", sequence_idx}};

// A linear, case-sensitive search over the five names; any other text, including a prefix such as
// "sub", gives null.
const named_index* find_index(const char* name) {
  for (const auto& n : index_names)
    if (std::strcmp(name, n.name) == 0) return &n;
  return nullptr;
}

namespace {

// The kit calls this with the context given to set_fatal_sink. The count lets a caller see that
// damage was met even when `report` is null.
void note_internal_error(void* context, int code) {
  auto* fb = static_cast<opened_filebase*>(context);
  ++fb->internal_errors;
  if (fb->report) std::fprintf(fb->report, "fbdump: ISAM internal error %d\n", code);
}

// A text field as a quoted string: printable ASCII as it is (with " and \ escaped), every
// other byte as \xNN. The text ends at its NUL or after `width` bytes.
std::string quoted(const uint8_t* p, size_t width) {
  std::string out = "\"";
  // `width` bounds the loop, so a name that fills its field with no NUL never reads past it; e.g.
  // the bytes A, ", 0x01 give "A\"\x01".
  for (size_t i = 0; i < width && p[i] != 0; ++i) {
    uint8_t c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Room for backslash, x, two hex digits and the NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// One field of the fixed part, named and shown by what lies at its record offset.
std::string describe_field(int offset, const uint8_t* p, int length) {
  char text[48];
  // A field is recognised only when both its offset and its length match. Any other pair falls
  // through to the hex dump, e.g. a 2-byte segment at an unknown offset with the bytes 0A 00 gives
  // "bytes 0A 00".
  if (offset == static_cast<int>(entry_field::name) && length == entry_field::name_width)
    return "name " + quoted(p, static_cast<size_t>(length));
  if (offset == static_cast<int>(entry_field::subject) && length == 2) {
    std::snprintf(text, sizeof text, "subject %u", le16(p));
  } else if (offset == static_cast<int>(entry_field::area) && length == 2) {
    std::snprintf(text, sizeof text, "area %u", le16(p));
  } else if (offset == static_cast<int>(entry_field::upload) && length == 4) {
    // Big-endian Julian Day Number; the low 16 bits give the date, as in the listings.
    uint16_t word = static_cast<uint16_t>((p[2] << 8) | p[3]);
    return "uploaded " + iso_date(julian_word_to_day(word));
  } else if (offset == static_cast<int>(entry_field::sequence) && length == 4) {
    // le32 returns uint32_t; the cast matches %lu on every platform.
    std::snprintf(text, sizeof text, "sequence %lu", static_cast<unsigned long>(le32(p)));
  } else {
    std::string hex = "bytes";
    for (int i = 0; i < length; ++i) {
      std::snprintf(text, sizeof text, " %02X", p[i]);
      hex += text;
    }
    return hex;
  }
  return text;
}

}  // namespace

int opened_filebase::open(const std::string& stem_text) {
  // The sink is set before isam_start, so errors raised during set-up already reach this object.
  kit.set_fatal_sink(note_internal_error, this);
  int rc = kit.isam_start(12, 22, 8);
  // On a failed start, stem and f stay unset and nothing is open.
  if (rc != 0) return rc;
  stem = stem_text;
  // The definition is a copy, so the mode changes below reach only this open.
  file_set_def def = filebase_definition(stem.c_str());
  def.whole_stem = true;  // a host path, of any length
  def.data_mode |= isam_mode::no_rewrite;
  def.index_mode |= isam_mode::no_rewrite;
  rc = kit.open_file_set(def);
  // The number is read from `def` after the open; the five indexes follow it.
  f = def.assigned_number;
  return rc;
}

std::string isam_error_text(int code) {
  const char* what = nullptr;
  switch (code) {
    case isam_err::position_zero: what = "record position 0"; break;
    case isam_err::beyond_end: what = "position beyond the logical end"; break;
    case isam_err::broken_link:
      what = "keys out of order, or neighbour links that do not agree";
      break;
    case isam_err::seek_failed: what = "position outside the file"; break;
    case isam_err::short_read: what = "the file ends sooner"; break;
    case isam_err::bad_record_header: what = "damaged record header"; break;
    case isam_err::record_too_long: what = "record longer than the 2204-byte buffer"; break;
    case isam_err::record_empty: what = "record of length 0"; break;
    case isam_err::record_not_in_use: what = "record not in use"; break;
    case isam_err::open_refused: what = "file missing or not readable"; break;
    case isam_err::bad_file_type: what = "wrong file type"; break;
    case isam_err::not_closed: what = "file not closed cleanly"; break;
    case isam_err::marked_corrupt: what = "file marked corrupt"; break;
    case isam_err::bad_member: what = "wrong member count or member number"; break;
    case isam_err::node_too_big: what = "node size too large"; break;
    case isam_err::bad_version: what = "wrong format version"; break;
    case isam_err::key_too_long: what = "key length above 64"; break;
    case isam_err::bad_key_type: what = "key type 2 or 3"; break;
    case isam_err::key_mismatch: what = "key length does not match the definition"; break;
    case isam_err::member_mismatch: what = "index file does not hold five indexes"; break;
    default: break;
  }
  char text[96];
  // Codes with no phrase that are 200 or more are taken as damaged nodes, e.g. 215 gives "internal
  // error 215: damaged node"; lower unknown codes give just "error N".
  if (what)
    std::snprintf(text, sizeof text, "error %d: %s", code, what);
  else if (code >= 200)
    std::snprintf(text, sizeof text, "internal error %d: damaged node", code);
  else
    std::snprintf(text, sizeof text, "error %d", code);
  return text;
}

std::string iso_date(uint16_t day) {
  // Days from 1 March of year 0 in the proleptic Gregorian calendar, then eras of 400
  // years (146097 days) counted in years that begin on 1 March.
  constexpr long days_to_1980 = 719468 + 3652;  // 1 March 0000 to 1 January 1980
  // Trace for day 0: z = 723120, era = 4, doe = 138732, yoe = 379, doy = 306, mp = 10, d = 1, m =
  // 1, y = 1980, giving "1980-01-01". The largest day, 65535, still lands well within four digits
  // of year.
  const long z = days_to_1980 + day;
  const long era = z / 146097;
  const long doe = z - era * 146097;
  // Takes out the leap days within the era so that the division by 365 gives the year of the era.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that begins on 1 March, so they count toward the next
  // calendar year.
  const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[40];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
  return text;
}

std::string describe_key(int index, const uint8_t* key) {
  // Built once from an empty stem; only the index and segment definitions are read from it.
  static const file_set_def def = filebase_definition("");
  if (index < 0 || index >= def.index_count) return "()";
  const index_def& ix = def.indexes[index];
  std::string out = "(";
  // The key image holds its segments back to back in definition order, and `at` walks across them.
  int at = 0;
  for (int s = 0; s < ix.segment_count; ++s) {
    const key_segment& seg = ix.segments[s];
    if (s > 0) out += ", ";
    out += describe_field(seg.offset, key + at, seg.length);
    at += seg.length;
  }
  return out + ")";
}

std::string describe_record(const uint8_t* record, size_t length) {
  // Zero-filled, and only `length` bytes are copied, so a short record never reads past its end
  // and its missing fields show as 0 or as an empty name.
  uint8_t fixed[entry_field::fixed_part] = {};
  std::memcpy(fixed, record, length < sizeof fixed ? length : sizeof fixed);
  return "(" + describe_field(entry_field::name, fixed + entry_field::name, entry_field::name_width) +
         ", " + describe_field(entry_field::area, fixed + entry_field::area, 2) + ", " +
         describe_field(entry_field::subject, fixed + entry_field::subject, 2) + ", " +
         describe_field(entry_field::sequence, fixed + entry_field::sequence, 4) + ")";
}

}  // namespace tx::fbdump
