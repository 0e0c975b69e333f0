/*
 * Exercises a doubly linked collection whose header holds head, tail, count, capacity, a cursor
 * with its position counted from 1 (0 meaning no cursor), a sorted flag and a comparison. Elements
 * are fixed-size payloads or are handled through an element_ops table. Most calls move or clear
 * the cursor, so the tests check cursor_pos after each step. The fixture builds int lists, clears
 * the header after every test, and reads a list both ways to catch a broken link.
 */
#include "support/collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tx {
namespace {

int compare_ints(const void* a, const void* b) {
  int x = *static_cast<const int*>(a);
  int y = *static_cast<const int*>(b);
  // A three-way comparison without subtraction, so keys far apart cannot overflow; it gives -1, 0
  // or 1.
  return (x > y) - (x < y);
}

// An element with a sort key and a tag that tells equal keys apart.
struct tagged {
  int key;
  char tag;
};

int compare_keys(const void* a, const void* b) {
  // Only keys are compared, so the tags show whether equal keys keep their order.
  return compare_ints(&static_cast<const tagged*>(a)->key, &static_cast<const tagged*>(b)->key);
}

class CollectionTest : public ::testing::Test {
 protected:
  void TearDown() override { coll_clear(&c_); }

  void make_ints(const std::vector<int>& values) {
    // An ASSERT that fails here returns only from this helper, not from the calling test.
    ASSERT_NE(coll_init(&c_, sizeof(int)), nullptr);
    for (int v : values) ASSERT_NE(coll_append(&c_, &v), nullptr);
  }

  // The elements front to back (through next) and checked against a back to front walk
  // (through prev), so broken links show.
  std::vector<int> ints() {
    std::vector<int> forward;
    for (coll_node* n = c_.head; n != nullptr; n = n->next) {
      forward.push_back(*static_cast<int*>(coll_payload(n)));
    }
    std::vector<int> backward;
    for (coll_node* n = c_.tail; n != nullptr; n = n->prev) {
      backward.insert(backward.begin(), *static_cast<int*>(coll_payload(n)));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), c_.count);
    return forward;
  }

  int at_cursor() { return *static_cast<int*>(coll_payload(c_.cursor)); }

  collection c_{};
};

TEST_F(CollectionTest, InitRejectsBadSizesAndLeavesAHeaderThatRefusesInserts) {
  for (std::size_t size : {std::size_t{0}, std::size_t{65512}, std::size_t{70000}}) {
    collection c;
    // Junk in the header shows that a failed init still leaves capacity 0 and a null head, which
    // makes later inserts refuse.
    std::memset(&c, 0x5a, sizeof c);
    EXPECT_EQ(coll_init(&c, size), nullptr) << size;
    EXPECT_EQ(c.capacity, 0) << size;
    EXPECT_EQ(c.head, nullptr);
    EXPECT_EQ(coll_insert(&c, nullptr), nullptr) << size;
    EXPECT_EQ(coll_append(&c, nullptr), nullptr) << size;
  }
  collection managed;
  EXPECT_EQ(coll_init_managed(&managed, nullptr), nullptr);
  EXPECT_EQ(coll_insert(&managed, "x"), nullptr);

  // 65511 is the largest payload accepted; the node size is the payload plus the coll_node links,
  // and a new header starts out sorted.
  ASSERT_EQ(coll_init(&c_, 65511), &c_);
  EXPECT_EQ(c_.capacity, 65535);
  EXPECT_EQ(c_.node_size, 65511 + sizeof(coll_node));
  EXPECT_EQ(c_.sorted, 1);
  // With no source the payload is zero-filled, checked at its first and last byte.
  auto* payload = static_cast<unsigned char*>(coll_insert(&c_, nullptr));
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload[0], 0);
  EXPECT_EQ(payload[65510], 0);
}

TEST_F(CollectionTest, NullHeaderOrArgumentFails) {
  EXPECT_EQ(coll_init(nullptr, 4), nullptr);
  EXPECT_EQ(coll_init_managed(nullptr, &string_element_ops), nullptr);
  EXPECT_EQ(coll_set_compare(nullptr, compare_ints), 0);
  EXPECT_EQ(coll_insert(nullptr, nullptr), nullptr);
  EXPECT_EQ(coll_append(nullptr, nullptr), nullptr);
  EXPECT_EQ(coll_seek(nullptr, 1), nullptr);
  EXPECT_EQ(coll_next(nullptr, nullptr), nullptr);
  EXPECT_EQ(coll_pop_first(nullptr, nullptr), 0);
  EXPECT_EQ(coll_unlink_first(nullptr), nullptr);
  EXPECT_EQ(coll_sort(nullptr, compare_ints), 0);
  make_ints({1});
  EXPECT_EQ(coll_link(&c_, nullptr), nullptr);
  EXPECT_EQ(coll_insert_sorted(&c_, nullptr), nullptr);
  coll_set_compare(&c_, compare_ints);
  EXPECT_EQ(coll_find(&c_, nullptr), nullptr);
}

TEST_F(CollectionTest, InsertFollowsTheCursorAndAppendLeavesIt) {
  ASSERT_NE(coll_init(&c_, sizeof(int)), nullptr);
  // Each insert goes after the cursor and moves the cursor onto it, so 1, 2, 3 end in order with
  // the cursor at 3; inserting clears the sorted flag.
  for (int v : {1, 2, 3}) ASSERT_NE(coll_insert(&c_, &v), nullptr);
  EXPECT_EQ(ints(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c_.cursor_pos, 3);
  EXPECT_EQ(c_.sorted, 0);

  ASSERT_NE(coll_seek(&c_, 1), nullptr);
  int v = 4;
  // Append adds at the tail and leaves the cursor: list 1, 2, 3, 4 with the cursor at 1; then 9
  // goes in after 1 and the cursor moves to 2.
  ASSERT_NE(coll_append(&c_, &v), nullptr);
  EXPECT_EQ(c_.cursor_pos, 1);
  EXPECT_EQ(at_cursor(), 1);
  v = 9;
  ASSERT_NE(coll_insert(&c_, &v), nullptr);  // after position 1
  EXPECT_EQ(c_.cursor_pos, 2);
  coll_seek(&c_, 0);
  v = 0;
  ASSERT_NE(coll_insert(&c_, &v), nullptr);  // no cursor: a new head
  EXPECT_EQ(c_.cursor_pos, 1);
  EXPECT_EQ(ints(), (std::vector<int>{0, 1, 9, 2, 3, 4}));
  EXPECT_EQ(*static_cast<int*>(coll_payload(c_.tail)), 4);
}

TEST_F(CollectionTest, SeekReachesEveryPositionFromEveryCursor) {
  make_ints({1, 2, 3, 4, 5, 6, 7, 8, 9});
  // From 10 the first seek is already out of range and leaves no cursor, so a walk that starts
  // with no cursor is covered too.
  for (std::uint16_t from = 0; from <= 10; ++from) {
    for (std::uint16_t to = 0; to <= 11; ++to) {
      coll_seek(&c_, from);
      void* p = coll_seek(&c_, to);
      if (to == 0 || to > 9) {
        EXPECT_EQ(p, nullptr) << from << "->" << to;
        EXPECT_EQ(c_.cursor, nullptr);
        EXPECT_EQ(c_.cursor_pos, 0);
      } else {
        ASSERT_NE(p, nullptr) << from << "->" << to;
        EXPECT_EQ(*static_cast<int*>(p), to) << from << "->" << to;
        EXPECT_EQ(c_.cursor_pos, to);
        EXPECT_EQ(coll_payload(c_.cursor), p);
      }
    }
  }
  EXPECT_EQ(coll_seek(&c_, 9), coll_payload(c_.tail));
}

TEST_F(CollectionTest, NextWalksCopiesAndStartsOverAfterTheEnd) {
  make_ints({10, 20});
  int out = 0;
  coll_seek(&c_, 0);
  ASSERT_NE(coll_next(&c_, &out), nullptr);
  EXPECT_EQ(out, 10);
  EXPECT_EQ(c_.cursor_pos, 1);
  ASSERT_NE(coll_next(&c_, &out), nullptr);
  EXPECT_EQ(out, 20);
  out = 0;
  // Past the end no copy is made, out keeps its value and the cursor is cleared; the next call
  // then starts again at the head.
  EXPECT_EQ(coll_next(&c_, &out), nullptr);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(c_.cursor, nullptr);
  EXPECT_EQ(c_.cursor_pos, 0);
  void* again = coll_next(&c_, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*static_cast<int*>(again), 10);
}

TEST_F(CollectionTest, FindOnASortedListGivesTheFirstEqualOrRestsBeforeTheProbe) {
  make_ints({3, 5, 5, 7});
  ASSERT_EQ(coll_sort(&c_, compare_ints), 1);
  struct table_case {
    int probe;
    bool found;
    int cursor_pos;  // where the cursor rests afterwards
  } cases[] = {{5, true, 2}, {6, false, 3}, {3, true, 1}, {7, true, 4},
               {1, false, 0}, {9, false, 4}};
  // Seeking to 4 first gives every search the same start. A hit rests on the first equal element:
  // 5 at 2, not the 5 at 3. A miss rests on the last element that sorts before the probe: 6 on the
  // 5 at 3, 9 on 7 at 4, and 1, below everything, leaves 0.
  for (const table_case& k : cases) {
    coll_seek(&c_, 4);
    void* p = coll_find(&c_, &k.probe);
    EXPECT_EQ(p != nullptr, k.found) << k.probe;
    if (p != nullptr) {
      EXPECT_EQ(*static_cast<int*>(p), k.probe);
    }
    EXPECT_EQ(c_.cursor_pos, k.cursor_pos) << k.probe;
  }
}

TEST_F(CollectionTest, FindOnAnUnsortedListWalksFromTheFront) {
  make_ints({7, 3, 5, 3});
  // With no comparison set the search fails at once; &c_ only serves as a non-null probe.
  EXPECT_EQ(coll_find(&c_, &c_), nullptr);  // no comparison yet
  coll_set_compare(&c_, compare_ints);
  int probe = 3;
  ASSERT_NE(coll_find(&c_, &probe), nullptr);
  // An unsorted search walks from the head, so the first 3 is found at 2, not the one at 4;
  // setting a comparison does not mark the list sorted.
  EXPECT_EQ(c_.cursor_pos, 2);
  probe = 4;
  EXPECT_EQ(coll_find(&c_, &probe), nullptr);
  EXPECT_EQ(c_.cursor, nullptr);
  EXPECT_EQ(c_.cursor_pos, 0);
  EXPECT_EQ(c_.sorted, 0);
}

TEST_F(CollectionTest, SortIsStableAndSortedInsertGoesAfterEqualElements) {
  ASSERT_NE(coll_init(&c_, sizeof(tagged)), nullptr);
  EXPECT_EQ(coll_sort(&c_, nullptr), 1);  // a new header counts as sorted
  for (tagged t : {tagged{5, 'a'}, tagged{3, 'b'}, tagged{5, 'c'}, tagged{1, 'd'}}) {
    coll_append(&c_, &t);
  }
  EXPECT_EQ(coll_sort(&c_, nullptr), 0);  // unsorted, and no comparison known
  coll_seek(&c_, 2);
  // Sorting clears the cursor and keeps compare_keys for the sorted inserts below, which pass no
  // comparison.
  ASSERT_EQ(coll_sort(&c_, compare_keys), 1);
  EXPECT_EQ(c_.cursor, nullptr);
  EXPECT_EQ(c_.sorted, 1);

  auto tags = [&] {
    std::string s;
    for (coll_node* n = c_.head; n != nullptr; n = n->next) {
      s += static_cast<tagged*>(coll_payload(n))->tag;
      if (n->next != nullptr) {
        EXPECT_EQ(n->next->prev, n);
      }
    }
    EXPECT_EQ(c_.tail->next, nullptr);
    return s;
  };
  // Keys 5a, 3b, 5c, 1d sort to d b a c: a stays ahead of c, so the sort is stable.
  EXPECT_EQ(tags(), "dbac");

  struct table_case {
    tagged t;
    const char* after;
  } cases[] = {{{5, 'e'}, "dbace"}, {{0, 'f'}, "fdbace"}, {{3, 'g'}, "fdbgace"},
               {{9, 'h'}, "fdbgaceh"}};
  // Each node goes after every equal key: 5e after c and 3g after b, while 0f becomes the head and
  // 9h the tail. The payload is filled in before linking, since the call takes a whole node.
  for (const table_case& k : cases) {
    coll_node* node = coll_new_node(sizeof(tagged));
    ASSERT_NE(node, nullptr);
    std::memcpy(coll_payload(node), &k.t, sizeof k.t);
    ASSERT_EQ(coll_insert_sorted(&c_, node), coll_payload(node));
    EXPECT_EQ(c_.cursor, node);
    EXPECT_EQ(tags(), k.after);
  }

  // A list that lost its order is sorted before the node goes in.
  tagged late{2, 'i'};
  // Appending clears the sorted flag, so the next sorted insert sorts first: 2i moves between d
  // and b, then 2j goes after it.
  coll_append(&c_, &late);
  coll_node* node = coll_new_node(sizeof(tagged));
  tagged t{2, 'j'};
  std::memcpy(coll_payload(node), &t, sizeof t);
  ASSERT_NE(coll_insert_sorted(&c_, node), nullptr);
  EXPECT_EQ(tags(), "fdijbgaceh");
}

TEST_F(CollectionTest, SortedInsertNeedsAComparison) {
  make_ints({1});
  coll_node* node = coll_new_node(sizeof(int));
  // Without a comparison the node is refused and stays the caller's to free.
  EXPECT_EQ(coll_insert_sorted(&c_, node), nullptr);
  EXPECT_EQ(c_.count, 1);
  coll_free_node(node);
}

TEST_F(CollectionTest, PopFirstKeepsTheCursorOnItsElement) {
  make_ints({1, 2, 3, 4});
  coll_seek(&c_, 3);
  int out = 0;
  // Popping the head moves every position down one, so the cursor on 3 goes from 3 to 2 and stays
  // on its element.
  ASSERT_EQ(coll_pop_first(&c_, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(c_.cursor_pos, 2);
  EXPECT_EQ(at_cursor(), 3);

  coll_seek(&c_, 1);
  // A cursor on the popped head is cleared; a null destination drops the element without a copy.
  ASSERT_EQ(coll_pop_first(&c_, nullptr), 1);
  EXPECT_EQ(c_.cursor, nullptr);
  EXPECT_EQ(c_.cursor_pos, 0);
  EXPECT_EQ(ints(), (std::vector<int>{3, 4}));

  // The node comes back unlinked, both links cleared, and belongs to the caller.
  coll_node* node = coll_unlink_first(&c_);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(node->prev, nullptr);
  EXPECT_EQ(*static_cast<int*>(coll_payload(node)), 3);
  coll_free_node(node);
  ASSERT_EQ(coll_pop_first(&c_, &out), 1);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(c_.head, nullptr);
  EXPECT_EQ(c_.tail, nullptr);
  EXPECT_EQ(coll_pop_first(&c_, &out), 0);
  EXPECT_EQ(coll_unlink_first(&c_), nullptr);
}

TEST_F(CollectionTest, CapacityStopsInsertsAndSearchesReachTheLastPosition) {
  make_ints({});
  // 65535 elements fill the header; append, insert and link then all refuse and count stays there,
  // so the unlinked node is freed here.
  for (int i = 0; i < 65535; ++i) ASSERT_NE(coll_append(&c_, &i), nullptr);
  int v = -1;
  EXPECT_EQ(coll_append(&c_, &v), nullptr);
  EXPECT_EQ(coll_insert(&c_, &v), nullptr);
  coll_node* node = coll_new_node(sizeof(int));
  EXPECT_EQ(coll_link(&c_, node), nullptr);
  coll_free_node(node);
  EXPECT_EQ(c_.count, 65535);

  ASSERT_EQ(coll_sort(&c_, compare_ints), 1);
  int probe = 65534;
  ASSERT_NE(coll_find(&c_, &probe), nullptr);
  // A hit on the last element must reach position 65535 exactly; a probe above every element rests
  // there too.
  EXPECT_EQ(c_.cursor_pos, 65535);
  probe = 70000;
  EXPECT_EQ(coll_find(&c_, &probe), nullptr);
  EXPECT_EQ(c_.cursor_pos, 65535);
}

TEST_F(CollectionTest, ManagedStringsAreCopiedAndComparedByTheirTable) {
  ASSERT_EQ(coll_init_managed(&c_, &string_element_ops), &c_);
  EXPECT_EQ(coll_insert(&c_, nullptr), nullptr);  // managed elements need a source
  for (const char* name : {"ALLFILES.ZIP", "NEWFILES.TXT", "allfiles.zip"}) {
    ASSERT_NE(coll_insert(&c_, name), nullptr);
  }
  coll_set_compare(&c_, compare_strings);
  // compare_strings tells case apart: the lower-case name is found at 3, and a probe in other case
  // finds nothing.
  auto* found = static_cast<const char*>(coll_find(&c_, "allfiles.zip"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(c_.cursor_pos, 3);
  EXPECT_EQ(coll_find(&c_, "NEWFILES.txt"), nullptr);
  coll_set_compare(&c_, compare_strings_nocase);
  // compare_strings_nocase matches at 2 but still compares whole names, so a shorter probe misses.
  ASSERT_NE(coll_find(&c_, "newfiles.TXT"), nullptr);
  EXPECT_EQ(c_.cursor_pos, 2);
  EXPECT_EQ(coll_find(&c_, "NEWFILES.TX"), nullptr);

  char out[16] = "";
  coll_seek(&c_, 0);
  ASSERT_NE(coll_next(&c_, out, sizeof out), nullptr);
  EXPECT_STREQ(out, "ALLFILES.ZIP");
  ASSERT_EQ(coll_pop_first(&c_, nullptr), 1);
  ASSERT_EQ(coll_pop_first(&c_, out, sizeof out), 1);
  EXPECT_STREQ(out, "NEWFILES.TXT");
  EXPECT_EQ(c_.count, 1);
}

TEST_F(CollectionTest, ACopyThatWouldNotFitFailsAndChangesNothing) {
  // A name needs its length and the terminator: one byte short is refused untouched.
  ASSERT_EQ(coll_init_managed(&c_, &string_element_ops), &c_);
  ASSERT_NE(coll_append(&c_, "FILES.LST"), nullptr);
  char name[10];
  std::memset(name, '#', sizeof name);
  // Nine bytes hold FILES.LST but not its terminator, so the copy is refused and the cursor stays
  // unset.
  EXPECT_EQ(coll_next(&c_, name, 9), nullptr);
  EXPECT_EQ(c_.cursor, nullptr);
  EXPECT_EQ(coll_pop_first(&c_, name, 9), 0);
  EXPECT_EQ(c_.count, 1);
  EXPECT_EQ(name[0], '#');
  ASSERT_EQ(coll_pop_first(&c_, name, sizeof name), 1);
  EXPECT_STREQ(name, "FILES.LST");

  // A fixed-size element needs its whole size.
  make_ints({7});
  short half = 0;
  EXPECT_EQ(coll_next(&c_, &half, sizeof half), nullptr);
  EXPECT_EQ(coll_pop_first(&c_, &half, sizeof half), 0);
  EXPECT_EQ(c_.count, 1);
  EXPECT_EQ(half, 0);
}

TEST_F(CollectionTest, AFailingElementOperationChangesNothing) {
  // Only create is kept, so elements can be added but not copied out.
  const element_ops no_copy = {string_element_ops.create, nullptr, nullptr, nullptr};
  ASSERT_NE(coll_init_managed(&c_, &no_copy), nullptr);
  ASSERT_NE(coll_append(&c_, "A"), nullptr);
  ASSERT_NE(coll_append(&c_, "B"), nullptr);
  coll_seek(&c_, 1);
  char out[4] = "";
  EXPECT_EQ(coll_next(&c_, out, sizeof out), nullptr);
  EXPECT_EQ(c_.cursor_pos, 1);
  EXPECT_STREQ(static_cast<const char*>(coll_payload(c_.cursor)), "A");
  EXPECT_NE(coll_next(&c_, nullptr), nullptr);  // no copy asked for: the walk goes on
  EXPECT_EQ(coll_pop_first(&c_, out, sizeof out), 0);
  EXPECT_EQ(c_.count, 2);

  // With no create entry nothing can be inserted and count stays 0.
  const element_ops no_create = {nullptr, nullptr, nullptr, nullptr};
  collection other;
  ASSERT_NE(coll_init_managed(&other, &no_create), nullptr);
  EXPECT_EQ(coll_insert(&other, "A"), nullptr);
  EXPECT_EQ(other.count, 0);
}

}  // namespace
}  // namespace tx
