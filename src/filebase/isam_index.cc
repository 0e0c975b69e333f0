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

bool method_valid(const control_entry& index) {
  int method = index.header[hdr::key_type] & ~0x10;
  return method == 0 || method == 4 || method == 8 || method == 12 || method == 1;
}

int compression_bytes(int compression) {
  return ((compression & key_compression::leading) ? 1 : 0) +
         ((compression & key_compression::trailing) ? 1 : 0);
}

// The position an entry leads to: the pointer in front of its key, or (kind 0) the
// record position in the key's last 4 bytes, most significant first.
uint32_t entry_position(const cached_node& node, const uint8_t* entry, const uint8_t* key) {
  return node.has_pointer() ? get_u32(entry) : get_u32_be(key + node.key_length - 4);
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
    internal_error(isam_internal::node_zero);
    return nullptr;
  }
  for (auto& b : nodes)
    if (b.file == index.number && b.position == position) {
      b.stamp = next_node_stamp();
      return &b;
    }
  // The first buffer with the smallest stamp is reused.
  cached_node* victim = &nodes[0];
  for (auto& b : nodes)
    if (b.stamp < victim->stamp) victim = &b;
  return load_node(*victim, position, index) ? victim : nullptr;
}

bool isam_kit::state::load_node(cached_node& b, uint32_t position, control_entry& index) {
  b.file = -1;
  b.position = position;
  b.modified = 'n';
  b.key_length = index.key_length();
  b.compression = index.header[hdr::key_type] & key_compression::bits;
  b.k = 0;
  b.offset = b.size = b.trailing = 0;
  b.stamp = next_node_stamp();
  control_entry& owner = first_of(index);
  int node_size = get_u16(owner.header + hdr::node_size);
  if (transfer(false, owner, position, b.image.data(), static_cast<size_t>(node_size)) != 0)
    return false;
  ++node_reads;
  b.image_size = node_size;
  const uint8_t* h = b.image.data();
  b.right = get_u32(h);
  b.left = get_u32(h + 4);
  b.count = get_i16(h + 8);
  b.leaf = h[12];
  b.member = static_cast<int8_t>(h[13]);
  if (b.member != index.member_number()) {
    internal_error(isam_internal::member);
    return false;
  }
  set_layout(b, index);
  b.file = index.number;
  return true;
}

// The entry layout, slot limit and fill limit of a node's level.
void isam_kit::state::set_layout(cached_node& b, const control_entry& index) {
  bool duplicates = index.header[hdr::duplicates] == 1;
  if (b.is_leaf()) {
    b.layout = duplicates ? entry_layout::key_with_position : entry_layout::pointer_and_key;
    b.slot_limit = get_i16(index.header + hdr::leaf_slots);
    b.fill_limit = get_i16(index.header + hdr::leaf_fill);
  } else {
    b.layout =
        duplicates ? entry_layout::pointer_and_key_with_position : entry_layout::pointer_and_key;
    b.slot_limit = get_i16(index.header + hdr::nonleaf_slots);
    b.fill_limit = get_i16(index.header + hdr::nonleaf_fill);
  }
}

// ---------------------------------------------------------------------------------------
// Entries of a node

node_entry isam_kit::state::entry_at(cached_node& node, int i) {
  if (i <= 0 || i > node.count + 1) {
    internal_error(isam_internal::key_slot);
    return {};
  }
  if (node.has_suffix() && node.key_length < 4) {
    internal_error(isam_internal::compression);
    return {};
  }
  return node.compression == 0 ? plain_entry(node, i) : compressed_entry(node, i);
}

node_entry isam_kit::state::plain_entry(cached_node& node, int i) {
  const int pointer = node.has_pointer() ? 4 : 0;
  const int size = node.key_length + pointer;
  const int64_t off = node_header_size + static_cast<int64_t>(i - 1) * size;
  if (off + size > node.image_size) {
    internal_error(isam_internal::key_slot);
    return {};
  }
  const uint8_t* entry = node.image.data() + off;
  return {entry + pointer, entry_position(node, entry, entry + pointer)};
}

// Decodes entries in order up to entry i: onwards from the decoded one when i lies beyond
// it, else from the first.
node_entry isam_kit::state::compressed_entry(cached_node& node, int i) {
  if (i != node.k) {
    int j = 1;
    int off = node_header_size;
    if (node.k > 0 && i > node.k) {
      j = node.k + 1;
      off = node.offset + node.size;
    } else {
      std::memset(node.key, 0, sizeof node.key);
    }
    for (; j <= i; ++j) {
      if (!decode_entry(node, j, off)) return {};
      off = node.offset + node.size;
    }
  }
  return {node.key, entry_position(node, node.image.data() + node.offset, node.key)};
}

bool isam_kit::state::decode_entry(cached_node& node, int j, int off) {
  auto fail = [&](isam_internal::code code) {
    node.k = 0;
    internal_error(code);
    return false;
  };
  const int end = node.image_size;
  const int body = node.has_suffix() ? node.key_length - 4 : node.key_length;
  const uint8_t* img = node.image.data();
  int p = off + (node.has_pointer() ? 4 : 0);
  int lead = 0, trail = 0;
  if (node.compression & key_compression::leading) {
    if (p + 1 > end) return fail(isam_internal::key_slot);
    lead = img[p++];
  }
  if (node.compression & key_compression::trailing) {
    if (p + 1 > end) return fail(isam_internal::key_slot);
    trail = img[p++];
  }
  if (lead + trail > body) return fail(isam_internal::compression);
  const int stored = body - lead - trail;
  const int suffix = node.has_suffix() ? 4 : 0;
  if (p + stored + suffix > end) return fail(isam_internal::key_slot);
  std::memcpy(node.key + lead, img + p, static_cast<size_t>(stored));
  std::memset(node.key + lead + stored, ' ', static_cast<size_t>(trail));
  p += stored;
  std::memcpy(node.key + body, img + p, static_cast<size_t>(suffix));
  p += suffix;
  node.k = j;
  node.offset = off;
  node.size = p - off;
  node.trailing = trail;
  return true;
}

const uint8_t* isam_kit::state::high_key(cached_node& node) {
  const int pointer = node.has_pointer() ? 4 : 0;
  const int slot = node.key_length + compression_bytes(node.compression) + pointer;
  int64_t off = node_header_size + static_cast<int64_t>(node.slot_limit - 1) * slot + pointer;
  if (node.slot_limit < 1 || off + node.key_length > node.image_size) {
    internal_error(isam_internal::key_slot);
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

namespace {

// The nodes a walk along links may visit: as many as the file can hold. A walk that goes
// further runs in a circle.
struct walk_budget {
  uint32_t limit;
  uint32_t visits = 0;
  // Counts one visit; past the limit, sets the low-level error to broken_link and is true.
  bool spent(int& low_error) {
    if (++visits <= limit) return false;
    low_error = isam_err::broken_link;
    return true;
  }
};

// A node of the cache with the position it was read from; node null after a failure.
struct node_at {
  cached_node* node = nullptr;
  uint32_t position = 0;
};

// Where a scan of one node's slots begins, unless narrowing the slots already ended the
// search.
struct scan_start {
  int slot = 1;
  std::optional<node_search> ended;
};

constexpr node_search moved_right{node_outcome::move_right, 0, 1};
constexpr node_search search_failed{node_outcome::failed, 0, 0};

// Moving right before any slot is looked at: in a leaf when the target lies above its high
// key (or, searching at least, the leaf is empty and has a right neighbour); in an
// uncompressed non-leaf when the target lies above its last key.
std::optional<node_search> check_node_bounds(isam_kit::state& s, cached_node& node,
                                             const control_entry& index,
                                             const uint8_t* target, search_mode mode) {
  if (node.is_leaf()) {
    const uint8_t* high = s.high_key(node);
    if (!high) return search_failed;
    if (s.compare(index, target, high) > 0) return moved_right;
    if (mode == search_mode::at_least && node.count == 0 && node.right != 0) return moved_right;
    return std::nullopt;
  }
  if (node.compression != 0 || node.count <= 0) return std::nullopt;
  const node_entry last = s.entry_at(node, node.count);
  if (!last.key) return search_failed;
  if (s.compare(index, target, last.key) > 0) return moved_right;
  return std::nullopt;
}

// An uncompressed node: halves the slots until at most three candidates remain.
scan_start narrow_by_halves(isam_kit::state& s, cached_node& node, const control_entry& index,
                            const uint8_t* target) {
  int lo = 1, hi = node.count;
  while (hi - lo + 1 > 3) {
    const int mid = lo + (hi - lo + 1) / 2;
    const node_entry e = s.entry_at(node, mid);
    if (!e.key) return {0, search_failed};
    const int c = s.compare(index, target, e.key);
    if (c == 0) return {0, node_search{node_outcome::at_slot, mid, 0}};
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > hi) {
    s.internal_error(isam_internal::binary_search);
    return {0, search_failed};
  }
  return {lo, std::nullopt};
}

// A compressed node: starts after the key decoded last when the target lies above it.
scan_start resume_at_decoded(isam_kit::state& s, cached_node& node,
                             const control_entry& index, const uint8_t* target) {
  if (node.k <= 0 || node.k > node.count) return {1, std::nullopt};
  const int c = s.compare(index, target, node.key);
  if (c == 0) return {0, node_search{node_outcome::at_slot, node.k, 0}};
  return {c > 0 ? node.k + 1 : 1, std::nullopt};
}

// Looks at the slots from `start` on for the first key not below the target.
node_search scan_slots(isam_kit::state& s, cached_node& node, const control_entry& index,
                       const uint8_t* target, search_mode mode, int start) {
  const int n = node.count;
  int last_greater = 0;
  for (int slot = start; slot <= n; ++slot) {
    const node_entry e = s.entry_at(node, slot);
    if (!e.key) return search_failed;
    const int c = s.compare(index, target, e.key);
    if (c > 0) {
      last_greater = c;
      continue;
    }
    if (c < 0 && mode == search_mode::exact) return {node_outcome::not_here, slot, c};
    return {node_outcome::at_slot, slot, c};
  }
  if (mode == search_mode::at_least && node.right != 0) return moved_right;
  if (node.compression != 0 && !node.is_leaf()) return moved_right;
  return {node_outcome::not_here, n + 1, last_greater};
}

// From the node at `position` down to the leaf whose keys bound the target, moving right
// where the target lies beyond a node.
node_at descend(isam_kit::state& s, control_entry& index, const uint8_t* target,
                uint32_t position, walk_budget& budget) {
  for (;;) {
    if (position == 0) {
      s.internal_error(isam_internal::descend_zero);
      return {};
    }
    if (budget.spent(s.low_error)) return {};
    cached_node* node = s.get_node(position, index);
    if (!node) return {};
    if (node->is_leaf()) return {node, position};
    const node_search r = s.search_node(*node, index, target, search_mode::descend);
    if (r.outcome == node_outcome::failed) return {};
    if (r.outcome == node_outcome::not_here) {
      s.internal_error(isam_internal::descend_slot);
      return {};
    }
    if (r.outcome == node_outcome::move_right) {
      position = node->right;
      continue;
    }
    if (!node->has_pointer()) {
      s.internal_error(isam_internal::no_child);
      return {};
    }
    const node_entry child = s.entry_at(*node, r.slot);
    if (!child.key) return {};
    position = child.position;
  }
}

// Searches the leaf in `leaf` and, while the target lies beyond, its right neighbours;
// `leaf` ends as the last leaf searched.
node_search search_leaves(isam_kit::state& s, control_entry& index, const uint8_t* target,
                          search_mode mode, node_at& leaf, walk_budget& budget) {
  node_search r = s.search_node(*leaf.node, index, target, mode);
  while (r.outcome == node_outcome::move_right) {
    leaf.position = leaf.node->right;
    if (budget.spent(s.low_error)) return search_failed;
    leaf.node = s.get_node(leaf.position, index);
    if (!leaf.node) return search_failed;
    r = s.search_node(*leaf.node, index, target, mode);
  }
  return r;
}

}  // namespace

node_search isam_kit::state::search_node(cached_node& node, const control_entry& index,
                                         const uint8_t* target, search_mode mode) {
  if (auto ended = check_node_bounds(*this, node, index, target, mode)) return *ended;
  if (node.count <= 0) return {node_outcome::not_here, 0, -1};
  scan_start start = node.compression == 0 ? narrow_by_halves(*this, node, index, target)
                                           : resume_at_decoded(*this, node, index, target);
  if (start.ended) return *start.ended;
  return scan_slots(*this, node, index, target, mode, start.slot);
}

key_search isam_kit::state::find_key(control_entry& index, const uint8_t* target,
                                     search_mode mode) {
  key_search out;
  const uint32_t root = get_u32(index.header + hdr::root);
  if (root == 0) return out;
  walk_budget budget{first_of(index).walk_limit};
  node_at leaf = descend(*this, index, target, root, budget);
  if (!leaf.node) return out;
  const node_search found = search_leaves(*this, index, target, mode, leaf, budget);
  if (found.outcome == node_outcome::failed) return out;
  out.leaf = leaf.position;
  out.slot = found.slot;
  out.compare = found.compare;
  if (found.outcome == node_outcome::not_here) return out;
  const node_entry e = entry_at(*leaf.node, found.slot);
  if (!e.key) return key_search{};
  std::memcpy(out.key, e.key, static_cast<size_t>(index.key_length()));
  out.record = e.position;
  return out;
}

// ---------------------------------------------------------------------------------------
// Key operations

control_entry* isam_kit::state::index_entry(int key) {
  control_entry* e = lookup_file(key);
  if (!e) return nullptr;
  if (!first_of(*e).is_index() || key >= isam_max_files || index[key].data_file < 0) {
    low_error = isam_err::not_variable;
    return nullptr;
  }
  if (!method_valid(*e)) {
    internal_error(isam_internal::compare_method);
    return nullptr;
  }
  return e;
}

namespace {

// The result of a key operation that finds no key: 0 in the key buffer, position 0.
uint32_t no_key(uint8_t* key_buffer) {
  key_buffer[0] = 0;
  return 0;
}

// Ends a walk off either end of the index: it has no current key.
uint32_t walk_ended(control_entry& x, uint8_t* key_buffer) {
  x.clear_current();
  return no_key(key_buffer);
}

// Copies a key found into the key buffer and keeps it as the index's current key.
void keep_key(control_entry& x, const uint8_t* key, uint8_t* key_buffer) {
  const size_t klen = static_cast<size_t>(x.key_length());
  std::memcpy(key_buffer, key, klen);
  std::memcpy(x.reference_key, key, klen);
  x.has_reference = true;
}

// Makes key `slot` of `node` the index's current key, checking that it lies beyond the
// previous one in the walk's direction (direction +1 forward, -1 back). Its record
// position, or 0 with the index ended.
uint32_t take_key(isam_kit::state& s, control_entry& x, cached_node& node, int slot,
                  int direction, uint8_t* key_buffer) {
  const node_entry e = s.entry_at(node, slot);
  if (!e.key) return no_key(key_buffer);
  if (x.has_reference && s.compare(x, e.key, x.reference_key) * direction <= 0) {
    // Keys out of order: a link leads back into keys already passed.
    s.low_error = isam_err::broken_link;
    return walk_ended(x, key_buffer);
  }
  x.current_slot = static_cast<int16_t>(slot);
  keep_key(x, e.key, key_buffer);
  return e.position;
}

}  // namespace

uint32_t isam_kit::state::seek_key_exact(int key, const uint8_t* target) {
  control_entry* x = index_entry(key);
  if (!x) return 0;
  const key_search found = find_key(*x, target, search_mode::exact);
  x->current_slot = static_cast<int16_t>(found.slot);
  x->current_node = found.leaf;
  std::memcpy(x->reference_key, target, static_cast<size_t>(x->key_length()));
  x->has_reference = found.leaf != 0;
  return found.record;
}

key_search isam_kit::state::seek_at_least(int key, const uint8_t* target,
                                          uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) {
    no_key(key_buffer);
    return {};
  }
  const key_search found = find_key(*x, target, search_mode::at_least);
  if (found.record == 0) {
    walk_ended(*x, key_buffer);
    return found;
  }
  x->current_slot = static_cast<int16_t>(found.slot);
  x->current_node = found.leaf;
  keep_key(*x, found.key, key_buffer);
  return found;
}

uint32_t isam_kit::state::seek_key_ge(int key, const uint8_t* target, uint8_t* key_buffer) {
  return seek_at_least(key, target, key_buffer).record;
}

uint32_t isam_kit::state::seek_key_after(int key, const uint8_t* target, uint8_t* key_buffer) {
  const key_search found = seek_at_least(key, target, key_buffer);
  if (found.record != 0 && found.compare == 0) return step_key_forward(key, key_buffer);
  return found.record;
}

uint32_t isam_kit::state::seek_key_before(int key, const uint8_t* target,
                                          uint8_t* key_buffer) {
  if (seek_key_exact(key, target) == 0 && low_error != 0) return no_key(key_buffer);
  return step_key_back(key, key_buffer);
}

uint32_t isam_kit::state::seek_key_le(int key, const uint8_t* target, uint8_t* key_buffer) {
  uint32_t position = seek_key_exact(key, target);
  if (position != 0) {
    std::memcpy(key_buffer, target, static_cast<size_t>(table[key].key_length()));
    return position;
  }
  if (low_error != 0) return no_key(key_buffer);
  return step_key_back(key, key_buffer);
}

uint32_t isam_kit::state::step_key_forward(int key, uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) return no_key(key_buffer);
  return step_forward(*x, key_buffer);
}

uint32_t isam_kit::state::step_key_back(int key, uint8_t* key_buffer) {
  control_entry* x = index_entry(key);
  if (!x) return no_key(key_buffer);
  return step_back(*x, key_buffer);
}

uint32_t isam_kit::state::step_forward(control_entry& x, uint8_t* key_buffer) {
  const uint32_t limit = first_of(x).walk_limit;
  for (uint32_t visits = 0; x.current_node != 0; ++visits) {
    if (visits > limit) {
      low_error = isam_err::broken_link;
      break;
    }
    cached_node* node = get_node(x.current_node, x);
    if (!node) return no_key(key_buffer);
    if (x.current_slot < node->count)
      return take_key(*this, x, *node, x.current_slot + 1, +1, key_buffer);
    x.current_node = node->right;
    x.current_slot = 0;
  }
  return walk_ended(x, key_buffer);
}

namespace {

// A step into the left neighbour of the current node: the neighbour, or none because it
// could not be read or because the walk has ended.
struct left_step {
  cached_node* node = nullptr;
  bool read_failed = false;
};

// Makes the left neighbour of `node` (the current node) the current node, positioned after
// its last key. The walk ends at the index's first leaf, at a neighbour that does not link
// back (broken_link) and at a negative key count.
left_step enter_left_neighbour(isam_kit::state& s, control_entry& x, const cached_node& node) {
  const uint32_t here = x.current_node;
  x.current_node = node.left;
  x.current_slot = 0;
  if (x.current_node == 0) return {};
  cached_node* left = s.get_node(x.current_node, x);
  if (!left) return {nullptr, true};
  if (left->right != here) {
    s.low_error = isam_err::broken_link;
    return {};
  }
  if (left->count < 0) {
    s.internal_error(isam_internal::negative_count);
    return {};
  }
  x.current_slot = left->count;
  return {left, false};
}

}  // namespace

uint32_t isam_kit::state::step_back(control_entry& x, uint8_t* key_buffer) {
  const uint32_t limit = first_of(x).walk_limit;
  for (uint32_t visits = 0; x.current_node != 0; ++visits) {
    if (visits > limit) {
      low_error = isam_err::broken_link;
      break;
    }
    cached_node* node = get_node(x.current_node, x);
    if (!node) return no_key(key_buffer);
    if (x.current_slot > 1)
      return take_key(*this, x, *node, x.current_slot - 1, -1, key_buffer);
    const left_step left = enter_left_neighbour(*this, x, *node);
    if (left.read_failed) return no_key(key_buffer);
    if (!left.node) break;
    if (left.node->count > 0)
      return take_key(*this, x, *left.node, left.node->count, -1, key_buffer);
  }
  return walk_ended(x, key_buffer);
}

// ---------------------------------------------------------------------------------------
// Keys from records

namespace {

// Appends one segment of a record to a key: its bytes as they are, reversed (mode 1) or
// upper-cased (mode 2), complemented with bit 0x10.
void copy_segment(const key_segment& seg, const uint8_t* record, uint8_t* out) {
  const int mode = seg.mode & 0x0F;
  const uint8_t* src = record + seg.offset;
  for (int b = 0; b < seg.length; ++b) {
    uint8_t c = mode == 1 ? src[seg.length - 1 - b] : src[b];
    if (mode == 2 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (seg.mode & 0x10) c = static_cast<uint8_t>(~c);
    out[b] = c;
  }
}

// Whether a segment can be copied: a known mode, and its bytes inside the record and,
// after `used` bytes, inside the key.
bool segment_usable(const key_segment& seg, size_t record_size, int used) {
  const int mode = seg.mode & 0x0F;
  return mode != 6 && mode != 7 && mode <= 9 && seg.offset >= 0 && seg.length >= 0 &&
         static_cast<size_t>(seg.offset) + static_cast<size_t>(seg.length) <= record_size &&
         used + seg.length <= isam_max_key;
}

}  // namespace

int isam_kit::state::build_key(int key, const uint8_t* record, size_t record_size,
                               uint8_t* key_buffer, uint32_t position) {
  const index_runtime& rt = index[key];
  int out = 0;
  for (const key_segment& seg : rt.segments) {
    if (seg.offset == -1) break;
    if (!segment_usable(seg, record_size, out)) {
      internal_error(isam_internal::segment_mode);
      return 0;
    }
    copy_segment(seg, record, key_buffer + out);
    out += seg.length;
  }
  const int segment_part = out;
  if (table[key].header[hdr::duplicates] != 0) {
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
