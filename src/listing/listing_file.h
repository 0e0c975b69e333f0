// Listing output files: opening with a stream buffer sized to the free memory, writing a
// text, writing a text over an earlier place (a totals line), closing, and the run-log
// line of every listing opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tx {

struct listing_state;

// Buffer requests of the assembly.
inline constexpr std::uint16_t listing_request_large = 32767;
inline constexpr std::uint16_t listing_request_small = 8192;

// The stream buffer for a request given `free_memory` bytes: the request while it is at
// most half of the free memory (and at least 32767 bytes are free), else a quarter of the
// free memory but at most 2048.
std::uint32_t listing_buffer_size(std::uint32_t free_memory, std::uint16_t request);

// The memory the program could still obtain, in bytes (capped at 4 GB - 1).
std::uint32_t free_memory_bytes();

// Reports an output file that cannot be opened: "Can't open output file NAME  Press ANY
// KEY" (the name upper-cased, cut to 20 characters) on the status row, a key wait, and the
// status row cleared.
void report_open_failure(listing_state& st, const char* name);

// Opens the listing `name` (a DOS path) for writing and update in binary mode and stores
// the stream in *stream; a null or empty name does nothing. The listing is written beside
// its file and put in place by close_listing (see platform/output_file.h). A name that
// is one of the run's inputs is refused. On failure the status row shows "Can't open
// output file NAME  Press ANY KEY", the program waits for a key, clears the row, the
// error goes to the run's report with the host path and the OS reason, and *stream stays
// null. An opened listing gets its stream buffer, a line in the run log named by TX_LOG
// (when set and writable), and a place in st.unfinished.
void open_listing(listing_state& st, const char* name, std::uint16_t request,
                  std::FILE** stream);

// The same for a listing whose host path (host_path of name) is already known.
void open_mapped_listing(listing_state& st, const char* name, const std::string& host,
                         std::uint16_t request, std::FILE** stream);

// Opens the bulletin `name` (host path `host`) as open_listing opens a listing, without a
// buffer of its own and without a run-log line. On failure the status row shows "Can't
// open output file. (NAME).  Press ANY KEY." and a key is waited for; the error is
// reported as for a listing and *stream stays null.
void open_bulletin_output(listing_state& st, const char* name, const std::string& host,
                          std::FILE** stream);

// Writes text (without its NUL) as one block; nothing when stream is null.
void write_text(std::FILE* stream, const char* text);
void write_text(std::FILE* stream, const char* text, std::size_t length);

// Writes text at file position pos and returns to where the stream stood; nothing when
// stream is null.
void patch_text(std::FILE* stream, std::int32_t pos, const char* text);

// The stream's current position (0 for a null stream).
std::int32_t listing_position(std::FILE* stream);

// Finishes a listing: flushes and closes it and puts it in place (dated back to the epoch
// when records could not be read while it was written); *stream is cleared. A step that
// fails (now or in an earlier write) is reported once as open_listing reports, and the
// file keeps its old contents. Nothing when *stream is null.
void close_listing(listing_state& st, std::FILE** stream);

// Records that records could not be read while the open listings were written: each is
// dated back to the epoch when it is put in place, so the next run writes it again.
void mark_unfinished_incomplete(listing_state& st);

// Closes every listing in st.unfinished without putting it in place: each keeps its old
// contents and no temporary file is left. The list is emptied.
void abandon_unfinished(listing_state& st);

// The DOS date (local time) of the existing regular file at host path `host`, or -1 when
// there is none. Times before 1980 give 0, times after 2107 give 0xFFFF.
std::int32_t existing_file_dos_date(const std::string& host);

}  // namespace tx
