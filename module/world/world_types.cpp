/*
 * Registers the module's item types, loaders and entity classes with the engine and later takes
 * the loaders back. register_world_types comes first and takes the memory manager's lock;
 * world_items_free_unreferenced clears out unused items; world_items_unregister ends the loaders
 * and releases the lock. Alongside this, two callbacks count what is alive: an item or instance
 * made here takes one lock, and its destroy hook or world_class_destroy gives it back.
 */
#include "world/world_types.h"

#include <cstring>

#include "base/class_record.h"
#include "vx/text.h"
#include "world/map_files.h"
#include "world/decal_entity.h"
#include "world/decal_placer.h"
#include "world/height_map.h"
#include "world/helper_entity.h"
#include "world/map_entity.h"
#include "world/map_items.h"
#include "world/particle_wrapper.h"
#include "world/sky_entity.h"
#include "world/sound_entity.h"

namespace {

// Both are null until world_set_lock_callbacks runs, and locking then does nothing. They have to
// be set before the first item or instance is made, or the locks and unlocks will not balance.
world_lock_fn lock_cb = nullptr;
world_lock_fn unlock_cb = nullptr;

// For the item types whose destroy step is just the unlock; map_lmap_ops has a hook of its own.
void item_unlock_hook(c_item_t*) { world_item_unlock(); }

// The loader handles of mm_register_loader, in registration order.
enum : int { MAX_LOADERS = 2 };
// Only handles that were really registered are stored, so the first loader_count slots have no
// gaps. A further loader needs MAX_LOADERS raised first.
mm_loader_t* loaders[MAX_LOADERS] = {};
int loader_count = 0;

const entity_reg_t particle_wrapper_record = world_class_record<particle_wrapper_t>("particles.particle_wrapper", false);

// The nine world classes in registration order; a row's record comes with its class.
const world_class_row_t world_classes[] = {
    {"world.map", &map_record},
    {"world.hmap", &height_map_record},
    {"sounds.plain_sound", &plain_sound_record},
    {"decals.wrap.placer", &decal_wrap_placer_record},
    {"decals.wrap", &decal_wrap_record},
    {"decals.plain", &decal_plain_record},
    {"world.sky", &sky_record},
    {"helpers.box_helper", &box_helper_record},
    {"particles.particle_wrapper", &particle_wrapper_record},
};

// Stored with nothing of the module's: an integer, off.
cvar_t p_profile_draws = {"p_profile_draws", "0", CVAR_INT, 0, 0, nullptr, nullptr, nullptr, false};

// The lock is taken only once the item exists, because it is the item's destroy hook that gives it
// back.
c_item_t* new_map_item(c_item_ops* ops, void* owner, const char* name) {
  c_item_t* item = vxapi::mm_sys_get_new_item(ops);
  if (!item) return nullptr;
  world_item_lock();
  vxapi::ci_set_name(item, name);
  item->context = owner;
  return item;
}

}  // namespace

// In these tables the first, third, fourth and seventh slots are load, free, relocate and destroy;
// a null there means the type has no such step.
c_item_ops map_lmap_ops = {map_lmap_load,   nullptr, nullptr, map_lmap_relocate, nullptr, nullptr, map_lmap_destroy,
                           CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};
// Group items load through the lightmap loader, which finds their data in
// their parent's.
c_item_ops map_lmap_group_ops = {map_lmap_load, nullptr, nullptr, nullptr, nullptr, nullptr, item_unlock_hook,
                                 CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};
c_item_ops map_geometry_ops = {map_geometry_load, nullptr, map_geometry_free, map_geometry_relocate, nullptr, nullptr,
                               item_unlock_hook, CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};
c_item_ops map_vtree_ops = {map_vtree_load, nullptr, nullptr, map_vtree_relocate, nullptr, nullptr, item_unlock_hook,
                            CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};
c_item_ops map_material_list_ops = {map_material_list_load, nullptr, map_material_list_free, nullptr, nullptr, nullptr,
                                    item_unlock_hook,       CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};
c_item_ops btr_item_ops = {btr_sector_load, nullptr, nullptr, btr_sector_relocate, nullptr, nullptr, item_unlock_hook,
                           CI_NO_HWTYPE, CI_NO_TYPE_ID, 0, false};

void world_set_lock_callbacks(world_lock_fn lock, world_lock_fn unlock) {
  lock_cb = lock;
  unlock_cb = unlock;
}

void world_item_lock() {
  if (lock_cb) lock_cb();
}

void world_item_unlock() {
  if (unlock_cb) unlock_cb();
}

const world_class_row_t* world_class_table(int* count) {
  if (count) *count = static_cast<int>(sizeof world_classes / sizeof world_classes[0]);
  return world_classes;
}

void world_class_destroy(entity_t* obj, bool placed) {
  // A failed creation released its lock already (world_class_create).
  if (!obj) return;
  // The instance goes first and its lock last, so the guard still counts it while its destructor
  // runs. A placed instance passes 0, which leaves the memory to whoever supplied it.
  entity_deleting_dtor(obj, placed ? 0 : 1);
  world_item_unlock();
}

void register_world_types() {
  vxapi::process_mm_lock();
  // The operation tables are completed before any loader or class that could make items from them
  // is registered.
  for (c_item_ops* ops : {&map_lmap_ops, &map_lmap_group_ops, &map_geometry_ops, &map_vtree_ops, &map_material_list_ops})
    vxapi::ci_makeup_ops(ops);
  vxapi::ci_makeup_ops(&btr_item_ops);
  if (mm_loader_t* l = vxapi::mm_register_loader(0, btr_item_create, nullptr)) loaders[loader_count++] = l;
  vxapi::ci_makeup_ops(&zba_item_ops);
  if (mm_loader_t* l = vxapi::mm_register_loader(0, zba_item_create, nullptr)) loaders[loader_count++] = l;
  for (const world_class_row_t& row : world_classes)
    if (row.record) entity_register(row.record);
  // Registered only when the name is not known yet, so a second start keeps the variable that is
  // already there.
  if (!vxapi::cvar_get(p_profile_draws.name)) vxapi::_cvar_register_variable(&p_profile_draws, 0);
  // The geometry loader's colour noise: the same table on every start.
  map_build_noise_table();
}

// Data is freed before the items that own it are removed. A new item type has to be added to this
// list as well as to register_world_types.
void world_items_free_unreferenced() {
  for (c_item_ops* ops :
       {&map_lmap_ops, &map_lmap_group_ops, &map_geometry_ops, &map_material_list_ops, &map_vtree_ops, &btr_item_ops,
        &zba_item_ops}) {
    vxapi::mm_mem_free_unreferenced_ops(ops);
    vxapi::mm_remove_unreferenced_ops(ops);
  }
}

void world_items_unregister() {
  for (int i = 0; i < loader_count; ++i) vxapi::mm_unregister_loader(loaders[i]);
  // Back to zero, so that a later register_world_types fills the slots from the start again.
  loader_count = 0;
  vxapi::process_mm_unlock();
}

c_item_t* map_lmap_item_create(void* owner, mm_manager_t*, const char* name) {
  return new_map_item(&map_lmap_ops, owner, name);
}
c_item_t* map_geometry_item_create(void* owner, mm_manager_t*, const char* name) {
  return new_map_item(&map_geometry_ops, owner, name);
}
c_item_t* map_vtree_item_create(void* owner, mm_manager_t*, const char* name) {
  return new_map_item(&map_vtree_ops, owner, name);
}
c_item_t* map_material_list_item_create(void* owner, mm_manager_t*, const char* name) {
  return new_map_item(&map_material_list_ops, owner, name);
}

c_item_t* btr_item_create(void*, mm_manager_t* manager, const char* name) {
  char ext[8];
  v_fnsplit(name, nullptr, nullptr, ext, sizeof ext);
  // A longer extension is cut to seven characters, never to "btr".
  if (std::strcmp(ext, "btr") != 0) return nullptr;
  c_item_t* item = vxapi::mm_sys_get_new_item(&btr_item_ops);
  if (!item) return nullptr;
  // This item comes from a loader and has no owning entity, so it records the manager where
  // new_map_item records an owner.
  item->manager = manager;
  vxapi::ci_set_name(item, name);
  world_item_lock();
  return item;
}
