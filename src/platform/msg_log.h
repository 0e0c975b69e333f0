// The message log: the texts a run shows on its screen, and the lines it writes to stderr.
//
// Every text shown on the status row goes through msg_log. Without a notice sink it is
// written to stderr as one plain UTF-8 line (so a tool or test without a run report still
// leaves a record); a run installs its report as the sink, which keeps such texts for its
// run log and writes to stderr only what is a warning or an error (msg_emit).
#pragma once

#include <string_view>

namespace tx {

// Logs one message given in CP437. CR and LF become spaces, the line is trimmed; an empty
// message is not logged. It goes to the notice sink when one is installed, else to stderr
// as msg_emit does.
void msg_log(std::string_view cp437_text);

// Receives the UTF-8 line (without newline) of every msg_log; context as installed.
using msg_notice_sink = void (*)(void* context, std::string_view utf8_line);
// Installs the notice sink (null: none).
void msg_set_notice_sink(msg_notice_sink sink, void* context);

// Writes one UTF-8 line (a newline is added) to stderr: at once when the terminal is not
// in use, else queued and written when the terminal is given back.
void msg_emit(std::string_view utf8_line);

}  // namespace tx
