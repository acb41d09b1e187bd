#include "world/world_types.h"

#include "base/engine_api.h"

namespace {
world_lock_fn lock_cb = nullptr;
world_lock_fn unlock_cb = nullptr;
}  // namespace

void world_set_lock_callbacks(world_lock_fn lock, world_lock_fn unlock) {
  lock_cb = lock;
  unlock_cb = unlock;
}

void world_lock() {
  if (lock_cb) lock_cb();
}

void world_unlock() {
  if (unlock_cb) unlock_cb();
}

void register_world_types() { vxapi::process_mm_lock(); }

void world_items_free_unreferenced() {}

void world_items_unregister() { vxapi::process_mm_unlock(); }
