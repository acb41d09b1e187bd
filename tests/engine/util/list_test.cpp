/*
 * Checks the linked lists, one holding records by value and one holding pointers, through their
 * order, the life of their nodes and their sorting. Records are reached by pointers that append
 * and insert return and that next, prev and remove take back, so much here rests on those
 * addresses staying put. The last test moves lists and a hash as raw bytes and goes on using them
 * at the new place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vx/containers.h"

namespace {

struct rec_t {
  int key = 0;
  int order = 0;
};

template <class L>
std::vector<int> keys(const L& l) {
  std::vector<int> out;
  for (const auto& r : l) out.push_back(r.key);
  return out;
}

TEST(vdatalist, appends_inserts_and_removes_in_order) {
  vdatalist_t<rec_t> l;
  EXPECT_TRUE(l.empty());
  l.append(rec_t{2});
  l.append(rec_t{3});
  // insert without a position puts the record at the head: 2, 3 becomes 1, 2, 3. Then 25 goes in
  // before the last record, and a null position means the end, which is where 4 lands.
  rec_t* one = l.insert(rec_t{1});
  l.insert_before(l.last(), rec_t{25});
  l.insert_before(nullptr, rec_t{4});
  EXPECT_EQ(keys(l), (std::vector<int>{1, 2, 25, 3, 4}));
  EXPECT_EQ(l.count(), 5);
  EXPECT_EQ(l.first(), one);
  EXPECT_EQ(l.prev(one), nullptr);
  EXPECT_EQ(l.next(l.last()), nullptr);
  l.remove_last();
  l.remove_first();
  // With 4 and 1 gone the list is 2, 25, 3, so the record after the first is 25.
  l.remove(l.next(l.first()));
  EXPECT_EQ(keys(l), (std::vector<int>{2, 3}));
  l.move_to_start(l.last());
  EXPECT_EQ(keys(l), (std::vector<int>{3, 2}));
  EXPECT_EQ(l.remove_if([](const rec_t& r) { return r.key == 3; }), 1);
  EXPECT_EQ(keys(l), (std::vector<int>{2}));
  l.remove_all();
  EXPECT_TRUE(l.empty());
  l.remove_last();  // nothing to remove: nothing happens
  EXPECT_EQ(l.first(), nullptr);
}

TEST(vdatalist, records_keep_their_address_and_nodes_are_reused) {
  vdatalist_t<rec_t> l(4);
  std::vector<rec_t*> handles;
  for (int i = 0; i < 100; ++i) handles.push_back(l.append(rec_t{i}));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(handles[i]->key, i);
  for (int i = 0; i < 100; i += 2) l.remove(handles[i]);
  for (int i = 1; i < 100; i += 2) EXPECT_EQ(handles[i]->key, i);
  // The freed nodes come back before any new block is taken.
  std::vector<rec_t*> again;
  // Exactly 50 nodes were freed above, so each of these 50 appends must land on one of the even
  // handles.
  for (int i = 0; i < 50; ++i) again.push_back(l.append());
  for (rec_t* r : again) {
    bool reused = false;
    for (int i = 0; i < 100; i += 2) reused |= r == handles[i];
    EXPECT_TRUE(reused);
    EXPECT_EQ(r->key, 0);  // fresh records are value-initialised
  }
}

TEST(vdatalist, sizes_set_at_run_time_give_zeroed_room_past_the_record) {
  vdatalist_t<rec_t> l;
  // An entry smaller than the record is refused; a larger one gives each record extra bytes behind
  // it.
  EXPECT_FALSE(l.init_mm(sizeof(rec_t) - 1, 16));
  ASSERT_TRUE(l.init_mm(sizeof(rec_t) + 100, 16));
  EXPECT_EQ(l.entry_size(), sizeof(rec_t) + 100);
  rec_t* a = l.append();
  // Filled with a non-zero pattern so that a node reused without clearing would show up in b.
  std::memset(vdatalist_t<rec_t>::extra(a), 0xAB, 100);
  l.remove(a);
  rec_t* b = l.append();
  const unsigned char* x = static_cast<unsigned char*>(vdatalist_t<rec_t>::extra(b));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(x[i], 0);
  EXPECT_FALSE(l.init_mm(sizeof(rec_t), 4));  // not while it holds records
}

TEST(vdatalist, sort_is_stable_with_either_kind_of_comparator) {
  vdatalist_t<rec_t> l;
  const int in[] = {3, 1, 2, 3, 1, 2, 0, 3};
  // The second field keeps the input position, which tells records of equal key apart: the 3s come
  // in at 0, 3 and 7 and must leave in that order.
  for (int i = 0; i < 8; ++i) l.append(rec_t{in[i], i});
  l.sort([](const rec_t& a, const rec_t& b) { return a.key < b.key; });
  std::vector<std::pair<int, int>> got;
  for (auto& r : l) got.push_back({r.key, r.order});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 6}, {1, 1}, {1, 4}, {2, 2}, {2, 5}, {3, 0}, {3, 3}, {3, 7}}));
  // qsort-style on pointers, descending.
  l.sort([](const rec_t* a, const rec_t* b) { return b->key - a->key; });
  EXPECT_EQ(keys(l), (std::vector<int>{3, 3, 3, 2, 2, 1, 1, 0}));
  EXPECT_EQ(l.first()->order, 0);
  EXPECT_EQ(l.last()->order, 6);
  // Links stay whole both ways.
  int n = 0;
  for (rec_t* r = l.last(); r; r = l.prev(r)) ++n;
  EXPECT_EQ(n, 8);
  vdatalist_t<rec_t> empty;
  empty.sort([](const rec_t&, const rec_t&) { return false; });
  EXPECT_TRUE(empty.empty());
}

TEST(vdatalist, destructors_run_exactly_once) {
  // Static because the member functions of a local struct cannot use the test's automatic
  // variables.
  static int alive = 0;
  struct counted_t {
    std::string name;
    // Only default construction counts up, while every destruction counts down. An implicit copy
    // of a record would therefore upset the balance, which is why records are made by append() in
    // place.
    counted_t() { ++alive; }
    ~counted_t() { --alive; }
  };
  {
    vdatalist_t<counted_t> l;
    for (int i = 0; i < 10; ++i) l.append()->name = std::string(40, 'a' + i);  // heap-backed
    l.remove_last();
    EXPECT_EQ(alive, 9);
    l.remove_all();
    EXPECT_EQ(alive, 0);
    // Two records are left in the list for its own destructor to end.
    l.append();
    l.append();
  }
  EXPECT_EQ(alive, 0);
}

TEST(vptrlist, finds_removes_and_reorders_pointers) {
  int a = 1, b = 2, c = 3;
  vptrlist_t<int> l;
  l.append(&b);
  l.insert(&a);  // at the head
  l.append(&c);
  l.append(&a);
  auto values = [&] {
    std::vector<int> v;
    for (int* p : l) v.push_back(*p);
    return v;
  };
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3, 1}));
  vptrlist_t<int>::pos_t pos = l.find_ptr(&c);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(vptrlist_t<int>::get(pos), &c);
  l.move_to_start(pos);
  EXPECT_EQ(values(), (std::vector<int>{3, 1, 2, 1}));
  // Every entry of a pointer, one by one.
  while (auto p = l.find_ptr_try(&a)) l.remove_pos(p);
  EXPECT_EQ(values(), (std::vector<int>{3, 2}));
  EXPECT_EQ(l.find_ptr(&a), nullptr);
  EXPECT_FALSE(l.remove_ptr(&a));
  EXPECT_TRUE(l.remove_ptr(&c));
  // Only b is left here, so this gives 3, 2 and the sort has something to turn round.
  l.insert_before(l.first(), &c);
  l.sort([](const int* x, const int* y) { return *x < *y; });
  EXPECT_EQ(values(), (std::vector<int>{2, 3}));
  l.remove_all();
  EXPECT_EQ(l.count(), 0);
}

TEST(containers, owners_may_be_moved_in_memory_whole) {
  // An engine record holding lists and a hash is copied byte for byte to a new
  // place; nothing may point back into the old one.
  struct owner_t {
    vdatalist_t<rec_t> data;
    vptrlist_t<> ptrs;
    vptrhash_t<> hash;
  };
  // Raw storage, so no destructor runs by itself on either place.
  alignas(owner_t) unsigned char a[sizeof(owner_t)], b[sizeof(owner_t)];
  owner_t* o = new (a) owner_t;
  int x = 0;
  for (int i = 0; i < 20; ++i) {
    o->data.append(rec_t{i});
    o->ptrs.append(&x);
    o->hash.put(std::to_string(i).c_str(), &x);
  }
  std::memcpy(static_cast<void*>(b), static_cast<const void*>(a), sizeof(owner_t));
  // Overwriting the old place makes a pointer kept into it lead to 0xEE bytes instead of data that
  // still looks right.
  std::memset(static_cast<void*>(a), 0xEE, sizeof a);
  owner_t* moved = reinterpret_cast<owner_t*>(b);
  moved->data.append(rec_t{20});
  moved->data.remove(moved->data.first());
  EXPECT_EQ(moved->data.count(), 20);
  EXPECT_EQ(moved->data.first()->key, 1);
  EXPECT_EQ(moved->ptrs.count(), 20);
  EXPECT_EQ(moved->hash.find("7"), &x);
  // The owner is destroyed once, at its new place; the old bytes no longer hold an object.
  moved->~owner_t();
}

}  // namespace
