// The three entry texts of a listed file: CONDENSED (one line), ENHANCED (a head with the
// access statistics and the word-wrapped long description) and RAW (the name alone).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tx {

struct file_entry;

// What the listings and bulletins make of the bytes of records and board files (names,
// summaries, descriptions, area and subject titles): every control byte (0x00-0x1F, TAB
// aside) and DEL becomes a space, every other byte stays as it is. So no text of an
// uploader reaches a caller's terminal as a command (an escape sequence, a bell, a line
// break that forges an entry); the program's own line ends, frames and colours are not
// made from these texts.
inline constexpr std::array<std::uint8_t, 256> control_bytes_as_spaces = [] {
  std::array<std::uint8_t, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<std::uint8_t>(c < 0x20 || c == 0x7F ? ' ' : c);
  map['\t'] = '\t';
  return map;
}();

// Copies text through control_bytes_as_spaces into out, cut to at most room bytes, and
// ends it with a NUL (out holds room + 1 bytes).
void copy_listed_text(std::string_view text, char* out, std::size_t room);

// A title (null: empty) as the listings write it: through control_bytes_as_spaces.
std::string listed_text(const char* text);

// Line width and line break of the wrapped long descriptions.
inline constexpr int description_width = 72;

// The texts built for one record; each is written unchanged to every listing of its format.
struct entry_texts {
  std::array<char, 14> name{};         // the record's name as stored, NUL-terminated (for
                                       // the screen; the listings get it without control bytes)
  std::array<char, 9> upload_text{};   // MM/DD/YY
  std::uint16_t upload_dos_date = 0;   // the same day as a DOS date
  std::array<char, 33> size_text{};    // "OFFLINE", or bytes or megabytes ("700.0M") in 10
  std::array<char, 129> condensed{};   // the CONDENSED line with CR LF
  std::array<char, 21> raw{};          // the name and CR LF
  std::size_t condensed_length = 0;    // of the CONDENSED line
  std::string enhanced;                // the ENHANCED entry; empty when not built
  // Working room of the ENHANCED entry, kept from record to record so that building it
  // allocates nothing once they are large enough: the long description translated (and
  // NUL-terminated), and its wrapped text.
  std::vector<char> description;
  std::vector<char> wrapped;
};

// Fills name, upload_text, size_text, condensed and raw from a decoded record; the name and
// summary go into condensed and raw through control_bytes_as_spaces.
void build_entry_texts(const file_entry& e, entry_texts& out);

// Builds the ENHANCED entry into out.enhanced from the texts that build_entry_texts made
// for the same record (its head begins with out.condensed): the CONDENSED line, the access
// line, an empty line, the long description translated through map (the listings pass
// control_bytes_as_spaces, which also makes its CR and LF spaces) and wrapped to 72
// columns (a part from the first "Files:" on kept unwrapped on lines of its own), CR LF and
// the separator line.
void build_enhanced_entry(const file_entry& e, const std::array<std::uint8_t, 256>& map,
                          const char* separator_line, entry_texts& out);

// The separator line closing every ENHANCED entry: 79 copies of c and CR LF, or CR LF LF
// when c is a space. out must hold 83 bytes.
void render_separator_line(std::uint8_t c, char* out);

}  // namespace tx
