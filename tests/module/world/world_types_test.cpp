// The world classes' base, their create and destroy protocol, the world item
// types' registration and the guard locks that instances and items hold.
#include <gtest/gtest.h>

#include <cstring>

#include "doubles/map_owner_double.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "vx/item.h"
#include "vx/process.h"
#include "world/world_entity.h"
#include "world/world_types.h"

namespace {

// The guard's lock count, as the world types see it.
int world_locks = 0;

class world_types_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    world_locks = 0;
    // The lambdas capture nothing so that they can serve as plain callbacks, which is why the
    // count lives at namespace level and not in the fixture.
    world_set_lock_callbacks([] { ++world_locks; }, [] { --world_locks; });
  }
  void TearDown() override {
    // The manager is reset while the callbacks are still set, so that any unlock it causes reaches
    // the counter and not a cleared callback.
    vx_mm_reset();
    world_set_lock_callbacks(nullptr, nullptr);
    module_test::TearDown();
  }
  int locks() const { return world_locks; }
};

void* failing_alloc(size_t) { return nullptr; }

}  // namespace

TEST_F(world_types_test, a_world_entity_is_named_world_and_publishes_its_path) {
  world_entity_t e;
  EXPECT_STREQ(e.get_default_name(), "world");
  EXPECT_TRUE(e.flags & ENT_F_WORLD);
  EXPECT_TRUE(e.flags & ENT_F_GAME);
  EXPECT_EQ(e.words[0], 1);
  EXPECT_EQ(e.words[1], 2);
  EXPECT_EQ(e.words[2], 3);
  EXPECT_EQ(e.path[0], '\0');
  for (uintptr_t w : e.world_words) EXPECT_EQ(w, 0u);
  const evalue_def_t* path = e.find_field("path");
  ASSERT_NE(path, nullptr);
  // The path field is the root of the chain itself, so a search by name meets it before the fields
  // of the game entity.
  EXPECT_EQ(path, e.get_evalue_root());
  EXPECT_EQ(path->type, EV_STRING);
  EXPECT_EQ(path->size, 64u);
  EXPECT_EQ(path->me, &me_string);
  // The game entity's fields follow in the chain.
  EXPECT_NE(e.find_field("position"), nullptr);
}

TEST_F(world_types_test, world_instances_hold_one_guard_lock_each_and_a_failed_allocation_none) {
  // Room for the caller-placed case: create must build the object at this very address, hence the
  // alignment and the pointer comparison below.
  alignas(world_entity_t) unsigned char room[sizeof(world_entity_t)];
  entity_t* placed = world_class_create<world_entity_t>(room);
  ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(room));
  entity_t* own = world_class_create<world_entity_t>(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(locks(), 2);
  auto saved = vxapi::mem_sys_alloc;
  vxapi::mem_sys_alloc = failing_alloc;
  // The allocation fails, so no object exists to release a lock later; the count must still be 2
  // afterwards.
  EXPECT_EQ(world_class_create<world_entity_t>(nullptr), nullptr);
  vxapi::mem_sys_alloc = saved;
  EXPECT_EQ(locks(), 2);
  // Destroying null changes nothing, and the lock count shows it.
  world_class_destroy(nullptr, false);
  EXPECT_EQ(locks(), 2);
  // The flag tells the two kinds apart: true goes with the object placed in the caller's room,
  // false with the one that create allocated.
  world_class_destroy(placed, true);
  world_class_destroy(own, false);
  EXPECT_EQ(locks(), 0);
  // With true the record fills both size and create slots with the same values; with false the
  // first slots stay 0 and null and the second ones carry the class.
  const entity_reg_t both = world_class_record<world_entity_t>("world.test", true);
  const entity_reg_t second = world_class_record<world_entity_t>("world.test", false);
  EXPECT_EQ(both.flags, 1u);
  EXPECT_EQ(both.size1, sizeof(world_entity_t));
  EXPECT_EQ(both.create1, both.create2);
  EXPECT_EQ(second.size1, 0u);
  EXPECT_EQ(second.create1, nullptr);
  EXPECT_EQ(second.destroy2, &world_class_destroy);
}

TEST_F(world_types_test, the_world_classes_keep_their_order) {
  int n = 0;
  const world_class_row_t* rows = world_class_table(&n);
  // The count and four sampled rows pin the order, so inserting, removing or moving a row ahead of
  // a sampled one fails here.
  ASSERT_EQ(n, 9);
  EXPECT_STREQ(rows[0].type_name, "world.map");
  EXPECT_STREQ(rows[3].type_name, "decals.wrap.placer");
  EXPECT_STREQ(rows[6].type_name, "world.sky");
  EXPECT_STREQ(rows[8].type_name, "particles.particle_wrapper");
}

TEST_F(world_types_test, registration_takes_the_item_managers_lock_and_registers_the_profile_switch) {
  // Taken before registration and compared again at the end, because other locks may already be
  // held on the item manager.
  const int mm_before = vx_mm_lock_count();
  register_world_types();
  EXPECT_EQ(vx_mm_lock_count(), mm_before + 1);
  const cvar_t* v = vxapi::cvar_get("p_profile_draws");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, CVAR_INT);
  EXPECT_STREQ(v->def, "0");
  EXPECT_EQ(v->store, 0);
  for (const c_item_ops* ops : {&map_lmap_ops, &map_lmap_group_ops, &map_geometry_ops, &map_vtree_ops, &map_material_list_ops})
    EXPECT_TRUE(ops->made_up);
  // A table step is half a unit of the noise function: indices 2 and 3 stand for 1.0 and 1.5.
  EXPECT_FLOAT_EQ(map_noise_table[2][3], map_fractal_noise(1.0f, 1.5f));
  // The sector loader answers for ".btr" names until unregistration.
  EXPECT_TRUE(btr_item_ops.made_up);
  c_item_t* sector = vxapi::mm_precache("/maps/w/aabb000000010002.btr");
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(sector->ops, &btr_item_ops);
  EXPECT_EQ(locks(), 1);
  // Dropping the reference alone does not end the item here; the free call that follows removes it
  // and brings the guard count back to 0.
  vxapi::ci_dec_refs(sector);
  world_items_free_unreferenced();
  EXPECT_EQ(locks(), 0);
  world_items_unregister();
  EXPECT_EQ(vx_mm_lock_count(), mm_before);
  c_item_t* after = vxapi::mm_precache("/maps/w/aabb000000010003.btr");
  // Both outcomes are accepted, no item at all or one from another loader; what matters is that
  // the sector type no longer claims the name.
  EXPECT_TRUE(!after || after->ops != &btr_item_ops);
  if (after) vxapi::ci_dec_refs(after);
}

TEST_F(world_types_test, every_map_item_creator_takes_a_lock_that_its_type_gives_back) {
  temp_tree_t tree;
  tree.mount();
  // One byte of content is enough: the creators are tested for the item they make, not for reading
  // the data.
  for (const char* leaf : {"textures", "mesh0000.gdt", "lmap0000", "vtree.bsp"}) temp_tree_t::put(tree.base(), std::string("maps/w/") + leaf, "x");
  map_owner_double_t owner("/maps/w");
  const struct {
    const char* leaf;
    mm_item_create_cb_t create;
    c_item_ops* ops;
  } cases[] = {
      {"textures", map_material_list_item_create, &map_material_list_ops},
      {"mesh0000.gdt", map_geometry_item_create, &map_geometry_ops},
      {"lmap0000", map_lmap_item_create, &map_lmap_ops},
      {"vtree.bsp", map_vtree_item_create, &map_vtree_ops},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = std::string("/maps/w/") + c.leaf;
    c_item_t* item = owner.map(name, c.create);
    ASSERT_NE(item, nullptr) << c.leaf;
    EXPECT_EQ(item->ops, c.ops);
    // The cast gives the address of the map_owner_t base, which is what the context holds; the
    // address of the double itself could differ.
    EXPECT_EQ(item->context, static_cast<map_owner_t*>(&owner));
    EXPECT_STREQ(vxapi::ci_get_name(item), name.c_str());
    // Counts up with each case, so a creator that took no lock, or two, fails at its own row.
    EXPECT_EQ(locks(), ++n);
  }
  // Unreferenced, they go with the guard's free message.
  for (const auto& c : cases) vxapi::mm_get_resource(("/maps/w/" + std::string(c.leaf)).c_str())->refs = 0;
  // The loop above set the counts to zero directly, which frees nothing by itself; this call
  // removes the four items and returns their four locks.
  world_items_free_unreferenced();
  EXPECT_EQ(locks(), 0);
  EXPECT_EQ(vxapi::mm_get_resource("/maps/w/textures"), nullptr);
  temp_tree_t::unmount();
}
