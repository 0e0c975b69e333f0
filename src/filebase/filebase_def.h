// The host BBS's filebase as the ISAM kit sees it: its file-set definition, the key
// numbers that follow from it, and the search targets of the subject and date walks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filebase/isam.h"

namespace tx {

constexpr int16_t filebase_data_number = 13;   // data file number the filebase asks for
constexpr int16_t filebase_record_length = 156;  // the fixed part of a file entry
constexpr size_t record_buffer_size = 2204;    // fixed part plus up to 2048 bytes of text

// Key numbers relative to the data file number F assigned at open.
constexpr int name_idx = 1;       // area, name
constexpr int sub_idx = 2;        // subject, area, name
constexpr int date_idx = 3;       // subject, area, upload date, name
constexpr int date1_idx = 4;      // subject, area, name, upload date
constexpr int sequence_idx = 5;   // sequence number
constexpr int filebase_index_count = 5;

constexpr size_t sub_key_length = 17;
constexpr size_t date_key_length = 21;

// The filebase's file-set definition for `stem` (directory and "files"); the pointer is
// kept, so the text must outlive the definition. assigned_number is -1.
file_set_def filebase_definition(const char* stem);

// The second definition the program carries for the stem "dummylok" and never opens.
file_set_def lock_definition(const char* stem);

// The subject walk's target for sub_idx: subject and area low byte first, then thirteen
// zero bytes, below every name, so that the walk begins at the subject's first key also
// when a name begins with a byte below the space.
void make_subject_target(uint16_t subject, uint16_t area, uint8_t out[sub_key_length]);

// The date walk's target for date_idx: subject, area, the bytes FF FF FF 7F (above every
// stored date) and thirteen zero bytes.
void make_date_target(uint16_t subject, uint16_t area, uint8_t out[date_key_length]);

// True when a key of sub_idx or date_idx begins with this subject and area (its first two
// 16-bit words, low byte first).
bool key_pair_matches(const uint8_t* key, uint16_t subject, uint16_t area);

}  // namespace tx
