// The format engine behind the renderers: parses a template once, left to right, takes its
// arguments from a typed list and hands finished pieces of text and screen operations to a
// sink. Renderers are sinks; the engine itself allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/format.h"

namespace tx::format_detail {

// Which bytes of a template are literal text and which codes exist.
enum class renderer_kind : std::uint8_t {
  screen,  // literal 0x20-0x7E and 0xB0-0xDF; screen codes acted upon
  file,    // literal 0x07-0xDF; runs of literal text
  buffer,  // literal 0x07-0xDF; each literal byte an item of its own (a repeat takes one)
};

// Status bits of a rendering.
inline constexpr std::uint8_t status_overflow = 0x06;  // a number did not fit its field
inline constexpr std::uint8_t status_bad_args = 0x80;  // argument missing or of another kind

// The most characters of one piece of text (a literal run or a field).
inline constexpr std::size_t max_piece = 126;

// A screen code with its parameters, handed to the sink for the screen to act on.
struct screen_op {
  std::uint8_t code = 0;    // the code byte: an fc_code, or an fc_alt_code when alt (codes.h)
  bool alt = false;         // from the alternate table (after FC_ALT)
  std::uint8_t param[4] = {};
  std::string_view text;    // the text parameter of FC_CENTRE / FC_RIGHTALIGN
};

// Where the pieces of a rendering go.
class sink {
 public:
  virtual ~sink() = default;
  // A literal run or a field text, control bytes acted upon.
  virtual void text(std::string_view piece) = 0;
  // Text of the character and text codes (FC_CHAR, FC_TEXT), every byte shown as it is.
  virtual void raw(std::string_view piece) = 0;
  // A screen code (screen renderer only).
  virtual void screen(const screen_op&) {}
};

// The buffer renderer's target: stores pieces in a caller's buffer of room characters and
// drops what does not fit. The engine calls it directly, without virtual dispatch.
class buffer_sink final : public sink {
 public:
  buffer_sink(char* dest, std::size_t room) : dest_(dest), room_(room) {}
  void text(std::string_view piece) override { put(piece); }
  void raw(std::string_view piece) override { put(piece); }
  // The number of characters stored.
  std::size_t length() const { return length_; }

 private:
  void put(std::string_view piece) {
    const std::size_t left = room_ - length_;
    const std::size_t n = piece.size() < left ? piece.size() : left;
    if (n > 0) std::memcpy(dest_ + length_, piece.data(), n);
    length_ += n;
  }
  char* dest_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// A template: bytes from base on; bytes at limit and beyond read as NUL. Templates of the
// program are NUL-terminated constants with no known length (limit = SIZE_MAX); a template
// from outside (a fuzz input) is bounded.
struct template_ref {
  const std::uint8_t* base = nullptr;
  std::size_t limit = SIZE_MAX;
};

inline template_ref unbounded(const char* tmpl) {
  return {reinterpret_cast<const std::uint8_t*>(tmpl), SIZE_MAX};
}

struct render_result {
  std::uint8_t status = 0;  // the status byte at the end (field errors and status_bad_args)
  bool failed = false;      // status holds bits that the abort mask does not cover
};

// Renders tmpl with args into out. With clear_status the status is cleared after every
// code (the buffer renderer's rule); status_bad_args is kept in any case.
render_result render(renderer_kind kind, sink& out, template_ref tmpl, fmt_args args,
                     bool clear_status);
// The same for the buffer renderer's own sink.
render_result render(renderer_kind kind, buffer_sink& out, template_ref tmpl, fmt_args args,
                     bool clear_status);

// Field text of an integer in a field of width w (0 = 126) with flags f into out (at least
// max_piece + 1 bytes): returns the length and sets overflow when the number did not fit.
std::size_t format_integer(char* out, std::uint64_t bits, int width_bits, bool is_unsigned,
                           std::uint8_t w, std::uint8_t f, bool* overflow);

// Field text of a string (cut to w, case-converted, padded) into out; returns the length.
// An empty string gives an empty field.
std::size_t format_string(char* out, std::string_view s, std::uint8_t w, std::uint8_t f);

}  // namespace tx::format_detail
