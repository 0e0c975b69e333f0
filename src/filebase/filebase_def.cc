/*
 * Builds the filebase's file-set definitions for the ISAM kit and the byte targets its subject and
 * date walks seek with. The index table holds one definition per key number, in key-number order,
 * since the kit gives the i-th definition key number F + 1 + i. Its segments copy fields of the
 * record's fixed part. The targets and the match test share put_pair's layout (subject, then area,
 * each low byte first), which is how those fields lie in the record and so in the keys.
 */
#include "filebase/filebase_def.h"

#include <cstring>

#include "filebase/file_entry.h"

namespace tx {

namespace {

// The fields the keys are made of.
constexpr int16_t at_name = entry_field::name, name_length = entry_field::name_width;
constexpr int16_t at_subject = entry_field::subject;
constexpr int16_t at_upload = entry_field::upload;
constexpr int16_t at_area = entry_field::area;
constexpr int16_t at_sequence = entry_field::sequence;
constexpr int16_t segment_copy = 0, segment_sequence = 3;
constexpr int16_t no_segment = -1;

constexpr key_segment end_segment{no_segment, 0, 0};

// Each key length is the sum of its segment lengths, which the kit checks at open: for example 21
// = 2 + 2 + 4 + 13 for date_idx.
const index_def filebase_indexes[filebase_index_count] = {
    {15, 0, 0, 1, 0x20, 2,
     {{at_area, 2, segment_copy}, {at_name, name_length, segment_copy}, end_segment,
      end_segment, end_segment},
     "name_idx"},
    {17, 0, 0, 0, 0x00, 3,
     {{at_subject, 2, segment_copy}, {at_area, 2, segment_copy},
      {at_name, name_length, segment_copy}, end_segment, end_segment},
     "sub_idx"},
    {21, 0, 0, 0, 0x00, 4,
     {{at_subject, 2, segment_copy}, {at_area, 2, segment_copy}, {at_upload, 4, segment_copy},
      {at_name, name_length, segment_copy}, end_segment},
     "date_idx"},
    {21, 0, 0, 0, 0x00, 4,
     {{at_subject, 2, segment_copy}, {at_area, 2, segment_copy},
      {at_name, name_length, segment_copy}, {at_upload, 4, segment_copy}, end_segment},
     "date1_idx"},
    {4, 0, 0, 0, 0x00, 1,
     {{at_sequence, 4, segment_sequence}, end_segment, end_segment, end_segment,
      end_segment},
     "sequence_idx"},
};

void put_pair(uint8_t* out, uint16_t subject, uint16_t area) {
  out[0] = static_cast<uint8_t>(subject);
  out[1] = static_cast<uint8_t>(subject >> 8);
  out[2] = static_cast<uint8_t>(area);
  out[3] = static_cast<uint8_t>(area >> 8);
}

}  // namespace

file_set_def filebase_definition(const char* stem) {
  // The index table has static storage, so the pointer in the definition stays valid.
  return file_set_def{stem, filebase_data_number, filebase_record_length, 4096, 0x34,
                      filebase_index_count, 4096, 0x30, filebase_indexes, "name", "dummy2",
                      -1};
}

file_set_def lock_definition(const char* stem) {
  return file_set_def{stem, 0, 128, 0, 3, 0, 0, 0, nullptr, "delflg", "delflg", -1};
}

void make_subject_target(uint16_t subject, uint16_t area, uint8_t out[sub_key_length]) {
  put_pair(out, subject, area);
  // Bytes 4 to 16, the thirteen name bytes, become zero.
  std::memset(out + 4, 0, sub_key_length - 4);
}

void make_date_target(uint16_t subject, uint16_t area, uint8_t out[date_key_length]) {
  // Cleared first, so bytes 8 to 20 stay zero under the date bytes.
  std::memset(out, 0, date_key_length);
  put_pair(out, subject, area);
  out[4] = 0xFF;
  out[5] = 0xFF;
  out[6] = 0xFF;
  out[7] = 0x7F;
}

bool key_pair_matches(const uint8_t* key, uint16_t subject, uint16_t area) {
  uint8_t pair[4];
  put_pair(pair, subject, area);
  // Only the first four bytes are compared, so the key must hold at least four.
  return std::memcmp(key, pair, 4) == 0;
}

}  // namespace tx
