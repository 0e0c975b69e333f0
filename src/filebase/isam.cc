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

#include "filebase/isam_state.h"
#include "platform/host_path.h"

namespace tx {

namespace {

constexpr size_t max_name = 64;  // characters of a stem that are used
constexpr uint16_t marker_in_use = 0xFAFA;
constexpr uint16_t marker_free = 0xFDFD;
constexpr uint16_t marker_other = 0xFBFB;
constexpr int var_header_size = 6;

void default_sink(void*, int code) {
  std::printf("\nISAM fatal error #%d.\n", code);
  std::fputs("\a\a\a\a\a\a\a\a\a\a\a\a\a\a", stdout);
  std::fflush(stdout);
}

int open_handle(const std::string& name, bool writable) {
  std::string path = host_path(name);
  return ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

// Reads or writes exactly `length` bytes at file offset `offset`, one positioned call per
// piece (no seek); the count moved.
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

}  // namespace

// ---------------------------------------------------------------------------------------
// Errors and look-up

void isam_kit::state::internal_error(int code) {
  last_internal = code;
  low_error = code;
  (sink ? sink : default_sink)(sink_context, code);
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
  if (e.status == 'n') {
    low_error = isam_err::not_open;
    return nullptr;
  }
  if (e.status == 'v') {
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
  if (position == 0) return low_error = isam_err::position_zero;
  if (!buffer) return low_error = isam_err::no_buffer;
  if (e->type() == 0) return low_error = isam_err::not_variable;
  if (position < var_header_size) return low_error = isam_err::seek_failed;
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
  uint16_t marker = get_u16(head);
  uint16_t length = get_u16(head + 4);
  if (marker != marker_in_use && marker != marker_free && marker != marker_other)
    return low_error = isam_err::bad_record_header;
  if (length > size) return low_error = isam_err::record_too_long;
  if (length == 0) return low_error = isam_err::record_empty;
  if (marker != marker_in_use) return low_error = isam_err::record_not_in_use;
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
// Opening and closing files

bool isam_kit::state::release_handle() {
  int victim = -1;
  for (int i = 0; i < files; ++i) {
    control_entry& e = table[i];
    if (e.status != 'y' || e.member_number() != 0 || (e.open_mode & isam_mode::permanent) ||
        e.stamp == 0)
      continue;
    if (victim < 0 || e.stamp <= table[victim].stamp) victim = i;
  }
  if (victim < 0) return false;
  control_entry& v = table[victim];
  int last = victim + (v.type() == 1 ? v.members() : 0);
  close_file(victim, v.open_mode);
  for (int i = victim; i <= last && i < files; ++i) table[i].status = 'v';
  v.stamp = 0;
  return true;
}

int isam_kit::state::reopen(control_entry& first) {
  int fd = open_handle(first.name, false);
  if (fd < 0 && release_handle()) fd = open_handle(first.name, false);
  if (fd < 0) return isam_err::reopen_failed;
  first.handle = fd;
  first.cached_position = 0;
  if (!(first.open_mode & isam_mode::permanent)) ++handles_held;
  int last = first.number + (first.type() == 1 ? first.members() : 0);
  for (int i = first.number; i <= last && i < files; ++i) table[i].status = 'y';
  return 0;
}

int isam_kit::state::open_file(int file, const std::string& name, uint16_t mode) {
  low_error = 0;
  if (file < 0 || file >= files) return low_error = isam_err::bad_file_number;
  control_entry& e = table[file];
  if (e.status != 'n') return low_error = isam_err::file_in_use;
  if ((mode & isam_mode::exclusive) && (mode & isam_mode::no_rewrite))
    mode = static_cast<uint16_t>(mode & ~isam_mode::exclusive);
  e.name = name;
  e.cached_position = 0;
  e.stamp = 0;
  e.number = static_cast<int16_t>(file);
  std::memset(e.header, 0, sizeof e.header);
  // The member number must read 0 while the entry serves as its own first entry.
  bool permanent = mode & isam_mode::permanent;
  if (!permanent && handles_held >= max_open_nonpermanent) release_handle();
  int fd = open_handle(name, false);
  if (fd < 0 && release_handle()) fd = open_handle(name, false);
  if (fd < 0) return low_error = isam_err::open_refused;
  if (!permanent) ++handles_held;
  e.handle = fd;
  e.open_mode = mode;

  auto fail = [&](int code) {
    ::close(fd);
    e.handle = -1;
    if (!permanent) --handles_held;
    return low_error = code;
  };

  uint8_t header[file_header_size];
  int rc = transfer(false, e, 0, header, sizeof header);
  if (rc != 0) return fail(rc);
  std::memcpy(e.header, header, sizeof header);
  int16_t type = e.type();
  int members = e.members();
  if (type == 1 && members <= isam_max_members) {
    if (file + members >= files) return fail(isam_err::bad_file_number);
    for (int m = 1; m <= members; ++m)
      if (table[file + m].status != 'n') return fail(isam_err::file_in_use);
    for (int m = 1; m <= members; ++m) {
      control_entry& me = table[file + m];
      rc = transfer(false, e, static_cast<uint32_t>(file_header_size * m), me.header,
                    file_header_size);
      if (rc != 0) return fail(rc);
    }
  }
  int count = (type == 1 && members <= isam_max_members) ? members : 0;
  int node_size = get_u16(header + hdr::node_size);
  uint8_t flag = header[hdr::update_flag];

  if (type != 0 && type != 1 && type != 2) return fail(isam_err::bad_file_type);
  if (node_size > node_capacity) return fail(isam_err::node_too_big);
  // An index node must at least hold its node header.
  if (type == 1 && node_size < node_header_size) return fail(isam_err::node_too_big);
  if (get_u16(header + hdr::version) != version) return fail(isam_err::bad_version);
  for (int m = 0; m <= count; ++m)
    if (table[file + m].key_length() > isam_max_key) return fail(isam_err::key_too_long);
  if (flag == 'c') return fail(isam_err::marked_corrupt);
  if (members > isam_max_members || e.member_number() != 0) return fail(isam_err::bad_member);
  if (flag != 0 || (type != 1 && members != 0)) return fail(isam_err::not_closed);
  for (int m = 0; m <= count; ++m) {
    uint8_t kt = table[file + m].header[hdr::key_type];
    if (kt == 2 || kt == 3) return fail(isam_err::bad_key_type);
  }

  if (type == 2) mode = static_cast<uint16_t>(mode | isam_mode::variable);
  e.open_mode = mode;
  if (get_u16(header + hdr::mode) != mode) {
    put_u16(e.header + hdr::mode, mode);
    if (!(mode & isam_mode::no_rewrite)) {
      // The only write the kit makes: the headers with the new mode word. A copy that
      // cannot be opened for writing is read as it is.
      int wfd = open_handle(name, true);
      if (wfd >= 0) {
        bool ok = true;
        for (int m = 0; m <= count && ok; ++m) {
          off_t at = static_cast<off_t>(file_header_size) * m;
          ok = ::pwrite(wfd, table[file + m].header, file_header_size, at) == file_header_size;
        }
        ::close(wfd);
        if (!ok) return fail(isam_err::short_write);
      }
    }
  }

  struct stat st;
  uint64_t bytes = (::fstat(fd, &st) == 0 && st.st_size > 0) ? static_cast<uint64_t>(st.st_size) : 0;
  uint64_t limit = type == 1 && node_size > 0 ? bytes / static_cast<uint64_t>(node_size) + 2 : 2;
  e.walk_limit = static_cast<uint32_t>(std::min<uint64_t>(limit, 0xFFFFFFFFu));
  e.stamp = permanent ? 0 : next_file_stamp();
  e.sequence_offset = 0;
  for (int m = 0; m <= count; ++m) {
    control_entry& me = table[file + m];
    me.number = static_cast<int16_t>(file + m);
    if (m > 0) {
      me.handle = -1;
      me.name = name;
      me.open_mode = mode;
      me.stamp = 0;
    }
    me.status = 'y';
    me.current_node = 0;
    me.current_slot = 0;
    me.has_reference = false;
    me.has_record_key = false;
  }
  return 0;
}

int isam_kit::state::close_file(int file, uint16_t) {
  low_error = 0;
  if (file < 0 || file >= files) return low_error = isam_err::bad_file_number;
  control_entry& e = table[file];
  if (e.status == 'n') return low_error = isam_err::not_open;
  if (e.member_number() > 0) return low_error = isam_err::bad_member;
  int last = file + (e.type() == 1 ? e.members() : 0);
  if (last >= files) last = files - 1;
  if (e.status == 'v') {
    for (int i = file; i <= last; ++i) table[i].status = 'n';
    return 0;
  }
  if (e.type() != 0)
    for (auto& b : nodes)
      if (b.file >= file && b.file <= last) b.file = -1;  // never modified: nothing to write
  for (int i = file; i <= last; ++i) table[i].status = 'n';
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
  if (position == 0) {
    isam_error = low_error ? low_error : isam_err::no_key;
    isam_error_file = key;
    return isam_error;
  }
  int d = key >= 0 && key < isam_max_files ? index[key].data_file : -1;
  if (d < 0) {
    isam_error = isam_err::bad_file_number;
    isam_error_file = key;
    return isam_error;
  }
  int rc = read_fixed_part(d, position, buffer, size);
  if (rc != 0) {
    isam_error = rc;
    isam_error_file = d;
    return rc;
  }
  control_entry& de = table[d];
  size_t length = get_u16(de.header + hdr::record_length);
  if (de.type() == 0 && length > 0 && buffer[0] == 0xFF) {
    isam_error = isam_err::record_deleted;
    isam_error_file = d;
    return isam_error;
  }
  current_record[d] = position;
  current_image[d].assign(buffer, buffer + length);
  isam_error = 0;
  isam_error_file = 0;
  return 0;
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
  int rc = 0;
  if (files > isam_max_files) {
    rc = isam_err::too_many_files;
  } else {
    s.low_error = 0;
    s.version = format_version;
    if (buffers < 3 || sectors < 1 || files < 0)
      rc = isam_err::bad_parameters;
    else if (s.started)
      rc = isam_err::started_twice;
  }
  if (rc != 0) {
    s.isam_error = rc;
    return rc;
  }
  s.buffer_count = buffers;
  s.files = files;
  s.sectors = sectors;
  s.node_capacity = sectors * 128;
  s.nodes.assign(static_cast<size_t>(buffers), cached_node{});
  for (auto& b : s.nodes) b.image.assign(static_cast<size_t>(s.node_capacity) + 68, 0);
  s.table.assign(static_cast<size_t>(files), control_entry{});
  s.node_clock = 0;
  s.file_clock = 0;
  s.handles_held = 0;
  s.last_internal = 0;
  s.node_reads = 0;
  s.seeks = 0;
  for (int i = 0; i < isam_max_files; ++i) {
    s.open_by_set[i] = false;
    s.current_record[i] = 0;
    s.current_image[i].clear();
    std::fill(std::begin(s.key_list[i]), std::end(s.key_list[i]), -1);
    s.index[i] = index_runtime{};
  }
  s.started = true;
  return 0;
}

int isam_kit::open_file_set(file_set_def& def) {
  state& s = *s_;
  s.isam_error = 0;
  s.isam_error_file = 0;
  def.assigned_number = -1;
  auto set_error = [&](int code, int file) {
    s.isam_error = code;
    s.isam_error_file = file;
    return code;
  };
  if (!s.started) return set_error(isam_err::not_started, 0);
  int k_count = def.index_count < 0 ? 0 : def.index_count;

  auto run_free = [&](int f) {
    if (f < 0 || f + k_count >= s.files || f + k_count >= isam_max_files) return false;
    for (int i = f; i <= f + k_count; ++i)
      if (s.table[i].status != 'n') return false;
    return true;
  };
  int f = -1;
  if (def.data_file_number >= 0) {
    if (run_free(def.data_file_number)) f = def.data_file_number;
  } else {
    for (int c = 0; c <= s.files - k_count; ++c)
      if (run_free(c)) {
        f = c;
        break;
      }
  }
  if (f < 0) return set_error(isam_err::file_in_use, 0);
  if (k_count > isam_max_indexes || (k_count > 0 && !def.indexes))
    return set_error(isam_err::too_many_indexes, f);

  std::string stem = def.stem ? def.stem : "";
  if (stem.size() > max_name) stem.resize(max_name);
  int rc = s.open_file(f, stem + ".DAT", def.data_mode);
  if (rc != 0) return set_error(rc, f);
  if (k_count > 0) {
    rc = s.open_file(f + 1, stem + ".IDX", def.index_mode);
    if (rc != 0) {
      s.close_file(f, def.data_mode);
      return set_error(rc, f + 1);
    }
  }

  auto unwind = [&]() {
    s.open_by_set[f] = false;
    if (k_count > 0) s.open_by_set[f + 1] = false;
    def.assigned_number = -1;
    int code = s.isam_error, file = s.isam_error_file;
    s.close_file(f, def.data_mode);
    if (k_count > 0) s.close_file(f + 1, def.index_mode);
    for (int i = 0; i < k_count; ++i) s.index[f + 1 + i] = index_runtime{};
    std::fill(std::begin(s.key_list[f]), std::end(s.key_list[f]), -1);
    s.isam_error = code;
    s.isam_error_file = file;
    return code;
  };

  if (k_count > 0) {
    control_entry& ix = s.table[f + 1];
    // Every index must be an index file's index: the file set's indexes are its members.
    if (ix.type() != 1) {
      set_error(isam_err::bad_file_type, f + 1);
      return unwind();
    }
    if (ix.members() != k_count - 1) {
      set_error(isam_err::member_mismatch, f);
      return unwind();
    }
    // A member's header must name its own place, or its nodes and its first entry would
    // be looked for elsewhere.
    for (int m = 1; m < k_count; ++m)
      if (s.table[f + 1 + m].member_number() != m) {
        set_error(isam_err::bad_member, f + 1);
        return unwind();
      }
    s.open_by_set[f + 1] = true;
  }
  s.open_by_set[f] = true;
  s.set_mode[f] = def.data_mode;
  if (k_count > 0) s.set_mode[f + 1] = def.index_mode;
  def.assigned_number = static_cast<int16_t>(f);

  control_entry& data = s.table[f];
  int record_length = get_u16(data.header + hdr::record_length);
  std::fill(std::begin(s.key_list[f]), std::end(s.key_list[f]), -1);
  for (int i = 0; i < k_count; ++i) {
    int k = f + 1 + i;
    const index_def& id = def.indexes[i];
    if (id.segment_count > isam_max_segments) {
      set_error(isam_err::too_many_segments, k);
      return unwind();
    }
    s.key_list[f][i] = k;
    index_runtime& rt = s.index[k];
    rt = index_runtime{};
    rt.data_file = f;
    rt.empty_char = id.empty_char;
    rt.null_key = id.null_key;
    int sum = 0;
    bool fits = true;
    int n = id.segment_count < 0 ? 0 : id.segment_count;
    for (int j = 0; j < n; ++j) {
      const key_segment& seg = id.segments[j];
      rt.segments[j] = seg;
      if ((seg.mode & 0x0F) == 3) data.sequence_offset = static_cast<int16_t>(seg.offset + 1);
      sum += seg.length;
      if (seg.offset < 0 || seg.length < 0 || seg.offset + seg.length > record_length)
        fits = false;
    }
    if (n < isam_max_segments) rt.segments[n].offset = -1;
    int wanted = id.duplicates == 1 ? id.key_length - 4 : id.key_length;
    // The keys are compared over the index header's key length, so the definition's
    // targets and key buffers must have that length; and every segment must lie inside
    // the record's fixed part.
    if (sum != wanted || !fits || s.table[k].key_length() != id.key_length) {
      set_error(isam_err::key_mismatch, k);
      return unwind();
    }
  }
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
      first = rc;
      s.isam_error = rc;
      s.isam_error_file = f;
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
  uint8_t work[isam_max_key];
  uint32_t position = s.seek_key_le(key, target, work);
  int rc = s.read_record_at(key, position, buffer, buffer_size);
  if (rc == 0) {
    control_entry& x = s.table[key];
    std::memcpy(x.record_key, work, static_cast<size_t>(x.key_length()));
    x.has_record_key = true;
  }
  return rc;
}

int isam_kit::step_record_back(int key, uint8_t* buffer, size_t buffer_size) {
  state& s = *s_;
  control_entry* e = s.lookup_file(key);
  if (!e) {
    s.isam_error = s.low_error;
    s.isam_error_file = key;
    return s.isam_error;
  }
  int d = key < isam_max_files ? s.index[key].data_file : -1;
  if (d < 0 || s.current_record[d] == 0) {
    s.isam_error = isam_err::no_current_record;
    s.isam_error_file = d < 0 ? key : d;
    return s.isam_error;
  }
  uint8_t work[isam_work_key_size];
  // The key of the current record as it was read.
  std::vector<uint8_t> image = s.current_image[d];
  int length = s.build_key(key, image.data(), image.size(), work, s.current_record[d]);
  if (length == 0) {
    s.isam_error = s.low_error ? s.low_error : isam_err::no_key;
    s.isam_error_file = key;
    return s.isam_error;
  }
  uint8_t found[isam_max_key];
  uint32_t position = s.seek_key_before(key, work, found);
  control_entry& x = s.table[key];
  // A record whose contents do not give back its key could lead the steps round in a
  // circle: each step must reach a key below the one before.
  if (position != 0 && x.has_record_key && s.compare(x, found, x.record_key) >= 0) {
    s.low_error = isam_err::broken_link;
    position = 0;
  }
  int rc = s.read_record_at(key, position, buffer, buffer_size);
  if (rc == 0) {
    std::memcpy(x.record_key, found, static_cast<size_t>(x.key_length()));
    x.has_record_key = true;
  }
  return rc;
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

int isam_kit::read_slot_header(int file, uint32_t position, isam_slot_header* out) {
  state& s = *s_;
  control_entry* e = s.lookup_file(file);
  if (!e) return s.low_error;
  if (position == 0) return s.low_error = isam_err::position_zero;
  if (!out) return s.low_error = isam_err::no_buffer;
  if (e->type() == 0) return s.low_error = isam_err::not_variable;
  if (position < var_header_size) return s.low_error = isam_err::seek_failed;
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
  if (!s.started || file < 0 || file >= s.files || s.table[file].status == 'n') return -1;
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
  if (!s.started || file < 0 || file >= s.files || s.table[file].status == 'n') return nullptr;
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
  return s.table[file].status;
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
