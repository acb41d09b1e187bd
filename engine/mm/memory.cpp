// Item memory: blocks under a budget, the memory and hardware LRU lists,
// hardware devices and hardware types.
#include <cstring>

#include "mm/state.h"
#include "vx/api.h"
#include "vx/mem.h"

namespace vx::mm {
namespace {

// Hands out item memory under a limit and takes it back from idle items when the limit is reached.
// block_alloc() has make_room() free data from the tail of the memory LRU, then puts a header
// before the block so that block_free() can return the right size to the budget. A loader gets its
// block already pinned from ci_alloc_mem_fix(), and the unpin that ends the load leads to
// ci_mlru_add(). Hardware copies have a separate LRU, freed one item at a time by
// mm_hwlru_free_last(). Devices and hardware types are tables indexed by the number handed out.
constexpr uint32_t block_magic = 0x6B76626Cu;

struct block_head_t {
  size_t size;
  uint32_t magic;
  // Fills the header to 16 bytes (8 + 4 + 4 with a 64-bit size_t), so the bytes after it keep the
  // alignment the heap gave, up to 16.
  uint32_t pad;
};
static_assert(sizeof(block_head_t) == 16);

block_head_t* head_of(void* block) { return static_cast<block_head_t*>(block) - 1; }

size_t limit() { return mm().budget + mm().pools_total; }

// Frees unpinned data from the cold end of the memory LRU until need fits.
void make_room(size_t need) {
  // With a limit of 100, 90 in use and a need of 30, items are freed until at most 70 are in use
  // or only pinned ones remain.
  mm_state_t& s = mm();
  // Restart from the cold end after each free: a free may release other items.
  for (bool freed = true; freed && s.used + need > limit();) {
    freed = false;
    for (c_item_t* it = s.mlru_tail; it; it = it->mlru_prev) {
      if (it->locks > 0) continue;
      it->ops->mem_free(it);
      // A type whose free keeps the item listed must not make this loop spin.
      if (alive(it)) mlru_unlink(it);
      freed = true;
      break;
    }
  }
}

}  // namespace

void* block_alloc(size_t size, const char* for_name) {
  mm_state_t& s = mm();
  if (size > limit() || s.used + size > limit()) make_room(size);
  // Tested again, as pinned data may have left too little room. The separate test of size alone
  // catches values so large that the sum would wrap.
  if (size > limit() || s.used + size > limit()) {
    ::warning("[mm] '%s': no item memory for %zu bytes (%zu of %zu in use)", for_name ? for_name : "", size, s.used,
              limit());
    return nullptr;
  }
  auto* h = static_cast<block_head_t*>(mem_sys_calloc(1, sizeof(block_head_t) + size));
  if (!h) {
    ::warning("[mm] '%s': the system is out of memory for %zu bytes", for_name ? for_name : "", size);
    return nullptr;
  }
  h->size = size;
  h->magic = block_magic;
  // Only the requested bytes count against the budget, not the header.
  s.used += size;
  return h + 1;
}

void block_free(void* block) {
  if (!block) return;
  block_head_t* h = head_of(block);
  if (h->magic != block_magic) {
    ::error("[mm] freeing memory that is not an item block");
    return;
  }
  h->magic = 0;
  // The size comes from the header because item->size may differ: for a 100-byte file the raw
  // loader asks for 101 bytes and then sets item->size to 100.
  mm().used -= h->size;
  mem_sys_free(h);
}

void mlru_unlink(c_item_t* item) {
  // Does nothing for an item that is not listed, so callers need not check first.
  if (item->lru != CI_LRU_MEM) return;
  mm_state_t& s = mm();
  (item->mlru_prev ? item->mlru_prev->mlru_next : s.mlru_head) = item->mlru_next;
  (item->mlru_next ? item->mlru_next->mlru_prev : s.mlru_tail) = item->mlru_prev;
  item->mlru_prev = item->mlru_next = nullptr;
  item->lru = CI_LRU_NONE;
  --s.mlru_count;
}

void hlru_unlink(c_item_t* item) {
  if (!item->on_hlru) return;
  mm_state_t& s = mm();
  (item->hlru_prev ? item->hlru_prev->hlru_next : s.hlru_head) = item->hlru_next;
  (item->hlru_next ? item->hlru_next->hlru_prev : s.hlru_tail) = item->hlru_prev;
  item->hlru_prev = item->hlru_next = nullptr;
  item->on_hlru = false;
}

bool has_hw_copy(const c_item_t* item, int device) {
  if (device >= 0) return device < MM_MAX_HWDEVICES && item->hw_data[device];
  for (void* d : item->hw_data)
    if (d) return true;
  // A place on the hardware LRU counts as a copy even when no device pointer is set.
  return item->on_hlru;
}

}  // namespace vx::mm

using namespace vx::mm;

// Such a block belongs to no item, so make_room() can never reclaim it; it uses up the budget
// until mm_free_mem().
extern "C" void* mm_alloc_mem(size_t size) { return block_alloc(size, "mm_alloc_mem"); }
extern "C" void mm_free_mem(void* block) { block_free(block); }

extern "C" bool mm_add_mem_pool(void* base, size_t size) {
  mm_state_t& s = mm();
  if (!base || !size || s.pools.count(base)) return false;
  s.pools[base] = size;
  // The pool only raises the limit by its size. Blocks still come from the engine allocator, not
  // from base.
  s.pools_total += size;
  return true;
}

extern "C" void mm_remove_mem_pool(void* base) {
  mm_state_t& s = mm();
  auto it = s.pools.find(base);
  if (it == s.pools.end()) return;
  s.pools_total -= it->second;
  s.pools.erase(it);
}

extern "C" void* ci_alloc_mem_fix(c_item_t* item, size_t size) {
  if (!item) return nullptr;
  void* p = block_alloc(size, item->name);
  if (!p) return nullptr;
  // A new block replaces the old one: only a type that reloads in place does this.
  if (item->mem_block) block_free(item->mem_block);
  item->mem_block = p;
  item->data = p;
  item->size = static_cast<uint32_t>(size);
  item->flags |= CI_F_RESIDENT;
  // Pinned as a pin would: the unpin at the end of the loader moves both counts.
  ++item->locks;
  if (item->users) ++*item->users;
  // Marks the pin as the allocation's own, so that ci_free_mem() gives it back if the loader
  // fails.
  item->fixed = true;
  return p;
}

extern "C" void ci_free_mem(c_item_t* item) {
  if (!item) return;
  mlru_unlink(item);
  if (item->mem_block) block_free(item->mem_block);
  item->mem_block = nullptr;
  item->data = nullptr;
  item->size = 0;
  item->flags &= ~(CI_F_RESIDENT | CI_F_LOADED);
  // A loader that gives up frees the block it still holds fixed.
  if (item->fixed && item->locks > 0) {
    --item->locks;
    if (item->users) --*item->users;
  }
  item->fixed = false;
}

extern "C" void ci_free_mem_unfix(c_item_t* item) {
  if (!item) return;
  if (item->locks > 0) {
    --item->locks;
    if (item->users) --*item->users;
  }
  // The pin was dropped just above; with the mark off, ci_free_mem() does not drop a second one.
  item->fixed = false;
  ci_free_mem(item);
}

extern "C" void ci_mlru_add(c_item_t* item) {
  if (!item || item->lru == CI_LRU_MEM) return;
  // With no pins left the allocation's pin is gone. A mark left standing would make a later
  // ci_free_mem() take away someone else's pin.
  if (item->locks == 0) item->fixed = false;
  // Only data that its loader can read again may be given back under pressure.
  if (!(item->flags & CI_F_RESIDENT) || (item->flags & (CI_F_NO_MLRU | CI_F_NO_FILE | CI_F_ANON))) return;
  mm_state_t& s = mm();
  item->mlru_prev = nullptr;
  item->mlru_next = s.mlru_head;
  (s.mlru_head ? s.mlru_head->mlru_prev : s.mlru_tail) = item;
  s.mlru_head = item;
  item->lru = CI_LRU_MEM;
  ++s.mlru_count;
}

extern "C" void ci_mlru_remove(c_item_t* item) {
  if (item) mlru_unlink(item);
}

extern "C" void ci_mlru_move_to_start(c_item_t* item) {
  if (!item) return;
  // Unlinked first, because ci_mlru_add() ignores a listed item. One that no longer qualifies for
  // the list ends up off it.
  mlru_unlink(item);
  ci_mlru_add(item);
}

extern "C" void ci_hwlru_add(c_item_t* item) {
  if (!item || item->on_hlru) return;
  mm_state_t& s = mm();
  item->hlru_prev = nullptr;
  item->hlru_next = s.hlru_head;
  (s.hlru_head ? s.hlru_head->hlru_prev : s.hlru_tail) = item;
  s.hlru_head = item;
  item->on_hlru = true;
}

extern "C" void ci_hwlru_remove(c_item_t* item) {
  if (item) hlru_unlink(item);
}

extern "C" void ci_hwlru_move_to_start(c_item_t* item) {
  if (!item) return;
  hlru_unlink(item);
  ci_hwlru_add(item);
}

extern "C" bool mm_hwlru_free_last(int device) {
  for (c_item_t* it = mm().hlru_tail; it; it = it->hlru_prev) {
    if (it->locks > 0 || !has_hw_copy(it, device)) continue;
    it->ops->hw_free(it);
    // Done here as well, for a type whose hw_free leaves the item listed.
    hlru_unlink(it);
    return true;
  }
  return false;
}

extern "C" int mm_register_hwdevice(hw_device_t* device) {
  if (!device) return -1;
  mm_state_t& s = mm();
  // The whole table is searched before a free slot is taken: with slot 0 empty and the device in
  // slot 1, the answer must be 1.
  for (int i = 0; i < MM_MAX_HWDEVICES; ++i)
    if (s.devices[i] == device) return i;
  for (int i = 0; i < MM_MAX_HWDEVICES; ++i)
    if (!s.devices[i]) {
      s.devices[i] = device;
      return i;
    }
  ::warning("[mm] no free hardware device slot");
  return -1;
}

extern "C" void mm_unregister_hwdevice(hw_device_t* device) {
  mm_state_t& s = mm();
  for (int i = 0; i < MM_MAX_HWDEVICES; ++i)
    if (device && s.devices[i] == device) {
      // Copies on a device that goes away are gone with it.
      mm_hw_free_all(i, -1);
      // Cleared last, so a type's hw_free can still get the device through mm_get_hwdevice().
      s.devices[i] = nullptr;
    }
}

extern "C" hw_device_t* mm_get_hwdevice(int slot) {
  return slot >= 0 && slot < MM_MAX_HWDEVICES ? mm().devices[slot] : nullptr;
}

extern "C" void* mm_get_hwdevice_data(c_item_t* item, int slot) {
  return item && slot >= 0 && slot < MM_MAX_HWDEVICES ? item->hw_data[slot] : nullptr;
}

extern "C" int mm_register_hwtype(const char* name) {
  if (!name || !*name) return -1;
  auto& t = mm().hwtypes;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == name) return static_cast<int>(i);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].empty()) {
      t[i] = name;
      return static_cast<int>(i);
    }
  t.emplace_back(name);
  return static_cast<int>(t.size()) - 1;
}

extern "C" void mm_unregister_hwtype(int type) {
  auto& t = mm().hwtypes;
  // The name is blanked, not erased, so other types keep their numbers. With a, b, c at 0, 1, 2,
  // removing b leaves c at 2, and the next new name gets 1.
  if (type >= 0 && static_cast<size_t>(type) < t.size()) t[static_cast<size_t>(type)].clear();
}

extern "C" int mm_get_hwtype(const char* name) {
  if (!name || !*name) return -1;
  auto& t = mm().hwtypes;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == name) return static_cast<int>(i);
  return -1;
}

// A lower budget frees nothing by itself; it is felt at the next block_alloc().
extern "C" void vx_mm_set_budget(size_t bytes) { mm().budget = bytes; }
extern "C" size_t vx_mm_used_bytes(void) { return mm().used; }
extern "C" int vx_mm_mlru_count(void) { return mm().mlru_count; }
