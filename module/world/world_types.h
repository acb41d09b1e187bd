// The world item types and classes the module registers with the engine.
#pragma once

#include <cstdint>

#include "base/class_record.h"
#include "vx/entity.h"
#include "vx/item.h"

// The guard's lock and unlock, through which the world classes and the
// world items count what is alive.
using world_lock_fn = void (*)();
void world_set_lock_callbacks(world_lock_fn lock, world_lock_fn unlock);
void world_item_lock();
void world_item_unlock();

// Registers the item types, the world classes that are built and
// "p_profile_draws", and takes the memory manager's lock that
// world_items_unregister releases.
void register_world_types();
// Frees the data of unreferenced world items and removes the items.
void world_items_free_unreferenced();
// Unregisters the item loaders and releases register_world_types' lock.
void world_items_unregister();

// The item types of a world map directory.
extern c_item_ops map_lmap_ops;
extern c_item_ops map_lmap_group_ops;
extern c_item_ops map_geometry_ops;
extern c_item_ops map_vtree_ops;
extern c_item_ops map_material_list_ops;
// The collision sectors; their items come from the registered loader.
extern c_item_ops btr_item_ops;

// The creators that a world entity hands to mm_map_fld with itself as the
// context: each new item holds one guard lock, which its type's destroy
// hook gives back.
c_item_t* map_lmap_item_create(void* owner, mm_manager_t* manager, const char* name);
c_item_t* map_geometry_item_create(void* owner, mm_manager_t* manager, const char* name);
c_item_t* map_vtree_item_create(void* owner, mm_manager_t* manager, const char* name);
c_item_t* map_material_list_item_create(void* owner, mm_manager_t* manager, const char* name);

// The loader of the collision sector files: an item of btr_item_ops for a
// name whose extension is exactly "btr", else null.
c_item_t* btr_item_create(void* context, mm_manager_t* manager, const char* name);

// The behaviour files of animated models: an item of zba_item_ops for a name
// ending exactly in ".zba", else null. Its data is a zsm_info_t.
extern c_item_ops zba_item_ops;
void* zba_load(c_item_t* item);
c_item_t* zba_item_create(void* context, mm_manager_t* manager, const char* name);

// A world class's place in the registration order; the record is filled in
// when its subsystem builds the class.
struct world_class_row_t {
  const char* type_name;
  const entity_reg_t* record;
};
const world_class_row_t* world_class_table(int* count);

// The destroy function of the world classes: destroys (freeing unless
// placed) and releases the instance's guard lock.
void world_class_destroy(entity_t* obj, bool placed);

// The create function of a world class: one guard lock while the instance
// lives; none when nothing was made.
template <class T>
entity_t* world_class_create(void* memory) {
  return class_create<T, world_item_lock, world_item_unlock>(memory);
}

// A world class record (flags 1); with both triples when the class's record
// fills the first as well.
template <class T>
constexpr entity_reg_t world_class_record(const char* type_name, bool first_triple) {
  return {type_name,
          ENT_REG_WORLD,
          first_triple ? sizeof(T) : 0,
          first_triple ? &world_class_create<T> : nullptr,
          first_triple ? &world_class_destroy : nullptr,
          sizeof(T),
          &world_class_create<T>,
          &world_class_destroy};
}
