// Totals of the listings: counting listed and new files, the statistics batch, the totals
// lines written over the placeholder line of a header box, and the program line at the
// bottom of an area box.
#pragma once

#include <cstdint>

#include "support/frames.h"
#include "listing/counters.h"

namespace tx {

struct listing_state;

// The frames of the two box kinds: single lines around a subject, double around an area.
inline constexpr const box_frame& subject_box_frame = box_single;
inline constexpr const box_frame& area_box_frame = box_double;
// Their sides, which the totals and "New Files since" lines repeat.
inline constexpr std::uint8_t subject_frame = subject_box_frame.left;
inline constexpr std::uint8_t area_frame = area_box_frame.left;

// Counts one listed file of `size` bytes into the statistics batch.
void count_listed_file(run_counters& c, std::uint32_t size);

// Adds the statistics batch to the subject, area and master totals, clears it and shows
// the three statistics rows.
void flush_stats(listing_state& st);

// Renders the totals line of a subject section (frame 0xB3) or an area section (frame
// 0xBA) into out, which holds at least 79 bytes: 78 characters, no line end.
void render_subject_totals_line(const level_totals& t, char* out);
void render_area_totals_line(const level_totals& t, char* out);

// Renders the bottom line of an area box, with the program's name and version centred,
// and CR LF into out, which holds at least 83 bytes.
void render_program_line(char* out);

}  // namespace tx
