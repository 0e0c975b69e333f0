// The ISAM kit's file level: set-up, the file table, positioned transfers, record reads of
// the data file, opening and closing file sets, and the record operations through an index.
//
// File header: 64 bytes at offset 0 of every ISAM file; an index file repeats it at
// 64 * m for each member index m. Little-endian; "-" marks fields the kit never reads.
//
//   Offset Width  Field
//   0      2      format version, 0x0061
//   2      2      node size (index files: bytes per node), at most the node buffer size
//   4      2      record length: bytes of a plain record read, the fixed part of a record
//   6      2      - extension size
//   8      2      file mode stored by the last open (rewritten at open when it differs)
//   10     2 s    file type: 0 fixed-length data, 1 index, 2 variable-length data
//   12     4      -
//   16     1      update flag: 0 closed cleanly, 'c' corrupt, other nonzero not closed
//   17     1      key type: bits 0x04/0x08 compression, the rest the compare method
//   18     1      duplicates flag
//   19     1      -
//   20     12     - active entries, deleted chain, (28:) logical end: highest byte in use
//   32     8      - physical end, sequence counter
//   40     4      root node position, 0 = empty index
//   44     6      -
//   50     4      - leaf and non-leaf fill limits
//   54     2      leaf high-key slot H
//   56     2      - non-leaf slot count
//   58     2      key length, at most 64
//   60     2      member indexes following this one in the file, at most 31
//   62     2      member number of this index, 0 for the first
//
// Variable-length record (data file type 2): the record's data starts at its position and
// is preceded by a 6-byte header at position - 6:
//
//   Offset Width  Field
//   0      2      marker: 0xFAFA in use, 0xFDFD free, 0xFBFB (well formed, not in use)
//   2      2      - length of the slot
//   4      2      length of the record's data; its first record-length bytes are the
//                 fixed part that the keys address
//
// Positions are 4-byte byte offsets from the start of the file; 0 is never a record.
#include "filebase/isam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "filebase/isam_state.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr size_t max_name = 64;  // characters of a stem that are used

void default_sink(void*, int code) {
  std::printf("\nISAM fatal error #%d.\n", code);
  std::fputs("\a\a\a\a\a\a\a\a\a\a\a\a\a\a", stdout);
  std::fflush(stdout);
}

int open_handle(const std::string& name, bool writable) {
  std::string path = host_path(name);
  return ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

// The checks before the slot header of a variable-length record is read, in the order that
// decides the error: 0 or the low-level error.
int slot_access_error(const control_entry& e, uint32_t position, bool has_buffer) {
  if (position == 0) return isam_err::position_zero;
  if (!has_buffer) return isam_err::no_buffer;
  if (e.type() == isam_file_type::fixed) return isam_err::not_variable;
  if (position < var_header_size) return isam_err::seek_failed;
  return 0;
}

}  // namespace

size_t move_bytes(int fd, bool write, uint64_t offset, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    off_t at = static_cast<off_t>(offset + done);
    ssize_t n = write ? ::pwrite(fd, buffer + done, length - done, at)
                      : ::pread(fd, buffer + done, length - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int slot_error(uint16_t marker, uint16_t length, size_t size) {
  if (marker != marker_in_use && marker != marker_free && marker != marker_other)
    return isam_err::bad_record_header;
  if (length > size) return isam_err::record_too_long;
  if (length == 0) return isam_err::record_empty;
  if (marker != marker_in_use) return isam_err::record_not_in_use;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Errors and look-up

const char* isam_error_text(int code) {
  switch (code) {
    case isam_err::ok: return "no error";
    case isam_err::no_memory: return "not enough memory";
    case isam_err::bad_parameters: return "bad set-up parameters";
    case isam_err::open_refused: return "the file could not be opened";
    case isam_err::bad_file_type: return "a header with an unknown file type";
    case isam_err::not_closed: return "the file was not closed cleanly";
    case isam_err::marked_corrupt: return "the file is marked corrupt";
    case isam_err::bad_file_number: return "a file number outside the file table";
    case isam_err::bad_member: return "a bad index member number";
    case isam_err::close_failed: return "closing the file failed";
    case isam_err::not_open: return "the file is not open";
    case isam_err::position_zero: return "a record position of 0";
    case isam_err::beyond_end: return "a record position beyond the end of the data";
    case isam_err::no_buffer: return "no record buffer";
    case isam_err::broken_link: return "neighbour links of the index do not agree";
    case isam_err::seek_failed: return "a seek failed";
    case isam_err::short_read: return "fewer bytes read than asked: the file ends too soon";
    case isam_err::short_write: return "fewer bytes written than asked";
    case isam_err::reopen_failed: return "reopening the file failed";
    case isam_err::node_too_big: return "a node larger than the node buffers";
    case isam_err::bad_version: return "a wrong format version";
    case isam_err::key_too_long: return "a key longer than 64 bytes";
    case isam_err::file_in_use: return "the file number is in use";
    case isam_err::not_started: return "the ISAM kit is not set up";
    case isam_err::not_variable: return "variable-length access on a fixed-length file";
    case isam_err::bad_key_type: return "an unknown key type";
    case isam_err::no_current_record: return "no current record";
    case isam_err::no_key: return "no key found";
    case isam_err::too_many_files: return "too many files";
    case isam_err::too_many_indexes: return "too many indexes";
    case isam_err::too_many_segments: return "too many key segments";
    case isam_err::record_deleted: return "the record is deleted";
    case isam_err::key_mismatch: return "the key length does not match";
    case isam_err::bad_record_header: return "a damaged record header";
    case isam_err::member_mismatch: return "the index file's member count differs";
    case isam_err::started_twice: return "the ISAM kit was set up twice";
    case isam_err::record_too_long: return "a record longer than the buffer";
    case isam_err::record_empty: return "a record of length 0";
    case isam_err::record_not_in_use: return "the record is not in use";
    case isam_err::header_position_zero: return "a record header at position 0";
    case isam_internal::binary_search: return "internal error: a search in a node found no key";
    case isam_internal::no_child: return "internal error: a node entry without a child";
    case isam_internal::compare_method: return "internal error: an unknown key compare method";
    case isam_internal::negative_count: return "internal error: a node with a negative key count";
    case isam_internal::descend_slot: return "internal error: no key of a node bounds the target";
    case isam_internal::descend_zero: return "internal error: a child position of 0";
    case isam_internal::segment_mode: return "internal error: a key segment outside the record";
    case isam_internal::member: return "internal error: a node owned by another index";
    case isam_internal::key_slot: return "internal error: a key slot outside the node";
    case isam_internal::compression: return "internal error: bad key compression counts";
    case isam_internal::node_zero: return "internal error: a node position of 0";
    default: return "unknown error";
  }
}

void isam_kit::state::internal_error(isam_internal::code code) {
  last_internal = code;
  low_error = code;
  (sink ? sink : default_sink)(sink_context, code);
}

int isam_kit::state::set_isam_error(int code, int file) {
  isam_error = code;
  isam_error_file = file;
  return code;
}

uint16_t isam_kit::state::next_file_stamp() {
  ++file_clock;
  if (file_clock == 0) {
    uint16_t m = 0;
    for (auto& e : table)
      if (e.member_number() == 0 && e.stamp != 0 && (m == 0 || e.stamp < m)) m = e.stamp;
    if (m == 0) m = 1;
    for (auto& e : table)
      if (e.stamp != 0) e.stamp = static_cast<uint16_t>(e.stamp - (m - 1));
    file_clock = static_cast<uint16_t>(0x10000 - m + 1);
  }
  return file_clock;
}

control_entry* isam_kit::state::lookup_file(int file) {
  low_error = 0;
  if (!started) {
    low_error = isam_err::not_started;
    return nullptr;
  }
  if (file < 0 || file >= files) {
    low_error = isam_err::bad_file_number;
    return nullptr;
  }
  control_entry& e = table[file];
  if (e.status == isam_file_status::free) {
    low_error = isam_err::not_open;
    return nullptr;
  }
  if (e.status == isam_file_status::released) {
    int rc = reopen(first_of(e));
    if (rc != 0) {
      low_error = rc;
      return nullptr;
    }
  }
  if (!(first_of(e).open_mode & isam_mode::permanent)) e.stamp = next_file_stamp();
  return &e;
}

// ---------------------------------------------------------------------------------------
// Positioned transfer and record reads

int isam_kit::state::transfer(bool write, control_entry& f, uint32_t position,
                              uint8_t* buffer, size_t length) {
  // The cached position is kept as the place where the next transfer would start without
  // a seek; a transfer elsewhere counts as one, though the read itself is positioned.
  if (static_cast<int64_t>(position) != f.cached_position) ++seeks;
  if (move_bytes(f.handle, write, position, buffer, length) != length) {
    f.cached_position = -1;
    return low_error = write ? isam_err::short_write : isam_err::short_read;
  }
  f.cached_position = static_cast<int64_t>(position) + static_cast<int64_t>(length);
  return 0;
}

int isam_kit::state::read_fixed_part(int file, uint32_t position, uint8_t* buffer,
                                     size_t size) {
  control_entry* e = lookup_file(file);
  if (!e) return low_error;
  if (position == 0) return low_error = isam_err::position_zero;
  // The logical end compares with its high word signed: one with the top bit set admits
  // no position below 2 GiB.
  int32_t end = static_cast<int32_t>(get_u32(e->header + hdr::logical_end));
  if (static_cast<int32_t>(position) > end) return low_error = isam_err::beyond_end;
  if (!buffer) return low_error = isam_err::no_buffer;
  size_t length = get_u16(e->header + hdr::record_length);
  if (length > size) return low_error = isam_err::record_too_long;
  if (length == 0) return 0;
  return transfer(false, first_of(*e), position, buffer, length);
}

int isam_kit::state::read_var_record(int file, uint32_t position, uint8_t* buffer,
                                     size_t size, size_t* length_out) {
  if (length_out) *length_out = 0;
  low_error = 0;
  control_entry* e = lookup_file(file);
  if (!e) return low_error;
  if (int rc = slot_access_error(*e, position, buffer != nullptr)) return low_error = rc;
  // One read brings the record header and as much after it as the caller's buffer can
  // take; the header then says how much of that is the record. A file that ends sooner
  // gives a short read, as two separate reads would.
  control_entry& owner = first_of(*e);
  const uint32_t start = position - var_header_size;
  if (static_cast<int64_t>(start) != owner.cached_position) ++seeks;
  record_read.resize(var_header_size + std::min<size_t>(size, UINT16_MAX));
  const size_t got = move_bytes(owner.handle, false, start, record_read.data(), record_read.size());
  if (got < var_header_size) {
    owner.cached_position = -1;
    return low_error = isam_err::short_read;
  }
  owner.cached_position = position;
  const uint8_t* head = record_read.data();
  const uint16_t length = get_u16(head + 4);
  if (int rc = slot_error(get_u16(head), length, size)) return low_error = rc;
  if (got < var_header_size + size_t{length}) {
    owner.cached_position = -1;
    return low_error = isam_err::short_read;
  }
  std::memcpy(buffer, head + var_header_size, length);
  owner.cached_position = static_cast<int64_t>(position) + length;
  if (length_out) *length_out = length;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Handles

bool isam_kit::state::release_handle() {
  int victim = -1;
  for (int i = 0; i < files; ++i) {
    control_entry& e = table[i];
    if (e.status != isam_file_status::open || e.member_number() != 0 ||
        (e.open_mode & isam_mode::permanent) || e.stamp == 0)
      continue;
    if (victim < 0 || e.stamp <= table[victim].stamp) victim = i;
  }
  if (victim < 0) return false;
  control_entry& v = table[victim];
  int last = victim + v.member_entries();
  close_file(victim, v.open_mode);
  for (int i = victim; i <= last && i < files; ++i) table[i].status = isam_file_status::released;
  v.stamp = 0;
  return true;
}

int isam_kit::state::open_releasing(const std::string& name) {
  int fd = open_handle(name, false);
  if (fd < 0 && release_handle()) fd = open_handle(name, false);
  return fd;
}

int isam_kit::state::reopen(control_entry& first) {
  int fd = open_releasing(first.name);
  if (fd < 0) return isam_err::reopen_failed;
  first.handle = fd;
  first.cached_position = 0;
  if (!(first.open_mode & isam_mode::permanent)) ++handles_held;
  int last = first.number + first.member_entries();
  for (int i = first.number; i <= last && i < files; ++i) table[i].status = isam_file_status::open;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Opening and closing one file

namespace {

// Member headers that an open reads after the first header: an index file's members, none
// when it claims more than the kit allows (the header checks then refuse the file).
int member_headers(const control_entry& e) {
  return e.is_index() && e.members() <= isam_max_members ? e.members() : 0;
}

// What the header checks of an open look at: the file's first entry followed by one entry
// per member header read, the node buffer size and the format version expected.
struct opened_file {
  std::span<const control_entry> entries;
  int node_capacity;
  uint16_t version;
  const control_entry& first() const { return entries.front(); }
};

bool known_type(const opened_file& f) {
  const isam_file_type t = f.first().type();
  return t == isam_file_type::fixed || t == isam_file_type::index ||
         t == isam_file_type::variable;
}

// A node fits the node buffers and, in an index file, holds at least its node header.
bool node_size_fits(const opened_file& f) {
  const int node_size = get_u16(f.first().header + hdr::node_size);
  return node_size <= f.node_capacity && !(f.first().is_index() && node_size < node_header_size);
}

bool version_expected(const opened_file& f) {
  return get_u16(f.first().header + hdr::version) == f.version;
}

bool key_lengths_fit(const opened_file& f) {
  return std::all_of(f.entries.begin(), f.entries.end(),
                     [](const control_entry& e) { return e.key_length() <= isam_max_key; });
}

bool not_marked_corrupt(const opened_file& f) { return f.first().header[hdr::update_flag] != 'c'; }

bool first_of_its_file(const opened_file& f) {
  return f.first().members() <= isam_max_members && f.first().member_number() == 0;
}

// Closed cleanly, and only an index file has members.
bool closed_cleanly(const opened_file& f) {
  return f.first().header[hdr::update_flag] == 0 &&
         (f.first().is_index() || f.first().members() == 0);
}

bool key_types_known(const opened_file& f) {
  return std::none_of(f.entries.begin(), f.entries.end(), [](const control_entry& e) {
    return e.header[hdr::key_type] == 2 || e.header[hdr::key_type] == 3;
  });
}

struct header_check {
  int error;
  bool (*passes)(const opened_file&);
};

// The header checks of an open, in the order that decides the error when several fail.
constexpr header_check header_checks[] = {
    {isam_err::bad_file_type, known_type},
    {isam_err::node_too_big, node_size_fits},
    {isam_err::bad_version, version_expected},
    {isam_err::key_too_long, key_lengths_fit},
    {isam_err::marked_corrupt, not_marked_corrupt},
    {isam_err::bad_member, first_of_its_file},
    {isam_err::not_closed, closed_cleanly},
    {isam_err::bad_key_type, key_types_known},
};

// The nodes a file of `e`'s size can hold (an index file), bounding every walk along its
// links; 2 for a data file.
uint32_t walk_limit_of(const control_entry& e) {
  struct stat st;
  const uint64_t bytes =
      (::fstat(e.handle, &st) == 0 && st.st_size > 0) ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t node_size = get_u16(e.header + hdr::node_size);
  const uint64_t limit = e.is_index() && node_size > 0 ? bytes / node_size + 2 : 2;
  return static_cast<uint32_t>(std::min<uint64_t>(limit, 0xFFFFFFFFu));
}

}  // namespace

int isam_kit::state::open_file(int file, const std::string& name, uint16_t mode) {
  low_error = 0;
  if (file < 0 || file >= files) return low_error = isam_err::bad_file_number;
  control_entry& e = table[file];
  if (e.status != isam_file_status::free) return low_error = isam_err::file_in_use;
  if ((mode & isam_mode::exclusive) && (mode & isam_mode::no_rewrite))
    mode = static_cast<uint16_t>(mode & ~isam_mode::exclusive);
  e.name = name;
  e.cached_position = 0;
  e.stamp = 0;
  e.number = static_cast<int16_t>(file);
  // The member number must read 0 while the entry serves as its own first entry.
  std::memset(e.header, 0, sizeof e.header);
  if (int rc = take_handle(e, mode)) return low_error = rc;
  int rc = read_headers(e);
  if (rc == 0) rc = check_headers(e);
  if (rc == 0) rc = store_mode(e, mode);
  if (rc != 0) return give_up_open(e, rc);
  mark_open(e);
  return 0;
}

int isam_kit::state::take_handle(control_entry& e, uint16_t mode) {
  const bool permanent = mode & isam_mode::permanent;
  if (!permanent && handles_held >= max_open_nonpermanent) release_handle();
  int fd = open_releasing(e.name);
  if (fd < 0) return isam_err::open_refused;
  if (!permanent) ++handles_held;
  e.handle = fd;
  e.open_mode = mode;
  return 0;
}

int isam_kit::state::give_up_open(control_entry& e, int code) {
  ::close(e.handle);
  e.handle = -1;
  if (!(e.open_mode & isam_mode::permanent)) --handles_held;
  return low_error = code;
}

int isam_kit::state::read_headers(control_entry& e) {
  uint8_t header[file_header_size];
  int rc = transfer(false, e, 0, header, sizeof header);
  if (rc != 0) return rc;
  std::memcpy(e.header, header, sizeof header);
  const int count = member_headers(e);
  if (e.number + count >= files) return isam_err::bad_file_number;
  for (int m = 1; m <= count; ++m)
    if (table[e.number + m].status != isam_file_status::free) return isam_err::file_in_use;
  for (int m = 1; m <= count; ++m) {
    rc = transfer(false, e, static_cast<uint32_t>(file_header_size * m),
                  table[e.number + m].header, file_header_size);
    if (rc != 0) return rc;
  }
  return 0;
}

int isam_kit::state::check_headers(const control_entry& e) {
  const opened_file f{{&e, static_cast<size_t>(member_headers(e)) + 1}, node_capacity, version};
  for (const header_check& check : header_checks)
    if (!check.passes(f)) return check.error;
  return 0;
}

int isam_kit::state::store_mode(control_entry& e, uint16_t mode) {
  if (e.type() == isam_file_type::variable)
    mode = static_cast<uint16_t>(mode | isam_mode::variable);
  e.open_mode = mode;
  if (get_u16(e.header + hdr::mode) == mode) return 0;
  put_u16(e.header + hdr::mode, mode);
  if (mode & isam_mode::no_rewrite) return 0;
  return rewrite_headers(e) ? 0 : isam_err::short_write;
}

bool isam_kit::state::rewrite_headers(const control_entry& e) {
  // The only write the kit makes. A copy that cannot be opened for writing is read as it is.
  int fd = open_handle(e.name, true);
  if (fd < 0) return true;
  bool ok = true;
  for (int m = 0; m <= member_headers(e) && ok; ++m) {
    off_t at = static_cast<off_t>(file_header_size) * m;
    ok = ::pwrite(fd, table[e.number + m].header, file_header_size, at) == file_header_size;
  }
  ::close(fd);
  return ok;
}

void isam_kit::state::mark_open(control_entry& e) {
  e.walk_limit = walk_limit_of(e);
  e.stamp = (e.open_mode & isam_mode::permanent) ? 0 : next_file_stamp();
  e.sequence_offset = 0;
  for (int m = 0; m <= member_headers(e); ++m) {
    control_entry& me = table[e.number + m];
    me.number = static_cast<int16_t>(e.number + m);
    if (m > 0) {
      me.handle = -1;
      me.name = e.name;
      me.open_mode = e.open_mode;
      me.stamp = 0;
    }
    me.status = isam_file_status::open;
    me.clear_current();
    me.has_record_key = false;
  }
}

int isam_kit::state::close_file(int file, uint16_t) {
  low_error = 0;
  if (file < 0 || file >= files) return low_error = isam_err::bad_file_number;
  control_entry& e = table[file];
  if (e.status == isam_file_status::free) return low_error = isam_err::not_open;
  if (e.member_number() > 0) return low_error = isam_err::bad_member;
  const int last = std::min(file + e.member_entries(), files - 1);
  const bool released = e.status == isam_file_status::released;
  for (int i = file; i <= last; ++i) table[i].status = isam_file_status::free;
  if (released) return 0;
  if (e.type() != isam_file_type::fixed)
    for (auto& b : nodes)
      if (b.file >= file && b.file <= last) b.file = -1;  // never modified: nothing to write
  int rc = ::close(e.handle);
  e.handle = -1;
  if (!(e.open_mode & isam_mode::permanent)) --handles_held;
  if (rc != 0) return low_error = isam_err::close_failed;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Record operations

int isam_kit::state::read_record_at(int key, uint32_t position, uint8_t* buffer,
                                    size_t size) {
  if (position == 0) return set_isam_error(low_error ? low_error : isam_err::no_key, key);
  int d = key >= 0 && key < isam_max_files ? index[key].data_file : -1;
  if (d < 0) return set_isam_error(isam_err::bad_file_number, key);
  int rc = read_fixed_part(d, position, buffer, size);
  if (rc != 0) return set_isam_error(rc, d);
  control_entry& de = table[d];
  size_t length = get_u16(de.header + hdr::record_length);
  if (de.type() == isam_file_type::fixed && length > 0 && buffer[0] == 0xFF)
    return set_isam_error(isam_err::record_deleted, d);
  current_record[d] = position;
  current_image[d].assign(buffer, buffer + length);
  return set_isam_error(0, 0);
}

int isam_kit::state::read_keyed_record(int key, uint32_t position, const uint8_t* found,
                                       uint8_t* buffer, size_t size) {
  int rc = read_record_at(key, position, buffer, size);
  if (rc == 0) {
    control_entry& x = table[key];
    std::memcpy(x.record_key, found, static_cast<size_t>(x.key_length()));
    x.has_record_key = true;
  }
  return rc;
}

// ---------------------------------------------------------------------------------------
// Set-up and file sets

int isam_kit::state::start_error(int buffers, int files_wanted, int sectors_wanted) {
  if (files_wanted > isam_max_files) return isam_err::too_many_files;
  low_error = 0;
  version = format_version;
  if (buffers < 3 || sectors_wanted < 1 || files_wanted < 0) return isam_err::bad_parameters;
  if (started) return isam_err::started_twice;
  return 0;
}

void isam_kit::state::start(int buffers, int files_wanted, int sectors_wanted) {
  buffer_count = buffers;
  files = files_wanted;
  sectors = sectors_wanted;
  node_capacity = sectors * 128;
  nodes.assign(static_cast<size_t>(buffers), cached_node{});
  for (auto& b : nodes) b.image.assign(static_cast<size_t>(node_capacity) + 68, 0);
  table.assign(static_cast<size_t>(files), control_entry{});
  node_clock = 0;
  file_clock = 0;
  handles_held = 0;
  last_internal = 0;
  node_reads = 0;
  seeks = 0;
  for (int i = 0; i < isam_max_files; ++i) {
    open_by_set[i] = false;
    current_record[i] = 0;
    current_image[i].clear();
    std::fill(std::begin(key_list[i]), std::end(key_list[i]), -1);
    index[i] = index_runtime{};
  }
  started = true;
}

bool isam_kit::state::run_free(int f, int k_count) const {
  if (f < 0 || f + k_count >= files || f + k_count >= isam_max_files) return false;
  for (int i = f; i <= f + k_count; ++i)
    if (table[i].status != isam_file_status::free) return false;
  return true;
}

int isam_kit::state::free_run(int wanted, int k_count) const {
  if (wanted >= 0) return run_free(wanted, k_count) ? wanted : -1;
  for (int c = 0; c <= files - k_count; ++c)
    if (run_free(c, k_count)) return c;
  return -1;
}

int isam_kit::state::open_set_files(const file_set_def& def, int f, int k_count) {
  std::string stem = def.stem ? def.stem : "";
  if (!def.whole_stem && stem.size() > max_name) stem.resize(max_name);
  int rc = open_file(f, stem + ".DAT", def.data_mode);
  if (rc != 0) return set_isam_error(rc, f);
  if (k_count == 0) return 0;
  rc = open_file(f + 1, stem + ".IDX", def.index_mode);
  if (rc == 0) return 0;
  close_file(f, def.data_mode);
  return set_isam_error(rc, f + 1);
}

int isam_kit::state::check_index_file(int f, int k_count) {
  if (k_count == 0) return 0;
  const control_entry& ix = table[f + 1];
  // Every index must be an index file's index: the file set's indexes are its members.
  if (!ix.is_index()) return set_isam_error(isam_err::bad_file_type, f + 1);
  if (ix.members() != k_count - 1) return set_isam_error(isam_err::member_mismatch, f);
  // A member's header must name its own place, or its nodes and its first entry would
  // be looked for elsewhere.
  for (int m = 1; m < k_count; ++m)
    if (table[f + 1 + m].member_number() != m) return set_isam_error(isam_err::bad_member, f + 1);
  return 0;
}

namespace {

// Whether an index definition's segments lie inside the record's fixed part and make up
// its key length (less the position suffix of an index with duplicates).
bool segments_make_key(const index_def& id, int record_length) {
  int sum = 0;
  bool fits = true;
  for (int j = 0; j < std::max<int>(id.segment_count, 0); ++j) {
    const key_segment& seg = id.segments[j];
    sum += seg.length;
    if (seg.offset < 0 || seg.length < 0 || seg.offset + seg.length > record_length)
      fits = false;
  }
  return fits && sum == (id.duplicates == 1 ? id.key_length - 4 : id.key_length);
}

}  // namespace

int isam_kit::state::load_indexes(const file_set_def& def, int f, int k_count) {
  const int record_length = get_u16(table[f].header + hdr::record_length);
  std::fill(std::begin(key_list[f]), std::end(key_list[f]), -1);
  for (int i = 0; i < k_count; ++i) {
    const int k = f + 1 + i;
    const index_def& id = def.indexes[i];
    if (id.segment_count > isam_max_segments)
      return set_isam_error(isam_err::too_many_segments, k);
    key_list[f][i] = k;
    take_index(id, f, k);
    // The keys are compared over the index header's key length, so the definition's
    // targets and key buffers must have that length.
    if (!segments_make_key(id, record_length) || table[k].key_length() != id.key_length)
      return set_isam_error(isam_err::key_mismatch, k);
  }
  return 0;
}

void isam_kit::state::take_index(const index_def& id, int f, int k) {
  index_runtime& rt = index[k];
  rt = index_runtime{};
  rt.data_file = f;
  rt.empty_char = id.empty_char;
  rt.null_key = id.null_key;
  const int n = std::max<int>(id.segment_count, 0);
  for (int j = 0; j < n; ++j) {
    const key_segment& seg = id.segments[j];
    rt.segments[j] = seg;
    // Mode 3 marks the record's sequence-number field.
    if ((seg.mode & 0x0F) == 3) table[f].sequence_offset = static_cast<int16_t>(seg.offset + 1);
  }
  if (n < isam_max_segments) rt.segments[n].offset = -1;
}

void isam_kit::state::enter_set(file_set_def& def, int f, int k_count) {
  open_by_set[f] = true;
  set_mode[f] = def.data_mode;
  if (k_count > 0) {
    open_by_set[f + 1] = true;
    set_mode[f + 1] = def.index_mode;
  }
  def.assigned_number = static_cast<int16_t>(f);
}

int isam_kit::state::abandon_set(file_set_def& def, int f, int k_count) {
  open_by_set[f] = false;
  if (k_count > 0) open_by_set[f + 1] = false;
  def.assigned_number = -1;
  const int code = isam_error, file = isam_error_file;
  close_file(f, def.data_mode);
  if (k_count > 0) close_file(f + 1, def.index_mode);
  for (int i = 0; i < k_count; ++i) index[f + 1 + i] = index_runtime{};
  std::fill(std::begin(key_list[f]), std::end(key_list[f]), -1);
  return set_isam_error(code, file);
}

// ---------------------------------------------------------------------------------------
// isam_kit

isam_kit::isam_kit() : s_(std::make_unique<state>()) {}

isam_kit::~isam_kit() {
  if (s_->started) close_all_files();
}

int isam_kit::isam_start(int buffers, int files, int sectors) {
  state& s = *s_;
  s.isam_error = 0;
  s.isam_error_file = 0;
  if (int rc = s.start_error(buffers, files, sectors)) return s.isam_error = rc;
  s.start(buffers, files, sectors);
  return 0;
}

int isam_kit::open_file_set(file_set_def& def) {
  state& s = *s_;
  s.set_isam_error(0, 0);
  def.assigned_number = -1;
  if (!s.started) return s.set_isam_error(isam_err::not_started, 0);
  const int k_count = std::max<int>(def.index_count, 0);
  const int f = s.free_run(def.data_file_number, k_count);
  if (f < 0) return s.set_isam_error(isam_err::file_in_use, 0);
  if (k_count > isam_max_indexes || (k_count > 0 && !def.indexes))
    return s.set_isam_error(isam_err::too_many_indexes, f);
  if (int rc = s.open_set_files(def, f, k_count)) return rc;
  if (s.check_index_file(f, k_count) != 0 || s.load_indexes(def, f, k_count) != 0)
    return s.abandon_set(def, f, k_count);
  s.enter_set(def, f, k_count);
  return 0;
}

int isam_kit::close_all_files() {
  state& s = *s_;
  if (!s.started) return 0;
  int first = 0;
  for (int f = 0; f < s.files && f < isam_max_files; ++f) {
    if (!s.open_by_set[f]) continue;
    int rc = s.close_file(f, s.set_mode[f]);
    if (rc == 0) {
      s.open_by_set[f] = false;
      s.current_record[f] = 0;
      s.current_image[f].clear();
    } else if (first == 0) {
      first = s.set_isam_error(rc, f);
    }
  }
  // Anything still holding a handle (a set that failed half way) is closed too.
  for (auto& e : s.table)
    if (e.handle >= 0) ::close(e.handle);
  s.nodes.clear();
  s.table.clear();
  s.files = 0;
  s.handles_held = 0;
  s.started = false;
  return first;
}

int isam_kit::seek_record_le(int key, const uint8_t* target, uint8_t* buffer,
                             size_t buffer_size) {
  state& s = *s_;
  uint8_t found[isam_max_key];
  uint32_t position = s.seek_key_le(key, target, found);
  return s.read_keyed_record(key, position, found, buffer, buffer_size);
}

int isam_kit::step_record_back(int key, uint8_t* buffer, size_t buffer_size) {
  state& s = *s_;
  if (!s.lookup_file(key)) return s.set_isam_error(s.low_error, key);
  int d = key < isam_max_files ? s.index[key].data_file : -1;
  if (d < 0 || s.current_record[d] == 0)
    return s.set_isam_error(isam_err::no_current_record, d < 0 ? key : d);
  uint8_t work[isam_work_key_size];
  // The key of the current record as it was read.
  std::vector<uint8_t> image = s.current_image[d];
  if (s.build_key(key, image.data(), image.size(), work, s.current_record[d]) == 0)
    return s.set_isam_error(s.low_error ? s.low_error : isam_err::no_key, key);
  uint8_t found[isam_max_key];
  uint32_t position = s.seek_key_before(key, work, found);
  const control_entry& x = s.table[key];
  // A record whose contents do not give back its key could lead the steps round in a
  // circle: each step must reach a key below the one before.
  if (position != 0 && x.has_record_key && s.compare(x, found, x.record_key) >= 0) {
    s.low_error = isam_err::broken_link;
    position = 0;
  }
  return s.read_keyed_record(key, position, found, buffer, buffer_size);
}

uint32_t isam_kit::seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer) {
  return s_->seek_key_ge(key, target, key_buffer);
}
uint32_t isam_kit::seek_key_exact(int key, const uint8_t* target) {
  return s_->seek_key_exact(key, target);
}
uint32_t isam_kit::seek_key_le(int key, const uint8_t* target, uint8_t* key_buffer) {
  return s_->seek_key_le(key, target, key_buffer);
}
uint32_t isam_kit::seek_key_after(int key, const uint8_t* target, uint8_t* key_buffer) {
  return s_->seek_key_after(key, target, key_buffer);
}
uint32_t isam_kit::seek_key_before(int key, const uint8_t* target, uint8_t* key_buffer) {
  return s_->seek_key_before(key, target, key_buffer);
}
uint32_t isam_kit::step_key_forward(int key, uint8_t* key_buffer) {
  return s_->step_key_forward(key, key_buffer);
}
uint32_t isam_kit::step_key_back(int key, uint8_t* key_buffer) {
  return s_->step_key_back(key, key_buffer);
}

int isam_kit::build_key(int key, const uint8_t* record, uint8_t* key_buffer,
                        uint32_t position) {
  state& s = *s_;
  control_entry* e = s.index_entry(key);
  if (!e) return 0;
  size_t length = get_u16(s.table[s.index[key].data_file].header + hdr::record_length);
  return s.build_key(key, record, length, key_buffer, position);
}

int isam_kit::read_var_record(int file, uint32_t position, uint8_t* buffer,
                              size_t buffer_size, size_t* length_out) {
  return s_->read_var_record(file, position, buffer, buffer_size, length_out);
}

int isam_kit::read_fixed_part(int file, uint32_t position, uint8_t* buffer,
                              size_t buffer_size) {
  return s_->read_fixed_part(file, position, buffer, buffer_size);
}

int isam_kit::read_span(int file, uint32_t start, uint8_t* buffer, size_t length, size_t* got) {
  *got = 0;
  control_entry* e = s_->lookup_file(file);
  if (!e) return s_->low_error;
  if (e->type() == isam_file_type::fixed) return s_->low_error = isam_err::not_variable;
  control_entry& owner = s_->first_of(*e);
  if (static_cast<int64_t>(start) != owner.cached_position) ++s_->seeks;
  const size_t done = move_bytes(owner.handle, false, start, buffer, length);
  owner.cached_position =
      done == length ? static_cast<int64_t>(start) + static_cast<int64_t>(done) : -1;
  *got = done;
  return 0;
}

int isam_kit::duplicate_handle(int file) {
  control_entry* e = s_->lookup_file(file);
  if (!e) return -1;
  return ::fcntl(s_->first_of(*e).handle, F_DUPFD_CLOEXEC, 0);
}

int isam_kit::read_slot_header(int file, uint32_t position, isam_slot_header* out) {
  state& s = *s_;
  control_entry* e = s.lookup_file(file);
  if (!e) return s.low_error;
  if (int rc = slot_access_error(*e, position, out != nullptr)) return s.low_error = rc;
  uint8_t head[var_header_size];
  int rc = s.transfer(false, s.first_of(*e), position - var_header_size, head, sizeof head);
  if (rc != 0) return rc;
  out->marker = get_u16(head);
  out->space = get_u16(head + 2);
  out->length = get_u16(head + 4);
  return 0;
}

int64_t isam_kit::file_size(int file) const {
  const state& s = *s_;
  if (!s.started || file < 0 || file >= s.files ||
      s.table[file].status == isam_file_status::free)
    return -1;
  const int first = file - s.table[file].member_number();
  if (first < 0 || first >= s.files) return -1;
  const control_entry& e = s.table[first];
  struct stat st;
  if (e.handle < 0 || ::fstat(e.handle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int isam_kit::low_level_error() const { return s_->low_error; }
int isam_kit::isam_error() const { return s_->isam_error; }
int isam_kit::isam_error_file() const { return s_->isam_error_file; }
int isam_kit::last_internal_error() const { return s_->last_internal; }

void isam_kit::set_fatal_sink(isam_fatal_sink sink, void* context) {
  s_->sink = sink;
  s_->sink_context = sink ? context : nullptr;
}

const uint8_t* isam_kit::file_header(int file) const {
  const state& s = *s_;
  if (!s.started || file < 0 || file >= s.files ||
      s.table[file].status == isam_file_status::free)
    return nullptr;
  return s.table[file].header;
}

uint64_t isam_kit::node_reads() const { return s_->node_reads; }
uint64_t isam_kit::seeks() const { return s_->seeks; }

int isam_kit::node_buffer_count() const { return static_cast<int>(s_->nodes.size()); }

isam_node_buffer_info isam_kit::node_buffer(int i) const {
  const state& s = *s_;
  if (i < 0 || i >= static_cast<int>(s.nodes.size())) return {0, -1, 0};
  return {s.nodes[i].position, s.nodes[i].file, s.nodes[i].stamp};
}

char isam_kit::file_status(int file) const {
  const state& s = *s_;
  if (!s.started || file < 0 || file >= s.files) return 0;
  return static_cast<char>(s.table[file].status);
}

uint16_t isam_kit::file_stamp(int file) const {
  const state& s = *s_;
  if (!s.started || file < 0 || file >= s.files) return 0;
  return s.table[file].stamp;
}

void isam_kit::set_stamp_counters(uint16_t node_counter, uint16_t file_counter) {
  s_->node_clock = node_counter;
  s_->file_clock = file_counter;
}

}  // namespace tx
