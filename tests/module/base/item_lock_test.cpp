/*
 * Checks how cache items are loaded on demand and pinned in memory. A lock or acquire calls the
 * item type's load function if the data is not there, and counts a pin that an unlock or release
 * takes back; once unpinned, the data goes to the memory LRU unless flags say otherwise. The
 * fixture gives every test a fresh named item, and two globals steer and count the loads.
 */
#include "base/item_lock.h"

#include <cstring>

#include "module/frame/module_fixture.h"
#include "vx/api.h"
#include "vx/item.h"

namespace {

bool fail_load = false;
int loads = 0;

// Six bytes hold the word and its terminator. The loaded flag is set before the release, and the
// release leaves only the callers' pins in the count, so two locks read as 2. A failed load
// returns null and still counts as an attempt.
void* text_load(c_item_t* item) {
  ++loads;
  if (fail_load) return nullptr;
  auto* p = static_cast<char*>(ci_alloc_mem_fix(item, 6));
  if (!p) return nullptr;
  std::memcpy(p, "hello", 6);
  item->flags |= CI_F_LOADED;
  citem_release(item);
  return p;
}

c_item_ops text_ops = {text_load, nullptr,      nullptr,       nullptr, nullptr, nullptr,
                       nullptr,   CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

class item_lock_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    fail_load = false;
    loads = 0;
    item = mm_sys_get_new_item(&text_ops);
    ci_set_name(item, "/test/item.txt");
  }
  void TearDown() override {
    // Drops the one reference the test holds. Every test has to leave exactly that one, and the
    // memory manager's books are checked right after.
    if (item) ci_dec_refs(item);
    EXPECT_TRUE(mm_integrity());
    module_test::TearDown();
  }
  c_item_t* item = nullptr;
};

TEST_F(item_lock_test, pins_nest) {
  int users = 0;
  // The item adds its pins to this outside counter as well, so both have to move together.
  item->users = &users;
  citem_lock_t outer, inner;
  citem_lock(outer, item);
  citem_lock(inner, item);
  ASSERT_NE(outer.data, nullptr);
  EXPECT_EQ(inner.data, outer.data);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(item->locks, 2);
  EXPECT_EQ(users, 2);
  citem_unlock(inner);
  EXPECT_EQ(item->locks, 1);
  // Data that is pinned stays, whatever the sweeps do.
  mm_mem_free_unreferenced();
  EXPECT_STREQ(static_cast<const char*>(outer.data), "hello");
  citem_unlock(outer);
  EXPECT_EQ(item->locks, 0);
  EXPECT_EQ(users, 0);
  EXPECT_EQ(item->lru, CI_LRU_MEM) << "unpinned data is handed to the memory LRU";
  EXPECT_EQ(item->refs, 1);
}

TEST_F(item_lock_test, a_failed_load_gives_null_data_and_an_unlock_that_changes_nothing) {
  fail_load = true;
  citem_lock_t lock;
  citem_lock(lock, item);
  EXPECT_EQ(lock.data, nullptr);
  EXPECT_EQ(item->locks, 0);
  citem_unlock(lock);
  EXPECT_EQ(item->locks, 0);
  EXPECT_EQ(item->refs, 1);
  EXPECT_EQ(citem_acquire(nullptr), nullptr);
  citem_release(item);
  EXPECT_EQ(item->locks, 0);
}

TEST_F(item_lock_test, an_owned_reference_goes_with_the_unlock) {
  // The item now has two references and the lock takes over one, so the first unlock brings the
  // count back to 1.
  ci_inc_refs(item);
  citem_lock_t lock;
  lock.owns_ref = true;
  citem_lock(lock, item);
  citem_unlock(lock);
  EXPECT_EQ(item->refs, 1);
  citem_unlock(lock);
  EXPECT_EQ(item->refs, 1) << "a second unlock finds nothing to drop";
  // The handle-less pair never drops a reference.
  ASSERT_NE(citem_acquire(item), nullptr);
  citem_release(item);
  EXPECT_EQ(item->refs, 1);
}

TEST_F(item_lock_test, flags_decide_the_memory_lru) {
  item->flags |= CI_F_NO_MLRU;
  ASSERT_NE(citem_acquire(item), nullptr);
  citem_release(item);
  EXPECT_EQ(item->lru, CI_LRU_NONE);
  // A kept item is moved to the front by its first pin after the stamp moved.
  item->flags = (item->flags & ~CI_F_NO_MLRU) | CI_F_LRU_KEPT;
  // Makes the item's stamp out of date; the next pin has to renew it.
  vx_mm_next_stamp();
  ASSERT_NE(citem_acquire(item), nullptr);
  EXPECT_EQ(item->stamp, item->ops->stamp);
  EXPECT_EQ(item->lru, CI_LRU_MEM);
  citem_release(item);
  EXPECT_EQ(item->lru, CI_LRU_MEM);
  EXPECT_EQ(loads, 1);
}

}  // namespace

namespace {

TEST_F(item_lock_test, make_resident_loads_once_and_leaves_no_pin) {
  EXPECT_FALSE(citem_make_resident(nullptr));
  fail_load = true;
  EXPECT_FALSE(citem_make_resident(item));
  EXPECT_EQ(item->locks, 0);
  fail_load = false;
  EXPECT_TRUE(citem_make_resident(item));
  EXPECT_TRUE(citem_make_resident(item));
  // One failed and one successful load; the last call found the data in place.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(item->locks, 0);
  EXPECT_TRUE(item->flags & CI_F_RESIDENT);
}

}  // namespace
