#include "listing/entries.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filebase/file_entry.h"
#include "format/format.h"
#include "format/prepared.h"
#include "support/date.h"
#include "support/wrap.h"

namespace tx {

namespace {

// The size column: right-justified in 10 with thousands separators:
// int32 <- arg, right in 10, grouped
constexpr const char* size_template = "\xe5\nD";
// From 10,000,000 bytes on, the bytes would not fit the column: decimal megabytes to one
// decimal, the whole megabytes grouped, then "M" ("700.0M", "4,295.0M"), right-justified
// in the same 10 columns:
// uint32 <- arg, grouped · "." · uint32 <- arg · "M"
constexpr const char* megabytes_template = "\xe0\xe5\x00\x04.\xe0\xe5\x00\x00M";
// text <- arg, right in 10
constexpr const char* size_column_template = "\xfb\n@";
constexpr std::uint32_t megabytes_from = 10000000;
constexpr std::uint32_t tenth_megabyte = 100000;
constexpr const char* offline_text = "OFFLINE";
// name in 12, size column, date, summary in 44:
// text <- arg, left in 12 · " " · text <- arg · "  " · text <- arg · "  " · text <- arg, left in 44 · CR LF
constexpr const char* condensed_template =
    "\xfb\x0c\x80 \x03\xff\xfc  \x03\xff\xfc  \xfc,\x80\r\n";
// The head of an ENHANCED entry is the CONDENSED line followed by the access statistics
// line and an empty line, rendered from this template:
// 15 × ' ' · "Total Accesses = " · int32 <- arg, left in 12, grouped · "    Last Access = " ·
//   text <- arg · CR LF CR LF
constexpr const char* access_template =
    "\x01\x0f Total Accesses = \xe5\x0c\x84    Last Access = \x03\xff\xfc\r\n\r\n";
// Room for the access lines: 15 spaces, 17 + 12 + 4 + 14 characters, a date of 8 and two
// line ends make 74.
constexpr std::size_t access_size = 128;
constexpr std::string_view files_marker = "Files:";
constexpr const char* line_break = "\r\n";
constexpr std::size_t line_break_length = 2;

// The templates above, prepared once: the entries are rendered for every record.
const prepared_template size_line(size_template);
const prepared_template megabytes_line(megabytes_template);
const prepared_template size_column_line(size_column_template);
const prepared_template condensed_line(condensed_template);
const prepared_template access_line(access_template);

// Copies a field of the record into a NUL-terminated array.
template <std::size_t N>
void copy_field(std::string_view text, std::array<char, N>& out) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  // A record shorter than its fixed part gives empty fields without data.
  if (n > 0) std::memcpy(out.data(), text.data(), n);
  out[n] = '\0';
}

#if defined(__SSE2__)
// Sixteen bytes through control_bytes_as_spaces: the larger of each byte and the space
// makes every byte below the space a space and keeps the others; then TAB is put back and
// DEL made a space.
inline __m128i spaces_for_controls(__m128i v) {
  const __m128i raised = _mm_max_epu8(v, _mm_set1_epi8(' '));
  const __m128i tab = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_set1_epi8('\t' ^ ' '));
  const __m128i del = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_set1_epi8(0x7F ^ ' '));
  return _mm_xor_si128(raised, _mm_or_si128(tab, del));
}
#endif

// Translates n bytes at in through control_bytes_as_spaces into out (which in does not
// overlap), sixteen a step where the machine allows.
void spaces_for_controls(const std::uint8_t* in, std::size_t n, char* out) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), spaces_for_controls(v));
    }
    // The last sixteen bytes once more, for the rest that did not fill a step.
    if (n % 16 != 0) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), spaces_for_controls(v));
    }
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(control_bytes_as_spaces[in[i]]);
}

// Translates text through map into out (text.size() bytes): sixteen characters a step when
// map is control_bytes_as_spaces, else eight.
void translate(std::string_view text, const std::array<std::uint8_t, 256>& map, char* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  if (map == control_bytes_as_spaces) {
    spaces_for_controls(in, n, out);
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    out[i] = static_cast<char>(map[in[i]]);
    out[i + 1] = static_cast<char>(map[in[i + 1]]);
    out[i + 2] = static_cast<char>(map[in[i + 2]]);
    out[i + 3] = static_cast<char>(map[in[i + 3]]);
    out[i + 4] = static_cast<char>(map[in[i + 4]]);
    out[i + 5] = static_cast<char>(map[in[i + 5]]);
    out[i + 6] = static_cast<char>(map[in[i + 6]]);
    out[i + 7] = static_cast<char>(map[in[i + 7]]);
  }
  for (; i < n; ++i) out[i] = static_cast<char>(map[in[i]]);
}

// Copies a field of the record into a NUL-terminated array without its control bytes.
template <std::size_t N>
void copy_listed_field(std::string_view text, std::array<char, N>& out) {
  copy_listed_text(text, out.data(), N - 1);
}

// The size column of a file that is not offline into out (room for size characters and a
// NUL). The size is unsigned: a file of 2 GB or more is never shown negative.
void render_size_column(std::uint32_t size, char* out, std::uint16_t room) {
  if (size < megabytes_from) {
    size_line.render(room, nullptr, out, {static_cast<std::int32_t>(size)});
    return;
  }
  // Tenths of a megabyte, rounded half up; 64 bits, so that the largest size cannot wrap.
  const std::uint64_t tenths = (std::uint64_t{size} + tenth_megabyte / 2) / tenth_megabyte;
  char megabytes[24];
  megabytes_line.render(sizeof megabytes - 1, nullptr, megabytes,
                        {static_cast<std::uint32_t>(tenths / 10), static_cast<std::uint32_t>(tenths % 10)});
  size_column_line.render(room, nullptr, out, {megabytes});
}

// Appends the long description: the wrapped text, except that the archive contents after
// "Files:" keep their own spacing: the wrapped text stops before its first "Files:", and
// the translated text from its first "Files:" (at files_at) follows unwrapped on a line of
// its own.
void append_description(std::string& out, std::string_view wrapped, std::string_view translated,
                        std::size_t files_at) {
  const std::size_t wrapped_files_at =
      files_at != std::string_view::npos ? wrapped.find(files_marker) : std::string_view::npos;
  if (wrapped_files_at == std::string_view::npos) {
    out.append(wrapped);
    return;
  }
  out.append(wrapped.substr(0, wrapped_files_at));
  out.append(line_break);
  out.append(translated.substr(files_at));
}

// Grows a working buffer to at least n bytes; it never shrinks, so a buffer that is
// large enough costs nothing.
char* room_of(std::vector<char>& buffer, std::size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

}  // namespace

void copy_listed_text(std::string_view text, char* out, std::size_t room) {
  const std::size_t n = std::min(text.size(), room);
  spaces_for_controls(reinterpret_cast<const std::uint8_t*>(text.data()), n, out);
  out[n] = '\0';
}

std::string listed_text(const char* text) {
  std::string out(text != nullptr ? text : "");
  for (char& c : out) c = static_cast<char>(control_bytes_as_spaces[static_cast<std::uint8_t>(c)]);
  return out;
}

void build_entry_texts(const file_entry& e, entry_texts& out) {
  copy_field(e.name, out.name);
  DateRec upload;
  e.upload_calendar(&upload);
  date_mmddyy(upload.day, upload.month, upload.year, out.upload_text.data());
  out.upload_dos_date = date_to_packed(upload);
  if (e.offline()) {
    std::memcpy(out.size_text.data(), offline_text, std::strlen(offline_text) + 1);
  } else {
    render_size_column(e.size, out.size_text.data(), out.size_text.size() - 1);
  }
  std::array<char, 14> name;
  copy_listed_field(e.name, name);
  std::array<char, 61> summary;
  copy_listed_field(e.summary, summary);
  std::uint16_t length = 0;
  condensed_line.render(out.condensed.size() - 1, &length, out.condensed.data(),
                        {name.data(), out.size_text.data(), out.upload_text.data(), summary.data()});
  out.condensed_length = length;
  std::size_t n = std::strlen(name.data());
  std::memcpy(out.raw.data(), name.data(), n);
  std::memcpy(out.raw.data() + n, line_break, 3);
  out.enhanced.clear();
}

void build_enhanced_entry(const file_entry& e, const std::array<std::uint8_t, 256>& map,
                          const char* separator_line, entry_texts& out) {
  char last_access[9];
  e.last_access_text(last_access);

  // The description translated, then wrapped, in buffers kept from record to record.
  const std::size_t length = e.description.size();
  char* const text = room_of(out.description, length + 1);
  translate(e.description, map, text);
  text[length] = '\0';
  const std::string_view translated(text, length);
  const std::size_t files_at = translated.find(files_marker);
  char* const wrapped =
      room_of(out.wrapped, std::max<std::size_t>(wrap_buffer_size(length, line_break_length), 1));
  std::int16_t lines = 0;
  const std::string_view body(wrapped, wrap_text_into(text, length, &lines, description_width,
                                                      line_break, line_break_length, wrapped));

  // The head begins with the CONDENSED line that build_entry_texts made from the same fields.
  const std::string_view condensed(out.condensed.data(), out.condensed_length);
  char access[access_size + 1];
  std::uint16_t access_length = 0;
  access_line.render(access_size, &access_length, access, {e.access_count, last_access});

  out.enhanced.clear();
  out.enhanced.append(condensed);
  out.enhanced.append(access, access_length);
  append_description(out.enhanced, body, translated, files_at);
  out.enhanced.append(line_break);
  out.enhanced.append(separator_line);
}

void render_separator_line(std::uint8_t c, char* out) {
  constexpr int width = 79;
  if (c == ' ') {
    std::memcpy(out, "\r\n\n", 4);
    return;
  }
  std::memset(out, c, width);
  std::memcpy(out + width, line_break, 3);
}

}  // namespace tx
