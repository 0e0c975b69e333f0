// The message log: the notice sink, and the lines written to stderr (held back by the
// terminal while it shows the screen).
#include "platform/msg_log.h"

#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace tx {

namespace {
msg_notice_sink g_notice_sink = nullptr;
void* g_notice_context = nullptr;
}  // namespace

void msg_set_notice_sink(msg_notice_sink sink, void* context) {
  g_notice_sink = sink;
  g_notice_context = context;
}

void msg_log(std::string_view cp437_text) {
  std::string text(cp437_text);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return;
  size_t last = text.find_last_not_of(' ');
  const std::string line = cp437_to_utf8(std::string_view(text).substr(first, last - first + 1));
  if (g_notice_sink != nullptr) {
    g_notice_sink(g_notice_context, line);
    return;
  }
  msg_emit(line);
}

void msg_emit(std::string_view utf8_line) {
  // A terminal whose locale is not UTF-8 gets ASCII stand-ins; files and pipes get UTF-8.
  static const bool ascii = isatty(STDERR_FILENO) && !terminal_utf8_locale();
  std::string line =
      ascii ? cp437_to_ascii_text(decode_sysop_text(utf8_line).text) : std::string(utf8_line);
  line += '\n';
  terminal_write_stderr(std::move(line));
}

}  // namespace tx
