// Writer of ISAM file sets: a variable-length data file and an index file holding one
// B-link tree per index.
//
// File header (64 bytes at offset 0 of each file; the index file has one per index, member m
// at offset 64 * m). Little-endian words:
//   0 version 0x0061 | 2 node size | 4 record length | 6 extension size | 8 mode | 10 type
//   (1 index, 2 variable-length data) | 16 update flag | 17 key type | 18 duplicates |
//   20 active entries | 24 free head | 28 logical end | 32 physical end | 36 sequence |
//   40 root | 50 leaf fill limit | 52 non-leaf fill limit | 54 leaf high-key slot H |
//   56 non-leaf slot count | 58 key length | 60 member count | 62 member number
//
// Data record: 6-byte header (marker 0xFAFA / 0xFDFD, space length, data length) at
// position - 6, the data at the position.
//
// Node (node-size bytes): 0 right link | 4 left link | 8 key count | 10 bytes in use |
// 12 leaf flag (1 leaf) | 13 member number | 14.. entry area. Entries: pointer (4, LE;
// absent in leaves of indexes with duplicates), then with bit 0x04 of the key type a
// shared-prefix byte L, with bit 0x08 a trailing-space byte T, the stored key bytes, and
// with duplicates the 4-byte record position (most significant first). Every leaf holds an
// uncompressed high key at area offset (H - 1) * S (+ 4 when entries carry a pointer).
#include <algorithm>
#include <cstring>
#include <numeric>

#include "mkfilebase/detail.h"
#include "mkfilebase/mkfilebase.h"

namespace tx::mkfb {
namespace {

constexpr uint16_t isam_version = 0x0061;
constexpr int header_size = 64;       // bytes of one file header
constexpr int node_header_size = 14;  // bytes before a node's entry area
constexpr int max_key_length = 64;
constexpr uint16_t extension_size = 4096;

// One node of a tree before it is given a place in the file.
struct node_plan {
  int index = 0;
  int level = 0;
  bool leaf = true;
  // Leaf: keys [first, first + count) of the index's sorted keys.
  // Non-leaf: child node ids [first, first + count).
  size_t first = 0;
  size_t count = 0;
  int below = -1;  // non-leaf: the level (of the same index) that its children are on
  int right = -1;  // node ids on the same level
  int left = -1;
  std::vector<uint8_t> high;  // the greatest key the node may hold
  uint32_t pos = 0;
};

// Keys of one index, laid out flat: key i at keys[i * key_length].
struct key_table {
  int key_length = 0;
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  const uint8_t* key(size_t i) const { return keys.data() + i * key_length; }
  size_t size() const { return records.size(); }
};

// Shape of one index's entries.
struct entry_shape {
  int key_length = 0;
  int body = 0;        // B: key bytes that compression applies to
  bool dup = false;
  bool prefix = false;  // bit 0x04
  bool trail = false;   // bit 0x08
  int cbytes() const { return (prefix ? 1 : 0) + (trail ? 1 : 0); }
};

void apply_overrides(uint8_t* h, const header_overrides& o) {
  auto w16 = [&](int off, int64_t v) {
    if (v >= 0) put16(h + off, static_cast<uint16_t>(v));
  };
  auto w32 = [&](int off, int64_t v) {
    if (v >= 0) put32(h + off, static_cast<uint32_t>(v));
  };
  auto w8 = [&](int off, int64_t v) {
    if (v >= 0) h[off] = static_cast<uint8_t>(v);
  };
  w16(0, o.version);
  w16(2, o.node_size);
  w16(4, o.record_length);
  w16(8, o.mode);
  w16(10, o.file_type);
  w8(16, o.update_flag);
  w8(17, o.key_type);
  w8(18, o.duplicates);
  w32(20, o.active);
  w32(24, o.free_head);
  w32(28, o.logical_end);
  w32(32, o.physical_end);
  w32(36, o.sequence);
  w32(40, o.root);
  w16(54, o.high_key_slot);
  w16(58, o.key_length);
  w16(60, o.members);
  w16(62, o.member_number);
}

// Bytes a key takes as an entry after prev (null for the first entry of a node), without
// its pointer; fills l and t with the shared-prefix and trailing-space counts.
int entry_key_size(const entry_shape& s, const uint8_t* key, const uint8_t* prev, int* l,
                   int* t) {
  int L = 0, T = 0;
  if (s.prefix && prev != nullptr) {
    while (L < s.body && L < 255 && key[L] == prev[L]) ++L;
  }
  if (s.trail) {
    while (T < s.body - L && T < 255 && key[s.body - 1 - T] == 0x20) ++T;
  }
  if (l) *l = L;
  if (t) *t = T;
  return s.cbytes() + (s.body - L - T) + (s.dup ? 4 : 0);
}

// Writes one entry at p; returns its size.
int encode_entry(const entry_shape& s, bool with_pointer, uint32_t pointer,
                 const uint8_t* key, const uint8_t* prev, uint8_t* p) {
  uint8_t* start = p;
  if (with_pointer) {
    put32(p, pointer);
    p += 4;
  }
  if (!s.prefix && !s.trail) {
    std::memcpy(p, key, s.key_length);
    return static_cast<int>(p + s.key_length - start);
  }
  int L = 0, T = 0;
  entry_key_size(s, key, prev, &L, &T);
  if (s.prefix) *p++ = static_cast<uint8_t>(L);
  if (s.trail) *p++ = static_cast<uint8_t>(T);
  std::memcpy(p, key + L, s.body - L - T);
  p += s.body - L - T;
  if (s.dup) {
    std::memcpy(p, key + s.body, 4);
    p += 4;
  }
  return static_cast<int>(p - start);
}

// How many keys from first on (of total) one node takes: as many as fit in budget bytes of
// entries with pointer bytes each, and at most limit when limit > 0.
template <class key_at_fn>
size_t pack_node(const entry_shape& s, size_t first, size_t total, int limit, int budget,
                 int pointer, key_at_fn key_at) {
  size_t n = 0;
  int used = 0;
  const uint8_t* prev = nullptr;
  while (first + n < total && (limit <= 0 || n < static_cast<size_t>(limit))) {
    const uint8_t* key = key_at(first + n);
    int size = pointer + entry_key_size(s, key, prev, nullptr, nullptr);
    if (used + size > budget) break;
    used += size;
    prev = key;
    ++n;
  }
  return n;
}

// Whether key a sorts before key b (n bytes), compared forward or from the last byte back.
bool key_less(const uint8_t* a, const uint8_t* b, int n, bool backward) {
  if (!backward) return std::memcmp(a, b, n) < 0;
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// Builds one key from a record's fixed part; false for a null key.
bool make_key(const index_spec& ix, const std::vector<uint8_t>& fixed, uint32_t pos,
              uint8_t* out) {
  int n = 0;
  bool all_empty = true;
  for (const key_segment& seg : ix.segments) {
    for (int i = 0; i < seg.length; ++i) {
      int src = (seg.mode & 0x0F) == 1 ? seg.offset + seg.length - 1 - i : seg.offset + i;
      uint8_t b = (src >= 0 && static_cast<size_t>(src) < fixed.size()) ? fixed[src] : 0;
      if ((seg.mode & 0x0F) == 2 && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
      if (seg.mode & 0x10) b = static_cast<uint8_t>(~b);
      if (b != ix.empty_char) all_empty = false;
      out[n++] = b;
    }
  }
  if (ix.duplicates) put32be(out + n, pos);
  return !(ix.null_key && all_empty);
}

// Everything a build works out between the data file and the index file image: each
// index's sorted keys and entry shape, and the planned nodes of every tree.
struct tree_set {
  std::vector<key_table> tables;
  std::vector<entry_shape> shapes;
  std::vector<node_plan> nodes;
  std::vector<int> roots;  // node id of each index's root, -1 when empty
  // Per index, per level (leaves first): node ids left to right.
  std::vector<std::vector<std::vector<int>>> level_ids;
  std::vector<int> high_slot;     // per index: the leaf high-key slot H
  std::vector<int> branch_slots;  // per index: the entries a non-leaf node holds
  size_t tree_end = 0;            // index file offset after the last tree node

  explicit tree_set(size_t indexes)
      : tables(indexes), shapes(indexes), roots(indexes, -1), level_ids(indexes),
        high_slot(indexes), branch_slots(indexes) {}
};

// Refuses a plan whose node size or number of indexes the format cannot hold.
bool check_plan(const isam_spec& plan, std::string* error) {
  if (plan.node_size < 128 || plan.node_size > 1024)
    return fail(error, "node size must lie between 128 and 1024");
  if (plan.indexes.size() > 32) return fail(error, "at most 32 indexes in one index file");
  return true;
}

// The size of the data file: dat with its gaps put back.
uint64_t data_file_size(const built_isam& b) {
  uint64_t size = b.dat.size();
  for (const built_isam::gap& g : b.dat_gaps) size += g.length;
  return size;
}

// Notes the gap before r (when asked for) in out->dat_gaps.
void append_gap(const data_record& r, built_isam* out) {
  if (r.gap_before != 0) out->dat_gaps.push_back({out->dat.size(), r.gap_before});
}

// Appends a free slot of r.free_before bytes to the data file (when asked for); false for a
// slot too small for its header or past the reach of a 32-bit position. Notes the first free
// place in *free_head.
bool append_free_slot(const data_record& r, built_isam* out, uint32_t* free_head,
                      std::string* error) {
  if (r.free_before == 0) return true;
  if (r.free_before < 6) return fail(error, "a free slot needs at least 6 bytes");
  const uint64_t place = data_file_size(*out) + 6;
  if (place + r.free_before > 0xFFFFFFFFull)
    return fail(error, "a free slot past 4 GiB: positions are 32-bit");
  std::vector<uint8_t>* dat = &out->dat;
  size_t at = dat->size();
  dat->resize(at + r.free_before, 0);
  put16(&(*dat)[at], 0xFDFD);
  put16(&(*dat)[at + 2], static_cast<uint16_t>(r.free_before - 6));
  if (*free_head == 0) *free_head = static_cast<uint32_t>(place);
  return true;
}

// Appends one record behind its 6-byte header and notes its position in out->record_pos;
// false for data longer than a record header can state or a record past the reach of a
// 32-bit position.
bool append_record(const data_record& r, built_isam* out, std::string* error) {
  if (r.data.size() > 0xFFFF) return fail(error, "record data longer than 65535 bytes");
  const uint64_t place = data_file_size(*out) + 6;
  if (place + r.data.size() > 0xFFFFFFFFull)
    return fail(error, "a record past 4 GiB: positions are 32-bit");
  std::vector<uint8_t>& dat = out->dat;
  size_t at = dat.size();
  dat.resize(at + 6 + r.data.size());
  put16(&dat[at], r.marker);
  put16(&dat[at + 2], static_cast<uint16_t>(r.data.size()));
  put16(&dat[at + 4], r.length_word >= 0 ? static_cast<uint16_t>(r.length_word)
                                         : static_cast<uint16_t>(r.data.size()));
  if (!r.data.empty()) std::memcpy(&dat[at + 6], r.data.data(), r.data.size());
  out->record_pos.push_back(static_cast<uint32_t>(place));
  return true;
}

// Fills the data file's header from the plan and the counts of its records, then lays the
// plan's forced words over it.
void write_data_header(const isam_spec& plan, uint32_t active, uint32_t free_head,
                       built_isam* out) {
  const uint32_t end = static_cast<uint32_t>(data_file_size(*out) - 1);
  uint8_t* h = out->dat.data();
  put16(h + 0, isam_version);
  put16(h + 2, plan.data_node_size);
  put16(h + 4, plan.record_length);
  put16(h + 6, extension_size);
  put16(h + 8, plan.data_mode);
  put16(h + 10, 2);
  put32(h + 20, active);
  put32(h + 24, free_head);
  put32(h + 28, end);
  put32(h + 32, end);
  apply_overrides(h, plan.data_header);
}

// Lays out the data file: its header, then each record (and any free slot before it)
// behind its 6-byte header. False for a record the format cannot hold.
bool write_data_file(const isam_spec& plan, built_isam* out, std::string* error) {
  out->dat.assign(header_size, 0);
  uint32_t active = 0, free_head = 0;
  for (const data_record& r : plan.records) {
    append_gap(r, out);
    if (!append_free_slot(r, out, &free_head, error) || !append_record(r, out, error))
      return false;
    if (r.marker == 0xFAFA) ++active;
    if (r.marker == 0xFDFD && free_head == 0) free_head = out->record_pos.back();
  }
  write_data_header(plan, active, free_head, out);
  return true;
}

// Refuses an index whose segments and key length disagree or exceed the format.
bool check_index(const index_spec& ix, std::string* error) {
  int seg_total = 0;
  if (ix.segments.empty() || ix.segments.size() > 5)
    return fail(error, "index " + ix.name + ": 1 to 5 key segments");
  for (const key_segment& s : ix.segments) {
    if (s.length <= 0 || s.offset < 0) return fail(error, "index " + ix.name + ": bad segment");
    seg_total += s.length;
  }
  if (seg_total + (ix.duplicates ? 4 : 0) != ix.key_length)
    return fail(error, "index " + ix.name + ": key length does not match its segments");
  if (ix.key_length > max_key_length) return fail(error, "index " + ix.name + ": key above 64 bytes");
  return true;
}

// The shape of an index's entries, from its key length, duplicates and compression bits.
entry_shape shape_of(const index_spec& ix) {
  entry_shape s;
  s.key_length = ix.key_length;
  s.dup = ix.duplicates;
  s.body = ix.key_length - (ix.duplicates ? 4 : 0);
  s.prefix = (ix.key_type & 0x04) != 0;
  s.trail = (ix.key_type & 0x08) != 0;
  return s;
}

// The keys index x gets, in record order, each with the record position it points at (a
// misdirected key's target included); false for a redirect to no such index or record.
bool collect_keys(const isam_spec& plan, size_t x, const std::vector<uint32_t>& record_pos,
                  key_table* keys, std::string* error) {
  const index_spec& ix = plan.indexes[x];
  const size_t nix = plan.indexes.size();
  keys->key_length = ix.key_length;
  keys->keys.reserve(plan.records.size() * ix.key_length);
  std::vector<uint8_t> k(ix.key_length);
  std::vector<uint8_t> fixed;
  for (size_t r = 0; r < plan.records.size(); ++r) {
    const data_record& rec = plan.records[r];
    if (!rec.indexed || (x < 32 && (rec.missing_from >> x) & 1u)) continue;
    fixed.assign(rec.data.begin(),
                 rec.data.begin() + std::min<size_t>(rec.data.size(), plan.record_length));
    fixed.resize(plan.record_length, 0);
    if (!make_key(ix, fixed, record_pos[r], k.data())) continue;
    keys->keys.insert(keys->keys.end(), k.begin(), k.end());
    uint32_t target = record_pos[r];
    for (const data_record::key_redirect& d : rec.key_points_to) {
      if (d.index < 0 || static_cast<size_t>(d.index) >= nix || d.record >= plan.records.size())
        return fail(error, "key_points_to: no such index or record");
      if (static_cast<size_t>(d.index) == x) target = record_pos[d.record];
    }
    keys->records.push_back(target);
  }
  return true;
}

// The keys of unsorted in the index's order (equal keys keep their record order).
key_table sort_table(const key_table& unsorted, bool backward) {
  const int kl = unsorted.key_length;
  std::vector<uint32_t> order(unsorted.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return key_less(unsorted.key(a), unsorted.key(b), kl, backward);
  });
  key_table t;
  t.key_length = kl;
  t.keys.resize(unsorted.keys.size());
  t.records.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    std::memcpy(&t.keys[i * kl], unsorted.key(order[i]), kl);
    t.records[i] = unsorted.records[order[i]];
  }
  return t;
}

// Checks every index and gathers its sorted keys and entry shape into trees; false (with
// the index named) for a bad index or key redirect.
bool sort_keys(const isam_spec& plan, const std::vector<uint32_t>& record_pos, tree_set* trees,
               std::string* error) {
  for (size_t x = 0; x < plan.indexes.size(); ++x) {
    const index_spec& ix = plan.indexes[x];
    if (!check_index(ix, error)) return false;
    trees->shapes[x] = shape_of(ix);
    key_table unsorted;
    if (!collect_keys(plan, x, record_pos, &unsorted, error)) return false;
    trees->tables[x] = sort_table(unsorted, (ix.key_type & 0x03) == 1);
  }
  return true;
}

// Plans the leaves of index x left to right, with the empty leaves the index asks for;
// returns their node ids. The last leaf's high key is all 0xFF.
std::vector<int> plan_leaves(const isam_spec& plan, size_t x, tree_set* trees) {
  const index_spec& ix = plan.indexes[x];
  const entry_shape& s = trees->shapes[x];
  const key_table& t = trees->tables[x];
  std::vector<node_plan>& nodes = trees->nodes;
  const int leaf_ptr = s.dup ? 0 : 4;
  const int S = s.key_length + s.cbytes() + leaf_ptr;
  const int leaf_budget = (trees->high_slot[x] - 1) * S;
  const std::vector<uint8_t> ff(s.key_length, 0xFF), zero(s.key_length, 0x00);

  std::vector<int> level;
  auto add_empty_leaf = [&]() {
    node_plan n;
    n.index = static_cast<int>(x);
    n.leaf = true;
    n.high = level.empty() ? zero : nodes[level.back()].high;
    level.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(std::move(n));
  };
  auto wants_empty_after = [&](int ordinal) {
    return std::find(ix.empty_leaves_after.begin(), ix.empty_leaves_after.end(), ordinal) !=
           ix.empty_leaves_after.end();
  };

  if (wants_empty_after(-1)) add_empty_leaf();
  size_t i = 0;
  int ordinal = 0;
  while (i < t.size()) {
    node_plan n;
    n.index = static_cast<int>(x);
    n.leaf = true;
    n.first = i;
    n.count = pack_node(s, i, t.size(), ix.leaf_keys, leaf_budget, leaf_ptr,
                        [&](size_t k) { return t.key(k); });
    i += n.count;
    n.high.assign(t.key(i - 1), t.key(i - 1) + s.key_length);
    level.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(std::move(n));
    if (wants_empty_after(ordinal)) add_empty_leaf();
    ++ordinal;
  }
  nodes[level.back()].high = ff;
  return level;
}

// Links the nodes of one level (depth from the leaves) to their neighbours.
void link_level(const std::vector<int>& level, int depth, std::vector<node_plan>* nodes) {
  for (size_t j = 0; j < level.size(); ++j) {
    node_plan& n = (*nodes)[level[j]];
    n.level = depth;
    n.left = j > 0 ? level[j - 1] : -1;
    n.right = j + 1 < level.size() ? level[j + 1] : -1;
  }
}

// Plans the non-leaf level of index x above level (the level_ids entry below) and stores
// its node ids in *upper; false when a node cannot hold the two keys a non-leaf node needs.
bool plan_upper_level(const isam_spec& plan, size_t x, const std::vector<int>& level, int below,
                      tree_set* trees, std::vector<int>* upper, std::string* error) {
  const index_spec& ix = plan.indexes[x];
  const entry_shape& s = trees->shapes[x];
  std::vector<node_plan>& nodes = trees->nodes;
  const int ns = plan.node_size;
  size_t c = 0;
  while (c < level.size()) {
    node_plan n;
    n.index = static_cast<int>(x);
    n.leaf = false;
    n.first = c;
    n.count = pack_node(s, c, level.size(), ix.branch_keys, ns - node_header_size, 4,
                        [&](size_t k) { return nodes[level[k]].high.data(); });
    c += n.count;
    if (n.count < 2 && level.size() - n.first > 1)
      return fail(error, "index " + ix.name + ": non-leaf nodes must hold two keys");
    n.high = nodes[level[c - 1]].high;
    n.below = below;
    upper->push_back(static_cast<int>(nodes.size()));
    nodes.push_back(std::move(n));
  }
  return true;
}

// Plans the tree of index x: the slot counts of its nodes, its leaves, then each upper level
// until one node (the root) remains. False when the node size cannot hold the index's keys.
bool plan_tree(const isam_spec& plan, size_t x, tree_set* trees, std::string* error) {
  const index_spec& ix = plan.indexes[x];
  const entry_shape& s = trees->shapes[x];
  const int ns = plan.node_size;
  const int S = s.key_length + s.cbytes() + (s.dup ? 0 : 4);
  const int H = (ns - node_header_size) / S;
  trees->high_slot[x] = H;
  trees->branch_slots[x] = (ns - node_header_size) / (s.key_length + s.cbytes() + 4);
  if (trees->tables[x].size() == 0) return true;
  if (H < 2) return fail(error, "index " + ix.name + ": node size too small for its keys");

  std::vector<int> level = plan_leaves(plan, x, trees);
  std::vector<std::vector<int>>& levels = trees->level_ids[x];
  for (int depth = 0;; ++depth) {
    link_level(level, depth, &trees->nodes);
    levels.push_back(level);
    if (level.size() == 1) break;
    std::vector<int> upper;
    if (!plan_upper_level(plan, x, level, static_cast<int>(levels.size() - 1), trees, &upper,
                          error))
      return false;
    level = std::move(upper);
  }
  trees->roots[x] = level.front();
  return true;
}

// Plans the trees of every index, in index order.
bool plan_trees(const isam_spec& plan, tree_set* trees, std::string* error) {
  for (size_t x = 0; x < plan.indexes.size(); ++x) {
    if (!plan_tree(plan, x, trees, error)) return false;
  }
  return true;
}

// Gives every node its place after the headers (in plan order, or shuffled by the plan's
// seed) and sizes the index file for the nodes and the free nodes behind them.
void place_nodes(const isam_spec& plan, tree_set* trees, std::vector<uint8_t>* idx) {
  const size_t nix = plan.indexes.size();
  const int ns = plan.node_size;
  std::vector<node_plan>& nodes = trees->nodes;
  const uint32_t first_node =
      static_cast<uint32_t>((header_size * std::max<size_t>(nix, 1) + ns - 1) / ns * ns);
  std::vector<uint32_t> slot(nodes.size());
  std::iota(slot.begin(), slot.end(), 0u);
  if (plan.node_shuffle_seed != 0) {
    uint64_t st = plan.node_shuffle_seed;
    for (size_t j = slot.size(); j > 1; --j) std::swap(slot[j - 1], slot[splitmix64(&st) % j]);
  }
  for (size_t j = 0; j < nodes.size(); ++j) nodes[j].pos = first_node + slot[j] * ns;
  trees->tree_end = first_node + nodes.size() * static_cast<size_t>(ns);
  idx->assign(trees->tree_end + static_cast<size_t>(plan.free_nodes) * ns, 0);
  if (nix == 0) idx->resize(header_size, 0);
}

// Writes a leaf's entries (key and record position) at area, then its uncompressed high key
// in slot H; returns the bytes of entries.
int encode_leaf(const tree_set& trees, const node_plan& n, uint8_t* area) {
  const entry_shape& s = trees.shapes[n.index];
  const key_table& t = trees.tables[n.index];
  int used = 0;
  const uint8_t* prev = nullptr;
  for (size_t k = n.first; k < n.first + n.count; ++k) {
    used += encode_entry(s, !s.dup, t.records[k], t.key(k), prev, area + used);
    prev = t.key(k);
  }
  const int S = s.key_length + s.cbytes() + (s.dup ? 0 : 4);
  std::memcpy(area + (trees.high_slot[n.index] - 1) * S + (s.dup ? 0 : 4), n.high.data(),
              s.key_length);
  return used;
}

// Writes a non-leaf node's entries (each child's high key and place) at area; returns their
// bytes.
int encode_branch(const tree_set& trees, const node_plan& n, uint8_t* area) {
  const entry_shape& s = trees.shapes[n.index];
  const std::vector<int>& below = trees.level_ids[n.index][n.below];
  int used = 0;
  const uint8_t* prev = nullptr;
  for (size_t c = n.first; c < n.first + n.count; ++c) {
    const node_plan& child = trees.nodes[below[c]];
    used += encode_entry(s, true, child.pos, child.high.data(), prev, area + used);
    prev = child.high.data();
  }
  return used;
}

// Writes every planned node, header and entries, at its place in the index file.
void encode_nodes(const tree_set& trees, std::vector<uint8_t>* idx) {
  const std::vector<node_plan>& nodes = trees.nodes;
  for (const node_plan& n : nodes) {
    uint8_t* p = &(*idx)[n.pos];
    put32(p + 0, n.right >= 0 ? nodes[n.right].pos : 0);
    put32(p + 4, n.left >= 0 ? nodes[n.left].pos : 0);
    put16(p + 8, static_cast<uint16_t>(n.count));
    p[12] = n.leaf ? 1 : 0;
    p[13] = static_cast<uint8_t>(n.index);
    uint8_t* area = p + node_header_size;
    const int used = n.leaf ? encode_leaf(trees, n, area) : encode_branch(trees, n, area);
    put16(p + 10, static_cast<uint16_t>(used));
  }
}

// Chains the plan's free nodes, which follow the trees, through their right links.
void chain_free_nodes(const isam_spec& plan, size_t tree_end, std::vector<uint8_t>* idx) {
  const int ns = plan.node_size;
  for (int f = 0; f < plan.free_nodes; ++f) {
    size_t at = tree_end + static_cast<size_t>(f) * ns;
    put32(&(*idx)[at], f + 1 < plan.free_nodes ? static_cast<uint32_t>(at + ns) : 0);
  }
}

// Writes the header of every index (member x at offset 64 * x); the first one carries the
// member count and the free-node chain.
void write_index_headers(const isam_spec& plan, const tree_set& trees, std::vector<uint8_t>* idx) {
  const size_t nix = plan.indexes.size();
  const int ns = plan.node_size;
  for (size_t x = 0; x < nix; ++x) {
    const index_spec& ix = plan.indexes[x];
    uint8_t* h = &(*idx)[header_size * x];
    put16(h + 0, isam_version);
    put16(h + 2, static_cast<uint16_t>(ns));
    put16(h + 4, static_cast<uint16_t>(ns));
    put16(h + 6, extension_size);
    put16(h + 8, plan.index_mode);
    put16(h + 10, 1);
    h[17] = ix.key_type;
    h[18] = ix.duplicates ? 1 : 0;
    put32(h + 20, static_cast<uint32_t>(trees.tables[x].size()));
    if (x == 0 && plan.free_nodes > 0) put32(h + 24, static_cast<uint32_t>(trees.tree_end));
    put32(h + 28, static_cast<uint32_t>(idx->size() - 1));
    put32(h + 32, static_cast<uint32_t>(idx->size() - 1));
    put32(h + 40, trees.roots[x] >= 0 ? trees.nodes[trees.roots[x]].pos : 0);
    put16(h + 50, static_cast<uint16_t>(std::max(trees.high_slot[x] - 1, 0)));
    put16(h + 52, static_cast<uint16_t>(trees.branch_slots[x]));
    put16(h + 54, static_cast<uint16_t>(trees.high_slot[x]));
    put16(h + 56, static_cast<uint16_t>(trees.branch_slots[x]));
    put16(h + 58, static_cast<uint16_t>(ix.key_length));
    put16(h + 60, static_cast<uint16_t>(x == 0 ? nix - 1 : 0));
    put16(h + 62, static_cast<uint16_t>(x));
  }
}

// Overwrites the chosen field of each node the plan damages; false for a damage naming no
// such index, node or field.
bool apply_damage(const isam_spec& plan, const tree_set& trees, std::vector<uint8_t>* idx,
                  std::string* error) {
  for (const node_damage& d : plan.damage) {
    if (d.index < 0 || static_cast<size_t>(d.index) >= plan.indexes.size())
      return fail(error, "damage: no such index");
    const auto& levels = trees.level_ids[d.index];
    if (d.level < 0 || static_cast<size_t>(d.level) >= levels.size() || d.ordinal < 0 ||
        static_cast<size_t>(d.ordinal) >= levels[d.level].size())
      return fail(error, "damage: no such node");
    uint8_t* p = &(*idx)[trees.nodes[levels[d.level][d.ordinal]].pos];
    uint32_t v = static_cast<uint32_t>(d.value);
    if (d.field == "right") put32(p, v);
    else if (d.field == "left") put32(p + 4, v);
    else if (d.field == "count") put16(p + 8, static_cast<uint16_t>(v));
    else if (d.field == "leaf") p[12] = static_cast<uint8_t>(v);
    else if (d.field == "member") p[13] = static_cast<uint8_t>(v);
    else return fail(error, "damage: unknown field " + d.field);
  }
  return true;
}

// Lays each index's forced header words over its header.
void apply_index_overrides(const isam_spec& plan, std::vector<uint8_t>* idx) {
  for (size_t x = 0; x < plan.indexes.size(); ++x)
    apply_overrides(&(*idx)[header_size * x], plan.indexes[x].header);
}

// Copies where each index's nodes and keys went into out->indexes, for callers that
// inspect the layout.
void record_layout(const tree_set& trees, built_isam* out) {
  out->indexes.resize(trees.tables.size());
  for (size_t x = 0; x < trees.tables.size(); ++x) {
    index_layout& l = out->indexes[x];
    l.root = trees.roots[x] >= 0 ? trees.nodes[trees.roots[x]].pos : 0;
    for (const std::vector<int>& lv : trees.level_ids[x]) {
      l.levels.emplace_back();
      for (int id : lv) l.levels.back().push_back(trees.nodes[id].pos);
    }
    const key_table& t = trees.tables[x];
    l.keys.reserve(t.size());
    for (size_t k = 0; k < t.size(); ++k) l.keys.emplace_back(t.key(k), t.key(k) + t.key_length);
    l.key_records = t.records;
  }
}

}  // namespace

bool build_isam(const isam_spec& plan, built_isam* out, std::string* error) {
  if (!check_plan(plan, error)) return false;
  *out = built_isam{};
  tree_set trees(plan.indexes.size());
  if (!write_data_file(plan, out, error) || !sort_keys(plan, out->record_pos, &trees, error) ||
      !plan_trees(plan, &trees, error))
    return false;
  place_nodes(plan, &trees, &out->idx);
  encode_nodes(trees, &out->idx);
  chain_free_nodes(plan, trees.tree_end, &out->idx);
  write_index_headers(plan, trees, &out->idx);
  if (!apply_damage(plan, trees, &out->idx, error)) return false;
  apply_index_overrides(plan, &out->idx);
  record_layout(trees, out);
  return true;
}

}  // namespace tx::mkfb
