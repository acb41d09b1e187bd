// The world item types and classes the module registers with the engine.
#pragma once

// The guard's lock and unlock, through which the world classes' create and
// destroy functions count their live instances.
using world_lock_fn = void (*)();
void world_set_lock_callbacks(world_lock_fn lock, world_lock_fn unlock);
void world_lock();
void world_unlock();

// Takes the memory manager's lock that world_items_unregister releases.
void register_world_types();
void world_items_free_unreferenced();
// Unregisters the item loaders and releases register_world_types' lock.
void world_items_unregister();
