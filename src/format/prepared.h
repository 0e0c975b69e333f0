// A template of the buffer renderer prepared once and rendered many times.
//
// The per-record lines of the listings are rendered hundreds of thousands of times from a
// few fixed templates. A prepared template has read its template once into a short list of
// steps (literal bytes, a character, a text, a string field, an integer field), so that
// rendering only runs the steps. Its output, length and result are tprint_buffer's, byte
// for byte: the fields are made by the engine's own field code, and a template with a code
// that is not prepared (pointers, loops, calls, counts or widths from the argument list),
// or arguments that do not match what the template asks for, is rendered by tprint_buffer
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/format.h"

namespace tx {

class prepared_template {
 public:
  // Prepares tmpl, which must outlive the prepared template.
  explicit prepared_template(const char* tmpl);

  // Renders as tprint_buffer(size, length, dest, tmpl, args) does.
  int render(std::uint16_t size, std::uint16_t* length, char* dest, fmt_args args) const;
  int render(std::uint16_t size, std::uint16_t* length, char* dest,
             std::initializer_list<fmt_arg> args) const {
    return render(size, length, dest, fmt_args(args.begin(), args.size()));
  }

  // False when the template uses a code that is not prepared: render() then always uses
  // tprint_buffer.
  bool prepared() const { return prepared_; }

 private:
  struct step {
    enum class kind : std::uint8_t {
      literal,       // literals_[offset, offset + size)
      char_arg,      // a character from the argument list
      text_arg,      // a text from the argument list, raw, at most 126 characters
      string_field,  // a text from the argument list in a field w, f
      integer,       // an integer of `bits` from the argument list in a field w, f
    } k = kind::literal;
    std::uint8_t w = 0;
    std::uint8_t f = 0;
    std::uint8_t bits = 0;
    bool is_unsigned = false;
    bool near = false;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };

  // What reading one item of the template gave: more to come, the template's end, or a
  // code that is not prepared.
  enum class read_result { more, end, refused };
  struct reader;

  // Reads the template into steps; false at a code that is not prepared.
  bool prepare();
  read_result read_item(reader& r, bool repeating);
  read_result read_literal(reader& r, bool repeating);
  read_result read_repeat(reader& r, bool repeating);
  read_result read_char(reader& r);
  read_result read_text(reader& r);
  read_result read_field(reader& r, std::uint8_t code, bool near);
  void add_literal(const char* bytes, std::size_t n);

  const char* tmpl_;
  std::vector<step> steps_;
  std::string literals_;
  bool prepared_ = false;
};

}  // namespace tx
