// Inside the ISAM kit: the one state object behind isam_kit and the helpers that the
// file-level code (isam.cc) and the index code (isam_index.cc) share. Not a public header.
#pragma once

#include <cstdint>
#include <optional>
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

// The header in front of a variable-length record's data (see isam_slot_header): its
// markers and size.
constexpr uint16_t marker_in_use = 0xFAFA;
constexpr uint16_t marker_free = 0xFDFD;
constexpr uint16_t marker_other = 0xFBFB;
constexpr int var_header_size = 6;

// The checks of a slot header before its record is copied into a buffer of `size` bytes,
// in the order that decides the error: 0 or the low-level error.
int slot_error(uint16_t marker, uint16_t length, size_t size);

// Reads (or with write, writes) exactly `length` bytes at file offset `offset` of
// descriptor fd with positioned calls (no seek, so any thread may use its own descriptor),
// again after an interrupted call; the count moved, fewer where the file ends or a call
// fails.
size_t move_bytes(int fd, bool write, uint64_t offset, uint8_t* buffer, size_t length);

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
  isam_file_status status = isam_file_status::free;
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

  isam_file_type type() const { return static_cast<isam_file_type>(get_i16(header + hdr::type)); }
  bool is_index() const { return type() == isam_file_type::index; }
  int16_t member_number() const { return get_i16(header + hdr::member_number); }
  uint16_t members() const { return get_u16(header + hdr::members); }
  // Entries after this one that belong to its file: an index file's members.
  int member_entries() const { return is_index() ? members() : 0; }
  int key_length() const { return get_u16(header + hdr::key_length); }
  // Forgets the index's current key.
  void clear_current() {
    current_node = 0;
    current_slot = 0;
    has_reference = false;
  }
};

// Bits of an index's key type (header offset 17) that compress the keys of its nodes.
namespace key_compression {
constexpr int leading = 0x04;   // leading bytes shared with the previous key left out
constexpr int trailing = 0x08;  // trailing spaces left out
constexpr int bits = leading | trailing;
}  // namespace key_compression

// Entry layouts of a node (the table in isam_index.cc), by the kind numbers they have
// there.
enum class entry_layout {
  key_with_position = 0,          // leaf with duplicates: the key ends in the record position
  pointer_and_key = 1,            // leaf or non-leaf without duplicates
  pointer_and_key_with_position = 3,  // non-leaf with duplicates
};

// One buffer of the node cache.
struct cached_node {
  uint32_t position = 0;
  int file = -1;               // owning index entry; -1 = empty
  uint16_t stamp = 0;
  char modified = 'n';
  int key_length = 0;
  int compression = 0;         // key type & key_compression::bits
  entry_layout layout = entry_layout::pointer_and_key;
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

  bool is_leaf() const { return leaf == 1; }
  // A 4-byte pointer before each key.
  bool has_pointer() const { return layout != entry_layout::key_with_position; }
  // A record position in each key's last 4 bytes.
  bool has_suffix() const { return layout != entry_layout::pointer_and_key; }
};

// One entry of a node as decoded: its key in full (key-length bytes, valid until the node
// is decoded again or leaves the cache) and the position the entry leads to, a leaf's
// record or a non-leaf's child. The key is null after an internal error.
struct node_entry {
  const uint8_t* key = nullptr;
  uint32_t position = 0;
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

// How the search of one node ended.
enum class node_outcome {
  at_slot,     // the key at `slot` equals the target or, but in an exact search, is the
               // first one greater
  move_right,  // the target lies beyond this node: go on in its right neighbour
  not_here,    // no such key in this node; `slot` is where the target would lie
  failed,      // an internal error or a failed read
};

// The result of searching one node: how it ended, the slot it ended at (0 before the first
// key, n + 1 past the last) and the comparison of the target with the key there (< 0
// smaller, 0 equal, > 0 greater).
struct node_search {
  node_outcome outcome = node_outcome::failed;
  int slot = 0;
  int compare = 0;
};

// The result of a key search from the root: the record position of the key found (0 for
// none) and that key; the leaf and slot at which it leaves the index, found or not (leaf 0
// after a failure or in an empty index); the comparison of the target with the key found.
struct key_search {
  uint32_t record = 0;
  uint32_t leaf = 0;
  int slot = 0;
  int compare = 0;
  uint8_t key[isam_max_key] = {};
};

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

  uint64_t node_reads = 0;
  uint64_t seeks = 0;
  // A variable-length record's header and body are read together into this buffer.
  std::vector<uint8_t> record_read;

  // --- isam.cc ---
  void internal_error(isam_internal::code code);
  // Sets the ISAM error and its file number; returns the code.
  int set_isam_error(int code, int file);
  control_entry* lookup_file(int file);
  control_entry& first_of(control_entry& e) { return table[e.number - e.member_number()]; }
  // Moves `length` bytes at `position` through the handle of `owner` (a first entry).
  int transfer(bool write, control_entry& owner, uint32_t position, uint8_t* buffer,
               size_t length);
  int read_fixed_part(int file, uint32_t position, uint8_t* buffer, size_t size);
  int read_var_record(int file, uint32_t position, uint8_t* buffer, size_t size,
                      size_t* length_out);
  uint16_t next_file_stamp();
  // Handle economy: gives up the handle of the least recently used file that may lose it;
  // false when there is none.
  bool release_handle();
  // Opens a file for reading; when the system refuses, gives up another file's handle and
  // tries once more. The handle or -1.
  int open_releasing(const std::string& name);
  int reopen(control_entry& first);

  // Opens one file as entry `file` (an index file's members as the entries after it),
  // checking its headers. 0 or the low-level error, with nothing left open.
  int open_file(int file, const std::string& name, uint16_t mode);
  // The steps of open_file. take_handle opens the file (open_refused), counting the
  // handle of a non-permanent file; read_headers reads the first header and, claiming the
  // entries after it (bad_file_number, file_in_use), each member's; check_headers applies
  // the header checks; store_mode keeps the open's mode and writes it into the headers
  // when they hold another (short_write); give_up_open closes the handle again with the
  // error; mark_open makes the entries open.
  int take_handle(control_entry& e, uint16_t mode);
  int read_headers(control_entry& e);
  int check_headers(const control_entry& e);
  int store_mode(control_entry& e, uint16_t mode);
  bool rewrite_headers(const control_entry& e);
  int give_up_open(control_entry& e, int code);
  void mark_open(control_entry& e);
  int close_file(int file, uint16_t mode);

  // Reads the fixed part of the record at `position` through index `key` and makes it its
  // data file's current record. 0 or the ISAM error.
  int read_record_at(int key, uint32_t position, uint8_t* buffer, size_t size);
  // read_record_at, keeping `found` as the key of the record read through the index.
  int read_keyed_record(int key, uint32_t position, const uint8_t* found, uint8_t* buffer,
                        size_t size);

  // Set-up: the parameters' error (0 when they are usable), then the fresh state.
  int start_error(int buffers, int files_wanted, int sectors_wanted);
  void start(int buffers, int files_wanted, int sectors_wanted);

  // The steps of open_file_set, each 0 or the ISAM error it sets. free_run: the first
  // file number F of k_count + 1 free entries (`wanted` when it is not negative), -1 for
  // none. open_set_files: the data file as F and the index file as F + 1. check_index_file:
  // the index file's headers against the definition. load_indexes: each index's
  // definition, checked against its header and the record. enter_set: the set open and
  // its number assigned; abandon_set: all undone after a failure, keeping its error.
  int free_run(int wanted, int k_count) const;
  // Whether entries f .. f + k_count all exist and are free.
  bool run_free(int f, int k_count) const;
  int open_set_files(const file_set_def& def, int f, int k_count);
  int check_index_file(int f, int k_count);
  int load_indexes(const file_set_def& def, int f, int k_count);
  void take_index(const index_def& id, int f, int k);
  void enter_set(file_set_def& def, int f, int k_count);
  int abandon_set(file_set_def& def, int f, int k_count);

  // --- isam_index.cc ---
  uint16_t next_node_stamp();
  // The node at `position` of an index, from the cache or read into the least recently
  // used buffer; null after a failed read or an internal error.
  cached_node* get_node(uint32_t position, control_entry& index);
  bool load_node(cached_node& b, uint32_t position, control_entry& index);
  void set_layout(cached_node& b, const control_entry& index);
  // Entry i (1-based) of a node; a compressed node keeps the key in its decode state.
  node_entry entry_at(cached_node& node, int i);
  node_entry plain_entry(cached_node& node, int i);
  node_entry compressed_entry(cached_node& node, int i);
  // Decodes the compressed entry at image offset `off` as key j into the node's decode
  // state; false after an internal error, with the decode state cleared.
  bool decode_entry(cached_node& node, int j, int off);
  // A leaf's high key, or null after an internal error.
  const uint8_t* high_key(cached_node& node);
  int compare(const control_entry& index, const uint8_t* target, const uint8_t* key);
  node_search search_node(cached_node& node, const control_entry& index,
                          const uint8_t* target, search_mode mode);
  // Searches an index from its root for the target, exactly or the first key not less.
  key_search find_key(control_entry& index, const uint8_t* target, search_mode mode);
  // The entry of an index key number, ready for a search; null with the low-level error.
  control_entry* index_entry(int key);
  uint32_t seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer);
  // seek_key_ge with the whole result of its search.
  key_search seek_at_least(int key, const uint8_t* target, uint8_t* key_buffer);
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
