// mkfilebase: builds a NEB board tree (host configuration, forum table, "dirs" files and
// the ISAM filebase) from a readable JSON description. Tests and the demo build their
// fixtures with it; the JSON description is documented in tools/mkfilebase/README.md.
//
// The writer knows the on-disk formats on its own and shares no code with the reader in
// src/filebase, so that each checks the other. Every build is deterministic: the same
// description (and, for relative dates, the same "today") gives the same bytes.
//
// Results are codes: every entry point returns false and sets *error (when given) on
// failure; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tx::mkfb {

// ---------------------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------------------

// Julian Day Number of a Gregorian calendar date (2448981 for 1992-12-24).
int32_t jdn_from_ymd(int year, int month, int day);

// Julian Day Number of today's local date.
int32_t today_jdn();

// Parses "YYYY-MM-DD" into a Julian Day Number; false when the text is not such a date.
bool parse_ymd(const std::string& text, int32_t* jdn);

// ---------------------------------------------------------------------------------------
// Generic ISAM file set: one data file and one index file with one or more indexes
// ---------------------------------------------------------------------------------------

// One key segment: bytes [offset, offset + length) of a record's fixed part. Modes 0 and 3
// copy the bytes, 1 reverses them, 2 upper-cases a-z; bit 0x10 complements them.
struct key_segment {
  int offset = 0;
  int length = 0;
  int mode = 0;
};

// Header words that a description may force to a chosen value (damage, odd boards).
// A field left at -1 keeps the value the writer computes.
struct header_overrides {
  int64_t version = -1;        // offset 0 (normally 0x0061)
  int64_t node_size = -1;      // offset 2
  int64_t record_length = -1;  // offset 4
  int64_t mode = -1;           // offset 8
  int64_t file_type = -1;      // offset 10
  int64_t update_flag = -1;    // offset 16
  int64_t key_type = -1;       // offset 17
  int64_t duplicates = -1;     // offset 18
  int64_t active = -1;         // offset 20
  int64_t free_head = -1;      // offset 24
  int64_t logical_end = -1;    // offset 28
  int64_t physical_end = -1;   // offset 32
  int64_t sequence = -1;       // offset 36
  int64_t root = -1;           // offset 40
  int64_t high_key_slot = -1;  // offset 54 (leaf high-key slot H)
  int64_t key_length = -1;     // offset 58
  int64_t members = -1;        // offset 60
  int64_t member_number = -1;  // offset 62
};

// One index of the index file.
struct index_spec {
  std::string name;
  int key_length = 0;                 // including the 4-byte position suffix with duplicates
  std::vector<key_segment> segments;  // 1 to 5
  uint8_t key_type = 0;  // compare method (0 bytes forward, 1 bytes backward) | 0x04 | 0x08
  bool duplicates = false;            // entry kinds 0 and 3, position suffix in every key
  bool null_key = false;              // a key made only of empty_char is not indexed
  uint8_t empty_char = 0x20;
  int leaf_keys = 0;    // at most this many keys per leaf; 0 = as many as fit
  int branch_keys = 0;  // at most this many keys per non-leaf node; 0 = as many as fit
  std::vector<int> empty_leaves_after;  // 0-based leaf ordinals followed by an empty leaf
  header_overrides header;
};

// One record of the variable-length data file.
struct data_record {
  std::vector<uint8_t> data;  // fixed part followed by the variable part
  uint16_t marker = 0xFAFA;   // 0xFAFA in use, 0xFDFD free, anything else damaged
  bool indexed = true;        // false: the record gets no keys (deleted, free slot)
  uint32_t free_before = 0;   // free slot of this many bytes (>= 6) placed before it
  // Zero bytes placed before the record and its free slot: a hole in the written data file
  // (see built_isam::dat_gaps), never held in memory. Puts records past 2 GiB cheaply.
  uint32_t gap_before = 0;
  int32_t length_word = -1;   // forced data-length word of the record header; -1 = real
  uint32_t missing_from = 0;  // bit i: index i gets no key for this record
  // Misdirected keys: the record's key in index `index` points at the record
  // records[`record`] instead of this one.
  struct key_redirect {
    int index;
    size_t record;
  };
  std::vector<key_redirect> key_points_to = {};
};

// Damage to one node of an index, after the tree has been laid out.
struct node_damage {
  int index = 0;    // 0-based index of the file set
  int level = 0;    // 0 = leaves, 1 = their parents, ...
  int ordinal = 0;  // 0-based, left to right within the level
  std::string field;  // "right", "left", "count", "leaf", "member"
  int64_t value = 0;
};

struct isam_spec {
  uint16_t node_size = 1024;     // 128 .. 1024
  uint16_t record_length = 156;  // fixed part of every record
  uint16_t data_mode = 0x34;     // mode word stored in the data file's header
  uint16_t index_mode = 0x30;    // mode word stored in the index file's headers
  uint16_t data_node_size = 0;   // node-size word of the data file's header
  std::vector<index_spec> indexes;
  std::vector<data_record> records;
  int free_nodes = 0;            // unused nodes chained from the index file's free head
  uint32_t node_shuffle_seed = 0;  // nonzero: nodes placed in a seeded shuffled order
  std::vector<node_damage> damage;
  header_overrides data_header;
};

// Where the builder put things, for tests that look at or damage the bytes.
struct index_layout {
  uint32_t root = 0;
  std::vector<std::vector<uint32_t>> levels;  // levels[0]: leaves left to right
  std::vector<std::vector<uint8_t>> keys;     // every key of the index, in key order
  std::vector<uint32_t> key_records;          // record position of each key
};

struct built_isam {
  // A run of zero bytes of the data file that dat leaves out: it lies before dat[at].
  struct gap {
    size_t at;
    uint64_t length;
  };
  std::vector<uint8_t> dat;     // the data file, its gaps left out
  std::vector<gap> dat_gaps;    // in file order; empty for most files
  std::vector<uint8_t> idx;
  std::vector<uint32_t> record_pos;  // position of each data_record, in input order
  std::vector<index_layout> indexes;
};

// Lays out the data and index file images of a file set.
bool build_isam(const isam_spec& plan, built_isam* out, std::string* error);

// Writes bytes to a host path, replacing the file; creates missing directories.
bool write_file(const std::string& host_path, const std::vector<uint8_t>& bytes,
                std::string* error);

// Writes bytes to a host path as write_file does, with each gap put back as a hole (seeked
// over, so the file is sparse where the file system allows); false when it cannot be written.
bool write_file_with_gaps(const std::string& host_path, const std::vector<uint8_t>& bytes,
                          const std::vector<built_isam::gap>& gaps, std::string* error);

// ---------------------------------------------------------------------------------------
// The filebase: file entry records and the five indexes
// ---------------------------------------------------------------------------------------

// The file entry record, fixed part of 156 bytes and the long description after it.
struct file_entry_spec {
  std::string name;          // NAME.EXT, up to 13 bytes (13 leaves no terminator)
  uint16_t subject = 0;
  uint16_t area = 0;
  uint32_t upload_jdn = 0;   // stored big-endian at offset 15
  uint16_t last_access = 0;  // low 16 bits of a Julian Day Number, at offset 88
  uint32_t sequence = 0;
  std::string location;      // "OFFLINE" marks the file offline
  uint32_t size = 0;
  int16_t access_level = 0;
  int32_t access_count = 0;
  std::string summary;       // up to 59 bytes
  std::string description;   // variable part, up to 2047 bytes
  bool description_terminated = true;  // a NUL after the description
  struct patch { int offset; std::vector<uint8_t> bytes; };
  std::vector<patch> patches;  // raw bytes laid over the fixed part before keys are built
};

// Encodes one record's data (fixed part and variable part).
bool encode_file_entry(const file_entry_spec& e, std::vector<uint8_t>* data,
                       std::string* error);

// The five indexes of the filebase: name_idx, sub_idx, date_idx, date1_idx, sequence_idx.
std::vector<index_spec> filebase_indexes();

// Reads one entry of a description's "files" list (README), with defaults for every field.
// today is the Julian Day Number that "..._days_ago" counts back from; ordinal (from 1)
// gives the default name FILEnnnn.ZIP and the default sequence number. Unknown fields are
// refused, except the record-slot fields (deleted, marker, indexed, free_before, gap_before,
// length_word, missing_from, key_points_to), which build_board reads.
bool parse_file_entry(const nlohmann::json& j, int32_t today, int ordinal, file_entry_spec* e,
                      std::string* error);

// ---------------------------------------------------------------------------------------
// The whole board
// ---------------------------------------------------------------------------------------

// What build_board wrote, for tests that inspect or damage the files.
struct board_info {
  std::string dat_path;  // host paths of the filebase pair
  std::string idx_path;
  std::string host_config_path;
  std::string forum_path;
  built_isam filebase;   // images as built, before patches and truncation
  int32_t today = 0;     // the Julian Day Number used for relative dates
};

// Maps a DOS path of the description to the host path under out_dir: the drive prefix
// and leading backslashes are dropped and backslashes become '/'. False for a path with a
// ".." component.
bool board_path(const std::string& out_dir, const std::string& dos_path, std::string* host,
                std::string* error);

// Builds the board that desc describes under out_dir (created when missing).
bool build_board(const nlohmann::json& desc, const std::string& out_dir, std::string* error,
                 board_info* info = nullptr);

// Reads a JSON description from a file and builds it.
bool build_board_file(const std::string& desc_path, const std::string& out_dir,
                      std::string* error);

}  // namespace tx::mkfb
