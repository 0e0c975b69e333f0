// The format engine's public face: the typed argument list and the three renderers.
//
// Every screen message, listing line, header box and bulletin line of the program is a
// template: a NUL-terminated byte string of literal text and one-byte codes that insert
// arguments into fields, repeat items and, on the screen, move the cursor and change
// colours. The engine parses a template once, left to right, takes its arguments from a
// typed list and hands the finished pieces of text to one of three renderers:
//   tprint_screen  the console's text screen, at the cursor of the current window;
//   tprint_file    an open listing stream, one fwrite per piece;
//   tprint_buffer  a caller's character buffer.
//
// Templates are byte strings. C++ hex escapes are greedy, so split literals after an
// escape that is followed by a hex digit: "\x9e" "Can't".
//
// Beside every template of the program a comment decodes it, item by item, separated by
// " · ": "text" and CR LF are literal text; 'c' is a character; N × item is a repeat;
// text <- arg, char <- arg, int32 <- arg (uint32: unsigned; *arg: through a pointer) take
// the next argument, with its field ("left in 12", "right in 10", "centred in 76", "upper",
// "grouped"; "in arg": the width is an argument too). On the screen: goto(column,row),
// column(c), attr 0x1F or attr <- arg, fill N × ' ' in 0x1E, fill row with ' ' in 0x6E.
//
// Arguments. Each argument is an fmt_arg, a small tagged value. A template takes them
// strictly left to right and checks each against what it asks for:
//   16-bit slot   std::int16_t, std::uint16_t, char, signed char, unsigned char
//                 (characters and bytes for codes 0x02, 0xE1, 0xF9 and byte parameters
//                 taken "by value" with \xff\xfb)
//   32-bit value  std::int32_t (int), std::uint32_t (unsigned)
//   64-bit value  std::uint64_t, std::int64_t
//   text          const char*, std::string (a far pointer to NUL-terminated text;
//                 a null pointer reads as empty text); fmt_near(s) makes it near
//   pointers      const std::uint8_t*, const std::int16_t*, const std::uint16_t*,
//                 const std::int32_t*, const std::uint32_t*, const std::uint64_t*, and a
//                 pointer to any counter type with `std::uint64_t value() const`, for the
//                 pointer forms of the integer codes (0xE2 ... 0xE8) of that width; a byte
//                 parameter given as \xff\xfc (attribute, column, row, ...) takes a
//                 const std::uint8_t* (or reads the first byte of a text)
//   fmt_block(span), fmt_current()   the argument block and the "current" marker of
//                 the call and jump codes
// A template that asks for an argument of another kind, or for more arguments than were
// passed, ends rendering with an error (result -1) instead of reading beyond the list.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

namespace tx {

class fmt_arg;
using fmt_args = std::span<const fmt_arg>;

// One argument of a template's argument list.
class fmt_arg {
 public:
  enum class kind : std::uint8_t {
    v16,      // one 16-bit slot: a 16-bit integer, a character or a byte
    v32,      // a 32-bit integer
    v64,      // a 64-bit integer
    text,     // pointer to NUL-terminated text (also a template for the call codes)
    p8,       // pointer to an 8-bit value
    p16,      // pointer to a 16-bit value
    p32,      // pointer to a 32-bit value
    p64,      // pointer to a 64-bit value (read through reader())
    block,    // an argument block for the call and jump codes
    current,  // "the current template or argument block" for the call and jump codes
  };

  constexpr fmt_arg(std::int16_t v) : kind_(kind::v16), bits_(static_cast<std::uint16_t>(v)) {}
  constexpr fmt_arg(std::uint16_t v) : kind_(kind::v16), bits_(v) {}
  // A character is passed as the DOS compiler passed it: promoted to a 16-bit int.
  constexpr fmt_arg(char c)
      : kind_(kind::v16), bits_(static_cast<std::uint16_t>(static_cast<std::int16_t>(c))) {}
  constexpr fmt_arg(signed char c)
      : kind_(kind::v16), bits_(static_cast<std::uint16_t>(static_cast<std::int16_t>(c))) {}
  constexpr fmt_arg(unsigned char c) : kind_(kind::v16), bits_(c) {}
  constexpr fmt_arg(std::int32_t v) : kind_(kind::v32), bits_(static_cast<std::uint32_t>(v)) {}
  constexpr fmt_arg(std::uint32_t v) : kind_(kind::v32), bits_(v) {}
  constexpr fmt_arg(std::int64_t v) : kind_(kind::v64), bits_(static_cast<std::uint64_t>(v)) {}
  constexpr fmt_arg(std::uint64_t v) : kind_(kind::v64), bits_(v) {}
  fmt_arg(bool) = delete;

  constexpr fmt_arg(const char* s) : kind_(kind::text), ptr_(s) {}
  fmt_arg(const std::string& s) : kind_(kind::text), ptr_(s.c_str()) {}

  constexpr fmt_arg(const std::uint8_t* p) : kind_(kind::p8), ptr_(p) {}
  constexpr fmt_arg(const std::int16_t* p) : kind_(kind::p16), ptr_(p) {}
  constexpr fmt_arg(const std::uint16_t* p) : kind_(kind::p16), ptr_(p) {}
  constexpr fmt_arg(const std::int32_t* p) : kind_(kind::p32), ptr_(p) {}
  constexpr fmt_arg(const std::uint32_t* p) : kind_(kind::p32), ptr_(p) {}
  fmt_arg(const std::uint64_t* p) : kind_(kind::p64), ptr_(p), read64_(&read_u64) {}
  // A pointer to a 64-bit counter object: the engine reads it through value().
  template <class T>
    requires requires(const T& t) {
      { t.value() } -> std::convertible_to<std::uint64_t>;
    }
  fmt_arg(const T* p) : kind_(kind::p64), ptr_(p), read64_(&read_counter<T>) {}

  constexpr kind type() const { return kind_; }
  constexpr bool is_near() const { return near_; }
  // The value of a v16, v32 or v64 argument, zero-extended from its width; 0 for others.
  constexpr std::uint64_t bits() const { return is_value() ? bits_ : 0; }
  // The pointer of a text or pointer argument; null for others.
  constexpr const void* pointer() const { return is_pointer() ? ptr_ : nullptr; }
  // Reads the 64-bit value behind a p64 argument.
  std::uint64_t read64() const {
    return kind_ == kind::p64 && ptr_ != nullptr ? read64_(ptr_) : 0;
  }
  // The arguments of a block argument; empty for others.
  constexpr fmt_args block_args() const {
    return kind_ == kind::block ? fmt_args(block_, count_) : fmt_args();
  }

 private:
  friend constexpr fmt_arg fmt_near(fmt_arg a);
  friend constexpr fmt_arg fmt_block(fmt_args block);
  friend constexpr fmt_arg fmt_current();
  constexpr explicit fmt_arg(kind k) : kind_(k) {}
  constexpr bool is_value() const {
    return kind_ == kind::v16 || kind_ == kind::v32 || kind_ == kind::v64;
  }
  constexpr bool is_pointer() const { return kind_ >= kind::text && kind_ <= kind::p64; }

  static std::uint64_t read_u64(const void* p) { return *static_cast<const std::uint64_t*>(p); }
  template <class T>
  static std::uint64_t read_counter(const void* p) {
    return static_cast<std::uint64_t>(static_cast<const T*>(p)->value());
  }

  kind kind_;
  bool near_ = false;
  union {
    std::uint64_t bits_ = 0;   // v16, v32, v64
    const void* ptr_;          // text, p8 ... p64
    const fmt_arg* block_;     // block
  };
  union {
    std::uint64_t (*read64_)(const void*) = nullptr;  // p64
    std::size_t count_;                               // block
  };
};

// The same pointer argument, marked near (for \xff\xfd parameters and codes after 0xFD).
constexpr fmt_arg fmt_near(fmt_arg a) {
  a.near_ = true;
  return a;
}
// An argument block for the call and jump codes (0x05, 0x06). The block must outlive the call.
constexpr fmt_arg fmt_block(fmt_args block) {
  fmt_arg a(fmt_arg::kind::block);
  a.block_ = block.data();
  a.count_ = block.size();
  return a;
}
// Stands for the current template or the current argument block in the call and jump codes.
constexpr fmt_arg fmt_current() { return fmt_arg(fmt_arg::kind::current); }

// Renders a template at the cursor of the current window of the console's screen. Returns 0;
// -1 only when the template asked for an argument that was not passed or of another kind.
int tprint_screen(const char* tmpl, fmt_args args);

// Renders a template to an open stream with one fwrite per piece (a literal run of up to
// 126 bytes, a field text or a character). *count (when not null) receives the number of
// bytes the stream advanced, from ftell before and after, in 16 bits; 0 for a stream that
// cannot tell its position. Returns 0, or -1 when a field overflowed or an argument was
// missing or of another kind; the text written so far stays. A failed write leaves errno
// set and rendering goes on.
int tprint_file(std::FILE* stream, std::uint16_t* count, const char* tmpl, fmt_args args);

// Renders a template into dest, which must hold size + 1 bytes: at most size characters
// and a NUL after them. *length (when not null) receives the number of characters stored.
// Returns 0 (a field overflow alone does not count), or -1 when an argument was missing or
// of another kind; what was stored up to then is kept, NUL-terminated.
int tprint_buffer(std::uint16_t size, std::uint16_t* length, char* dest, const char* tmpl,
                  fmt_args args);

// Renders a template to the screen like tprint_screen and writes its text, without the
// screen codes, as one line to the message log. Every status-row message and every error
// of the program goes through here. Returns as tprint_screen.
int tprint_message(const char* tmpl, fmt_args args);

// Renders a message like tprint_message, but no text is written on the screen from column
// end_column of the current window on: a text too long for the room before it is cut
// there. The message log gets the whole text.
int tprint_message_until(int end_column, const char* tmpl, fmt_args args);

// Brace-list and variadic forms, so that call sites read
//   tprint_buffer(size, &len, buf, tmpl, {a, b})   or   tprint_screen(tmpl, a, b).
namespace format_detail {
template <class... A>
concept loose_args = !(sizeof...(A) == 1 && (std::is_convertible_v<A, fmt_args> && ...));
}  // namespace format_detail

inline int tprint_screen(const char* tmpl, std::initializer_list<fmt_arg> args) {
  return tprint_screen(tmpl, fmt_args(args.begin(), args.size()));
}
template <class... A>
  requires format_detail::loose_args<A...>
int tprint_screen(const char* tmpl, const A&... a) {
  const std::array<fmt_arg, sizeof...(A)> list{fmt_arg(a)...};
  return tprint_screen(tmpl, fmt_args(list));
}

inline int tprint_message(const char* tmpl, std::initializer_list<fmt_arg> args) {
  return tprint_message(tmpl, fmt_args(args.begin(), args.size()));
}
template <class... A>
  requires format_detail::loose_args<A...>
int tprint_message(const char* tmpl, const A&... a) {
  const std::array<fmt_arg, sizeof...(A)> list{fmt_arg(a)...};
  return tprint_message(tmpl, fmt_args(list));
}

inline int tprint_file(std::FILE* stream, std::uint16_t* count, const char* tmpl,
                       std::initializer_list<fmt_arg> args) {
  return tprint_file(stream, count, tmpl, fmt_args(args.begin(), args.size()));
}
template <class... A>
  requires format_detail::loose_args<A...>
int tprint_file(std::FILE* stream, std::uint16_t* count, const char* tmpl, const A&... a) {
  const std::array<fmt_arg, sizeof...(A)> list{fmt_arg(a)...};
  return tprint_file(stream, count, tmpl, fmt_args(list));
}

inline int tprint_buffer(std::uint16_t size, std::uint16_t* length, char* dest,
                         const char* tmpl, std::initializer_list<fmt_arg> args) {
  return tprint_buffer(size, length, dest, tmpl, fmt_args(args.begin(), args.size()));
}
template <class... A>
  requires format_detail::loose_args<A...>
int tprint_buffer(std::uint16_t size, std::uint16_t* length, char* dest, const char* tmpl,
                  const A&... a) {
  const std::array<fmt_arg, sizeof...(A)> list{fmt_arg(a)...};
  return tprint_buffer(size, length, dest, tmpl, fmt_args(list));
}

}  // namespace tx
