/*
 * Drives a game bridge through its life: creation, spawning a game, editor or menu world, pausing,
 * handing over lights and fog, queueing prototypes and closing. Each test makes its own bridge,
 * and a successful spawn gives it a registry through which the test reaches the world's items.
 * Doubles record window calls and map loads in traces, which the tests compare with the exact
 * calls expected. Lock and reference counts are read before and after a step, to show that what
 * was taken is given back.
 */
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "doubles/world_fixture.h"
#include "road/resources/resource_server.h"
#include "vx/render.h"

namespace {

// Put in place of the engine's allocator to make an allocation fail.
void* no_memory(size_t) { return nullptr; }

class bridge_test : public world_test {
 protected:
  // Returns the bridge even when the spawn failed, since a fatal assertion cannot be used in a
  // function that returns a value. The callers then read b->registry, which a refused spawn leaves
  // null.
  game_bridge_t* game_world(const char* map = "road") {
    game_bridge_t* b = new_bridge();
    EXPECT_TRUE(b->spawn_game_bridge(map, WORLD_GAME));
    return b;
  }
  static entity_t* entity(c_item_t* item) { return entity_of_item(item); }
};

TEST_F(bridge_test, a_new_bridge_has_its_starting_state) {
  // Read before the first bridge is made: that bridge carries this value and the next one carries
  // one more.
  const uint32_t serial = bridge_serial;
  game_bridge_t* b = new_bridge();
  game_bridge_t* c = new_bridge();
  EXPECT_EQ(b->id_entity_proc::bridge_serial, serial);
  EXPECT_EQ(c->id_entity_proc::bridge_serial, serial + 1);
  EXPECT_EQ(b->get_order(), -500);
  EXPECT_TRUE(b->cube_dirty_world && b->cube_dirty_water && b->draw_world);
  EXPECT_FALSE(b->game_menu_enabled || b->paused);
  EXPECT_EQ(b->pause_count, 0);
  EXPECT_EQ(b->registry, nullptr);
  ASSERT_NE(b->default_light, nullptr);
  EXPECT_FLOAT_EQ(b->default_light->ambient[3], 0.99f);
  EXPECT_FLOAT_EQ(b->default_light->diffuse[0], 0.0f);
  EXPECT_FLOAT_EQ(b->default_light->diffuse[3], 1.0f);
  EXPECT_EQ(b->flares.flare_count(), 0u);
  for (int i = 0; i < FLARE_BATCHES; ++i) EXPECT_NE(b->flares.batch(i).proto, nullptr) << i;
  EXPECT_EQ(default_fog.mode, 2u);
  EXPECT_EQ(default_fog.enabled, 0);
}

TEST_F(bridge_test, a_game_world_spawns_its_singletons_from_the_game_script) {
  game_bridge_t* b = game_world();
  bridge_registry_t* r = b->registry;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mode, WORLD_GAME);
  EXPECT_STREQ(b->get_name(), "road");
  EXPECT_STREQ(r->map_path(), "/maps/road.mbd");
  // Each registry slot is paired with the entity name that the game script gives the item in it.
  struct slot_t {
    c_item_t* item;
    const char* name;
  } slots[] = {
      {r->base_ctrl, "game"}, {r->economy, "economy"}, {r->environment, "environment"}, {r->traffic, "traffic"}};
  for (const slot_t& s : slots) {
    ASSERT_NE(s.item, nullptr) << s.name;
    EXPECT_STREQ(entity(s.item)->get_name(), s.name);
  }
  EXPECT_EQ(r->editor_hud, nullptr);
  // The controller found the map path in its init, as it loads the map from it.
  EXPECT_NE(std::find(doubles_trace().begin(), doubles_trace().end(), "map /maps/road.mbd"), doubles_trace().end());
  // The environment handed over its records.
  auto* env = static_cast<double_environment_t*>(entity(r->environment));
  // The bridge points at the environment's own records and holds no copies, so the addresses must
  // match.
  EXPECT_EQ(b->sun_light, &env->sun);
  EXPECT_EQ(b->fog, &env->fog);
  EXPECT_EQ(b->reflection_entity, r->environment);
  EXPECT_EQ(b->get_lock_count(), 1 + 1 + 2);  // mode handler, registry, sun and fog
}

TEST_F(bridge_test, an_editor_world_has_the_editor_controller_and_hud) {
  game_bridge_t* b = new_bridge();
  ASSERT_TRUE(b->spawn_editor_bridge("road"));
  ASSERT_NE(b->registry, nullptr);
  EXPECT_EQ(b->registry->mode, WORLD_EDITOR);
  // An editor world is named editor whatever map it opens; a game world takes the map's name.
  EXPECT_STREQ(b->get_name(), "editor");
  EXPECT_STREQ(entity(b->registry->base_ctrl)->get_type(), "editor.ctrl");
  ASSERT_NE(b->registry->editor_hud, nullptr);
  EXPECT_STREQ(b->registry->map_path(), "/maps/road.mbd");

  game_bridge_t* fresh = new_bridge();
  ASSERT_TRUE(fresh->spawn_editor_bridge(""));  // a new map has no path yet
  EXPECT_STREQ(fresh->registry->map_path(), "");
}

TEST_F(bridge_test, the_menu_world_inserts_its_background_once) {
  game_bridge_t* b = new_bridge();
  ASSERT_TRUE(b->show_menu_background());
  EXPECT_EQ(b->registry->mode, WORLD_MENU);
  EXPECT_STREQ(b->get_name(), "menu");
  const std::vector<std::string> want = {"insert menu_bgr/background 16 /ui/mbackground.esc 1", "show background 0",
                                         "focus background"};
  EXPECT_EQ(ui_trace(), want);
  // Cleared so that the second comparison sees only the second call, which must show and focus the
  // existing window without inserting another.
  ui_trace().clear();
  ASSERT_TRUE(b->show_menu_background());
  const std::vector<std::string> again = {"show background 0", "focus background"};
  EXPECT_EQ(ui_trace(), again);
}

TEST_F(bridge_test, a_map_that_is_missing_or_not_a_plain_name_is_refused_first) {
  const std::string too_long(54, 'r');
  // The refusal must come before anything is built: the registry stays null and no entity block is
  // left. The empty name is refused here, though the editor accepts it for a new map.
  const char* names[] = {"nosuch", "../road", "maps/road", "", too_long.c_str()};
  for (const char* name : names) {
    log_capture_t log;
    game_bridge_t* b = new_bridge();
    EXPECT_FALSE(b->spawn_game_bridge(name, WORLD_GAME)) << name;
    EXPECT_TRUE(log.contains(std::string("map name : ") + name + " is not valid!")) << name;
    EXPECT_EQ(b->registry, nullptr);
    EXPECT_EQ(b->eblock_count(), 0);
  }
}

TEST_F(bridge_test, a_failed_registry_allocation_stops_the_spawn) {
  // The three ways to spawn a world, each with the message it logs when the registry cannot be
  // allocated. The lambdas capture nothing, so they convert to plain function pointers.
  struct case_t {
    const char* what;
    bool (*spawn)(game_bridge_t*);
    const char* message;
  } cases[] = {
      {"game", [](game_bridge_t* b) { return b->spawn_game_bridge("road", WORLD_PREVIEW); }, "can't allocate bridge"},
      {"editor", [](game_bridge_t* b) { return b->spawn_editor_bridge("road"); }, "error allocating bridge"},
      {"menu", [](game_bridge_t* b) { return b->show_menu_background(); }, "can't allocate bridge"},
  };
  for (const case_t& c : cases) {
    game_bridge_t* b = new_bridge();
    // A name set beforehand shows that a failed spawn returns before it renames the bridge.
    b->set_name("before");
    log_capture_t log;
    auto saved = vxapi::mem_sys_alloc;
    vxapi::mem_sys_alloc = no_memory;
    const bool ok = c.spawn(b);
    // The allocator is one pointer shared by the whole process, so it goes back before any check
    // runs; until then, every allocation made through it returns null.
    vxapi::mem_sys_alloc = saved;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what;
    EXPECT_STREQ(b->get_name(), "before") << c.what;
    EXPECT_EQ(b->registry, nullptr);
    EXPECT_EQ(b->eblock_count(), 0);
  }
}

TEST_F(bridge_test, a_world_script_that_fails_is_reported) {
  // Replaces the world script with one that names an unknown type, so the map name is accepted and
  // the failure comes from the spawn itself.
  put("scripts/game/game.esc", "def no.such.type { }\n");
  log_capture_t log;
  game_bridge_t* b = new_bridge();
  EXPECT_FALSE(b->spawn_game_bridge("road", WORLD_GAME));
  EXPECT_TRUE(log.contains("[road/cl] map road cannot be spawned"));
}

TEST_F(bridge_test, a_second_registration_is_logged_and_the_first_kept) {
  game_bridge_t* b = game_world();
  c_item_t* ctrl = b->registry->base_ctrl;
  c_item_t* env = b->registry->environment;
  log_capture_t log;
  eblock_t* extra = b->spawn_entity("/scripts/game/extra_ctrl.esc");
  // Registration happens while the block is initialised. The block brings both a controller and an
  // environment, and each finds its slot taken. The initialisation still succeeds, and only the
  // log and the controller's registered flag tell of the refusal.
  ASSERT_TRUE(b->init_eblock(extra));
  EXPECT_TRUE(log.contains("<game_bridge_t> base controller already registered"));
  EXPECT_TRUE(log.contains("<game_bridge_t> environment already registered"));
  EXPECT_EQ(b->registry->base_ctrl, ctrl);
  EXPECT_EQ(b->registry->environment, env);
  EXPECT_FALSE(static_cast<double_base_ctrl_t*>(extra->root())->registered);
}

TEST_F(bridge_test, avatars_spawn_and_replace_each_other) {
  game_bridge_t* b = game_world();
  ASSERT_TRUE(b->spawn_avatar("/scripts/game/car_actor.esc"));
  c_item_t* truck = b->registry->avatar;
  ASSERT_NE(truck, nullptr);
  EXPECT_STREQ(entity(truck)->get_type(), "actors.car");
  // Taken while the truck is the avatar, so the count includes the registry's reference. It must
  // drop by exactly one when another item takes the slot.
  const int refs = truck->refs;
  // A null avatar is refused and leaves the truck in place, as the reference count two lines on
  // confirms.
  EXPECT_FALSE(b->set_avatar(nullptr));
  EXPECT_TRUE(b->set_avatar(b->registry->traffic));
  EXPECT_EQ(truck->refs, refs - 1);
  log_capture_t log;
  EXPECT_FALSE(b->spawn_avatar("/scripts/game/broken.esc"));
  EXPECT_TRUE(log.contains("avatar /scripts/game/broken.esc cannot be spawned"));
}

TEST_F(bridge_test, a_second_police_is_refused_and_ended) {
  game_bridge_t* b = game_world();
  ASSERT_TRUE(b->spawn_police("/scripts/game/police.esc"));
  c_item_t* first = b->registry->police;
  ASSERT_NE(first, nullptr);
  // The block count with one police in the world. An equal count after the refused second spawn
  // shows that its block was ended and not left running without a slot.
  const int blocks = b->eblock_count();
  log_capture_t log;
  EXPECT_FALSE(b->spawn_police("/scripts/game/police.esc"));
  EXPECT_TRUE(log.contains("<game_bridge_t> police already registered"));
  EXPECT_EQ(b->registry->police, first);
  EXPECT_EQ(b->eblock_count(), blocks);
  EXPECT_FALSE(b->spawn_police("/scripts/game/broken.esc"));
  EXPECT_TRUE(log.contains("police /scripts/game/broken.esc cannot be spawned"));
}

TEST_F(bridge_test, pauses_nest_and_an_extra_resume_is_logged) {
  game_bridge_t* b = game_world();
  // Each row is one call and the state expected after it. Two pauses bring the count to 2, the
  // first resume leaves 1 and the world still sleeps, and the second reaches 0 and wakes it. The
  // fifth call finds 0, stays there and is logged. Drawing follows the hide argument of the latest
  // call alone, so the fourth row wakes the world yet leaves it undrawn.
  struct step_t {
    bool pause;
    bool hide;
    int count;
    bool asleep;
    bool logged;
  } steps[] = {
      {true, false, 1, true, false},  {true, true, 2, true, false},   {false, false, 1, true, false},
      {false, true, 0, false, false}, {false, false, 0, false, true},
  };
  for (const step_t& s : steps) {
    log_capture_t log;
    b->set_paused(s.pause, s.hide);
    EXPECT_EQ(b->pause_count, s.count);
    EXPECT_EQ(b->is_sleeping(), s.asleep);
    EXPECT_EQ(b->draw_world, !s.hide);
    EXPECT_EQ(log.contains("Somebody is trying to unpause non paused game!"), s.logged);
  }
}

TEST_F(bridge_test, the_pause_toggle_works_only_while_the_game_menu_is_enabled) {
  game_bridge_t* b = game_world();
  // The return value is the paused state after the call, not whether the toggle did anything.
  // While the menu is disabled it reports the current state: false here, true further down, where
  // the pause is still held.
  EXPECT_FALSE(b->toggle_pause());
  EXPECT_EQ(b->pause_count, 0);
  b->game_menu_enabled = true;
  EXPECT_TRUE(b->toggle_pause());
  EXPECT_TRUE(b->is_sleeping());
  b->game_menu_enabled = false;
  EXPECT_TRUE(b->toggle_pause());  // unchanged while disabled
  EXPECT_EQ(b->pause_count, 1);
  b->game_menu_enabled = true;
  EXPECT_FALSE(b->toggle_pause());
  EXPECT_EQ(b->pause_count, 0);
  EXPECT_FALSE(b->is_sleeping());
}

TEST_F(bridge_test, the_game_menu_opens_then_closes) {
  game_bridge_t* b = game_world();
  c_item_t* hud = b->registry->insert_window("hud", "truck", 0, "/ui/hud.esc");
  // The hud starts visible so that opening has a window to hide and closing has one to bring back.
  // The game menu is not yet visible, so opening traces no hide for it.
  double_window(hud)->visible = true;
  c_item_t* menu = b->registry->insert_window("menu", "game", 0, "/ui/game.esc");
  // Inserting windows is traced as well, so the set-up calls are dropped before the comparison.
  ui_trace().clear();

  ASSERT_TRUE(b->toggle_game_menu());
  EXPECT_EQ(b->pause_count, 1);
  EXPECT_TRUE(b->is_sleeping());
  EXPECT_TRUE(b->draw_world) << "the world stays drawn, frozen, behind the menu";
  EXPECT_FALSE(double_window(hud)->visible);
  const std::vector<std::string> opened = {"insert menu_bgr/background 16 /ui/mgbackground.esc 1", "hide truck",
                                           "show background 0", "pointer 0"};
  EXPECT_EQ(ui_trace(), opened);
  ui_trace().clear();
  // Opening traces no show for the game window, so the test marks it visible itself; closing then
  // has it to hide along with the background.
  double_window(menu)->visible = true;

  ASSERT_TRUE(b->toggle_game_menu());  // the background is visible now: this closes
  EXPECT_EQ(b->pause_count, 0);
  EXPECT_FALSE(b->is_sleeping());
  EXPECT_TRUE(b->draw_world);
  // Closing runs the other way round: the hud returns first, then the background and the menu go,
  // and the pointer is set to -1 where opening set it to 0.
  const std::vector<std::string> closed = {"show truck 0", "hide background", "hide game", "pointer -1"};
  EXPECT_EQ(ui_trace(), closed);
}

TEST_F(bridge_test, lights_fog_and_the_reflection_entity_are_handed_over_with_locks_and_references) {
  game_bridge_t* b = new_bridge();
  // Each of the three records handed over adds one lock to the bridge and each reset gives one
  // back, so the count rises by 3 and returns to this value.
  const int locks = b->get_lock_count();
  r_light_t sun, head;
  fog_params_t fog = {};
  b->set_sun_light(&sun);
  b->set_vehicle_light(&head);
  b->set_fog(&fog);
  EXPECT_EQ(b->get_lock_count(), locks + 3);
  EXPECT_EQ(b->vehicle_light, &head);
  b->reset_vehicle_light();
  b->reset_sun_light();
  b->reset_fog();
  EXPECT_EQ(b->get_lock_count(), locks);
  EXPECT_EQ(b->sun_light, nullptr);
  EXPECT_EQ(b->fog, nullptr);

  c_item_t* env = double_ui_insert("x", "env", false);
  c_item_t* sky = double_ui_insert("x", "sky", false);
  // Both counts must be back at these values by the end: the sky's arrival or a reset must give up
  // every reference that the bridge took.
  const int env_refs = env->refs, sky_refs = sky->refs;
  b->set_reflection_entity(env);
  b->set_reflection_entity(sky);  // the last one is drawn
  EXPECT_EQ(b->reflection_entity, sky);
  // A reset names the item that leaves, and it clears the slot only when that item is the current
  // one. Without this, an entity that ends late would remove its successor's reflection.
  b->reset_reflection_entity(env);  // an earlier one leaving keeps the sky
  EXPECT_EQ(b->reflection_entity, sky);
  b->reset_reflection_entity(sky);
  EXPECT_EQ(b->reflection_entity, nullptr);
  EXPECT_EQ(env->refs, env_refs);
  EXPECT_EQ(sky->refs, sky_refs);
}

TEST_F(bridge_test, queue_insert_queues_by_the_material_and_drops_unknown_queues) {
  put("materials/queued.mat", "def material { shader:\"bridge_test.solid\" }\n");
  put("materials/stray.mat", "def material { shader:\"bridge_test.ui\" }\n");
  // The two shaders name the same table but different queues. Only solid is registered in that
  // table below, so a material with the second shader finds no queue.
  gfx_shader_inst_register("bridge_test.solid", "bridge_test", "solid", nullptr, nullptr);
  gfx_shader_inst_register("bridge_test.ui", "bridge_test", "ui", nullptr, nullptr);
  queue_table_t* table = gfx_table_alloc("bridge_test");
  r_queue_t* solid = gfx_queue_alloc();
  ASSERT_TRUE(gfx_queue_register(table, solid, "solid", 0));

  game_bridge_t* b = new_bridge();
  // queue_insert looks up the material's queue in this table, so it must be set before the first
  // insert.
  b->queues = table;
  struct case_t {
    const char* material;
    uint32_t queued;
  } cases[] = {{"/materials/queued.mat", 1}, {"/materials/stray.mat", 0}, {nullptr, 0}};
  // One prototype for each case: a material with a known queue, one with an unknown queue, and no
  // material at all. Only the first may be queued, and only then does the prototype get the bridge
  // as its owner.
  for (const case_t& c : cases) {
    r_proto_t* p = vxapi::gfx_alloc_proto();
    ASSERT_NE(p, nullptr);
    if (c.material) {
      c_item_t* m = vxapi::mm_precache(c.material);
      p->set_material(m);
      vxapi::ci_dec_refs(m);
    }
    b->queue_insert(p);
    EXPECT_EQ(solid->get_count(), c.queued) << (c.material ? c.material : "none");
    EXPECT_EQ(p->owner, c.queued ? b : nullptr);
    // Empties the queue before the prototype is freed, so that it keeps no pointer to freed memory
    // and the next case counts from 0.
    gfx_queue_flush(solid);
    vxapi::gfx_free_proto(p);
  }
  // Undone in the reverse order of the set-up: the queue leaves the table before it is freed, and
  // the table goes last.
  gfx_queue_unregister(table, solid);
  gfx_queue_free(solid);
  gfx_table_free(table);
}

TEST_F(bridge_test, close_world_lets_go_of_everything_the_world_held) {
  // Taken before the world exists. The spawned world adds locks to the guard, and the count must
  // be back at this value once the ended processes are destroyed.
  const int guard_locks = guard->get_lock_count();
  game_bridge_t* b = game_world();
  ASSERT_TRUE(b->spawn_avatar("/scripts/game/car_actor.esc"));
  ASSERT_TRUE(b->spawn_police("/scripts/game/police.esc"));
  b->registry->insert_window("hud", "truck", 0, "/ui/hud.esc");
  EXPECT_GT(guard->get_lock_count(), guard_locks);

  b->close_world();
  // Closing drops the registry at once but only marks the bridge as ending. The process itself
  // lives on until the shutdown below, which is why its locks can still be read here.
  EXPECT_EQ(b->registry, nullptr);
  EXPECT_TRUE(b->is_ending());
  EXPECT_EQ(b->get_lock_count(), 1 + 2);  // the mode handler's, and the environment's until it goes
  // Only the controller's sign boards are left, until the controller goes.
  EXPECT_EQ(double_ui_window_count(), sign_text_board_count + right_board_count + left_board_count);
  vx_processes_shutdown();  // the engine destroys the ended process
  EXPECT_EQ(double_ui_window_count(), 0);
  EXPECT_EQ(guard->get_lock_count(), guard_locks);
  // items_before comes from the fixture; an equal count means that no item of the world, its
  // avatar, police or windows outlived it.
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

}  // namespace
