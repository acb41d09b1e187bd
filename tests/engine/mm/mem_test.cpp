// The engine allocator's counter and the two small allocators.
#include "vx/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/vfs/temp_tree.h"
#include "vx/item.h"

namespace {

TEST(mem_sys, allocations_are_counted) {
  // The counts are compared as differences, since the counters are shared by the whole process.
  uint64_t a = vx_mem_alloc_count(), f = vx_mem_free_count();
  void* p = mem_sys_alloc(10);
  void* q = mem_sys_calloc(4, 4);
  p = mem_sys_realloc(p, 1 << 20);
  mem_sys_free(p);
  mem_sys_free(q);
  mem_sys_free(nullptr);
  // The alloc, the calloc and the realloc count once each. Nothing is left live at the end, so the
  // frees rise by the same three.
  EXPECT_EQ(vx_mem_alloc_count(), a + 3);
  EXPECT_EQ(vx_mem_free_count(), f + 3);
}

TEST(mem_sys, pinning_a_resident_item_allocates_nothing) {
  temp_tree_t tree;
  tree.mount();
  temp_tree_t::put(tree.base(), "defs/car_colors.def", "def colors { c0:\"ff0000ff\" }");
  c_item_t* item = mm_precache("/defs/car_colors.def");
  ASSERT_NE(vx_ci_pin(item), nullptr);
  vx_ci_unpin(item);
  // The baseline is read after a first pin and unpin, so whatever loading those cause is left out
  // of the count.
  uint64_t before = vx_mem_alloc_count();
  for (int frame = 0; frame < 100; ++frame) {
    vx_mm_next_stamp();
    ASSERT_NE(vx_ci_pin(item), nullptr);
    vx_ci_unpin(item);
  }
  EXPECT_EQ(vx_mem_alloc_count(), before);
  ci_dec_refs(item);
  temp_tree_t::unmount();
}

TEST(bmem_manager, elements_are_distinct_reused_and_pointer_sized_at_least) {
  bmem_manager_t pool;
  pool.set_pars(3, 4);
  // The requested size of 3 is raised to 8, room for a pointer.
  EXPECT_EQ(pool.get_elem_size(), 8u);
  std::set<void*> seen;
  void* e[10];
  for (void*& p : e) {
    p = pool.alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(pool.get_used(), 10);
  pool.free(e[3]);
  uint64_t before = vx_mem_alloc_count();
  // The slot just freed is handed out again, without going back to the engine allocator.
  EXPECT_EQ(pool.alloc(), e[3]);
  EXPECT_EQ(vx_mem_alloc_count(), before);
  // Elements out: new parameters would not fit them.
  pool.set_pars(64, 4);
  EXPECT_EQ(pool.get_elem_size(), 8u);
  pool.free_all();
  EXPECT_EQ(pool.get_used(), 0);
  pool.set_pars(56, 64);
  EXPECT_EQ(pool.get_elem_size(), 56u);
}

struct line_rec_t {
  uint32_t n;
  line_rec_t* next;
  float pts[3];
};

TEST(data_cache, records_chain_from_the_head_and_a_steady_frame_allocates_nothing) {
  data_cache_t cache(256);
  uint64_t warm = 0;
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(cache.get_head(), nullptr);
    line_rec_t* last = nullptr;
    for (uint32_t i = 0; i < 20; ++i) {
      // With 8-byte pointers a record takes 32 bytes, so 20 of them need 640 and cannot fit in one
      // chunk of 256.
      auto* r = static_cast<line_rec_t*>(cache.alloc(sizeof(line_rec_t)));
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
      r->n = i;
      r->next = nullptr;
      // The links are written here, not by the cache, which only has to return the first record as
      // its head. The 1000-byte block is never linked, so the walk below still counts 20.
      if (last) last->next = r;
      last = r;
    }
    // A record larger than a chunk gets a chunk of its own.
    ASSERT_NE(cache.alloc(1000), nullptr);
    uint32_t count = 0;
    for (auto* r = static_cast<line_rec_t*>(cache.get_head()); r; r = r->next) EXPECT_EQ(r->n, count++);
    EXPECT_EQ(count, 20u);
    // Earlier frames may allocate chunks. Both readings come after the oversized request, so frame
    // 2 must reuse that chunk too.
    if (frame == 1) warm = vx_mem_alloc_count();
    if (frame == 2) {
      EXPECT_EQ(vx_mem_alloc_count(), warm);
    }
    cache.free_all();
    EXPECT_EQ(cache.get_used(), 0u);
  }
}

}  // namespace
