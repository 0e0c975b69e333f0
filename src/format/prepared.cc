/*
 * Reads a buffer-renderer template once into a list of steps, then replays those steps on each
 * call. Whenever the template or the arguments leave the prepared subset, the call falls back to
 * tprint_buffer. The constructor runs prepare(), which loops item by item with a reader that
 * tracks the position, a pending FC_UNSIGNED and a repeat to replay. read_item sends each code to
 * a reader method that appends steps, and literal bytes go into literals_. render() walks the
 * steps, takes one argument for each step that is not literal, and writes through put.
 */
#include "format/prepared.h"

#include <algorithm>
#include <cstring>

#include "format/codes.h"
#include "format/engine.h"

namespace tx {

namespace {

using namespace format_detail;

// The engine's bound on the items of one rendering; a template near it is not prepared.
constexpr std::uint32_t max_items = 60000;

// This is the buffer renderer's literal range, so any other byte is a code or the ending NUL.
bool literal_byte(std::uint8_t c) { return c >= 0x07 && c <= 0xDF; }

// Appends piece to dest, cut to the room left, as the buffer renderer's sink does.
inline void put(char* dest, std::size_t room, std::size_t& length, const char* piece,
                std::size_t n) {
  // Requires length <= room. With room 10, length 8 and n 5, only 2 bytes are copied and length
  // becomes 10.
  const std::size_t left = room - length;
  if (n > left) n = left;
  std::memcpy(dest + length, piece, n);
  length += n;
}

}  // namespace

prepared_template::prepared_template(const char* tmpl) : tmpl_(tmpl) {
  // A null template is never prepared, so render() always passes it on to tprint_buffer.
  prepared_ = tmpl != nullptr && prepare();
  if (!prepared_) {
    steps_.clear();
    literals_.clear();
  }
}

void prepared_template::add_literal(const char* bytes, std::size_t n) {
  if (n == 0) return;
  // A literal extends the last step only when that step is literal and its bytes end where
  // literals_ ends. For example, "AB" followed by an inline character 'C' becomes one step with
  // offset 0 and size 3.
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

// The template as it is read, one item at a time, as the buffer renderer reads it.
struct prepared_template::reader {
  const std::uint8_t* t;
  std::size_t pos = 0;
  bool pending_unsigned = false;  // an FC_UNSIGNED not yet taken by an integer code
  unsigned repeat_left = 0;       // renderings of a repeated item still to come
  std::size_t repeat_pos = 0;
  std::uint32_t items = 0;

  std::uint8_t next() { return t[pos++]; }
  std::uint8_t peek(std::size_t ahead = 0) const { return t[pos + ahead]; }
  const char* at(std::size_t p) const { return reinterpret_cast<const char*>(t + p); }
  // A one-byte parameter: inline, or 0xFF 0xFF. -1: from the argument list (not
  // prepared); -2: a malformed reference, which ends the template.
  int byte_param() {
    const std::uint8_t b = next();
    if (b != PARAM_REF) return b;
    const std::uint8_t sel = next();
    if (sel == SEL_BYTE_FF) return 0xFF;
    return sel == SEL_VALUE || sel == SEL_FAR || sel == SEL_NEAR ? -1 : -2;
  }
};

bool prepared_template::prepare() {
  reader r{reinterpret_cast<const std::uint8_t*>(tmpl_)};
  for (;;) {
    // Every item counts, so a template with more than max_items items is left unprepared.
    if (++r.items > max_items) return false;
    bool repeating = false;
    if (r.repeat_left > 0) {
      // A pending repeat rereads the item that follows its count. A count of 3 reads that item
      // three times, and then reading goes on past it.
      r.pos = r.repeat_pos;
      --r.repeat_left;
      repeating = true;
    }
    const read_result result = read_item(r, repeating);
    if (result != read_result::more) return result == read_result::end;
  }
}

prepared_template::read_result prepared_template::read_item(reader& r, bool repeating) {
  std::uint8_t c = r.next();
  bool near = false;
  // Prefix codes can stack before an item. FC_UNSIGNED stays pending across items until an integer
  // field takes it, while the near choice holds only for this item.
  for (;; c = r.next()) {
    if (c == FC_UNSIGNED) {
      r.pending_unsigned = true;
    } else if (c == FC_NEAR || c == FC_FAR) {
      near = c == FC_NEAR;
    } else {
      break;
    }
  }
  if (c == FC_ALT) return read_result::end;  // an alternate code, or 0xFF 0xFF
  if (literal_byte(c)) return read_literal(r, repeating);
  switch (c) {
    case FC_REPEAT:
      return read_repeat(r, repeating);
    case FC_CHAR:
      return read_char(r);
    case FC_TEXT:
      return read_text(r);
    case FC_INT8:
    case FC_INT16:
    case FC_INT32:
    case FC_INT64:
    case FC_STRFIELD:
    case FC_STRFIELD_PTR:
      return read_field(r, c, near);
    case FC_LOOP:
    case FC_CALL:
    case FC_JUMP:
    case FC_INT8_PTR:
    case FC_INT16_PTR:
    case FC_INT32_PTR:
    case FC_INT64_PTR:
    case FC_CHARFIELD:
    case FC_CHARFIELD_PTR:
      return read_result::refused;  // not prepared
    default:
      return read_result::end;  // NUL, or no code: the template ends
  }
}

prepared_template::read_result prepared_template::read_literal(reader& r, bool repeating) {
  // One byte under a repeat; otherwise the literal bytes after it go with it.
  const std::size_t start = r.pos - 1;
  // Under a repeat only the first byte is taken. A repeat of 3 over "ab" gives "aaab", because "b"
  // is read after the repetitions as a run of its own.
  if (!repeating) {
    while (literal_byte(r.peek())) {
      r.next();
      if (++r.items > max_items) return read_result::refused;
    }
  }
  add_literal(r.at(start), r.pos - start);
  return read_result::more;
}

prepared_template::read_result prepared_template::read_repeat(reader& r, bool repeating) {
  if (repeating) return read_result::refused;  // a repeated repeat
  const int n = r.byte_param();
  if (n == -2) return read_result::end;
  // A count taken from the argument list changes from call to call, so it is refused.
  if (n < 0) return read_result::refused;
  // A count of 0 reads the item once, just as a count of 1 does.
  r.repeat_left = n == 0 ? 1 : static_cast<unsigned>(n);
  r.repeat_pos = r.pos;
  return read_result::more;
}

prepared_template::read_result prepared_template::read_char(reader& r) {
  // A character passed by value becomes a char_arg step. Far and near references make byte_param
  // return -1, so they are refused.
  if (r.peek() == PARAM_REF && r.peek(1) == SEL_VALUE) {
    r.pos += 2;
    step s;
    s.k = step::kind::char_arg;
    steps_.push_back(s);
    return read_result::more;
  }
  const int ch = r.byte_param();
  if (ch == -2) return read_result::end;
  if (ch < 0) return read_result::refused;
  const char b = static_cast<char>(ch);
  add_literal(&b, 1);
  return read_result::more;
}

prepared_template::read_result prepared_template::read_text(reader& r) {
  std::size_t start = r.pos;
  if (r.peek() == PARAM_REF) {
    const std::uint8_t sel = r.peek(1);
    r.pos += 2;
    if (sel == SEL_VALUE || sel == SEL_FAR || sel == SEL_NEAR) {
      step s;
      s.k = step::kind::text_arg;
      s.near = sel == SEL_NEAR;
      steps_.push_back(s);
      return read_result::more;
    }
    if (sel != SEL_BYTE_FF) return read_result::end;
    // start moves back onto the selector byte, so the inline text keeps that byte as its first
    // character.
    start = r.pos - 1;  // inline text that begins with the byte 0xFF
  }
  r.pos = start;
  while (r.peek() != 0) r.next();
  const std::size_t n = r.pos - start;
  r.next();  // the NUL
  // The whole inline text is passed over up to its NUL, but at most max_piece (126) bytes are
  // kept.
  add_literal(r.at(start), n < max_piece ? n : max_piece);
  return read_result::more;
}

prepared_template::read_result prepared_template::read_field(reader& r, std::uint8_t code,
                                                              bool near) {
  // The engine takes the field's argument before its width and flags, so a malformed
  // reference among them ends the template after an argument was taken: not prepared.
  const int w = r.byte_param();
  if (w < 0) return read_result::refused;
  const int f = r.byte_param();
  if (f < 0) return read_result::refused;
  step s;
  s.w = static_cast<std::uint8_t>(w);
  s.f = static_cast<std::uint8_t>(f);
  if (code == FC_STRFIELD || code == FC_STRFIELD_PTR) {
    s.k = step::kind::string_field;
    s.near = code == FC_STRFIELD_PTR && near;
  } else {
    s.k = step::kind::integer;
    // Offsets 0, 2, 4 and 6 from FC_INT8 give 8, 16, 32 and 64 bits.
    s.bits = static_cast<std::uint8_t>(8 << ((code - FC_INT8) / 2));
    // Only an integer field takes FC_UNSIGNED; a string field leaves it pending for the next
    // integer.
    s.is_unsigned = r.pending_unsigned;
    r.pending_unsigned = false;
  }
  steps_.push_back(s);
  return read_result::more;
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
    // When there are too few arguments, the whole call, with all its arguments, is handed to
    // tprint_buffer and its result is returned.
    if (ai >= args.size()) return tprint_buffer(size, length, dest, tmpl_, args);
    const fmt_arg& a = args[ai++];
    switch (s.k) {
      case step::kind::char_arg: {
        if (a.type() != fmt_arg::kind::v16) return tprint_buffer(size, length, dest, tmpl_, args);
        // Only the low byte of the 16-bit slot is written: a char -1 passed as 0xFFFF gives the
        // byte 0xFF.
        const char ch = static_cast<char>(a.bits());
        put(dest, size, len, &ch, 1);
        break;
      }
      case step::kind::text_arg:
      case step::kind::string_field: {
        // The argument must be text, and it must be near exactly when the step asks for near;
        // otherwise tprint_buffer takes over.
        if (a.type() != fmt_arg::kind::text || a.is_near() != s.near) {
          return tprint_buffer(size, length, dest, tmpl_, args);
        }
        const char* p = static_cast<const char*>(a.pointer());
        // A null pointer reads as empty text, and a text is cut at 126 characters. An empty text
        // writes nothing, so an empty string field gets no padding.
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
        // The overflow flag is not used, because for the buffer renderer a field overflow alone
        // does not change the result.
        bool overflow = false;
        const std::size_t field = format_detail::format_integer(work, a.bits(), s.bits,
                                                                s.is_unsigned, s.w, s.f, &overflow);
        put(dest, size, len, work, field);
        break;
      }
      case step::kind::literal:
        break;
    }
  }
  // put never lets len pass size, so the NUL always lands within the size + 1 bytes that dest must
  // hold.
  dest[len] = '\0';
  if (length != nullptr) *length = static_cast<std::uint16_t>(len);
  return 0;
}

}  // namespace tx
