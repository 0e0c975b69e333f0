// A small, separate reader of index files for the builder's tests: decodes nodes, walks
// the leaf level along the right links and searches from the root, reporting every broken
// rule as a text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tx::mkfb::testing {

inline uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

// The header fields of one index of an index file.
struct index_header {
  int node_size = 0, key_length = 0, high_slot = 0, member = 0;
  uint8_t key_type = 0;
  bool dup = false;
  uint32_t root = 0;
};

inline index_header read_index_header(const std::vector<uint8_t>& idx, int member) {
  index_header h;
  size_t at = 64 * static_cast<size_t>(member);
  h.node_size = get16(idx, 2);  // the first header's node size governs every index
  h.key_type = idx.at(at + 17);
  h.dup = idx.at(at + 18) == 1;
  h.root = get32(idx, at + 40);
  h.high_slot = get16(idx, at + 54);
  h.key_length = get16(idx, at + 58);
  h.member = get16(idx, at + 62);
  return h;
}

struct decoded_node {
  uint32_t right = 0, left = 0;
  int count = 0;
  bool leaf = false;
  int member = 0;
  std::vector<std::vector<uint8_t>> keys;
  std::vector<uint32_t> pointers;  // record positions (leaf) or children (non-leaf)
  std::vector<uint8_t> high;       // leaves only
};

// Decodes the node at pos; appends to *problems what breaks the layout.
inline decoded_node decode_node(const std::vector<uint8_t>& idx, const index_header& h,
                                uint32_t pos, std::vector<std::string>* problems) {
  decoded_node n;
  if (pos == 0 || pos + h.node_size > idx.size()) {
    problems->push_back("node outside the file at " + std::to_string(pos));
    return n;
  }
  n.right = get32(idx, pos);
  n.left = get32(idx, pos + 4);
  n.count = static_cast<int16_t>(get16(idx, pos + 8));
  n.leaf = idx[pos + 12] == 1;
  n.member = static_cast<int8_t>(idx[pos + 13]);
  const bool pointer = !(n.leaf && h.dup);
  const bool pre = h.key_type & 0x04, trail = h.key_type & 0x08;
  const int body = h.key_length - (h.dup ? 4 : 0);
  size_t at = pos + 14;
  const size_t end = pos + h.node_size;
  std::vector<uint8_t> prev(h.key_length, 0);
  for (int i = 0; i < n.count; ++i) {
    std::vector<uint8_t> key;
    uint32_t ptr = 0;
    if (pointer) {
      ptr = get32(idx, at);
      at += 4;
    }
    int L = 0, T = 0;
    if (pre) L = idx.at(at++);
    if (trail) T = idx.at(at++);
    if (!pre && !trail) {
      key.assign(idx.begin() + at, idx.begin() + at + h.key_length);
      at += h.key_length;
    } else {
      if (L + T > body) {
        problems->push_back("L + T above the key body");
        return n;
      }
      key.assign(prev.begin(), prev.begin() + L);
      key.insert(key.end(), idx.begin() + at, idx.begin() + at + (body - L - T));
      at += body - L - T;
      key.insert(key.end(), T, 0x20);
      if (h.dup) {
        key.insert(key.end(), idx.begin() + at, idx.begin() + at + 4);
        at += 4;
      }
    }
    if (at > end) {
      problems->push_back("entries run past the node");
      return n;
    }
    if (!pointer) {
      const uint8_t* s = &key[h.key_length - 4];
      ptr = static_cast<uint32_t>(s[0]) << 24 | s[1] << 16 | s[2] << 8 | s[3];
    }
    prev = key;
    n.keys.push_back(key);
    n.pointers.push_back(ptr);
  }
  if (n.leaf) {
    const int S = h.key_length + (pre ? 1 : 0) + (trail ? 1 : 0) + (pointer ? 4 : 0);
    const size_t hk = pos + 14 + static_cast<size_t>(h.high_slot - 1) * S + (pointer ? 4 : 0);
    if (at > pos + 14 + static_cast<size_t>(h.high_slot - 1) * S)
      problems->push_back("leaf entries overlap the high key");
    n.high.assign(idx.begin() + hk, idx.begin() + hk + h.key_length);
  }
  return n;
}

inline int compare_keys(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                        uint8_t key_type) {
  if ((key_type & 0x03) == 1) {
    for (size_t i = a.size(); i-- > 0;) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }
  int c = std::memcmp(a.data(), b.data(), a.size());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

struct walk_result {
  std::vector<std::vector<uint8_t>> keys;  // leaf level, left to right
  std::vector<uint32_t> records;
  int depth = 0;  // 1 = the root is a leaf
  int leaves = 0;
  std::vector<std::string> problems;
};

// Walks one index: descends the leftmost path, checks every level's links and the parent
// keys against the children, then reads the leaf level left to right.
inline walk_result walk_index(const std::vector<uint8_t>& idx, int member) {
  walk_result w;
  index_header h = read_index_header(idx, member);
  if (h.root == 0) return w;
  std::vector<uint8_t> ff(h.key_length, 0xFF);
  uint32_t first = h.root;
  while (true) {
    ++w.depth;
    decoded_node head = decode_node(idx, h, first, &w.problems);
    if (!w.problems.empty()) return w;
    if (head.left != 0) w.problems.push_back("leftmost node has a left link");
    // Walk this level.
    uint32_t pos = first, prev_pos = 0;
    std::vector<uint8_t> last_bound;
    while (pos != 0) {
      decoded_node n = decode_node(idx, h, pos, &w.problems);
      if (!w.problems.empty()) return w;
      if (n.left != prev_pos) w.problems.push_back("left link does not point back");
      if (n.member != h.member) w.problems.push_back("member byte differs");
      if (n.leaf != head.leaf) w.problems.push_back("mixed levels");
      for (size_t i = 1; i < n.keys.size(); ++i) {
        if (compare_keys(n.keys[i - 1], n.keys[i], h.key_type) > 0)
          w.problems.push_back("keys out of order in a node");
      }
      if (n.leaf) {
        ++w.leaves;
        for (size_t i = 0; i < n.keys.size(); ++i) {
          if (compare_keys(n.keys[i], n.high, h.key_type) > 0)
            w.problems.push_back("key above its leaf's high key");
          w.keys.push_back(n.keys[i]);
          w.records.push_back(n.pointers[i]);
        }
        if (n.right == 0 && n.high != ff) w.problems.push_back("rightmost high key not all 0xFF");
      } else {
        if (n.right == 0 && (n.keys.empty() || n.keys.back() != ff))
          w.problems.push_back("rightmost non-leaf key not all 0xFF");
        for (size_t i = 0; i < n.keys.size(); ++i) {
          decoded_node c = decode_node(idx, h, n.pointers[i], &w.problems);
          std::vector<uint8_t> bound = c.leaf ? c.high : (c.keys.empty() ? ff : c.keys.back());
          if (bound != n.keys[i]) w.problems.push_back("non-leaf key is not its child's bound");
        }
      }
      prev_pos = pos;
      pos = n.right;
    }
    if (head.leaf) break;
    if (head.pointers.empty()) {
      w.problems.push_back("empty non-leaf node");
      return w;
    }
    first = head.pointers[0];
  }
  return w;
}

// Searches the index for target from the root: the first key not less than the target,
// descending into the child of the first non-leaf key not less than it and moving right
// past a leaf's high key. Returns the record position of an equal key, 0 when none.
inline uint32_t find_exact(const std::vector<uint8_t>& idx, int member,
                           const std::vector<uint8_t>& target) {
  std::vector<std::string> problems;
  index_header h = read_index_header(idx, member);
  uint32_t pos = h.root;
  for (int guard = 0; pos != 0 && guard < 100000; ++guard) {
    decoded_node n = decode_node(idx, h, pos, &problems);
    if (!problems.empty()) return 0;
    if (n.leaf && compare_keys(target, n.high, h.key_type) > 0) {
      pos = n.right;
      continue;
    }
    size_t k = 0;
    while (k < n.keys.size() && compare_keys(n.keys[k], target, h.key_type) < 0) ++k;
    if (k == n.keys.size()) {
      pos = n.right;
      continue;
    }
    if (!n.leaf) {
      pos = n.pointers[k];
      continue;
    }
    return compare_keys(n.keys[k], target, h.key_type) == 0 ? n.pointers[k] : 0;
  }
  return 0;
}

}  // namespace tx::mkfb::testing
