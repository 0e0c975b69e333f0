// File entry records of the filebase and the five indexes over them.
//
// Fixed part (156 bytes), little-endian unless noted:
//   0 name (13, NUL-terminated) | 13 subject | 15 upload date (JDN, 32-bit big-endian) |
//   19 area | 21 sequence number | 25 location (25) | 50 size | 54 unused (32) |
//   86 access level | 88 last access (low 16 bits of a JDN) | 90 unused | 92 access count |
//   96 summary (60)
// Variable part from 156: the long description, NUL-terminated.
#include <cstring>
#include <ctime>

#include "mkfilebase/detail.h"
#include "mkfilebase/mkfilebase.h"

namespace tx::mkfb {
namespace {

// Offset where the long description starts; the fixed fields occupy the bytes before it.
constexpr size_t fixed_part_size = 156;
constexpr size_t name_field_size = 13;
constexpr size_t location_field_size = 25;
constexpr size_t summary_field_size = 60;
// Cap on the variable part, with the optional terminating NUL counted in it.
constexpr size_t description_room = 2048;
// Upload date used when an entry gives none of the three upload date forms.
constexpr const char* default_date = "2000-01-01";

// Expects m in 1..12 and applies the Gregorian leap rule, so 2000 has a 29-day February and 1900
// does not.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// Reads one of three ways to give a date: key_date ("YYYY-MM-DD"), key_days (days before
// today) or key_raw (the stored number). At most one may be present.
bool get_date(const nlohmann::json& j, const char* key_date, const char* key_days,
              const char* key_raw, int64_t raw_max, int32_t today, int64_t* out,
              std::string* error) {
  // Counts how many of the three forms are present, so that two conflicting forms are refused
  // rather than one silently winning.
  int given = static_cast<int>(j.contains(key_date)) + static_cast<int>(j.contains(key_days)) +
              static_cast<int>(j.contains(key_raw));
  if (given > 1)
    return fail(error, std::string("give only one of ") + key_date + ", " + key_days + ", " + key_raw);
  // At most one branch below can change *out; when no form is present, *out keeps the caller's
  // default.
  if (j.contains(key_date)) {
    int32_t jdn = 0;
    const auto& v = j[key_date];
    if (!v.is_string() || !parse_ymd(v.get<std::string>(), &jdn))
      return fail(error, std::string(key_date) + ": expected \"YYYY-MM-DD\"");
    *out = jdn;
  }
  int64_t days = 0;
  if (j.contains(key_days)) {
    // A negative count gives a future date; with today = 2451545 and days = 10, the result is
    // 2451535.
    if (!get_int(j, key_days, -100000, 2000000, &days, error)) return false;
    *out = static_cast<int64_t>(today) - days;
  }
  // get_int succeeds without touching *out when key_raw is absent, so this also ends the two
  // branches above.
  return get_int(j, key_raw, 0, raw_max, out, error);
}

// The record is zero-filled before this is called, so copying the bytes is enough and the NUL
// already follows; with need_nul a 25-byte field takes at most 24 bytes of text.
bool put_text(std::vector<uint8_t>* d, size_t offset, size_t field, const std::string& text,
              bool need_nul, const char* what, std::string* error) {
  if (text.size() + (need_nul ? 1 : 0) > field)
    return fail(error, std::string(what) + " longer than " +
                           std::to_string(field - (need_nul ? 1 : 0)) + " bytes: " + text);
  std::memcpy(d->data() + offset, text.data(), text.size());
  return true;
}

}  // namespace

// Shifts January and February to months 13 and 14 of the previous year (a = 1) so leap days fall
// at the end of the counted year; 2000-01-01 gives a = 1, y = 6799, m = 10, and so 2451545.
int32_t jdn_from_ymd(int year, int month, int day) {
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Uses the local calendar day through the POSIX localtime_r.
int32_t today_jdn() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return jdn_from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool parse_ymd(const std::string& text, int32_t* jdn) {
  // The digit check runs before std::stoi, so stoi never sees a non-digit; the month and day are
  // then checked against the calendar.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)),
      d = std::stoi(text.substr(8, 2));
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
  *jdn = jdn_from_ymd(y, m, d);
  return true;
}

bool encode_file_entry(const file_entry_spec& e, std::vector<uint8_t>* data,
                       std::string* error) {
  const size_t var = e.description.size() + (e.description_terminated ? 1 : 0);
  if (var > description_room)
    return fail(error, "description longer than " + std::to_string(description_room - 1) + " bytes");
  // Zero fill leaves the unused areas at zero and supplies the NULs after the texts and after a
  // terminated description.
  data->assign(fixed_part_size + var, 0);
  uint8_t* p = data->data();
  if (!put_text(data, 0, name_field_size, e.name, false, "name", error) ||
      !put_text(data, 25, location_field_size, e.location, true, "location", error) ||
      !put_text(data, 96, summary_field_size, e.summary, true, "summary", error))
    return false;
  put16(p + 13, e.subject);
  // The only big-endian field in the record.
  put32be(p + 15, e.upload_jdn);
  put16(p + 19, e.area);
  put32(p + 21, e.sequence);
  put32(p + 50, e.size);
  // Signed values are stored as their two's-complement bit patterns.
  put16(p + 86, static_cast<uint16_t>(e.access_level));
  put16(p + 88, e.last_access);
  put32(p + 92, static_cast<uint32_t>(e.access_count));
  if (!e.description.empty()) std::memcpy(p + fixed_part_size, e.description.data(), e.description.size());
  // Patches run after every field is written, so they override any field, and they may reach into
  // the description; each one must lie wholly inside the record.
  for (const file_entry_spec::patch& pt : e.patches) {
    if (pt.offset < 0 || pt.offset + pt.bytes.size() > data->size())
      return fail(error, "patch outside the record");
    std::memcpy(p + pt.offset, pt.bytes.data(), pt.bytes.size());
  }
  return true;
}

std::vector<index_spec> filebase_indexes() {
  auto make = [](const char* name, int key_length, bool null_key, uint8_t empty,
                 std::vector<key_segment> segs) {
    index_spec ix;
    ix.name = name;
    ix.key_length = key_length;
    ix.null_key = null_key;
    ix.empty_char = empty;
    ix.segments = std::move(segs);
    return ix;
  };
  // Each segment is {offset, length, mode} in the fixed part, and each key length is the sum of
  // its segment lengths (for example 2 + 2 + 4 + 13 = 21). date_idx and date1_idx differ only in
  // segment order. Because name_idx has null_key with 0x20, a record whose area and name bytes are
  // all spaces gets no name_idx key.
  return {
      make("name_idx", 15, true, 0x20, {{19, 2, 0}, {0, 13, 0}}),
      make("sub_idx", 17, false, 0x00, {{13, 2, 0}, {19, 2, 0}, {0, 13, 0}}),
      make("date_idx", 21, false, 0x00, {{13, 2, 0}, {19, 2, 0}, {15, 4, 0}, {0, 13, 0}}),
      make("date1_idx", 21, false, 0x00, {{13, 2, 0}, {19, 2, 0}, {0, 13, 0}, {15, 4, 0}}),
      make("sequence_idx", 4, false, 0x00, {{21, 4, 3}}),
  };
}

bool parse_file_entry(const nlohmann::json& j, int32_t today, int ordinal, file_entry_spec* e,
                      std::string* error) {
  // Unknown member names are refused before anything is read, so a mistyped field name fails
  // instead of being ignored.
  if (!check_fields(j, "file entry",
                    {"name", "subject", "area", "upload_date", "upload_days_ago", "upload_jdn",
                     "last_access_date", "last_access_days_ago", "last_access_raw", "sequence",
                     "location", "offline", "size", "access_level", "access_count", "summary",
                     "description", "description_terminated", "patches", "deleted", "marker",
                     "indexed", "free_before", "gap_before", "length_word", "missing_from", "key_points_to"},
                    error))
    return false;
  *e = file_entry_spec{};
  char name[16];
  // Default name from the ordinal; ordinal 12345 gives FILE2345.ZIP. A "name" field read below
  // replaces it.
  std::snprintf(name, sizeof name, "FILE%04d.ZIP", ordinal % 10000);
  e->name = name;
  // A file entry without a subject gets subject 1.
  int64_t v = 1;
  if (!get_int(j, "subject", 0, 0xFFFF, &v, error)) return false;
  e->subject = static_cast<uint16_t>(v);
  v = 0;
  if (!get_int(j, "area", 0, 0xFFFF, &v, error)) return false;
  e->area = static_cast<uint16_t>(v);

  int32_t jdn = 0;
  parse_ymd(default_date, &jdn);
  int64_t upload = jdn;
  if (!get_date(j, "upload_date", "upload_days_ago", "upload_jdn", 0xFFFFFFFFll, today, &upload,
                error))
    return false;
  e->upload_jdn = static_cast<uint32_t>(upload);
  // Last access defaults to the upload JDN and keeps only its low 16 bits: 2451545 (0x256859) is
  // stored as 0x6859. Only the raw form is limited to 0xFFFF.
  int64_t access = upload;
  if (!get_date(j, "last_access_date", "last_access_days_ago", "last_access_raw", 0xFFFF, today,
                &access, error))
    return false;
  e->last_access = static_cast<uint16_t>(access);

  // The sequence number defaults to the ordinal.
  v = ordinal;
  if (!get_int(j, "sequence", 0, 0xFFFFFFFFll, &v, error)) return false;
  e->sequence = static_cast<uint32_t>(v);
  bool offline = false;
  if (!get_bytes(j, "name", &e->name, error) || !get_bytes(j, "location", &e->location, error) ||
      !get_bool(j, "offline", &offline, error))
    return false;
  if (offline) {
    // offline and an explicit location are mutually exclusive.
    if (j.contains("location")) return fail(error, "give either offline or location");
    e->location = "OFFLINE";
  }
  v = 0;
  if (!get_int(j, "size", 0, 0xFFFFFFFFll, &v, error)) return false;
  e->size = static_cast<uint32_t>(v);
  v = 0;
  // Both the signed and the unsigned spelling are accepted, so -1 and 65535 store the same 0xFFFF.
  if (!get_int(j, "access_level", -32768, 65535, &v, error)) return false;
  e->access_level = static_cast<int16_t>(static_cast<uint16_t>(v));
  v = 0;
  // As with access_level, 0xFFFFFFFF and -1 both become -1.
  if (!get_int(j, "access_count", INT32_MIN, 0xFFFFFFFFll, &v, error)) return false;
  e->access_count = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (!get_bytes(j, "summary", &e->summary, error) ||
      !get_bytes(j, "description", &e->description, error) ||
      !get_bool(j, "description_terminated", &e->description_terminated, error))
    return false;
  if (j.contains("patches")) {
    if (!j["patches"].is_array()) return fail(error, "patches: expected a list");
    for (const auto& pj : j["patches"]) {
      if (!check_fields(pj, "patch", {"offset", "hex"}, error)) return false;
      // -1 marks a missing offset, because get_int leaves it unchanged when "offset" is absent;
      // the check below then refuses it.
      int64_t off = -1;
      // Only the 0..0xFFFF range is checked here; encode_file_entry checks the offset against the
      // real record size.
      if (!get_int(pj, "offset", 0, 0xFFFF, &off, error)) return false;
      file_entry_spec::patch pt{static_cast<int>(off), {}};
      if (off < 0 || !pj.contains("hex") || !pj["hex"].is_string() ||
          !parse_hex(pj["hex"].get<std::string>(), &pt.bytes))
        return fail(error, "patch: needs an offset and hex bytes");
      e->patches.push_back(std::move(pt));
    }
  }
  return true;
}

}  // namespace tx::mkfb
