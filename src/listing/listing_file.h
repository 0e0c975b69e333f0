// Listing output files: opening, writing a text, writing a text over an earlier place (a
// totals line), closing, and the run-log line of every listing opened. Every listing is
// written through the output writer's fixed-size blocks (platform/output_file.h); the buffer
// size reckoned from the free memory (listing_buffer_size) is only a figure that line names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace tx {

struct listing_state;

// Buffer requests of the assembly.
inline constexpr std::uint16_t listing_request_large = 32767;
inline constexpr std::uint16_t listing_request_small = 8192;

// The buffer size the run-log line names for a request given `free_memory` bytes: the
// request while it is at most half of the free memory (and at least 32767 bytes are free),
// else a quarter of the free memory but at most 2048.
std::uint32_t listing_buffer_size(std::uint32_t free_memory, std::uint16_t request);

// The memory the program could still obtain, in bytes (capped at 4 GB - 1).
std::uint32_t free_memory_bytes();

// Reports an output file that cannot be opened: "Can't open output file NAME  Press ANY
// KEY" (the name upper-cased, cut to 20 characters) on the status row, a key wait, and the
// status row cleared.
void report_open_failure(listing_state& st, const char* name);

// Opens the listing `name` (a DOS path) for writing and stores its output in *stream; a
// null or empty name does nothing. The listing is written beside its file and put in
// place by close_listing (see platform/output_file.h). A name that is one of the run's
// inputs is refused. On failure the status row shows "Can't open output file NAME  Press
// ANY KEY", the program waits for a key, clears the row, the error goes to the run's
// report with the host path and the OS reason, and *stream stays null. An opened listing
// gets a line in the run log named by TX_LOG (when set and writable), with the buffer size
// the free memory allows it, and a place in st.unfinished.
void open_listing(listing_state& st, const char* name, std::uint16_t request,
                  output_file** stream);

// The same for a listing whose host path (host_path of name) is already known.
void open_mapped_listing(listing_state& st, const char* name, const std::string& host,
                         std::uint16_t request, output_file** stream);

// Opens the bulletin `name` (host path `host`) as open_listing opens a listing, without a
// run-log line. On failure the status row shows "Can't open output file. (NAME).  Press
// ANY KEY." and a key is waited for; the error is reported as for a listing and *stream
// stays null.
void open_bulletin_output(listing_state& st, const char* name, const std::string& host,
                          output_file** stream);

// Appends text (without its NUL); nothing when stream is null.
void write_text(output_file* stream, const char* text);
inline void write_text(output_file* stream, const char* text, std::size_t length) {
  if (stream != nullptr) stream->write(text, length);
}

// Writes text over the listing at file position pos (once everything before it is
// written); nothing when stream is null.
void patch_text(output_file* stream, std::int64_t pos, const char* text);

// The listing's current position (0 for a null stream, -1 for one that cannot seek).
std::int64_t listing_position(output_file* stream);

// Finishes a listing: hands it to the writer, which writes the rest, closes it and puts
// it in place (dated back to the epoch when records could not be read while it was
// written); *stream is cleared. A listing that an index walk cut short is dropped instead
// when it would replace an existing file (which keeps its old contents and counts as
// failed); where no file existed, or one is written in place, it is put there dated back.
// Once the writer is done, a step that failed (then or in an earlier write) is reported
// once as open_listing reports, and the file keeps its old contents: at a later close, at
// a later open of the same target, or at the latest by finish_closed_listings. Nothing
// when *stream is null.
void close_listing(listing_state& st, output_file** stream);

// Waits until every closed listing is in place (or has failed) and reports its outcome.
void finish_closed_listings(listing_state& st);

// Waits for the closed listings to be finished when one of them goes to host path `host`,
// so that what is found there is what the run has written. For every look at an existing
// listing and before a listing is opened.
void settle_target(listing_state& st, const std::string& host);

// Records that records could not be read while the open listings were written: each is
// dated back to the epoch when it is put in place, so the next run writes it again.
void mark_unfinished_incomplete(listing_state& st);

// Records that an index walk that fed the open listings was cut short: none of them
// replaces an existing file (see close_listing).
void mark_unfinished_cut(listing_state& st);

// Marks the open listing `stream` (null: nothing) as written while records could not be
// read (incomplete) or while an index walk was cut short (cut); marks only add.
void mark_listing(listing_state& st, const output_file* stream, bool incomplete, bool cut);

// Dates back to the epoch every regular file the run has put in place as a listing or
// bulletin, so that the next run writes each again. Files that are gone are passed over.
void date_back_written(listing_state& st);

// Closes every listing in st.unfinished without putting it in place: each keeps its old
// contents and no temporary file is left. The list is emptied. The listings closed before
// are finished first (finish_closed_listings).
void abandon_unfinished(listing_state& st);

// The DOS date (local time) of the existing regular file at host path `host`, or -1 when
// there is none or a symbolic link on the way to it may not be followed (see
// platform/output_file.h). Times before 1980 give 0, times after 2107 give 0xFFFF.
std::int32_t existing_file_dos_date(const std::string& host);

// Whether an area or subject listing whose file has the DOS date `existing` (-1: none) is
// left as it is: it exists and is newer than `newest`, the newest upload it lists.
inline bool listing_up_to_date(std::int32_t existing, std::uint16_t newest) {
  return existing >= 0 && newest < static_cast<std::uint16_t>(existing);
}

// Whether a configured file name is set: not null and not empty.
inline bool has_name(const char* name) { return name != nullptr && name[0] != '\0'; }

}  // namespace tx
