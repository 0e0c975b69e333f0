#include "format/prepared.h"

#include <algorithm>
#include <cstring>

#include "format/engine.h"

namespace tx {

namespace {

using format_detail::max_piece;

enum : std::uint8_t {
  code_repeat = 0x01,
  code_char = 0x02,
  code_text = 0x03,
  code_unsigned = 0xE0,
  code_int8 = 0xE1,
  code_int16 = 0xE3,
  code_int32 = 0xE5,
  code_int64 = 0xE7,
  code_strfield = 0xFB,
  code_strfield_ptr = 0xFC,
  code_near = 0xFD,
  code_far = 0xFE,
  code_alt = 0xFF,
};
// Selectors after 0xFF in a parameter.
enum : std::uint8_t { sel_value = 0xFB, sel_far = 0xFC, sel_near = 0xFD, sel_byte_ff = 0xFF };

// The engine's bound on the items of one rendering; a template near it is not prepared.
constexpr std::uint32_t max_items = 60000;

bool literal_byte(std::uint8_t c) { return c >= 0x07 && c <= 0xDF; }

// Appends piece to dest, cut to the room left, as the buffer renderer's sink does.
inline void put(char* dest, std::size_t room, std::size_t& length, const char* piece,
                std::size_t n) {
  const std::size_t left = room - length;
  if (n > left) n = left;
  std::memcpy(dest + length, piece, n);
  length += n;
}

// Field flags a plain integer field may have: justification and thousands groups only.
constexpr std::uint8_t plain_integer_flags = 0x80 | 0x40 | 0x04;
constexpr std::uint8_t flag_left = 0x80;
constexpr std::uint8_t flag_right = 0x40;
constexpr std::uint8_t flag_groups = 0x04;

// The field text of an integer with plain flags into out (max_piece + 1 bytes), as the
// engine's format_integer makes it: the digits, "," between groups of three when asked,
// a "-" before a negative value; W - 1 spaces when that is W characters or more; padded
// per the justification.
std::size_t plain_integer(char* out, std::uint64_t bits, int width_bits, bool is_unsigned,
                          std::uint8_t w, std::uint8_t f) {
  const std::size_t width = w == 0 ? max_piece : std::min<std::size_t>(w, max_piece);
  const std::uint64_t mask = width_bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width_bits) - 1;
  bits &= mask;
  const bool negative = !is_unsigned && (bits & (std::uint64_t{1} << (width_bits - 1))) != 0;
  std::uint64_t m = negative ? ((~bits + 1) & mask) : bits;
  // The text, from its end: 20 digits, 6 commas and a sign at the most.
  char text[32];
  char* p = text + sizeof text;
  int in_group = 0;
  do {
    if ((f & flag_groups) && in_group == 3) {
      *--p = ',';
      in_group = 0;
    }
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
    ++in_group;
  } while (m != 0);
  if (negative) *--p = '-';
  const std::size_t len = static_cast<std::size_t>(text + sizeof text - p);
  if (len >= width) {
    std::memset(out, ' ', width - 1);
    return width - 1;
  }
  const std::size_t pad = width - len;
  std::size_t before = 0;
  if ((f & (flag_left | flag_right)) == (flag_left | flag_right)) {
    before = pad / 2;
  } else if (f & flag_right) {
    before = pad;
  } else if (!(f & flag_left)) {
    std::memcpy(out, p, len);  // no justification: no padding
    return len;
  }
  std::memset(out, ' ', width);
  std::memcpy(out + before, p, len);
  return width;
}

// Reads the template as the buffer renderer does, one item at a time.
class template_reader {
 public:
  explicit template_reader(const char* t) : t_(reinterpret_cast<const std::uint8_t*>(t)) {}
  std::uint8_t next() { return t_[pos_++]; }
  std::uint8_t peek() const { return t_[pos_]; }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  const char* at(std::size_t p) const { return reinterpret_cast<const char*>(t_ + p); }

 private:
  const std::uint8_t* t_;
  std::size_t pos_ = 0;
};

}  // namespace

prepared_template::prepared_template(const char* tmpl) : tmpl_(tmpl) {
  prepared_ = tmpl != nullptr && prepare();
  if (!prepared_) {
    steps_.clear();
    literals_.clear();
  }
}

void prepared_template::add_literal(const char* bytes, std::size_t n) {
  if (n == 0) return;
  if (!steps_.empty() && steps_.back().k == step::kind::literal &&
      steps_.back().offset + steps_.back().size == literals_.size()) {
    steps_.back().size += static_cast<std::uint32_t>(n);
  } else {
    step s;
    s.k = step::kind::literal;
    s.offset = static_cast<std::uint32_t>(literals_.size());
    s.size = static_cast<std::uint32_t>(n);
    steps_.push_back(s);
  }
  literals_.append(bytes, n);
}

bool prepared_template::prepare() {
  template_reader r(tmpl_);
  bool pending_unsigned = false;
  unsigned repeat_left = 0;
  std::size_t repeat_pos = 0;
  std::uint32_t items = 0;
  // A one-byte parameter: inline, or 0xFF 0xFF. -1: not prepared; -2: the template ends.
  auto byte_param = [&r]() -> int {
    const std::uint8_t b = r.next();
    if (b != code_alt) return b;
    const std::uint8_t sel = r.next();
    if (sel == sel_byte_ff) return 0xFF;
    return sel == sel_value || sel == sel_far || sel == sel_near ? -1 : -2;
  };
  for (;;) {
    if (++items > max_items) return false;
    bool repeating = false;
    if (repeat_left > 0) {
      r.seek(repeat_pos);
      --repeat_left;
      repeating = true;
    }
    std::uint8_t c = r.next();
    bool near = false;
    for (;; c = r.next()) {
      if (c == code_unsigned) {
        pending_unsigned = true;
      } else if (c == code_near || c == code_far) {
        near = c == code_near;
      } else {
        break;
      }
    }
    if (c == code_alt) return true;  // an alternate code, or 0xFF 0xFF: the end here
    if (literal_byte(c)) {
      // One byte under a repeat; otherwise the literal bytes after it go with it.
      const std::size_t start = r.pos() - 1;
      if (!repeating) {
        while (literal_byte(r.peek())) {
          r.next();
          if (++items > max_items) return false;
        }
      }
      add_literal(r.at(start), r.pos() - start);
      continue;
    }
    switch (c) {
      case code_repeat: {
        if (repeating) return false;  // a repeated repeat
        const int n = byte_param();
        if (n == -2) return true;
        if (n < 0) return false;
        repeat_left = n == 0 ? 1 : static_cast<unsigned>(n);
        repeat_pos = r.pos();
        break;
      }
      case code_char: {
        if (r.peek() == code_alt && r.at(r.pos())[1] == static_cast<char>(sel_value)) {
          r.next();
          r.next();
          step s;
          s.k = step::kind::char_arg;
          steps_.push_back(s);
          break;
        }
        const int ch = byte_param();
        if (ch == -2) return true;
        if (ch < 0) return false;
        const char b = static_cast<char>(ch);
        add_literal(&b, 1);
        break;
      }
      case code_text: {
        std::size_t start = r.pos();
        if (r.peek() == code_alt) {
          r.next();
          const std::uint8_t sel = r.next();
          if (sel == sel_value || sel == sel_far || sel == sel_near) {
            step s;
            s.k = step::kind::text_arg;
            s.near = sel == sel_near;
            steps_.push_back(s);
            break;
          }
          if (sel != sel_byte_ff) return true;
          start = r.pos() - 1;  // inline text that begins with the byte 0xFF
        }
        r.seek(start);
        while (r.peek() != 0) r.next();
        const std::size_t n = r.pos() - start;
        r.next();  // the NUL
        add_literal(r.at(start), n < max_piece ? n : max_piece);
        break;
      }
      case code_int8:
      case code_int16:
      case code_int32:
      case code_int64:
      case code_strfield:
      case code_strfield_ptr: {
        const int w = byte_param();
        if (w == -1) return false;
        const int f = w == -2 ? -2 : byte_param();
        if (w == -2 || f == -2) return false;  // ends after taking an argument
        if (f == -1) return false;
        step s;
        s.w = static_cast<std::uint8_t>(w);
        s.f = static_cast<std::uint8_t>(f);
        if (c == code_strfield || c == code_strfield_ptr) {
          s.k = step::kind::string_field;
          s.near = c == code_strfield_ptr && near;
        } else {
          s.k = step::kind::integer;
          s.bits = static_cast<std::uint8_t>(8 << ((c - code_int8) / 2));
          s.is_unsigned = pending_unsigned;
          pending_unsigned = false;
        }
        steps_.push_back(s);
        break;
      }
      case 0x00:
        return true;
      default:
        // Integers through pointers, character fields, loops, calls and jumps are not
        // prepared; any other byte ends the template.
        if ((c >= 0x04 && c <= 0x06) || (c >= 0xE1 && c <= 0xE8) || c == 0xF9 || c == 0xFA) {
          return false;
        }
        return true;
    }
  }
}

int prepared_template::render(std::uint16_t size, std::uint16_t* length, char* dest,
                              fmt_args args) const {
  if (!prepared_) return tprint_buffer(size, length, dest, tmpl_, args);
  std::size_t len = 0;
  std::size_t ai = 0;
  char work[max_piece + 1];
  for (const step& s : steps_) {
    if (s.k == step::kind::literal) {
      put(dest, size, len, literals_.data() + s.offset, s.size);
      continue;
    }
    if (ai >= args.size()) return tprint_buffer(size, length, dest, tmpl_, args);
    const fmt_arg& a = args[ai++];
    switch (s.k) {
      case step::kind::char_arg: {
        if (a.type() != fmt_arg::kind::v16) return tprint_buffer(size, length, dest, tmpl_, args);
        const char ch = static_cast<char>(a.bits());
        put(dest, size, len, &ch, 1);
        break;
      }
      case step::kind::text_arg:
      case step::kind::string_field: {
        if (a.type() != fmt_arg::kind::text || a.is_near() != s.near) {
          return tprint_buffer(size, length, dest, tmpl_, args);
        }
        const char* p = static_cast<const char*>(a.pointer());
        const std::size_t n = p != nullptr ? strnlen(p, max_piece) : 0;
        if (n == 0) break;
        if (s.k == step::kind::text_arg) {
          put(dest, size, len, p, n);
        } else {
          const std::size_t field =
              format_detail::format_string(work, std::string_view(p, n), s.w, s.f);
          put(dest, size, len, work, field);
        }
        break;
      }
      case step::kind::integer: {
        const fmt_arg::kind want = s.bits <= 16   ? fmt_arg::kind::v16
                                   : s.bits == 32 ? fmt_arg::kind::v32
                                                  : fmt_arg::kind::v64;
        if (a.type() != want) return tprint_buffer(size, length, dest, tmpl_, args);
        std::size_t field;
        if ((s.f & ~plain_integer_flags) == 0) {
          field = plain_integer(work, a.bits(), s.bits, s.is_unsigned, s.w, s.f);
        } else {
          bool overflow = false;
          field = format_detail::format_integer(work, a.bits(), s.bits, s.is_unsigned, s.w, s.f,
                                                &overflow);
        }
        put(dest, size, len, work, field);
        break;
      }
      case step::kind::literal:
        break;
    }
  }
  dest[len] = '\0';
  if (length != nullptr) *length = static_cast<std::uint16_t>(len);
  return 0;
}

}  // namespace tx
