// The file and buffer renderers.
#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "format/engine.h"
#include "format/format.h"

namespace tx {
namespace {

using format_detail::renderer_kind;

// Writes each piece to a stream with one fwrite.
class file_sink final : public format_detail::sink {
 public:
  explicit file_sink(std::FILE* stream) : stream_(stream) {}
  void text(std::string_view piece) override { put(piece); }
  void raw(std::string_view piece) override { put(piece); }

 private:
  // Text and raw pieces are written the same way, and their bytes go out unchanged.
  void put(std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stream_); }
  std::FILE* stream_;
};

}  // namespace

int tprint_file(std::FILE* stream, std::uint16_t* count, const char* tmpl, fmt_args args) {
  // The count is how far the stream advanced during the render: with ftello at 100 before and 350
  // after, it is 250. A failed ftello gives 0, and the difference is cast to 16 bits, so 70000
  // bytes reads as 4464.
  const off_t before = ::ftello(stream);
  file_sink out(stream);
  const auto result = format_detail::render(renderer_kind::file, out,
                                            format_detail::unbounded(tmpl), args, false);
  const off_t after = ::ftello(stream);
  if (count != nullptr) {
    *count = (before < 0 || after < 0) ? 0 : static_cast<std::uint16_t>(after - before);
  }
  return result.failed ? -1 : 0;
}

int tprint_buffer(std::uint16_t size, std::uint16_t* length, char* dest, const char* tmpl,
                  fmt_args args) {
  format_detail::buffer_sink out(dest, size);
  const auto result = format_detail::render(renderer_kind::buffer, out,
                                            format_detail::unbounded(tmpl), args, true);
  // The NUL goes right after the rendered text, so the length reported below does not include it.
  dest[out.length()] = '\0';
  if (length != nullptr) *length = static_cast<std::uint16_t>(out.length());
  return result.failed ? -1 : 0;
}

}  // namespace tx
