#include "listing/entries.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "filebase/file_entry.h"
#include "format/format.h"
#include "support/wrap.h"

namespace tx {

namespace {

// The size column: signed, right-justified in 10 with thousands separators.
constexpr const char* size_template = "\xe5\nD";
constexpr const char* offline_text = "OFFLINE";
// name in 12, size column, date, summary in 44.
constexpr const char* condensed_template =
    "\xfb\x0c\x80 \x03\xff\xfc  \x03\xff\xfc  \xfc,\x80\r\n";
// The CONDENSED line, the access statistics line and an empty line.
constexpr const char* enhanced_head_template =
    "\xfb\x0c\x80 \x03\xff\xfc  \x03\xff\xfc  \xfc,\x80\r\n"
    "\x01\x0f Total Accesses = \xe5\x0c\x84    Last Access = \x03\xff\xfc\r\n\r\n";
constexpr std::size_t enhanced_head_size = 2048;
constexpr const char* files_marker = "Files:";
constexpr const char* line_break = "\r\n";

// Copies a field of the record into a NUL-terminated array.
template <std::size_t N>
void copy_field(std::string_view text, std::array<char, N>& out) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(out.data(), text.data(), n);
  out[n] = '\0';
}

}  // namespace

void build_entry_texts(const file_entry& e, entry_texts& out) {
  copy_field(e.name, out.name);
  e.upload_text(out.upload_text.data());
  if (e.offline()) {
    std::memcpy(out.size_text.data(), offline_text, std::strlen(offline_text) + 1);
  } else {
    tprint_buffer(out.size_text.size() - 1, nullptr, out.size_text.data(), size_template,
                  {static_cast<std::int32_t>(e.size)});
  }
  std::array<char, 61> summary;
  copy_field(e.summary, summary);
  tprint_buffer(out.condensed.size() - 1, nullptr, out.condensed.data(), condensed_template,
                {out.name.data(), out.size_text.data(), out.upload_text.data(), summary.data()});
  std::size_t n = std::strlen(out.name.data());
  std::memcpy(out.raw.data(), out.name.data(), n);
  std::memcpy(out.raw.data() + n, line_break, 3);
  out.enhanced.clear();
}

void build_enhanced_entry(const file_entry& e, const std::array<std::uint8_t, 256>& map,
                          const char* separator_line, entry_texts& out) {
  char last_access[9];
  e.last_access_text(last_access);

  // Translated in a buffer kept from record to record: no allocation once it is large enough.
  std::string& description = out.description;
  description.assign(e.description);
  for (char& c : description) c = static_cast<char>(map[static_cast<std::uint8_t>(c)]);
  const std::size_t files_at = description.find(files_marker);

  std::int16_t lines = 0;
  char* wrapped = wrap_text(description.c_str(), &lines, description_width, line_break);
  const std::string_view body = wrapped != nullptr ? std::string_view(wrapped) : std::string_view();
  // The archive contents after "Files:" keep their own spacing: the wrapped text stops
  // before its first "Files:", and the translated text from its first "Files:" follows
  // unwrapped on a line of its own.
  const std::size_t wrapped_files_at =
      files_at != std::string::npos ? body.find(files_marker) : std::string_view::npos;

  std::array<char, 61> summary;
  copy_field(e.summary, summary);
  char head[enhanced_head_size + 1];
  std::uint16_t head_length = 0;
  tprint_buffer(enhanced_head_size, &head_length, head, enhanced_head_template,
                {out.name.data(), out.size_text.data(), out.upload_text.data(), summary.data(),
                 e.access_count, last_access});

  const std::size_t separator_length = std::strlen(separator_line);
  out.enhanced.clear();
  // Room for the longest case: the whole wrapped text, the unwrapped part after "Files:"
  // (never longer than the description) and two line breaks.
  out.enhanced.reserve(head_length + body.size() + description.size() + 4 + separator_length);
  out.enhanced.append(head, head_length);
  if (wrapped_files_at != std::string_view::npos) {
    out.enhanced.append(body.substr(0, wrapped_files_at));
    out.enhanced.append(line_break);
    out.enhanced.append(description, files_at, std::string::npos);
  } else {
    out.enhanced.append(body);
  }
  out.enhanced.append(line_break);
  out.enhanced.append(separator_line, separator_length);
  std::free(wrapped);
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
