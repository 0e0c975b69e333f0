// Bulletin files: short ANSI-coloured summaries of areas and subjects with their totals.
// A bulletin is created with its heading at the start of its level, grown by appends, and
// put in place with close_listing at its level's end, like a listing.
#pragma once

#include <cstdint>

#include "listing/counters.h"

namespace tx {

struct listing_state;
class output_file;

// The version the bulletins name, part of their fixed text (--version names the build's).
inline constexpr const char* program_version = "1.3";

// Starts the bulletin `name` with its heading and stores its stream in *stream; a null or
// empty name does nothing. On failure the message "Can't open output file. (NAME).  Press
// ANY KEY." is shown at the status row, a key is waited for, the error is reported once
// and *stream stays null, so the bulletin's appends are skipped.
void create_bulletin(listing_state& st, const char* name, output_file** stream);

// Appends text to a bulletin; nothing when stream is null.
void append_bulletin(output_file* stream, const char* text);

// The bulletin lines, rendered into out (at least 257 bytes). Titles are written without
// their control bytes (see control_bytes_as_spaces); the colours are the bulletin's own.
// "Forum N - title" of an area with a standard header.
void render_forum_line(std::int32_t area_number, const char* title, char* out);
// One subject with its file and byte counts; the title is cut to 35 characters.
void render_subject_line(std::int32_t subject_number, const char* title,
                         const level_totals& totals, char* out);
// The rule and the area's totals.
void render_area_totals(const level_totals& totals, char* out);
// The double rule and the run's grand totals.
void render_grand_totals(const level_totals& totals, char* out);

}  // namespace tx
