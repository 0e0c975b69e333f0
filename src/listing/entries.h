// The three entry texts of a listed file: CONDENSED (one line), ENHANCED (a head with the
// access statistics and the word-wrapped long description) and RAW (the name alone).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tx {

struct file_entry;

// Line width and line break of the wrapped long descriptions.
inline constexpr int description_width = 72;

// The texts built for one record; each is written unchanged to every listing of its format.
struct entry_texts {
  std::array<char, 14> name{};         // the record's name, NUL-terminated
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

// Fills name, upload_text, size_text, condensed and raw from a decoded record.
void build_entry_texts(const file_entry& e, entry_texts& out);

// Builds the ENHANCED entry into out.enhanced from the texts that build_entry_texts made
// for the same record (its head begins with out.condensed): the CONDENSED line, the access
// line, an empty line, the long description translated through map and wrapped to 72
// columns (a part from the first "Files:" on kept unwrapped on lines of its own), CR LF and
// the separator line.
void build_enhanced_entry(const file_entry& e, const std::array<std::uint8_t, 256>& map,
                          const char* separator_line, entry_texts& out);

// The separator line closing every ENHANCED entry: 79 copies of c and CR LF, or CR LF LF
// when c is a space. out must hold 83 bytes.
void render_separator_line(std::uint8_t c, char* out);

}  // namespace tx
