// The generic slots of item types, the raw type (a file's bytes) and the
// per-frame stamps of the types.
#include <cstring>

#include "mm/state.h"
#include "vx/api.h"
#include "vx/vfs.h"

namespace {

// A file above this is refused before any memory is asked for.
constexpr uint64_t max_raw_file = uint64_t(1) << 30;

void no_hw_update(c_item_t*) {}

c_item_ops raw_ops = {};

void advance_stamps() { vx_mm_next_stamp(); }

}  // namespace

extern "C" void ci_makeup_ops(c_item_ops* ops) {
  if (!ops) return;
  if (!ops->mem_load) ops->mem_load = citem_gen_mem_load;
  if (!ops->hw_load) ops->hw_load = citem_gen_hw_load;
  if (!ops->mem_free) ops->mem_free = citem_gen_mem_free;
  if (!ops->mem_move) ops->mem_move = citem_gen_mem_move;
  if (!ops->hw_free) ops->hw_free = citem_gen_hw_free;
  if (!ops->hw_update) ops->hw_update = no_hw_update;
  if (!ops->destroy) ops->destroy = citem_gen_destroy;
  if (ops->made_up) return;
  ops->made_up = true;
  vx::mm::mm_state_t& s = vx::mm::mm();
  s.made_up.push_back(ops);
  if (!s.stamp_loop) s.stamp_loop = process_register_message_loop(advance_stamps);
}

extern "C" void vx_mm_next_stamp(void) {
  for (c_item_ops* ops : vx::mm::mm().made_up) ++ops->stamp;
}

extern "C" c_item_ops* vx_mm_raw_ops(void) {
  if (!raw_ops.made_up) {
    raw_ops.hwtype = CI_NO_HWTYPE;
    raw_ops.type_id = CI_NO_TYPE_ID;
    ci_makeup_ops(&raw_ops);
  }
  return &raw_ops;
}

// Reads the item's file whole; the data ends with one zero byte past its size.
extern "C" void* citem_gen_mem_load(c_item_t* item) {
  if (!item || !item->name) return nullptr;
  vfs_file_t* f = _vfs_open(item->name, VFS_O_READ, 0666);
  if (!f) {
    ::warning("[mm] Cannot open '%s'", item->name);
    return nullptr;
  }
  vfs_stat_t st{};
  if (!vfs_fstat(f, &st) || st.size > max_raw_file) {
    ::warning("[mm] '%s': %s", item->name, st.size > max_raw_file ? "the file is too large" : "cannot read its size");
    vfs_close(f);
    return nullptr;
  }
  auto size = static_cast<uint32_t>(st.size);
  auto* p = static_cast<char*>(ci_alloc_mem_fix(item, size + 1u));
  if (!p) {
    vfs_close(f);
    return nullptr;
  }
  int got = size ? vfs_read(f, p, size) : 0;
  vfs_close(f);
  if (got != static_cast<int>(size)) {
    ::warning("[mm] '%s': short read (%d of %u bytes)", item->name, got, size);
    ci_free_mem(item);
    return nullptr;
  }
  p[size] = '\0';
  item->size = size;
  item->flags |= CI_F_LOADED;
  vx_ci_unpin(item);
  return p;
}

extern "C" void citem_gen_mem_free(c_item_t* item) { ci_free_mem(item); }

// Whoever moved the bytes keeps the memory they moved to; the item follows
// its data. (The manager itself never moves blocks.)
extern "C" void citem_gen_mem_move(c_item_t* item, void* new_address) {
  if (item) item->data = new_address;
}

extern "C" bool citem_gen_hw_load(c_item_t* item) { return item != nullptr; }

extern "C" void citem_gen_hw_free(c_item_t* item) {
  if (!item) return;
  for (void*& d : item->hw_data) d = nullptr;
  ci_hwlru_remove(item);
}

extern "C" void citem_gen_destroy(c_item_t*) {}
