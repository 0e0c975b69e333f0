// Ordered collection: a doubly linked list with a cursor kept by 1-based position.
//
// A collection holds either fixed-size elements, which it copies in and out, or managed
// elements, which an element-operations table creates and copies. Elements can be reached
// by position, walked forwards, searched (binary search once sorted, a front-to-back walk
// otherwise), inserted in order and removed from the front.
//
// Every operation takes the header first and reports failure by its result: a null
// pointer or 0. A failed operation leaves the list unchanged. Operations hand out and
// take payload pointers, except coll_link, coll_insert_sorted and coll_unlink_first,
// which move whole nodes. An element is copied out only into a destination of known size:
// a copy that would not fit fails.
//
// Fixed-size elements are copied in and out byte for byte, so a record kept in a
// collection must be trivially copyable; the typed forms (coll_init_records, and
// coll_next / coll_pop_first with a T* destination) check that when they are compiled.
// A record that owns heap memory through pointers is moved by such a copy, never shared:
// after a copy only one of the two may be used or released.
//
// Nodes are allocated with std::malloc and freed with std::free: an element-operations
// table's create must allocate its nodes that way (coll_new_node does). Nodes never point
// back to their header, so a header may be copied by value; afterwards only one of the
// two copies may be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tx {

// The links of one node. The payload follows directly behind them, suitably aligned for
// any type.
struct alignas(std::max_align_t) coll_node {
  coll_node* next;
  coll_node* prev;
};

// Orders two payloads: negative when a comes before b, 0 when equal, positive when after.
// a is always the element already in the list, b the probe or the element being placed.
using coll_compare_fn = int (*)(const void* a, const void* b);

// The operations of managed elements.
struct element_ops {
  // Allocates a whole node (links and payload) built from source; null when it cannot.
  coll_node* (*create)(const void* source);
  // Part of the table for completeness; no collection operation calls it.
  int (*update)(void* payload, const void* source);
  // Copies a payload into dest, which holds dest_size bytes; nonzero on success, 0 when
  // it does not fit.
  int (*copy_out)(const void* payload, void* dest, std::size_t dest_size);
  // Copies the first element's payload into dest (when dest is not null; it holds
  // dest_size bytes) before the node is removed; nonzero on success.
  int (*take_out)(const void* payload, void* dest, std::size_t dest_size);
};

struct collection {
  coll_node* head;          // first node, null when empty
  coll_node* cursor;        // current node, null when there is none
  coll_node* tail;          // last node, null when empty
  std::uint16_t cursor_pos;  // 1-based position of cursor; 0 exactly when cursor is null
  std::uint16_t count;       // number of nodes
  std::uint16_t capacity;    // inserts fail once count has reached it (65535)
  std::uint16_t element_size;  // payload size of fixed-size elements; 0 when managed
  std::uint16_t node_size;     // element_size plus the links; 0 when managed
  std::int16_t sorted;         // 1 while the nodes are known to be in compare order
  coll_compare_fn compare;     // ordering and equality, or null
  const element_ops* ops;      // managed elements only, else null
};

// Largest payload of a fixed-size element, and the capacity of every collection.
inline constexpr std::size_t coll_max_element_size = 65511;
inline constexpr std::uint16_t coll_capacity = 65535;

// The payload of a node, and the node of a payload.
inline void* coll_payload(coll_node* node) { return node + 1; }
inline const void* coll_payload(const coll_node* node) { return node + 1; }
inline coll_node* coll_node_of(void* payload) { return static_cast<coll_node*>(payload) - 1; }

// Allocates a node with room for payload_size bytes of payload, links cleared and the
// payload uninitialised; null when no memory. Free it with coll_free_node.
coll_node* coll_new_node(std::size_t payload_size);
void coll_free_node(coll_node* node);

// Sets up c for fixed-size elements of element_size bytes. Returns c, or null when the
// size is 0 or above coll_max_element_size; the header is cleared either way, so every
// insert into a header that failed here fails too.
collection* coll_init(collection* c, std::size_t element_size);

// Sets up c for fixed-size elements of type T, which the collection copies byte for byte.
template <class T>
collection* coll_init_records(collection* c) {
  static_assert(std::is_trivially_copyable_v<T>, "a collection copies its elements byte for byte");
  return coll_init(c, sizeof(T));
}

// Sets up c for managed elements built through ops. Returns c, or null when ops is null
// (the header is cleared anyway).
collection* coll_init_managed(collection* c, const element_ops* ops);

// Sets the comparison and marks the list as not known to be sorted. 1; 0 for a null header.
int coll_set_compare(collection* c, coll_compare_fn compare);

// Creates a node from source and links it after the cursor, which moves to it. For
// fixed-size elements a null source gives a zero-filled payload. Returns the new payload,
// or null.
void* coll_insert(collection* c, const void* source);

// Creates a node from source and links it at the tail; the cursor stays. Returns the new
// payload, or null.
void* coll_append(collection* c, const void* source);

// Links a node the caller owns after the cursor, which moves to it. Returns its payload,
// or null.
void* coll_link(collection* c, coll_node* node);

// Links a node the caller owns at its place in compare order, after every element that
// orders before or equal to it (sorting the list first when it is not known to be
// sorted). Returns its payload, or null (also when there is no comparison).
void* coll_insert_sorted(collection* c, coll_node* node);

// Moves the cursor to position pos and returns its payload; position 0 or one beyond
// count clears the cursor and returns null.
void* coll_seek(collection* c, std::uint16_t pos);

// Advances the cursor (from a cleared cursor: to the head) and returns the payload there,
// copying it into dest (dest_size bytes) when dest is not null. At the end of the list the
// cursor is cleared and the result is null, so the next call starts at the head again.
// When the copy fails (or would not fit) the cursor stays where it was and the result is
// null.
void* coll_next(collection* c, void* dest, std::size_t dest_size);

// Copies the first element into dest (dest_size bytes; when not null) and removes and
// frees its node. 1, or 0 when nothing was removed (also when the copy would not fit). A
// cursor on another node stays on it.
int coll_pop_first(collection* c, void* dest, std::size_t dest_size);

// The two without a copy: the next payload of a walk, and the first element dropped.
inline void* coll_next(collection* c, std::nullptr_t) { return coll_next(c, nullptr, 0); }
inline int coll_pop_first(collection* c, std::nullptr_t) { return coll_pop_first(c, nullptr, 0); }

// The two copying a whole record of type T, the element type of a fixed-size collection.
// A name of a managed collection, or an untyped destination, goes with its size instead.
template <class T>
constexpr bool coll_is_record =
    std::is_trivially_copyable_v<T> && !std::is_void_v<T> && !std::is_same_v<std::remove_cv_t<T>, char>;

template <class T>
T* coll_next(collection* c, T* record) {
  static_assert(coll_is_record<T>, "copy a record, or pass the destination's size");
  return static_cast<T*>(coll_next(c, static_cast<void*>(record), sizeof(T)));
}

template <class T>
int coll_pop_first(collection* c, T* record) {
  static_assert(coll_is_record<T>, "copy a record, or pass the destination's size");
  return coll_pop_first(c, static_cast<void*>(record), sizeof(T));
}

// Removes the first node without copying or freeing it; its links are cleared. Returns
// the node, or null when the list is empty.
coll_node* coll_unlink_first(collection* c);

// Sorts the list stably by compare (replaced by compare_fn when that is not null); the
// cursor is cleared. 1; 0 when no comparison is known.
int coll_sort(collection* c, coll_compare_fn compare_fn);

// Finds the first element that compares equal to probe; the cursor rests on it. Null
// when none (or no comparison); on a sorted list the cursor then rests on the last
// element ordering before the probe, or is cleared.
void* coll_find(collection* c, const void* probe);

// Frees every node; the header stays set up and is left empty. Owned resources that
// payloads point to are the caller's business.
void coll_clear(collection* c);

// Element operations for NUL-terminated strings: create copies the string behind the
// links; copy_out copies it with its terminator, and fails when the destination is too
// small for both; take_out does the same and succeeds without copying when the destination
// is null.
extern const element_ops string_element_ops;

// Comparisons of two NUL-terminated strings: byte-wise as unsigned characters, and the
// same with ASCII letters compared without regard to case.
int compare_strings(const void* a, const void* b);
int compare_strings_nocase(const void* a, const void* b);

}  // namespace tx
