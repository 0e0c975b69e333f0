// The ISAM file manager: reads a set of one variable-length data file and one index file
// holding several B-link tree indexes, in key order.
//
// All state of the kit (file table, node cache, key positions, error codes) lives in one
// isam_kit object. Every operation returns a result code or a record position; nothing
// throws. The files are treated as untrusted: a damaged header, node or record gives an
// error code or an internal-error report, never a read outside a buffer or an endless walk.
// The kit never changes a file except for the mode word of a header at open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tx {

// Result codes of the kit. Low-level codes are returned by the file-level operations and
// kept as the low-level error; the file-set and record operations copy them into the ISAM
// error. Numbers 2xx are internal errors, reported through the fatal sink.
namespace isam_err {
constexpr int ok = 0;
constexpr int no_memory = 10;           // not enough memory at set-up
constexpr int bad_parameters = 11;      // bad set-up parameters
constexpr int open_refused = 12;        // the operating system refused to open the file
constexpr int bad_file_type = 13;       // header file type not 0, 1 or 2
constexpr int not_closed = 14;          // update flag set, or a non-index file with members
constexpr int marked_corrupt = 15;      // update flag 'c'
constexpr int bad_file_number = 22;     // file number outside the file table
constexpr int bad_member = 23;          // member count above 31, nonzero member number
constexpr int close_failed = 24;        // closing the handle failed
constexpr int not_open = 26;            // file not open
constexpr int position_zero = 29;       // record position 0
constexpr int beyond_end = 30;          // record position beyond the logical end
constexpr int no_buffer = 33;           // no record buffer
constexpr int broken_link = 34;         // neighbour links of the index do not agree
constexpr int seek_failed = 35;         // seek failed
constexpr int short_read = 36;          // fewer bytes read than asked
constexpr int short_write = 37;         // fewer bytes written than asked
constexpr int reopen_failed = 38;       // reopening a released file failed
constexpr int node_too_big = 40;        // node size larger than the node buffers
constexpr int bad_version = 43;         // wrong format version
constexpr int key_too_long = 45;        // key length above 64
constexpr int file_in_use = 46;         // file number in use, no free run of numbers
constexpr int not_started = 47;         // kit not set up
constexpr int not_variable = 48;        // variable-length access on a fixed-length file
constexpr int bad_key_type = 52;        // key type 2 or 3
constexpr int no_current_record = 100;  // no current record to step from
constexpr int no_key = 101;             // no key found, or the current record has a null key
constexpr int too_many_files = 104;     // more than 26 files asked at set-up
constexpr int too_many_indexes = 107;   // more than 10 indexes in a file-set definition
constexpr int too_many_segments = 109;  // more than 5 segments in an index definition
constexpr int record_deleted = 114;     // record marked deleted
constexpr int key_mismatch = 115;       // key length does not match the segments or file
constexpr int bad_record_header = 123;  // damaged variable-length record header
constexpr int member_mismatch = 124;    // index file member count differs from definition
constexpr int started_twice = 125;      // kit set up twice
constexpr int record_too_long = 153;    // variable-length record longer than the buffer
constexpr int record_empty = 154;       // variable-length record of length 0
constexpr int record_not_in_use = 158;  // variable-length record not in use
constexpr int header_position_zero = 159;   // position 0 for a variable-length record header
}  // namespace isam_err

// Internal errors: an invariant of an index broken, mostly by a damaged node. They go to
// the fatal sink with their number, become the low-level error, and the operation ends
// without a key.
namespace isam_internal {
enum code : int {
  binary_search = 207,   // a binary search in a node ran out of candidates
  no_child = 209,        // a child asked of a node whose entries carry no pointer
  compare_method = 210,  // a key type with an unknown compare method
  negative_count = 211,  // a node with a negative key count met while stepping back
  descend_slot = 214,    // a non-leaf with no key bounding the target
  descend_zero = 215,    // a child position 0 met while descending
  segment_mode = 226,    // a key segment with an unknown mode or outside the record
  member = 231,          // a node owned by another index of the file
  key_slot = 232,        // a key slot outside the node or the node image
  compression = 233,     // compression counts larger than the key
  node_zero = 237,       // node position 0 asked of the node cache
};
}  // namespace isam_internal

// What an error code of the kit (a result code or an internal error number) means, in a
// few words for a message ("fewer bytes read than asked"); "unknown error" for a number the
// kit never gives.
const char* isam_error_text(int code);

// File type in a header (offset 10). Any other value fails the open with bad_file_type.
enum class isam_file_type : int16_t {
  fixed = 0,     // fixed-length data file
  index = 1,     // index file
  variable = 2,  // variable-length data file
};

// Status of an entry of the file table.
enum class isam_file_status : char {
  free = 'n',
  open = 'y',
  released = 'v',  // open, its handle given up for the moment; reopened on the next look-up
};

// Limits of the kit.
constexpr int isam_max_files = 26;        // per-file arrays; isam_start refuses more
constexpr int isam_max_key = 64;          // longest key in bytes
constexpr int isam_max_segments = 5;      // key segments per index
constexpr int isam_max_indexes = 10;      // indexes per file set
constexpr int isam_max_members = 31;      // member indexes after the first one of a file
constexpr int isam_work_key_size = isam_max_key + 4;  // build_key output incl. position

// One key segment: record bytes [offset, offset + length) transformed by mode
// (low 4 bits: 0/3 as is, 1 reversed, 2 upper-cased; 0x10 complements the bytes).
struct key_segment {
  int16_t offset;
  int16_t length;
  int16_t mode;
};

// One index of a file set.
struct index_def {
  int16_t key_length;    // bytes, with the 4-byte position suffix when duplicates
  int16_t key_type;      // not read: the index file's header decides
  int16_t duplicates;    // 1 = duplicates allowed
  int16_t null_key;      // 1 = a key made only of empty_char is a null key
  uint8_t empty_char;
  int16_t segment_count; // 1 to 5
  key_segment segments[isam_max_segments];
  const char* name;      // symbolic name; not read by the kit
};

// A data file and its index file; the input of open_file_set.
struct file_set_def {
  const char* stem;           // file name without extension; at most 64 characters used
                              // unless whole_stem
  int16_t data_file_number;   // wanted number of the data file, -1 for the first free run
  int16_t record_length;
  int16_t data_extension;
  uint16_t data_mode;
  int16_t index_count;        // K indexes, key numbers F + 1 .. F + K
  int16_t index_extension;
  uint16_t index_mode;
  const index_def* indexes;
  const char* first_field;
  const char* last_field;
  int16_t assigned_number;    // output: F after a successful open, -1 otherwise
  bool whole_stem = false;    // the stem is used whole, however long (a host path given
                              // to a tool); a board's DOS stem is cut to 64 characters
};

// Mode bits of data mode, index mode and the mode word stored in a header.
namespace isam_mode {
constexpr uint16_t exclusive = 0x01;   // cleared when no_rewrite is also set
constexpr uint16_t permanent = 0x02;   // never closed for handle economy
constexpr uint16_t variable = 0x04;    // forced on for a variable-length data file
constexpr uint16_t no_rewrite = 0x08;  // the header is never rewritten at open
}  // namespace isam_mode

// Receives the number of an internal error (a broken invariant, mostly a damaged node).
using isam_fatal_sink = void (*)(void* context, int code);

// The 6-byte header in front of a variable-length record's data: the marker (0xFAFA in
// use, 0xFDFD free, 0xFBFB well formed but not in use), the bytes of space the slot takes
// after this header, and the length of the record's data.
struct isam_slot_header {
  uint16_t marker;
  uint16_t space;
  uint16_t length;
};

// What a node buffer of the cache holds; for inspection.
struct isam_node_buffer_info {
  uint32_t position;
  int file;          // owning index entry, -1 when empty
  uint16_t stamp;
};

class isam_kit {
 public:
  isam_kit();
  ~isam_kit();
  isam_kit(const isam_kit&) = delete;
  isam_kit& operator=(const isam_kit&) = delete;

  // Sets the kit up with `buffers` node buffers of sectors x 128 bytes and a file table of
  // `files` entries. 0, or the ISAM error (104, 11, 125, 10).
  int isam_start(int buffers, int files, int sectors);

  // Opens the data file stem.DAT and, with indexes, the index file stem.IDX, checking every
  // header. 0 and def.assigned_number = F, or the ISAM error with nothing left open.
  int open_file_set(file_set_def& def);

  // Closes every file opened by a file set and releases the kit; afterwards look-ups fail
  // with 47. 0 or the first failure's code. Harmless when the kit was never set up.
  int close_all_files();

  // Record operations through an index (key number k). They read the record's fixed part
  // (the data header's record length) into `buffer`, which holds `buffer_size` bytes, and
  // make it the data file's current record. 0 or the ISAM error.
  // seek_record_le: the last record whose key is not greater than `target`.
  int seek_record_le(int key, const uint8_t* target, uint8_t* buffer, size_t buffer_size);
  // step_record_back: the record before the current record in the order of index k.
  int step_record_back(int key, uint8_t* buffer, size_t buffer_size);

  // Key operations. Each returns the record position of the key found, 0 for none. One
  // that finds a key copies key-length bytes of it into `key_buffer` (which must hold the
  // index's key length) and makes it the index's current key; one that finds none stores
  // 0 in the first byte. `target` holds the index's key length in bytes.
  uint32_t seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_exact(int key, const uint8_t* target);
  uint32_t seek_key_le(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_after(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t seek_key_before(int key, const uint8_t* target, uint8_t* key_buffer);
  uint32_t step_key_forward(int key, uint8_t* key_buffer);
  uint32_t step_key_back(int key, uint8_t* key_buffer);

  // Builds index k's key of a record image (holding at least the data file's record
  // length) into `key_buffer` (isam_work_key_size bytes). The key length, or 0 for a null
  // key or a failure.
  int build_key(int key, const uint8_t* record, uint8_t* key_buffer, uint32_t position);

  // Reads the whole data of the variable-length record at `position` into `buffer` of
  // `buffer_size` bytes. 0 or the low-level error. `length_out`, when given, receives the
  // data length read (0 on failure).
  int read_var_record(int file, uint32_t position, uint8_t* buffer, size_t buffer_size,
                      size_t* length_out = nullptr);

  // Reads up to `length` bytes of data file `file` from byte `start` into `buffer`, as
  // they are (for reading several records with one read, see record_batch); *got receives
  // the count read, fewer where the file ends. 0, or the look-up's low-level error (48 for
  // a fixed-length file).
  int read_span(int file, uint32_t start, uint8_t* buffer, size_t length, size_t* got);

  // A descriptor of its own on the file of data file `file` (close-on-exec), for reads on
  // another thread with pread; -1 when the file is not open or none can be had. The kit
  // never uses it; the caller closes it.
  int duplicate_handle(int file);

  // Reads record-length bytes of the record at `position` into `buffer`. 0 or the
  // low-level error (153 when the record length exceeds buffer_size).
  int read_fixed_part(int file, uint32_t position, uint8_t* buffer, size_t buffer_size);

  // Reads the slot header in front of the variable-length record data at `position` (the
  // header lies at position - 6), for tools that walk the data file's record area. 0 or
  // the low-level error (29 position 0, 48 fixed-length file, 35 position below 6, 36 the
  // file ends sooner). Reads nothing else and changes no state but the cached position.
  int read_slot_header(int file, uint32_t position, isam_slot_header* out);

  // The size in bytes of an open file (an index member: of its index file), -1 when the
  // entry is not open or the size cannot be had.
  int64_t file_size(int file) const;

  // Error state: the low-level error of the last operation, and the ISAM error of the last
  // file-set or record operation with its file number.
  int low_level_error() const;
  int isam_error() const;
  int isam_error_file() const;
  // The last internal error reported (0 when none since set-up).
  int last_internal_error() const;

  // Internal errors go to `sink`; by default they print "\nISAM fatal error #N.\n" and
  // fourteen BEL characters to standard output. A null sink restores the default.
  void set_fatal_sink(isam_fatal_sink sink, void* context);

  // Header fields of an open file entry (an index member's own header); for inspection
  // and tools. Null when the entry is not open.
  const uint8_t* file_header(int file) const;

  // Counters since set-up, for measurement: node reads from disk and seeks made.
  uint64_t node_reads() const;
  uint64_t seeks() const;

  // Inspection of the node cache and the file table, for tests and tools.
  int node_buffer_count() const;
  isam_node_buffer_info node_buffer(int i) const;
  char file_status(int file) const;     // an isam_file_status as its letter; 0 outside the table
  uint16_t file_stamp(int file) const;
  // Sets the 16-bit stamp counters (node cache, file use), to exercise their wrap-around.
  void set_stamp_counters(uint16_t node_counter, uint16_t file_counter);

  struct state;

 private:
  std::unique_ptr<state> s_;
};

}  // namespace tx
