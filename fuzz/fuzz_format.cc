// Fuzz target of the format engine: an arbitrary template with an argument list that the
// input describes, rendered into a buffer, into a stream and through the screen grammar
// without a screen.
//
// Input: one byte with the argument count (low 4 bits), then per argument a kind byte and
// eight value bytes, then the template. Text arguments (which the call codes may also use
// as templates) are the bytes after the template, cut into pieces at each NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "format/engine.h"
#include "format/format.h"
#include "format/screen_log.h"

namespace {

// Bytes of NUL after every text: a template that ends inside a code reads on a little
// beyond its terminator, and the program's templates are written so that it never does.
constexpr std::size_t padding_bytes = 256;

std::vector<char> padded(const std::uint8_t* p, std::size_t n) {
  std::vector<char> v(p, p + n);
  v.resize(n + padding_bytes, '\0');
  return v;
}

struct raw_arg {
  std::uint8_t kind;
  std::uint64_t value;
};

// The input taken apart: argument descriptions, the template, the texts after it.
struct fuzz_input {
  std::vector<raw_arg> raw;
  const std::uint8_t* tmpl = nullptr;
  std::size_t tmpl_len = 0;
  std::vector<std::vector<char>> texts;
};

// False when the input is too short for its argument count.
bool read_input(const std::uint8_t* data, std::size_t size, fuzz_input& in) {
  if (size < 1) return false;
  const std::size_t nargs = data[0] & 0x0F;
  std::size_t pos = 1;
  if (size < pos + nargs * 9) return false;
  in.raw.resize(nargs);
  for (raw_arg& r : in.raw) {
    r.kind = data[pos];
    std::memcpy(&r.value, data + pos + 1, 8);
    pos += 9;
  }
  // The template runs to the first NUL (or the end); the texts follow it.
  in.tmpl = data + pos;
  while (pos + in.tmpl_len < size && in.tmpl[in.tmpl_len] != 0) ++in.tmpl_len;
  for (std::size_t p = pos + in.tmpl_len + 1; p < size;) {
    std::size_t n = 0;
    while (p + n < size && data[p + n] != 0) ++n;
    in.texts.push_back(padded(data + p, n));
    p += n + 1;
  }
  if (in.texts.empty()) in.texts.push_back(padded(nullptr, 0));
  return true;
}

// The argument list the input describes; pointer arguments point into cells.
std::vector<tx::fmt_arg> make_args(const fuzz_input& in, std::vector<std::uint64_t>& cells) {
  using tx::fmt_arg;
  const std::size_t nargs = in.raw.size();
  cells.assign(nargs + 1, 0);
  std::vector<fmt_arg> args;
  args.reserve(nargs);
  for (std::size_t i = 0; i < nargs; ++i) {
    const std::uint64_t v = in.raw[i].value;
    cells[i] = v;
    const char* text = in.texts[v % in.texts.size()].data();
    switch (in.raw[i].kind % 12) {
      case 0: args.emplace_back(static_cast<std::uint16_t>(v)); break;
      case 1: args.emplace_back(static_cast<std::uint32_t>(v)); break;
      case 2: args.emplace_back(v); break;
      case 3: args.emplace_back(text); break;
      case 4: args.push_back(tx::fmt_near(text)); break;
      case 5: args.emplace_back(reinterpret_cast<const std::uint8_t*>(&cells[i])); break;
      case 6: args.emplace_back(reinterpret_cast<const std::uint16_t*>(&cells[i])); break;
      case 7: args.emplace_back(reinterpret_cast<const std::uint32_t*>(&cells[i])); break;
      case 8: args.emplace_back(static_cast<const std::uint64_t*>(&cells[i])); break;
      case 9: args.push_back(tx::fmt_current()); break;
      case 10: args.emplace_back(static_cast<const char*>(nullptr)); break;
      default: args.push_back(fmt_arg(std::int16_t{0})); break;  // a block, set below
    }
  }
  // Blocks are slices of the list itself, so that calls nest.
  for (std::size_t i = 0; i < nargs; ++i) {
    if (in.raw[i].kind % 12 == 11) {
      const std::size_t from = in.raw[i].value % nargs;
      const std::size_t count = (in.raw[i].value >> 8) % (nargs - from + 1);
      args[i] = tx::fmt_block(tx::fmt_args(args.data() + from, count));
    }
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input in;
  if (!read_input(data, size, in)) return 0;
  std::vector<std::uint64_t> cells;
  const std::vector<tx::fmt_arg> args = make_args(in, cells);

  const std::vector<char> t = padded(in.tmpl, in.tmpl_len);
  const std::uint16_t room =
      static_cast<std::uint16_t>(in.raw.empty() ? 200 : in.raw[0].value % 300);
  std::vector<char> out(room + 1u);
  std::uint16_t len = 0;
  tx::tprint_buffer(room, &len, out.data(), t.data(), tx::fmt_args(args));
  if (len > room || out[len] != '\0') __builtin_trap();

  static std::FILE* sink = std::fopen("/dev/null", "wb");
  if (sink != nullptr) {
    std::uint16_t count = 0;
    tx::tprint_file(sink, &count, t.data(), tx::fmt_args(args));
  }

  tx::format_detail::screen_log_sink log;
  tx::format_detail::render(tx::format_detail::renderer_kind::screen, log,
                            {in.tmpl, in.tmpl_len}, tx::fmt_args(args), false);
  return 0;
}
