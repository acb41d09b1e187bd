#include "frame/class_registry.h"

#include <cstring>
#include <set>
#include <string>

#include "base/game_entity.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "module_fixture.h"
#include "render/render_queues.h"
#include "vx/entity.h"
#include "vx/mem.h"
#include "world/world_types.h"

namespace {

void* no_memory(size_t) { return nullptr; }

class class_registry_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    vx_entity_classes_reset();
    guard_process = new game_guard_proc();
  }
  void TearDown() override {
    delete guard_process;
    vx_entity_classes_reset();
    module_test::TearDown();
  }
  int locks() const { return guard_process->get_lock_count(); }
};

TEST_F(class_registry_test, the_game_classes_keep_their_order_and_flags) {
  int n = 0;
  const game_class_row_t* rows = game_class_table(&n);
  ASSERT_EQ(n, 67);
  // Places that fix the order: the first and last rows and a row of each group.
  const struct {
    int index;
    const char* name;
  } anchors[] = {{0, "actors.car"},
                 {4, "traffic"},
                 {10, "game.ctrl"},
                 {11, "economy.ctrl"},
                 {20, "ui.handler.menu.newgame"},
                 {40, "environment"},
                 {43, "ui.window"},
                 {48, "ui.comp.group"},
                 {66, "ui.comp.double_bar"}};
  for (const auto& a : anchors) EXPECT_STREQ(rows[a.index].type_name, a.name) << a.index;
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.insert(rows[i].type_name);
    const bool world = std::strcmp(rows[i].type_name, "environment") == 0 ||
                       std::strcmp(rows[i].type_name, "env.snow") == 0 ||
                       std::strcmp(rows[i].type_name, "env.rain") == 0;
    EXPECT_EQ(rows[i].flags, world ? ENT_REG_WORLD : 0u) << rows[i].type_name;
    if (rows[i].record) {
      EXPECT_STREQ(rows[i].record->type_name, rows[i].type_name);
    }
  }
  EXPECT_EQ(names.size(), 67u);
}

TEST_F(class_registry_test, registration_registers_the_built_rows_in_order_and_takes_two_locks) {
  const int mm_before = vx_mm_lock_count();
  register_game_classes();
  EXPECT_EQ(vx_mm_lock_count(), mm_before + 2);
  // The world classes that are built come first, in their table's order.
  int world_n = 0;
  const world_class_row_t* world_rows = world_class_table(&world_n);
  int at = 0;
  for (int i = 0; i < world_n; ++i)
    if (world_rows[i].record) {
      EXPECT_EQ(entity_class_at(at++), world_rows[i].record) << world_rows[i].type_name;
    }
  int n = 0;
  const game_class_row_t* rows = game_class_table(&n);
  for (int i = 0; i < n; ++i)
    if (rows[i].record) {
      EXPECT_EQ(entity_class_at(at++), rows[i].record) << rows[i].type_name;
    }
  EXPECT_EQ(entity_class_count(), at);
  // The world classes count their instances on the guard too.
  world_item_lock();
  EXPECT_EQ(locks(), 1);
  world_item_unlock();
  EXPECT_EQ(locks(), 0);
  // As the module's unload does: the loaders go with their lock, so a later
  // registration in this process starts from an empty loader table.
  vxapi::process_mm_unlock();
  world_items_unregister();
  EXPECT_EQ(vx_mm_lock_count(), mm_before);
  // The guard's module stop frees the queues the registration made.
  free_render_queues();
}

TEST_F(class_registry_test, create_and_destroy_keep_the_guard_count_balanced) {
  alignas(game_entity_t) unsigned char room[sizeof(game_entity_t)];
  const uint64_t frees = vx_mem_free_count();

  entity_t* placed = class_create<game_entity_t>(room);
  ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(room));
  EXPECT_EQ(locks(), 1);
  entity_t* own = class_create<game_entity_t>(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(locks(), 2);
  class_destroy(placed, true);
  EXPECT_EQ(vx_mem_free_count(), frees);  // the caller's memory is not freed
  class_destroy(own, false);
  EXPECT_EQ(vx_mem_free_count(), frees + 1);
  EXPECT_EQ(locks(), 0);

  // A failed allocation holds no lock, and destroying its null result
  // releases none.
  auto* alloc = vxapi::mem_sys_alloc;
  vxapi::mem_sys_alloc = no_memory;
  entity_t* none = class_create<game_entity_t>(nullptr);
  vxapi::mem_sys_alloc = alloc;
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(locks(), 0);
  class_destroy(none, false);
  EXPECT_EQ(locks(), 0);
}

TEST_F(class_registry_test, the_engine_creates_a_registered_class_by_name_under_one_lock) {
  static const entity_reg_t rec = class_record<game_entity_t>("test.game_entity", 0);
  ASSERT_TRUE(entity_register(&rec));
  entity_t* e = entity_create("test.game_entity");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->get_name(), "object_e");
  EXPECT_EQ(locks(), 1);
  entity_delete(e);
  EXPECT_EQ(locks(), 0);
}

}  // namespace
