/*
 * Keeps a doubly linked list of at most `capacity` elements with a cursor. Elements are stored
 * either as fixed-size byte copies or through an element_ops table whose create builds the whole
 * node and whose copy_out and take_out hand the element back. Each node is one block holding a
 * coll_node header and the payload, and callers get payload pointers. The cursor is a node plus a
 * 1-based position, where 0 means none; seek, next, insert and find all move it. Linking after the
 * cursor or at the tail clears `sorted`; coll_sort restores it with a stable merge sort, and the
 * binary searches reach their probes through coll_seek.
 */
#include "support/collection.h"

#include <cstdlib>
#include <cstring>

namespace tx {

namespace {

// Builds a node for c from source, or null: capacity reached, no memory, or (managed) a
// missing source, table or create.
coll_node* make_node(collection* c, const void* source) {
  // Capacity is checked before anything is allocated, so a full collection never allocates.
  if (c->count >= c->capacity) return nullptr;
  if (c->ops != nullptr) {
    if (source == nullptr || c->ops->create == nullptr) return nullptr;
    return c->ops->create(source);
  }
  // A failed coll_init leaves element_size 0 and no table, so such a collection makes no nodes.
  if (c->element_size == 0) return nullptr;
  coll_node* node = coll_new_node(c->element_size);
  if (node == nullptr) return nullptr;
  // A null source gives a zero-filled element.
  if (source != nullptr) {
    std::memcpy(coll_payload(node), source, c->element_size);
  } else {
    std::memset(coll_payload(node), 0, c->element_size);
  }
  return node;
}

// Copies a payload of c into dest, which holds dest_size bytes: a fixed-size element
// byte for byte, a managed one through its table's copy_out. False when it does not fit,
// or a managed collection has no copy_out or its copy fails.
bool copy_element(const collection* c, const void* payload, void* dest, std::size_t dest_size) {
  if (c->element_size != 0) {
    if (dest_size < c->element_size) return false;
    std::memcpy(dest, payload, c->element_size);
    return true;
  }
  // A managed copy_out signals success with a nonzero return.
  return c->ops != nullptr && c->ops->copy_out != nullptr &&
         c->ops->copy_out(payload, dest, dest_size) != 0;
}

// Links node after the cursor (at the head when there is none); the cursor moves to it.
void link_after_cursor(collection* c, coll_node* node) {
  // With no cursor, prev becomes null and the node becomes the new head.
  node->prev = c->cursor;
  if (c->cursor == nullptr) {
    node->next = c->head;
    if (c->head != nullptr) {
      c->head->prev = node;
    } else {
      c->tail = node;
    }
    c->head = node;
  } else {
    node->next = c->cursor->next;
    if (c->cursor->next != nullptr) {
      c->cursor->next->prev = node;
    } else {
      c->tail = node;
    }
    c->cursor->next = node;
  }
  c->cursor = node;
  // The new node sits at cursor_pos + 1. For example, a cursor at 3 gives position 4, and an
  // absent cursor (0) gives a new head at 1.
  c->cursor_pos = static_cast<std::uint16_t>(c->cursor_pos + 1);
  c->count = static_cast<std::uint16_t>(c->count + 1);
  // The flag is cleared even when the new element happens to fall in order.
  c->sorted = 0;
}

// Unlinks the head of a non-empty list; a cursor on it is cleared, one elsewhere keeps
// its node.
coll_node* unlink_head(collection* c) {
  coll_node* node = c->head;
  if (node == c->tail) {
    c->tail = nullptr;
  } else {
    node->next->prev = nullptr;
  }
  c->head = node->next;
  c->count = static_cast<std::uint16_t>(c->count - 1);
  // A cursor at 3 becomes 2 and stays on the same node. A cursor at 1 was on the removed head, so
  // it drops to 0 and is cleared.
  if (c->cursor_pos != 0) {
    c->cursor_pos = static_cast<std::uint16_t>(c->cursor_pos - 1);
    if (c->cursor_pos == 0) c->cursor = nullptr;
  }
  node->next = nullptr;
  node->prev = nullptr;
  return node;
}

// Merges two sorted chains (linked by next only) stably: on a tie the element of a,
// which came first, goes first.
coll_node* merge(coll_node* a, coll_node* b, coll_compare_fn compare) {
  // A dummy head on the stack, of which only next is used.
  coll_node first{};
  coll_node* last = &first;
  while (a != nullptr && b != nullptr) {
    // b is taken only when strictly greater, so on a tie a goes first, which keeps the sort
    // stable.
    if (compare(coll_payload(a), coll_payload(b)) > 0) {
      last->next = b;
      b = b->next;
    } else {
      last->next = a;
      a = a->next;
    }
    last = last->next;
  }
  last->next = (a != nullptr) ? a : b;
  return first.next;
}

// Sorts a chain of n nodes linked by next; returns its new first node.
coll_node* merge_sort(coll_node* list, std::size_t n, coll_compare_fn compare) {
  if (n < 2) return list;
  std::size_t half = n / 2;
  coll_node* split = list;
  // This stops at node `half`. For n = 5, split is the second node and the second chain holds 3
  // nodes.
  for (std::size_t i = 1; i < half; ++i) split = split->next;
  coll_node* second = split->next;
  split->next = nullptr;
  return merge(merge_sort(list, half, compare), merge_sort(second, n - half, compare), compare);
}

}  // namespace

coll_node* coll_new_node(std::size_t payload_size) {
  // This guards the header-plus-payload size against overflow.
  if (payload_size > SIZE_MAX - sizeof(coll_node)) return nullptr;
  auto* node = static_cast<coll_node*>(std::malloc(sizeof(coll_node) + payload_size));
  if (node == nullptr) return nullptr;
  node->next = nullptr;
  node->prev = nullptr;
  return node;
}

void coll_free_node(coll_node* node) { std::free(node); }

collection* coll_init(collection* c, std::size_t element_size) {
  if (c == nullptr) return nullptr;
  *c = collection{};
  // `c` is reset before the checks, so a failed init still leaves an empty collection.
  if (element_size == 0 || element_size > coll_max_element_size) return nullptr;
  c->capacity = coll_capacity;
  c->element_size = static_cast<std::uint16_t>(element_size);
  c->node_size = static_cast<std::uint16_t>(element_size + sizeof(coll_node));
  // An empty list counts as sorted.
  c->sorted = 1;
  return c;
}

collection* coll_init_managed(collection* c, const element_ops* ops) {
  if (c == nullptr) return nullptr;
  *c = collection{};
  if (ops == nullptr) return nullptr;
  c->capacity = coll_capacity;
  c->sorted = 1;
  c->ops = ops;
  return c;
}

int coll_set_compare(collection* c, coll_compare_fn compare) {
  if (c == nullptr) return 0;
  c->compare = compare;
  // Setting any comparison, even the same one, forces the next coll_sort to sort.
  c->sorted = 0;
  return 1;
}

void* coll_insert(collection* c, const void* source) {
  if (c == nullptr) return nullptr;
  coll_node* node = make_node(c, source);
  if (node == nullptr) return nullptr;
  link_after_cursor(c, node);
  return coll_payload(node);
}

void* coll_append(collection* c, const void* source) {
  if (c == nullptr) return nullptr;
  coll_node* node = make_node(c, source);
  if (node == nullptr) return nullptr;
  // Appending does not move the cursor, and its position still holds because the node goes after
  // every other node.
  node->next = nullptr;
  node->prev = c->tail;
  if (c->tail != nullptr) {
    c->tail->next = node;
  } else {
    c->head = node;
  }
  c->tail = node;
  c->count = static_cast<std::uint16_t>(c->count + 1);
  c->sorted = 0;
  return coll_payload(node);
}

void* coll_link(collection* c, coll_node* node) {
  if (c == nullptr || node == nullptr || c->count >= c->capacity) return nullptr;
  link_after_cursor(c, node);
  return coll_payload(node);
}

// The search ends with hi equal to the number of elements not greater than the new one. For
// 10,20,20,30 and a new 20, hi ends at 3, so the node is linked at 4, after the equal ones. When
// hi is 0, seek clears the cursor and the node becomes the head.
void* coll_insert_sorted(collection* c, coll_node* node) {
  if (c == nullptr || node == nullptr || c->count >= c->capacity || c->compare == nullptr) {
    return nullptr;
  }
  if (c->sorted == 0) coll_sort(c, nullptr);
  const void* payload = coll_payload(node);
  std::int32_t lo = 1;
  std::int32_t hi = c->count;
  while (lo <= hi) {
    std::int32_t mid = (lo + hi) / 2;
    void* element = coll_seek(c, static_cast<std::uint16_t>(mid));
    if (c->compare(element, payload) > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  coll_seek(c, static_cast<std::uint16_t>(hi));
  coll_link(c, node);
  // Linking cleared the flag, but the node went to its ordered place.
  c->sorted = 1;
  return coll_payload(node);
}

void* coll_seek(collection* c, std::uint16_t pos) {
  if (c == nullptr) return nullptr;
  // Position 0 or one past the end clears the cursor, and callers use seek(c, 0) as a reset.
  if (pos == 0 || pos > c->count) {
    c->cursor = nullptr;
    c->cursor_pos = 0;
    return nullptr;
  }
  if (pos == c->cursor_pos) return coll_payload(c->cursor);
  // Start from whichever of head, cursor and tail needs the shorter walk.
  const unsigned p = pos;
  const unsigned count = c->count;
  const unsigned at = c->cursor_pos;
  bool from_head = false;
  bool from_tail = false;
  if (c->cursor == nullptr) {
    (p <= count / 2 ? from_head : from_tail) = true;
  } else if (at < p) {
    // Walking forward from the cursor costs p - at steps, and walking back from the tail costs
    // count - p. With count 100, at 10 and p 80, since 80 > 55 the walk starts from the tail: 20
    // steps instead of 70.
    from_tail = p > count / 2 + at / 2;
  } else {
    // With the cursor at 60 and p 20, since 20 <= 30 the walk starts from the head, 19 steps
    // instead of 40.
    from_head = p <= at / 2;
  }
  if (from_head) {
    c->cursor = c->head;
    c->cursor_pos = 1;
  } else if (from_tail) {
    c->cursor = c->tail;
    c->cursor_pos = c->count;
  }
  while (c->cursor_pos < pos) {
    c->cursor = c->cursor->next;
    c->cursor_pos = static_cast<std::uint16_t>(c->cursor_pos + 1);
  }
  while (c->cursor_pos > pos) {
    c->cursor = c->cursor->prev;
    c->cursor_pos = static_cast<std::uint16_t>(c->cursor_pos - 1);
  }
  return coll_payload(c->cursor);
}

void* coll_next(collection* c, void* dest, std::size_t dest_size) {
  if (c == nullptr) return nullptr;
  coll_node* previous = c->cursor;
  // Without a cursor the walk starts at the head. At the end the cursor is cleared, so the next
  // call starts over.
  c->cursor = (previous != nullptr) ? previous->next : c->head;
  if (c->cursor == nullptr) {
    c->cursor_pos = 0;
    return nullptr;
  }
  if (dest != nullptr && !copy_element(c, coll_payload(c->cursor), dest, dest_size)) {
    // A failed copy leaves the cursor and its position where they were.
    c->cursor = previous;
    return nullptr;
  }
  c->cursor_pos = static_cast<std::uint16_t>(c->cursor_pos + 1);
  return coll_payload(c->cursor);
}

int coll_pop_first(collection* c, void* dest, std::size_t dest_size) {
  if (c == nullptr || c->head == nullptr) return 0;
  const void* payload = coll_payload(c->head);
  if (c->element_size != 0) {
    // A fixed-size element is copied out only when dest is given.
    if (dest != nullptr && !copy_element(c, payload, dest, dest_size)) return 0;
  } else if (c->ops == nullptr || c->ops->take_out == nullptr ||
             c->ops->take_out(payload, dest, dest_size) == 0) {
    // A managed element needs a take_out that succeeds before its node is freed.
    return 0;
  }
  coll_free_node(unlink_head(c));
  return 1;
}

// The caller owns the returned node, which has its links cleared.
coll_node* coll_unlink_first(collection* c) {
  if (c == nullptr || c->head == nullptr) return nullptr;
  return unlink_head(c);
}

int coll_sort(collection* c, coll_compare_fn compare_fn) {
  if (c == nullptr) return 0;
  if (c->sorted != 0 && (compare_fn == nullptr || compare_fn == c->compare)) {
    // When the list is already in this order, only the cursor is cleared.
    coll_seek(c, 0);
    return 1;
  }
  // With no comparison, the list cannot be ordered, so this returns 0.
  if (c->sorted == 0 && compare_fn == nullptr && c->compare == nullptr) return 0;
  if (compare_fn != nullptr) c->compare = compare_fn;
  if (c->head != nullptr) {
    // A stable merge sort of the chain; the prev links are rebuilt afterwards.
    c->head = merge_sort(c->head, c->count, c->compare);
    coll_node* prev = nullptr;
    for (coll_node* node = c->head; node != nullptr; node = node->next) {
      node->prev = prev;
      prev = node;
    }
    c->tail = prev;
  }
  // Positions have changed, so the cursor is dropped.
  c->cursor = nullptr;
  c->cursor_pos = 0;
  c->sorted = 1;
  return 1;
}

// On a sorted list, the search finds the first element not less than the probe. For 10,20,20,30
// and probe 20, hi ends at 1 and position 2, the first 20, is returned. On a miss, the cursor
// stays at hi, the last smaller element, or none when hi is 0.
void* coll_find(collection* c, const void* probe) {
  if (c == nullptr || probe == nullptr || c->compare == nullptr) return nullptr;
  if (c->sorted != 0) {
    std::int32_t lo = 1;
    std::int32_t hi = c->count;
    while (lo <= hi) {
      std::int32_t mid = (lo + hi) / 2;
      void* element = coll_seek(c, static_cast<std::uint16_t>(mid));
      if (c->compare(element, probe) < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    if (hi < c->count) {
      void* element = coll_seek(c, static_cast<std::uint16_t>(hi + 1));
      if (c->compare(element, probe) == 0) return element;
    }
    coll_seek(c, static_cast<std::uint16_t>(hi));
    return nullptr;
  }
  // An unsorted list is scanned from the head, and a miss leaves the cursor cleared.
  coll_seek(c, 0);
  while (void* element = coll_next(c, nullptr)) {
    if (c->compare(element, probe) == 0) return element;
  }
  return nullptr;
}

void coll_clear(collection* c) {
  if (c == nullptr) return;
  while (c->head != nullptr) coll_free_node(unlink_head(c));
  // An emptied list is ordered again.
  c->sorted = 1;
}

namespace {

coll_node* create_string(const void* source) {
  const char* text = static_cast<const char*>(source);
  // The copy includes the terminating NUL.
  std::size_t size = std::strlen(text) + 1;
  coll_node* node = coll_new_node(size);
  if (node != nullptr) std::memcpy(coll_payload(node), text, size);
  return node;
}

int copy_string_out(const void* payload, void* dest, std::size_t dest_size) {
  const char* text = static_cast<const char*>(payload);
  const std::size_t size = std::strlen(text) + 1;
  if (size > dest_size) return 0;
  std::memcpy(dest, text, size);
  return 1;
}

int take_string_out(const void* payload, void* dest, std::size_t dest_size) {
  // A null dest simply discards the string, so coll_pop_first can drop names.
  return dest == nullptr || copy_string_out(payload, dest, dest_size);
}

}  // namespace

// update stays empty: no collection operation replaces a stored name.
const element_ops string_element_ops = {create_string, nullptr, copy_string_out,
                                        take_string_out};

int compare_strings(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int compare_strings_nocase(const void* a, const void* b) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  auto lower = [](unsigned char ch) -> int {
    // Only ASCII letters are folded, and bytes are compared as unsigned.
    return (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch;
  };
  for (;; ++x, ++y) {
    int d = lower(*x) - lower(*y);
    // This stops at the first difference or when both strings end, since d == 0 with *x == 0 means
    // *y is 0 too.
    if (d != 0 || *x == 0) return d;
  }
}

}  // namespace tx
