// The ISAM kit's index level: the node cache, key comparison, the B-link search from the
// root to a leaf and along the leaves, the key operations, and building a key from a
// record.
//
// Index file: the file header (isam.cc) for the first index at offset 0 and one for each
// member index m at 64 * m; each index names its own root, key length, key type,
// duplicates flag and leaf high-key slot H. All indexes share the first header's node size
// and are read through the first index's handle.
//
// Node: node-size bytes at its position, little-endian.
//
//   Offset Width  Field
//   0      4      right neighbour on the same level, 0 = none
//   4      4      left neighbour on the same level, 0 = none
//   8      2 s    number of keys n
//   10     2      - bytes of the entry area in use
//   12     1      leaf flag: 1 leaf, anything else non-leaf
//   13     1 s    member number of the owning index
//   14     ...    entry area
//
// Entries, by layout kind (the duplicates flag is tested for 1):
//
//   kind 1  leaf or non-leaf without duplicates   pointer (4), key
//   kind 0  leaf with duplicates                  key; its last 4 bytes the record
//                                                 position, most significant first
//   kind 3  non-leaf with duplicates              pointer (4), key (position suffix as 0)
//
// A leaf's pointer is a record position in the data file, a non-leaf's the child node.
// Each non-leaf key bounds its child's subtree from above.
//
// Uncompressed (key type without 0x04 and 0x08): entry i at area offset (i - 1) * E,
// E = key length (+ 4 for kinds 1 and 3).
// Compressed: entries decoded in order, each
//   [pointer (4), kinds 1, 3] [L (1), bit 0x04: leading bytes shared with the previous
//   key] [T (1), bit 0x08: trailing spaces removed] [B - L - T stored bytes]
//   [position suffix (4), kinds 0, 3]
// where B is the key length (kind 1) or the key length - 4 (kinds 0, 3).
//
// Leaf high key: the greatest key the leaf may hold, uncompressed and of full key length,
// at area offset (H - 1) * S (+ 4 for kinds 1 and 3), S = key length + one byte per
// compression bit (+ 4 for kinds 1 and 3). The rightmost leaf's high key is all 0xFF.
//
// Every offset and count read from a node is checked against the node image before use;
// every walk along links is bounded by the number of nodes the file can hold, and every
// step checks that the keys keep their order, so a damaged or cycling index ends a walk
// with an error instead of looping.
#include <algorithm>
#include <cstring>

#include "filebase/isam.h"
#include "filebase/isam_state.h"

namespace tx {

namespace {

// Internal error numbers: broken invariants of an index, mostly damaged nodes.
constexpr int ie_binary_search = 207;
constexpr int ie_no_child = 209;
constexpr int ie_compare_method = 210;
constexpr int ie_negative_count = 211;
constexpr int ie_descend_slot = 214;
constexpr int ie_descend_zero = 215;
constexpr int ie_segment_mode = 226;
constexpr int ie_member = 231;
constexpr int ie_key_slot = 232;
constexpr int ie_compression = 233;
constexpr int ie_node_zero = 237;

constexpr int search_right = -1;
constexpr int search_absent = -2;
constexpr int search_failed = -3;

bool method_valid(const control_entry& index) {
  int method = index.header[hdr::key_type] & ~0x10;
  return method == 0 || method == 4 || method == 8 || method == 12 || method == 1;
}

int compression_bytes(int compression) {
  return ((compression & 0x04) ? 1 : 0) + ((compression & 0x08) ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Node cache

uint16_t isam_kit::state::next_node_stamp() {
  ++node_clock;
  if (node_clock == 0) {
    uint16_t m = 0;
    for (auto& b : nodes)
      if (b.stamp != 0 && (m == 0 || b.stamp < m)) m = b.stamp;
    if (m == 0) m = 1;
    for (auto& b : nodes)
      if (b.stamp != 0) b.stamp = static_cast<uint16_t>(b.stamp - (m - 1));
    node_clock = static_cast<uint16_t>(0x10000 - m + 1);
  }
  return node_clock;
}

cached_node* isam_kit::state::get_node(uint32_t position, control_entry& index) {
  if (position == 0) {
    internal_error(ie_node_zero);
    return nullptr;
  }
  for (auto& b : nodes)
    if (b.file == index.number && b.position == position) {
      b.stamp = next_node_stamp();
      return &b;
    }
  cached_node* victim = &nodes[0];
  for (auto& b : nodes)
    if (b.stamp < victim->stamp) victim = &b;
  cached_node& b = *victim;
  b.file = -1;
  b.position = position;
  b.modified = 'n';
  b.key_length = index.key_length();
  b.compression = index.header[hdr::key_type] & 0x0C;
  b.k = 0;
  b.offset = b.size = b.trailing = 0;
  b.stamp = next_node_stamp();
  control_entry& owner = first_of(index);
  int node_size = get_u16(owner.header + hdr::node_size);
  if (transfer(false, owner, position, b.image.data(), static_cast<size_t>(node_size)) != 0)
    return nullptr;
  ++node_reads;
  b.image_size = node_size;
  const uint8_t* h = b.image.data();
  b.right = get_u32(h);
  b.left = get_u32(h + 4);
  b.count = get_i16(h + 8);
  b.leaf = h[12];
  b.member = static_cast<int8_t>(h[13]);
  if (b.member != index.member_number()) {
    internal_error(ie_member);
    return nullptr;
  }
  bool duplicates = index.header[hdr::duplicates] == 1;
  if (b.leaf == 1) {
    b.kind = duplicates ? 0 : 1;
    b.slot_limit = get_i16(index.header + hdr::leaf_slots);
    b.fill_limit = get_i16(index.header + hdr::leaf_fill);
  } else {
    b.kind = duplicates ? 3 : 1;
    b.slot_limit = get_i16(index.header + hdr::nonleaf_slots);
    b.fill_limit = get_i16(index.header + hdr::nonleaf_fill);
  }
  b.file = index.number;
  return &b;
}

// ---------------------------------------------------------------------------------------
// Entries of a node

// Key i (1-based) of the node in full, or null after an internal error. A compressed node
// keeps the decoded key in its decode state.
const uint8_t* isam_kit::state::key_at(cached_node& node, int i) {
  if (i <= 0 || i > node.count + 1) {
    internal_error(ie_key_slot);
    return nullptr;
  }
  const int klen = node.key_length;
  const int pointer = node.kind != 0 ? 4 : 0;
  const int end = node.image_size;
  if (node.kind != 1 && klen < 4) {
    internal_error(ie_compression);
    return nullptr;
  }
  if (node.compression == 0) {
    int size = klen + pointer;
    int64_t off = node_header_size + static_cast<int64_t>(i - 1) * size;
    if (off + size > end) {
      internal_error(ie_key_slot);
      return nullptr;
    }
    return node.image.data() + off + pointer;
  }
  if (i == node.k) return node.key;
  int j = 1;
  int off = node_header_size;
  if (node.k > 0 && i > node.k) {
    j = node.k + 1;
    off = node.offset + node.size;
  } else {
    std::memset(node.key, 0, sizeof node.key);
  }
  const int body = node.kind == 1 ? klen : klen - 4;
  const uint8_t* img = node.image.data();
  for (; j <= i; ++j) {
    int p = off;
    auto fail = [&](int code) {
      node.k = 0;
      internal_error(code);
      return nullptr;
    };
    p += pointer;
    int lead = 0, trail = 0;
    if (node.compression & 0x04) {
      if (p + 1 > end) return fail(ie_key_slot);
      lead = img[p++];
    }
    if (node.compression & 0x08) {
      if (p + 1 > end) return fail(ie_key_slot);
      trail = img[p++];
    }
    if (lead + trail > body) return fail(ie_compression);
    int stored = body - lead - trail;
    int suffix = node.kind == 1 ? 0 : 4;
    if (p + stored + suffix > end) return fail(ie_key_slot);
    std::memcpy(node.key + lead, img + p, static_cast<size_t>(stored));
    std::memset(node.key + lead + stored, ' ', static_cast<size_t>(trail));
    p += stored;
    if (suffix) {
      std::memcpy(node.key + body, img + p, 4);
      p += 4;
    }
    node.k = j;
    node.offset = off;
    node.size = p - off;
    node.trailing = trail;
    off = p;
  }
  return node.key;
}

// The 4 bytes before key i (kinds 1 and 3): the pointer of the entry.
static const uint8_t* entry_pointer(cached_node& node, const uint8_t* key) {
  if (node.compression == 0) return key - 4;
  return node.image.data() + node.offset;
}

bool isam_kit::state::record_of(cached_node& node, int i, uint32_t* position) {
  const uint8_t* key = key_at(node, i);
  if (!key) return false;
  if (node.kind == 0)
    *position = get_u32_be(key + node.key_length - 4);
  else
    *position = get_u32(entry_pointer(node, key));
  return true;
}

bool isam_kit::state::child_of(cached_node& node, int i, uint32_t* position) {
  if (node.kind == 0) {
    internal_error(ie_no_child);
    return false;
  }
  const uint8_t* key = key_at(node, i);
  if (!key) return false;
  *position = get_u32(entry_pointer(node, key));
  return true;
}

const uint8_t* isam_kit::state::high_key(cached_node& node) {
  const int pointer = node.kind != 0 ? 4 : 0;
  const int slot = node.key_length + compression_bytes(node.compression) + pointer;
  int64_t off = node_header_size + static_cast<int64_t>(node.slot_limit - 1) * slot + pointer;
  if (node.slot_limit < 1 || off + node.key_length > node.image_size) {
    internal_error(ie_key_slot);
    return nullptr;
  }
  return node.image.data() + off;
}

// Compares target with key over the index's key length by its key type; only the sign
// of the result counts. The method is checked by index_entry before any search.
int isam_kit::state::compare(const control_entry& index, const uint8_t* target,
                             const uint8_t* key) {
  const int klen = index.key_length();
  if ((index.header[hdr::key_type] & ~0x10) == 1) {
    for (int j = klen - 1; j >= 0; --j)
      if (target[j] != key[j]) return static_cast<int>(target[j]) - static_cast<int>(key[j]);
    return 0;
  }
  for (int j = 0; j < klen; ++j)
    if (target[j] != key[j]) return target[j] > key[j] ? j + 1 : -(j + 1);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Search

int isam_kit::state::search_node(cached_node& node, control_entry& index,
                                 const uint8_t* target, search_mode mode) {
  auto move_right = [&]() {
    last_compare = 1;
    last_slot = 0;
    return search_right;
  };
  const int n = node.count;
  const bool leaf = node.leaf == 1;
  if (leaf) {
    const uint8_t* high = high_key(node);
    if (!high) return search_failed;
    if (compare(index, target, high) > 0) return move_right();
    if (mode == search_mode::at_least && n == 0 && node.right != 0) return move_right();
  } else if (node.compression == 0 && n > 0) {
    const uint8_t* last = key_at(node, n);
    if (!last) return search_failed;
    if (compare(index, target, last) > 0) return move_right();
  }
  if (n <= 0) {
    last_slot = 0;
    last_compare = -1;
    return search_absent;
  }
  int start = 1;
  if (node.compression == 0) {
    int lo = 1, hi = n;
    while (hi - lo + 1 > 3) {
      int mid = lo + (hi - lo + 1) / 2;
      const uint8_t* key = key_at(node, mid);
      if (!key) return search_failed;
      int c = compare(index, target, key);
      if (c > 0) {
        lo = mid + 1;
      } else if (c == 0) {
        last_compare = 0;
        last_slot = mid;
        return mid;
      } else {
        hi = mid;
      }
    }
    if (lo > hi) {
      internal_error(ie_binary_search);
      return search_failed;
    }
    start = lo;
  } else if (node.k > 0 && node.k <= n) {
    int c = compare(index, target, node.key);
    if (c > 0) {
      start = node.k + 1;
    } else if (c == 0) {
      last_compare = 0;
      last_slot = node.k;
      return node.k;
    }
  }
  int last_greater = 0;
  for (int s = start; s <= n; ++s) {
    const uint8_t* key = key_at(node, s);
    if (!key) return search_failed;
    int c = compare(index, target, key);
    if (c > 0) {
      last_greater = c;
      continue;
    }
    last_compare = c;
    last_slot = s;
    if (c == 0) return s;
    return mode == search_mode::exact ? search_absent : s;
  }
  if (mode == search_mode::at_least && node.right != 0) return move_right();
  if (node.compression != 0 && !leaf) return move_right();
  last_slot = n + 1;
  last_compare = last_greater;
  return search_absent;
}

uint32_t isam_kit::state::find_key(control_entry& index, const uint8_t* target,
                                   search_mode mode) {
  last_leaf = 0;
  last_slot = 0;
  std::memset(found_key, 0, sizeof found_key);
  uint32_t position = get_u32(index.header + hdr::root);
  if (position == 0) return 0;
  const uint32_t limit = first_of(index).walk_limit;
  uint32_t visits = 0;
  auto too_long = [&]() {
    if (++visits <= limit) return false;
    low_error = isam_err::broken_link;
    return true;
  };
  cached_node* node = nullptr;
  for (;;) {
    if (position == 0) {
      internal_error(ie_descend_zero);
      return 0;
    }
    if (too_long()) return 0;
    node = get_node(position, index);
    if (!node) return 0;
    if (node->leaf == 1) break;
    int r = search_node(*node, index, target, search_mode::descend);
    if (r == search_failed) return 0;
    if (r == search_right) {
      position = node->right;
    } else if (r == search_absent) {
      internal_error(ie_descend_slot);
      return 0;
    } else if (!child_of(*node, r, &position)) {
      return 0;
    }
  }
  search_position = position;
  int r = search_node(*node, index, target, mode);
  while (r == search_right) {
    position = node->right;
    if (too_long()) return 0;
    node = get_node(position, index);
    if (!node) return 0;
    search_position = position;
    r = search_node(*node, index, target, mode);
  }
  if (r == search_failed) {
    last_slot = 0;
    return 0;
  }
  last_leaf = position;
  if (r == search_absent) return 0;
  uint32_t record = 0;
  const uint8_t* key = key_at(*node, r);
  if (!key || !record_of(*node, r, &record)) {
    last_leaf = 0;
    last_slot = 0;
    return 0;
  }
  std::memcpy(found_key, key, static_cast<size_t>(index.key_length()));
  return record;
}

// ---------------------------------------------------------------------------------------
// Key operations

control_entry* isam_kit::state::index_entry(int key) {
  control_entry* e = lookup_file(key);
  if (!e) return nullptr;
  if (first_of(*e).type() != 1 || key >= isam_max_files || index[key].data_file < 0) {
    low_error = isam_err::not_variable;
    return nullptr;
  }
  if (!method_valid(*e)) {
    internal_error(ie_compare_method);
    return nullptr;
  }
  return e;
}

uint32_t isam_kit::state::seek_key_exact(int key, const uint8_t* target) {
  control_entry* x = index_entry(key);
  if (!x) return 0;
  uint32_t position = find_key(*x, target, search_mode::exact);
  x->current_slot = static_cast<int16_t>(last_slot);
  x->current_node = last_leaf;
  std::memcpy(x->reference_key, target, static_cast<size_t>(x->key_length()));
  x->has_reference = last_leaf != 0;
  return position;
}

uint32_t isam_kit::state::seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) {
    key_buffer[0] = 0;
    return 0;
  }
  uint32_t position = find_key(*x, target, search_mode::at_least);
  if (position == 0) {
    x->current_slot = 0;
    x->current_node = 0;
    x->has_reference = false;
    key_buffer[0] = 0;
    return 0;
  }
  x->current_slot = static_cast<int16_t>(last_slot);
  x->current_node = last_leaf;
  size_t klen = static_cast<size_t>(x->key_length());
  std::memcpy(key_buffer, found_key, klen);
  std::memcpy(x->reference_key, found_key, klen);
  x->has_reference = true;
  return position;
}

uint32_t isam_kit::state::seek_key_after(int key, const uint8_t* target, uint8_t* key_buffer) {
  uint32_t position = seek_key_ge(key, target, key_buffer);
  if (position != 0 && last_compare == 0) return step_key_forward(key, key_buffer);
  return position;
}

uint32_t isam_kit::state::seek_key_before(int key, const uint8_t* target,
                                          uint8_t* key_buffer) {
  if (seek_key_exact(key, target) == 0 && low_error != 0) {
    key_buffer[0] = 0;
    return 0;
  }
  return step_key_back(key, key_buffer);
}

uint32_t isam_kit::state::seek_key_le(int key, const uint8_t* target, uint8_t* key_buffer) {
  uint32_t position = seek_key_exact(key, target);
  if (position != 0) {
    std::memcpy(key_buffer, target, static_cast<size_t>(table[key].key_length()));
    return position;
  }
  if (low_error != 0) {
    key_buffer[0] = 0;
    return 0;
  }
  return step_key_back(key, key_buffer);
}

uint32_t isam_kit::state::step_key_forward(int key, uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) {
    key_buffer[0] = 0;
    return 0;
  }
  return step_forward(*x, key_buffer);
}

uint32_t isam_kit::state::step_key_back(int key, uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) {
    key_buffer[0] = 0;
    return 0;
  }
  return step_back(*x, key_buffer);
}

// Makes key `slot` of `node` the index's current key, checking that it lies beyond the
// previous one in the walk's direction (direction +1 forward, -1 back). Its record
// position, or 0 with the index ended.
static uint32_t take_key(isam_kit::state& s, control_entry& x, cached_node& node, int slot,
                         int direction, uint8_t* key_buffer) {
  const uint8_t* key = s.key_at(node, slot);
  uint32_t record = 0;
  if (!key || !s.record_of(node, slot, &record)) {
    key_buffer[0] = 0;
    return 0;
  }
  size_t klen = static_cast<size_t>(x.key_length());
  if (x.has_reference && s.compare(x, key, x.reference_key) * direction <= 0) {
    // Keys out of order: a link leads back into keys already passed.
    s.low_error = isam_err::broken_link;
    x.current_node = 0;
    x.current_slot = 0;
    x.has_reference = false;
    key_buffer[0] = 0;
    return 0;
  }
  x.current_slot = static_cast<int16_t>(slot);
  std::memcpy(key_buffer, key, klen);
  std::memcpy(x.reference_key, key, klen);
  x.has_reference = true;
  return record;
}

uint32_t isam_kit::state::step_forward(control_entry& x, uint8_t* key_buffer) {
  const uint32_t limit = first_of(x).walk_limit;
  for (uint32_t visits = 0; x.current_node != 0; ++visits) {
    if (visits > limit) {
      low_error = isam_err::broken_link;
      break;
    }
    cached_node* node = get_node(x.current_node, x);
    if (!node) {
      key_buffer[0] = 0;
      return 0;
    }
    if (x.current_slot < node->count)
      return take_key(*this, x, *node, x.current_slot + 1, +1, key_buffer);
    x.current_node = node->right;
    x.current_slot = 0;
  }
  x.current_node = 0;
  x.current_slot = 0;
  x.has_reference = false;
  key_buffer[0] = 0;
  return 0;
}

uint32_t isam_kit::state::step_back(control_entry& x, uint8_t* key_buffer) {
  const uint32_t limit = first_of(x).walk_limit;
  for (uint32_t visits = 0; x.current_node != 0; ++visits) {
    if (visits > limit) {
      low_error = isam_err::broken_link;
      break;
    }
    const uint32_t here = x.current_node;
    cached_node* node = get_node(here, x);
    if (!node) {
      key_buffer[0] = 0;
      return 0;
    }
    if (x.current_slot > 1)
      return take_key(*this, x, *node, x.current_slot - 1, -1, key_buffer);
    x.current_node = node->left;
    x.current_slot = 0;
    if (x.current_node == 0) break;
    node = get_node(x.current_node, x);
    if (!node) {
      key_buffer[0] = 0;
      return 0;
    }
    if (node->right != here) {
      low_error = isam_err::broken_link;
      break;
    }
    if (node->count < 0) {
      internal_error(ie_negative_count);
      break;
    }
    x.current_slot = node->count;
    if (node->count > 0) return take_key(*this, x, *node, node->count, -1, key_buffer);
  }
  x.current_node = 0;
  x.current_slot = 0;
  x.has_reference = false;
  key_buffer[0] = 0;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Keys from records

int isam_kit::state::build_key(int key, const uint8_t* record, size_t record_size,
                               uint8_t* key_buffer, uint32_t position) {
  const index_runtime& rt = index[key];
  const control_entry& x = table[key];
  int out = 0;
  for (int j = 0; j < isam_max_segments; ++j) {
    const key_segment& seg = rt.segments[j];
    if (seg.offset == -1) break;
    int mode = seg.mode & 0x0F;
    if (mode == 6 || mode == 7 || mode > 9 || seg.offset < 0 || seg.length < 0 ||
        static_cast<size_t>(seg.offset) + static_cast<size_t>(seg.length) > record_size ||
        out + seg.length > isam_max_key) {
      internal_error(ie_segment_mode);
      return 0;
    }
    const uint8_t* src = record + seg.offset;
    uint8_t* dst = key_buffer + out;
    for (int b = 0; b < seg.length; ++b) {
      uint8_t c = mode == 1 ? src[seg.length - 1 - b] : src[b];
      if (mode == 2 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      if (seg.mode & 0x10) c = static_cast<uint8_t>(~c);
      dst[b] = c;
    }
    out += seg.length;
  }
  const int segment_part = out;
  if (x.header[hdr::duplicates] != 0) {
    key_buffer[out++] = static_cast<uint8_t>(position >> 24);
    key_buffer[out++] = static_cast<uint8_t>(position >> 16);
    key_buffer[out++] = static_cast<uint8_t>(position >> 8);
    key_buffer[out++] = static_cast<uint8_t>(position);
  }
  if (rt.null_key == 1 &&
      std::all_of(key_buffer, key_buffer + segment_part,
                  [&](uint8_t c) { return c == rt.empty_char; }))
    return 0;
  return out;
}

}  // namespace tx
