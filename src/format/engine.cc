// The format engine: one pass over a template, left to right.
//
// Template grammar (byte values):
//   literal text   screen 0x20-0x7E, 0xB0-0xDF; file and buffer 0x07-0xDF
//   0xE0           FC_UNSIGNED: the next integer code reads its value as unsigned
//   0xFD / 0xFE    FC_NEAR / FC_FAR: pointer arguments of the next code are near / far
//   0xFF x         FC_ALT: x is a code of the alternate table; 0xFF 0xFF ends the template
//   0x01 N         FC_REPEAT: the next item N times (0 counts as 1)
//   0x02 C         FC_CHAR: one character, raw
//   0x03 S         FC_TEXT: a text, raw, at most 126 characters
//   0x04           FC_LOOP: the bytes up to the next NUL are a body rendered N times
//   0x05 / 0x06    FC_CALL / FC_JUMP: (template, argument block) pairs from the list
//   0xE1-0xE8 W F  integers of 8, 16, 32, 64 bits, odd by value, even through a pointer
//   0xF9 / 0xFA    a character in a field W F
//   0xFB / 0xFC    FC_STRFIELD: a string in a field W F
//   screen codes   0x07-0x1F, 0x80-0x99 and 0xFF 0x40-0x4D (screen renderer only)
// format/codes.h names every code, selector and field flag.
// A one-byte parameter is an inline byte or a reference: 0xFF 0xFB the next argument's
// value, 0xFF 0xFC a far and 0xFF 0xFD a near pointer to it, 0xFF 0xFF the byte 0xFF. A text
// parameter is inline text up to a NUL, or 0xFF 0xFB / 0xFF 0xFC (far) or 0xFF 0xFD (near)
// for a pointer from the list. Any other byte where a code is expected ends the template.
#include "format/engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/codes.h"

namespace tx::format_detail {
namespace {

// FormatSettings: the fill character and the abort mask (error bits that end a template).
constexpr char fill_char = ' ';
constexpr std::uint8_t abort_mask = 0;

// NumberStyle.
constexpr std::string_view negative_prefix = "-";
constexpr std::string_view positive_prefix = "+";
constexpr std::string_view currency_symbol = "$";
constexpr char thousands_separator = ',';
constexpr char exponent_marker = 'e';
constexpr char decimal_point_char = '.';

// Nesting of loops and calls, and a bound on the work of one rendering so that a template
// of nested loops or self-calls cannot run away.
constexpr std::size_t max_depth = 16;
constexpr std::uint32_t max_render_items = 1u << 16;

std::size_t field_width(std::uint8_t w) { return w == 0 ? max_piece : std::min<std::size_t>(w, max_piece); }

// Pads text[0, len) in place to width per the justification flags; zero padding goes after
// the first keep characters (a number's sign and currency). Returns the new length.
std::size_t justify(char* text, std::size_t len, std::size_t width, std::uint8_t f,
                    std::size_t keep) {
  if (len >= width) return len;
  const std::size_t pad = width - len;
  std::size_t before = 0, after = 0, zeros = 0;
  if ((f & FF_CENTRE) == FF_CENTRE) {
    before = pad / 2;
    after = pad - before;
  } else if (f & FF_LEFT) {
    after = pad;
  } else if (f & FF_RIGHT) {
    before = pad;
  } else if (f & FF_ZEROS) {
    zeros = pad;
  } else {
    return len;
  }
  if (zeros > 0) {
    std::memmove(text + keep + zeros, text + keep, len - keep);
    std::memset(text + keep, '0', zeros);
    return width;
  }
  if (before > 0) {
    std::memmove(text + before, text, len);
    std::memset(text, fill_char, before);
  }
  if (after > 0) std::memset(text + before + len, fill_char, after);
  return width;
}

// The most decimal digits of a 64-bit magnitude.
constexpr std::size_t max_digits = 20;

// The decimal digits of magnitude, most significant first, stored at the end of room.
std::string_view decimal_digits(std::uint64_t magnitude, char (&room)[max_digits]) {
  char* digits = room + max_digits;
  do {
    *--digits = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return std::string_view(digits, static_cast<std::size_t>(room + max_digits - digits));
}

// A number's text while it is built.
struct number_text {
  // The longest text: sign, currency, 20 digits with 6 separators or a 20-digit mantissa
  // with its point and exponent; well inside the field's work buffer.
  char chars[64];
  std::size_t length = 0;

  void put(std::string_view s) {
    std::memcpy(chars + length, s.data(), s.size());
    length += s.size();
  }
  void put(char c) { chars[length++] = c; }
};

// The digits in fixed form; with groups, a separator before every digit that has a
// multiple of three digits after it.
void put_grouped(number_text& text, std::string_view digits, bool groups) {
  const std::size_t nd = digits.size();
  std::size_t next_group = groups ? (nd % 3 == 0 ? 3 : nd % 3) : nd;
  for (std::size_t i = 0; i < nd; ++i) {
    if (i == next_group) {
      text.put(thousands_separator);
      next_group += 3;
    }
    text.put(digits[i]);
  }
}

// The digits in scientific form: one integer digit, the others after the point, the
// exponent marker and the exponent.
void put_scientific(number_text& text, std::string_view digits) {
  text.put(digits[0]);
  if (digits.size() > 1) {
    text.put(decimal_point_char);
    text.put(digits.substr(1));
  }
  text.put(exponent_marker);
  const std::size_t exponent = digits.size() - 1;
  if (exponent >= 10) text.put(static_cast<char>('0' + exponent / 10));
  text.put(static_cast<char>('0' + exponent % 10));
}

bool literal_byte(renderer_kind kind, std::uint8_t c) {
  if (kind == renderer_kind::screen) return (c >= 0x20 && c <= 0x7E) || (c >= 0xB0 && c <= 0xDF);
  return c >= 0x07 && c <= 0xDF;
}

// Bytes that continue a literal run after its first byte.
bool run_byte(renderer_kind kind, std::uint8_t c) {
  if (kind == renderer_kind::screen) return c >= 0x20 && c <= 0x7E;
  return c >= 0x07 && c <= 0xDF;
}

// Number of one-byte parameters of a screen code, or -1 when it is no code of the screen.
// FC_CENTRE and FC_RIGHTALIGN take a text parameter after their one byte.
int screen_params(std::uint8_t code, bool alt) {
  if (alt) {
    switch (code) {
      case FC_RECOLOREND: case FC_RECOLORROW: case FC_RECOLORWIN: return 1;  // attribute
      case FC_RECOLORN: return 2;                                // attribute, count
      case FC_FILLROW: case FC_FILLWHOLEROW: case FC_FILLWIN: return 2;  // character, attribute
      case FC_FILLN: return 3;                                   // character, attribute, count
      default: return -1;
    }
  }
  switch (code) {
    case FC_BELL: case FC_BACKSTEP: case FC_TAB: case FC_LINEFEED: case FC_NEWLINE:
    case FC_FORMFEED: case FC_CR: case FC_STEP: case FC_UP: case FC_RIGHT: case FC_LEFT:
    case FC_DOWN: case FC_BLANKEND: case FC_BLANKROW: case FC_CLEAR: case FC_CURSORON:
    case FC_CURSOROFF: case FC_DIRDOWN: case FC_DIRLEFT: case FC_DIRRIGHT: case FC_DIRUP:
    case FC_LASTROW: case FC_BOTTOMRIGHT: case FC_TOPLEFT: case FC_FIRSTCOLUMN:
    case FC_LASTCOLUMN: case FC_TOPROW: case FC_USERWINDOW: case FC_FULLSCREEN:
    case FC_ATTRTOFILL:
      return 0;
    case FC_ATTR: case FC_BACKGROUND: case FC_BLANKN: case FC_FILLATTR: case FC_FOREGROUND:
    case FC_COLUMN: case FC_ROW: case FC_CENTRE: case FC_RIGHTALIGN:
      return 1;
    case FC_GOTO: case FC_CHARRUN: case FC_MOVE:
      return 2;
    case FC_WINDOW:
      return 4;
    default:
      return -1;
  }
}

// The (template, argument block) pair that a call or jump code takes from the list; either
// may stand for the current one.
struct call_pair {
  template_ref tmpl;          // the current template when tmpl_current
  bool tmpl_current = false;
  fmt_args args;              // the current argument list when args_current
  bool args_current = false;
};

// A code byte and the prefixes that came before it.
struct prefixed_code {
  std::uint8_t code = 0;
  bool alt = false;   // a code of the alternate table
  bool near = false;  // the code's pointer arguments are near
};

struct frame {
  enum class kind : std::uint8_t { loop, call } k = kind::loop;
  template_ref tmpl;        // loop: the body's template; call: the caller's
  std::size_t pos = 0;      // loop: start of the body; call: where the caller goes on
  fmt_args args;            // call: the caller's argument list
  std::size_t ai = 0;       // call: the caller's next argument
  unsigned count_left = 0;  // renderings still to come, this one included
  bool shared_args = false; // call: the callee reads on in the caller's list
  bool near = false;        // call: its pointers are near
};

// One rendering. Out is the sink type: the buffer renderer's own sink is called directly,
// every other through the sink interface.
template <class Out>
class engine {
 public:
  engine(renderer_kind kind, Out& out, template_ref t, fmt_args args, bool clear_status)
      : kind_(kind), out_(out), tmpl_(t), args_(args), clear_status_(clear_status) {}

  render_result run();

 private:
  std::uint8_t at(std::size_t p) const { return p < tmpl_.limit ? tmpl_.base[p] : 0; }
  std::uint8_t next() { return at(pos_++); }
  void fail() {
    status_ |= status_bad_args;
    done_ = true;
  }

  const fmt_arg* take();
  bool take_pointer(bool near, fmt_arg::kind k, const fmt_arg** a);
  bool byte_param(std::uint8_t* v);
  bool byte_through_pointer(bool near, std::uint8_t* v);
  bool text_param(std::string_view* s);
  bool text_argument(bool near, std::string_view* s);
  bool take_pair(bool near, call_pair* pair);
  void enter_args(const call_pair& pair);

  bool resume_repeat();
  prefixed_code read_code();
  bool op_main(const prefixed_code& pc, bool repeating);
  void settle(bool known, std::uint8_t status_before);

  void end_template();
  void literal(bool repeating);
  void repeat_byte(std::uint8_t c, bool raw);
  void op_repeat();
  void op_char(bool repeating);
  void op_text();
  bool integer_value(std::uint8_t code, bool near, std::uint64_t* bits);
  void op_integer(std::uint8_t code, bool near);
  void op_char_field(std::uint8_t code, bool near);
  void op_string_field(std::uint8_t code, bool near);
  frame* push(frame::kind k, unsigned count);
  void op_loop(unsigned count);
  void op_call(unsigned count, bool near);
  void start_call(frame& f);
  void op_jump(bool near);
  bool op_screen(std::uint8_t code, bool alt);

  renderer_kind kind_;
  Out& out_;
  template_ref tmpl_;
  std::size_t pos_ = 0;
  fmt_args args_;
  std::size_t ai_ = 0;
  bool clear_status_;
  std::uint8_t status_ = 0;
  bool done_ = false;
  bool end_now_ = false;  // the current code ended the template (a malformed parameter)
  bool pending_unsigned_ = false;
  unsigned rep_left_ = 0;
  unsigned rep_total_ = 0;
  std::size_t rep_pos_ = 0;
  // The nesting records, made by push(); left unset until then, so that a rendering
  // without loops or calls pays nothing for them.
  union frames {
    frames() {}
    frame at[max_depth];
  } stack_;
  std::size_t depth_ = 0;
  std::uint32_t items_ = 0;
  char work_[max_piece + 1];
};

template <class Out>
const fmt_arg* engine<Out>::take() {
  if (ai_ >= args_.size()) {
    fail();
    return nullptr;
  }
  return &args_[ai_++];
}

template <class Out>
bool engine<Out>::take_pointer(bool near, fmt_arg::kind k, const fmt_arg** out) {
  const fmt_arg* a = take();
  if (a == nullptr) return false;
  if (a->type() != k || a->is_near() != near || a->pointer() == nullptr) {
    fail();
    return false;
  }
  *out = a;
  return true;
}

// A byte read through a pointer argument: a byte pointer, or the first byte of a text.
template <class Out>
bool engine<Out>::byte_through_pointer(bool near, std::uint8_t* v) {
  const fmt_arg* a = take();
  if (a == nullptr) return false;
  const bool is_byte = a->type() == fmt_arg::kind::p8 || a->type() == fmt_arg::kind::text;
  if (!is_byte || a->is_near() != near || a->pointer() == nullptr) {
    fail();
    return false;
  }
  *v = *static_cast<const std::uint8_t*>(a->pointer());
  return true;
}

template <class Out>
bool engine<Out>::byte_param(std::uint8_t* v) {
  const std::uint8_t b = next();
  if (b != PARAM_REF) {
    *v = b;
    return true;
  }
  switch (next()) {
    case SEL_VALUE: {
      const fmt_arg* a = take();
      if (a == nullptr) return false;
      if (a->type() != fmt_arg::kind::v16) {
        fail();
        return false;
      }
      *v = static_cast<std::uint8_t>(a->bits());
      return true;
    }
    case SEL_FAR:
      return byte_through_pointer(false, v);
    case SEL_NEAR:
      return byte_through_pointer(true, v);
    case SEL_BYTE_FF:
      *v = 0xFF;
      return true;
    default:
      end_now_ = true;
      return false;
  }
}

template <class Out>
bool engine<Out>::text_argument(bool near, std::string_view* s) {
  const fmt_arg* a = take();
  if (a == nullptr) return false;
  if (a->type() != fmt_arg::kind::text || a->is_near() != near) {
    fail();
    return false;
  }
  const char* p = static_cast<const char*>(a->pointer());
  *s = p ? std::string_view(p, strnlen(p, max_piece)) : std::string_view();
  return true;
}

template <class Out>
bool engine<Out>::text_param(std::string_view* s) {
  std::size_t start = pos_;
  if (at(pos_) == PARAM_REF) {
    pos_ += 2;
    switch (at(pos_ - 1)) {
      case SEL_VALUE:
      case SEL_FAR:
        return text_argument(false, s);
      case SEL_NEAR:
        return text_argument(true, s);
      case SEL_BYTE_FF:
        start = pos_ - 1;  // inline text that begins with the byte 0xFF
        break;
      default:
        end_now_ = true;
        return false;
    }
  }
  pos_ = start;
  while (at(pos_) != 0) ++pos_;
  const std::size_t len = std::min(pos_ - start, max_piece);
  ++pos_;  // the NUL
  *s = std::string_view(reinterpret_cast<const char*>(tmpl_.base + start), len);
  return true;
}

template <class Out>
bool engine<Out>::take_pair(bool near, call_pair* pair) {
  const fmt_arg* first = take();
  if (first == nullptr) return false;
  pair->tmpl_current = first->type() == fmt_arg::kind::current;
  if (pair->tmpl_current) {
    // A call renders the current template from its start; a jump stays where it is.
    pair->tmpl = tmpl_;
  } else if (first->type() == fmt_arg::kind::text && first->is_near() == near &&
             first->pointer() != nullptr) {
    pair->tmpl = unbounded(static_cast<const char*>(first->pointer()));
  } else {
    fail();
    return false;
  }
  const fmt_arg* second = take();
  if (second == nullptr) return false;
  pair->args_current = second->type() == fmt_arg::kind::current;
  if (pair->args_current) {
    pair->args = args_;
  } else if (second->type() == fmt_arg::kind::block && second->is_near() == near) {
    pair->args = second->block_args();
  } else {
    fail();
    return false;
  }
  return true;
}

// Reads on in the pair's argument block from its start, unless it is the current one.
template <class Out>
void engine<Out>::enter_args(const call_pair& pair) {
  if (pair.args_current) return;
  args_ = pair.args;
  ai_ = 0;
}

// Ends the current template: the whole rendering, or one pass of the innermost loop or call.
template <class Out>
void engine<Out>::end_template() {
  rep_left_ = 0;
  if (depth_ == 0) {
    done_ = true;
    return;
  }
  frame& f = stack_.at[depth_ - 1];
  if (f.k == frame::kind::loop) {
    if (--f.count_left > 0) {
      tmpl_ = f.tmpl;
      pos_ = f.pos;
    } else {
      --depth_;  // go on after the byte that ended the body
    }
    return;
  }
  const bool keep_position = f.shared_args && args_.data() == f.args.data();
  args_ = f.args;
  ai_ = keep_position ? ai_ : f.ai;
  tmpl_ = f.tmpl;
  if (--f.count_left > 0) {
    start_call(f);
    return;
  }
  pos_ = f.pos;
  --depth_;
}

// A literal item. The screen and file renderers take a run of literal bytes (at most
// max_piece) as one item. The buffer renderer's item is one byte: under a repeat it goes
// out as often as the repeat has left at once; otherwise the literal bytes after it are
// items that no repeat applies to, and they go out with it as one piece, each counted
// against the bound on the work as if it had been fetched on its own.
template <class Out>
void engine<Out>::literal(bool repeating) {
  const std::size_t start = pos_ - 1;
  if (kind_ != renderer_kind::buffer) {
    while (pos_ - start < max_piece && run_byte(kind_, at(pos_))) ++pos_;
  } else if (repeating) {
    return repeat_byte(tmpl_.base[start], false);
  } else {
    const std::uint8_t* const p = tmpl_.base + pos_;
    const std::size_t most = std::min<std::size_t>(max_render_items - items_, tmpl_.limit - pos_);
    std::size_t n = 0;
    while (n < most && literal_byte(renderer_kind::buffer, p[n])) ++n;
    pos_ += n;
    items_ += static_cast<std::uint32_t>(n);
  }
  out_.text(std::string_view(reinterpret_cast<const char*>(tmpl_.base + start), pos_ - start));
}

// The buffer renderer's repeated single byte (a literal, or FC_CHAR with an inline
// character): this rendering and the ones the repeat has left, as far as the bound on the
// work allows, go out as one piece.
template <class Out>
void engine<Out>::repeat_byte(std::uint8_t c, bool raw) {
  const std::uint32_t more = std::min<std::uint32_t>(rep_left_, max_render_items - items_);
  rep_left_ -= more;
  items_ += more;
  char run[256];
  std::memset(run, c, more + 1);
  const std::string_view piece(run, more + 1);
  if (raw) {
    out_.raw(piece);
  } else {
    out_.text(piece);
  }
}

template <class Out>
void engine<Out>::op_repeat() {
  std::uint8_t n = 0;
  if (!byte_param(&n)) return;
  rep_total_ = n == 0 ? 1 : n;
  rep_left_ = rep_total_;
  rep_pos_ = pos_;
}

// The value of an integer code: from the argument list (odd codes) or through a pointer
// from it (even codes), zero-extended from its width. False when the argument is missing
// or of another kind.
template <class Out>
bool engine<Out>::integer_value(std::uint8_t code, bool near, std::uint64_t* bits) {
  const int size_index = (code - FC_INT8) / 2;  // 8, 16, 32, 64 bits
  const bool by_pointer = (code & 1) == 0;
  if (!by_pointer) {
    static constexpr fmt_arg::kind value_kinds[] = {fmt_arg::kind::v16, fmt_arg::kind::v16,
                                                    fmt_arg::kind::v32, fmt_arg::kind::v64};
    const fmt_arg* a = take();
    if (a == nullptr) return false;
    if (a->type() != value_kinds[size_index]) {
      fail();
      return false;
    }
    *bits = a->bits();
    return true;
  }
  if (size_index == 0) {
    std::uint8_t b = 0;
    if (!byte_through_pointer(near, &b)) return false;
    *bits = b;
    return true;
  }
  static constexpr fmt_arg::kind pointer_kinds[] = {fmt_arg::kind::p8, fmt_arg::kind::p16,
                                                    fmt_arg::kind::p32, fmt_arg::kind::p64};
  const fmt_arg* a = nullptr;
  if (!take_pointer(near, pointer_kinds[size_index], &a)) return false;
  if (size_index == 1) {
    std::uint16_t v;
    std::memcpy(&v, a->pointer(), sizeof v);
    *bits = v;
  } else if (size_index == 2) {
    std::uint32_t v;
    std::memcpy(&v, a->pointer(), sizeof v);
    *bits = v;
  } else {
    *bits = a->read64();
  }
  return true;
}

template <class Out>
void engine<Out>::op_integer(std::uint8_t code, bool near) {
  const int size_index = (code - FC_INT8) / 2;  // 8, 16, 32, 64 bits
  std::uint64_t bits = 0;
  if (!integer_value(code, near, &bits)) return;
  std::uint8_t w = 0, f = 0;
  if (!byte_param(&w) || !byte_param(&f)) return;
  const bool is_unsigned = pending_unsigned_;
  pending_unsigned_ = false;
  bool overflow = false;
  const std::size_t len =
      format_integer(work_, bits, 8 << size_index, is_unsigned, w, f, &overflow);
  if (overflow) status_ |= status_overflow;
  if (len > 0) out_.text(std::string_view(work_, len));
}

template <class Out>
void engine<Out>::op_char_field(std::uint8_t code, bool near) {
  std::uint8_t c = 0;
  if (code == FC_CHARFIELD) {
    const fmt_arg* a = take();
    if (a == nullptr) return;
    if (a->type() != fmt_arg::kind::v16) return fail();
    c = static_cast<std::uint8_t>(a->bits());
  } else if (!byte_through_pointer(near, &c)) {
    return;
  }
  std::uint8_t w = 0, f = 0;
  if (!byte_param(&w) || !byte_param(&f)) return;
  const char ch = static_cast<char>(c);
  const std::size_t len = format_string(work_, std::string_view(&ch, 1), w, f);
  out_.text(std::string_view(work_, len));
}

template <class Out>
void engine<Out>::op_string_field(std::uint8_t code, bool near) {
  std::string_view s;
  if (!text_argument(code == FC_STRFIELD_PTR && near, &s)) return;
  std::uint8_t w = 0, f = 0;
  if (!byte_param(&w) || !byte_param(&f)) return;
  const std::size_t len = format_string(work_, s, w, f);
  if (len > 0) out_.text(std::string_view(work_, len));
}

// A new nesting record for the code at the current position; null when nesting is too deep.
template <class Out>
frame* engine<Out>::push(frame::kind k, unsigned count) {
  if (depth_ == max_depth) {
    fail();
    return nullptr;
  }
  frame& f = *new (&stack_.at[depth_++]) frame{};
  f.k = k;
  f.tmpl = tmpl_;
  f.pos = pos_;
  f.args = args_;
  f.count_left = count;
  return &f;
}

template <class Out>
void engine<Out>::op_loop(unsigned count) { push(frame::kind::loop, count); }

template <class Out>
void engine<Out>::op_call(unsigned count, bool near) {
  frame* f = push(frame::kind::call, count);
  if (f == nullptr) return;
  f->near = near;
  start_call(*f);
}

// Takes the next (template, argument block) pair from the caller's list and enters it.
template <class Out>
void engine<Out>::start_call(frame& f) {
  call_pair pair;
  if (!take_pair(f.near, &pair)) return;
  f.ai = ai_;
  f.shared_args = pair.args_current;
  tmpl_ = pair.tmpl;
  pos_ = 0;
  enter_args(pair);
}

template <class Out>
void engine<Out>::op_jump(bool near) {
  call_pair pair;
  if (!take_pair(near, &pair)) return;
  if (!pair.tmpl_current) {
    tmpl_ = pair.tmpl;
    pos_ = 0;
  }
  enter_args(pair);
}

// Reads a screen code's parameters and hands it to the sink. False when it is no code.
template <class Out>
bool engine<Out>::op_screen(std::uint8_t code, bool alt) {
  const int n = screen_params(code, alt);
  if (n < 0) return false;
  screen_op op;
  op.code = code;
  op.alt = alt;
  for (int i = 0; i < n; ++i) {
    if (!byte_param(&op.param[i])) return true;
  }
  if (!alt && (code == FC_CENTRE || code == FC_RIGHTALIGN)) {
    if (!text_param(&op.text)) return true;
  }
  out_.screen(op);
  return true;
}

// Goes back to the repeated item when a repeat has renderings left; true when it did.
template <class Out>
bool engine<Out>::resume_repeat() {
  if (rep_left_ == 0) return false;
  pos_ = rep_pos_;
  --rep_left_;
  return true;
}

// Fetches the next code byte and the prefixes before it.
template <class Out>
prefixed_code engine<Out>::read_code() {
  prefixed_code pc;
  std::uint8_t c = next();
  for (;;) {
    if (c == FC_UNSIGNED) {
      pending_unsigned_ = true;
    } else if (c == FC_NEAR || c == FC_FAR) {
      pc.near = c == FC_NEAR;
    } else if (c == FC_ALT) {
      c = next();
      if (c == FC_ALT) c = 0;  // 0xFF 0xFF is no code
      pc.alt = c != 0;
      break;
    } else {
      break;
    }
    c = next();
  }
  pc.code = c;
  return pc;
}

template <class Out>
void engine<Out>::op_char(bool repeating) {
  std::uint8_t ch = 0;
  const std::size_t args_before = ai_;
  if (!byte_param(&ch)) return;
  if (repeating && kind_ == renderer_kind::buffer && ai_ == args_before) {
    repeat_byte(ch, true);
  } else {
    out_.raw(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  }
}

template <class Out>
void engine<Out>::op_text() {
  std::string_view s;
  if (text_param(&s) && !s.empty()) out_.raw(s);
}

// Performs one code of the main table. False when it is no code of this renderer.
template <class Out>
bool engine<Out>::op_main(const prefixed_code& pc, bool repeating) {
  const unsigned rep_count = repeating ? rep_total_ : 1;
  switch (pc.code) {
    case FC_REPEAT: op_repeat(); break;
    case FC_CHAR: op_char(repeating); break;
    case FC_TEXT: op_text(); break;
    case FC_LOOP:
      rep_left_ = 0;
      op_loop(rep_count);
      break;
    case FC_CALL:
      rep_left_ = 0;
      op_call(rep_count, pc.near);
      break;
    case FC_JUMP:
      rep_left_ = 0;
      op_jump(pc.near);
      break;
    case FC_INT8: case FC_INT8_PTR: case FC_INT16: case FC_INT16_PTR:
    case FC_INT32: case FC_INT32_PTR: case FC_INT64: case FC_INT64_PTR:
      op_integer(pc.code, pc.near);
      break;
    case FC_CHARFIELD:
    case FC_CHARFIELD_PTR:
      op_char_field(pc.code, pc.near);
      break;
    case FC_STRFIELD:
    case FC_STRFIELD_PTR:
      op_string_field(pc.code, pc.near);
      break;
    default:
      return kind_ == renderer_kind::screen && op_screen(pc.code, false);
  }
  return true;
}

// After an item: the template ends when the item was no code or ended it; field errors
// the item raised end it too unless the abort mask covers them.
template <class Out>
void engine<Out>::settle(bool known, std::uint8_t status_before) {
  if (!known || end_now_) {
    end_now_ = false;
    end_template();
    return;
  }
  const std::uint8_t raised = status_ & ~status_before & ~status_bad_args;
  if (raised != 0) {
    if ((status_ & ~status_bad_args & ~abort_mask) == 0) end_template();
    if (clear_status_) status_ &= status_bad_args;
  }
}

template <class Out>
render_result engine<Out>::run() {
  while (!done_) {
    if (++items_ > max_render_items) {
      fail();
      break;
    }
    const bool repeating = resume_repeat();
    const prefixed_code pc = read_code();
    const std::uint8_t status_before = status_;
    bool known = true;
    if (pc.alt) {
      known = kind_ == renderer_kind::screen && op_screen(pc.code, true);
    } else if (literal_byte(kind_, pc.code)) {
      literal(repeating);
    } else {
      known = op_main(pc, repeating);
    }
    if (done_) break;
    settle(known, status_before);
  }
  return render_result{status_, (status_ & ~abort_mask) != 0};
}

}  // namespace

render_result render(renderer_kind kind, sink& out, template_ref tmpl, fmt_args args,
                     bool clear_status) {
  if (tmpl.base == nullptr) return {};
  engine<sink> e(kind, out, tmpl, args, clear_status);
  return e.run();
}

render_result render(renderer_kind kind, buffer_sink& out, template_ref tmpl, fmt_args args,
                     bool clear_status) {
  if (tmpl.base == nullptr) return {};
  engine<buffer_sink> e(kind, out, tmpl, args, clear_status);
  return e.run();
}

std::size_t format_integer(char* out, std::uint64_t bits, int width_bits, bool is_unsigned,
                           std::uint8_t w, std::uint8_t f, bool* overflow) {
  const std::size_t width = field_width(w);
  const std::uint64_t mask = width_bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width_bits) - 1;
  const std::uint64_t sign_bit = std::uint64_t{1} << (width_bits - 1);
  bits &= mask;
  const bool negative = !is_unsigned && (bits & sign_bit) != 0;
  const std::uint64_t magnitude = negative ? ((~bits + 1) & mask) : bits;

  char digit_room[max_digits];
  const std::string_view digits = decimal_digits(magnitude, digit_room);
  number_text text;
  if (negative) {
    text.put(negative_prefix);
  } else if (f & FF_PLUS) {
    text.put(positive_prefix);
  }
  if (f & FF_CURRENCY) text.put(currency_symbol);
  const std::size_t prefix = text.length;
  put_grouped(text, digits, (f & FF_GROUPS) != 0);
  if ((f & FF_SCI) || ((f & FF_SCI_IF_WIDE) && text.length >= width)) {
    text.length = prefix;
    put_scientific(text, digits);
  }

  *overflow = text.length >= width;
  if (*overflow) {
    std::memset(out, fill_char, width - 1);
    out[width - 1] = '\0';
    return width - 1;
  }
  std::memcpy(out, text.chars, text.length);
  const std::size_t len = justify(out, text.length, width, f, prefix);
  out[len] = '\0';
  return len;
}

std::size_t format_string(char* out, std::string_view s, std::uint8_t w, std::uint8_t f) {
  const std::size_t width = field_width(w);
  const std::size_t n = std::min(s.size(), width);
  if (n == 0) {
    out[0] = '\0';
    return 0;  // an empty text gives an empty field, not a padded one
  }
  if (f & FF_LOWER) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  } else if (f & FF_UPPER) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s[i];
      out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  } else {
    std::memcpy(out, s.data(), n);
  }
  const std::size_t len = justify(out, n, width, f, 0);
  out[len] = '\0';
  return len;
}

}  // namespace tx::format_detail
