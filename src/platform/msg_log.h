// The message log: every text shown on the status row, the usage line and every error
// also go to stderr as one plain UTF-8 line, so that a batch run always leaves a record.
#pragma once

#include <string_view>

namespace tx {

// Logs one message given in CP437. CR and LF become spaces, the line is trimmed and ends
// in a newline; an empty message is not logged. Written at once when the terminal is not
// in use, else queued and written when the terminal is given back.
void msg_log(std::string_view cp437_text);

}  // namespace tx
