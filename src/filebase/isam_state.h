// Inside the ISAM kit: the one state object behind isam_kit and the helpers that the
// file-level code (isam.cc) and the index code (isam_index.cc) share. Not a public header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filebase/isam.h"

namespace tx {

constexpr int file_header_size = 64;
constexpr int node_header_size = 14;
constexpr uint16_t format_version = 0x0061;
constexpr int max_open_nonpermanent = 5;  // handles held before one is released

// Little-endian fields of an image, read without alignment assumptions.
inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t get_u32_be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Offsets of the file header fields that the kit reads (see the table in isam.cc).
namespace hdr {
constexpr int version = 0, node_size = 2, record_length = 4, mode = 8, type = 10,
              update_flag = 16, key_type = 17, duplicates = 18, logical_end = 28, root = 40,
              leaf_fill = 50, nonleaf_fill = 52, leaf_slots = 54, nonleaf_slots = 56,
              key_length = 58, members = 60, member_number = 62;
}

// One control entry of the file table.
struct control_entry {
  uint8_t header[file_header_size] = {};
  std::string name;            // full file name given at open
  int64_t cached_position = 0; // next transfer's offset; -1 when unknown
  uint32_t current_node = 0;   // index entries: node of the current key, 0 = none
  int16_t number = 0;
  uint16_t stamp = 0;          // use stamp; 0 for permanent files
  int16_t current_slot = 0;    // index entries: 1-based slot of the current key
  int16_t sequence_offset = 0;
  char status = 'n';           // 'n' free, 'y' open, 'v' handle released for the moment
  int handle = -1;             // members hold -1 and use their first entry's handle
  uint16_t open_mode = 0;      // the mode given at open (after its adjustments)
  uint32_t walk_limit = 0;     // first entries: nodes the file can hold, bounds every walk
  // Index entries: the current key (or the target an exact search stopped at), against
  // which every step checks that the order of keys advances.
  uint8_t reference_key[isam_max_key] = {};
  bool has_reference = false;
  // Index entries: the key of the last record read through the index by a record
  // operation; stepping back from it must reach a smaller key.
  uint8_t record_key[isam_max_key] = {};
  bool has_record_key = false;

  int16_t type() const { return get_i16(header + hdr::type); }
  int16_t member_number() const { return get_i16(header + hdr::member_number); }
  uint16_t members() const { return get_u16(header + hdr::members); }
  int key_length() const { return get_u16(header + hdr::key_length); }
};

// One buffer of the node cache.
struct cached_node {
  uint32_t position = 0;
  int file = -1;               // owning index entry; -1 = empty
  uint16_t stamp = 0;
  char modified = 'n';
  int key_length = 0;
  int compression = 0;         // key type & 0x0C
  int kind = 1;                // entry layout 0, 1 or 3
  int slot_limit = 0;
  int fill_limit = 0;
  int image_size = 0;          // bytes of the node as read (the node size)
  // Node header copy.
  uint32_t right = 0;
  uint32_t left = 0;
  int16_t count = 0;
  uint8_t leaf = 0;
  int8_t member = 0;
  // Decode state of a compressed node: key k (0 = none) at area offset `offset`,
  // `size` bytes long, decoded in full into `key`.
  int k = 0;
  int offset = 0;
  int size = 0;
  int trailing = 0;
  uint8_t key[isam_max_key + 4] = {};
  std::vector<uint8_t> image;  // node size bytes as read, and spare room
};

// The index definition kept per key number.
struct index_runtime {
  int data_file = -1;
  key_segment segments[isam_max_segments] = {};
  int null_key = 0;
  uint8_t empty_char = 0;
};

// Modes of a search inside one node.
enum class search_mode { descend, at_least, exact };

struct isam_kit::state {
  bool started = false;
  int buffer_count = 0;
  int files = 0;
  int sectors = 0;
  int node_capacity = 0;  // sectors * 128
  std::vector<control_entry> table;
  std::vector<cached_node> nodes;
  uint16_t version = format_version;

  int low_error = 0;
  int isam_error = 0;
  int isam_error_file = 0;
  int last_internal = 0;
  isam_fatal_sink sink = nullptr;
  void* sink_context = nullptr;

  // Per file number.
  bool open_by_set[isam_max_files] = {};
  uint16_t set_mode[isam_max_files] = {};
  uint32_t current_record[isam_max_files] = {};
  std::vector<uint8_t> current_image[isam_max_files];
  int key_list[isam_max_files][isam_max_indexes] = {};
  index_runtime index[isam_max_files];

  int handles_held = 0;
  uint16_t file_clock = 0;
  uint16_t node_clock = 0;

  // Key operation state.
  int last_compare = 0;
  int last_slot = 0;
  uint32_t search_position = 0;
  uint32_t last_leaf = 0;
  uint8_t found_key[isam_max_key] = {};

  uint64_t node_reads = 0;
  uint64_t seeks = 0;
  // A variable-length record's header and body are read together into this buffer.
  std::vector<uint8_t> record_read;

  // --- isam.cc ---
  void internal_error(int code);
  control_entry* lookup_file(int file);
  control_entry& first_of(control_entry& e) { return table[e.number - e.member_number()]; }
  // Moves `length` bytes at `position` through the handle of `owner` (a first entry).
  int transfer(bool write, control_entry& owner, uint32_t position, uint8_t* buffer,
               size_t length);
  int read_fixed_part(int file, uint32_t position, uint8_t* buffer, size_t size);
  int read_var_record(int file, uint32_t position, uint8_t* buffer, size_t size,
                      size_t* length_out);
  int open_file(int file, const std::string& name, uint16_t mode);
  int close_file(int file, uint16_t mode);
  bool release_handle();
  int reopen(control_entry& first);
  uint16_t next_file_stamp();
  int read_record_at(int key, uint32_t position, uint8_t* buffer, size_t size);

  // --- isam_index.cc ---
  uint16_t next_node_stamp();
  cached_node* get_node(uint32_t position, control_entry& index);
  const uint8_t* key_at(cached_node& node, int i);
  bool record_of(cached_node& node, int i, uint32_t* position);
  bool child_of(cached_node& node, int i, uint32_t* position);
  const uint8_t* high_key(cached_node& node);
  int compare(const control_entry& index, const uint8_t* target, const uint8_t* key);
  int search_node(cached_node& node, control_entry& index, const uint8_t* target,
                  search_mode mode);
  uint32_t find_key(control_entry& index, const uint8_t* target, search_mode mode);
  control_entry* index_entry(int key);
  uint32_t seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_exact(int key, const uint8_t* target);
  uint32_t seek_key_le(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_after(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_before(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t step_key_forward(int key, uint8_t* key_buffer);
  uint32_t step_key_back(int key, uint8_t* key_buffer);
  uint32_t step_forward(control_entry& index, uint8_t* key_buffer);
  uint32_t step_back(control_entry& index, uint8_t* key_buffer);
  int build_key(int key, const uint8_t* record, size_t record_size, uint8_t* key_buffer,
                uint32_t position);
};

}  // namespace tx
