// The world item types and classes the module registers with the engine.
#pragma once

// Takes the memory manager's lock that world_items_unregister releases.
void register_world_types();
void world_items_free_unreferenced();
// Unregisters the item loaders and releases register_world_types' lock.
void world_items_unregister();
