// The game controller in a game world: its physics world and spaces, the
// fixed-step physics, the clock, fatigue and night flag, the segment hooks
// and its end.
#include "game/game_ctrl.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/geom_category.h"
#include "base/light_values.h"
#include "base/ode_runtime.h"
#include "doubles/world_fixture.h"
#include "game_fixture.h"
#include "vx/host.h"

namespace {

// The two ui checks search the trace for whole lines in whatever order they came, so a changed
// argument fails them while a new line beside them does not.
TEST_F(game_world_test, a_game_world_has_its_physics_world_spaces_probe_windows_and_police) {
  log_capture_t log;
  game_bridge_t* b = start();
  game_ctrl_t* c = ctrl_of(b);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->get_default_name(), "game_ctrl");
  EXPECT_EQ(b->registry->base_ctrl, c->get_item());
  ASSERT_NE(c->world, nullptr);
  ASSERT_NE(c->collision_world, nullptr);
  // An ODE space is itself a geom, so the cast is valid and the call gives the space that holds
  // the road space. Nested like this, the road geoms are reached through the main space.
  EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(c->road_collision_world)), c->collision_world);
  EXPECT_EQ(dGeomGetCategoryBits(c->probe_geom), 0x800u);
  // The probe lies in no space, so a pass over a space never meets it; it has to be collided by
  // name.
  EXPECT_EQ(dGeomGetSpace(c->probe_geom), nullptr);
  dVector3 g;
  dWorldGetGravity(c->world, g);
  EXPECT_DOUBLE_EQ(g[1], -1962.0);
  EXPECT_EQ(dWorldGetQuickStepNumIterations(c->world), 10);
  EXPECT_NE(dWorldGetAutoDisableFlag(c->world), 0);
  EXPECT_EQ(c->segment_count, 256);
  EXPECT_GT(c->map.edge_array.count(), 0);
  EXPECT_TRUE(log.contains("Map /maps/road.mbd successfuly loaded"));
  ASSERT_NE(b->registry->police, nullptr);
  // The step tests reach the police by an unchecked cast to this double, so its type is proved
  // here.
  EXPECT_NE(dynamic_cast<double_police_t*>(entity_of_item(b->registry->police)), nullptr);
  const std::vector<std::string>& ui = ui_trace();
  EXPECT_NE(std::find(ui.begin(), ui.end(), "pointer -1"), ui.end());
  EXPECT_NE(std::find(ui.begin(), ui.end(), "insert menu/notebook 4 /ui/notebook/notebook.esc 1"), ui.end());
  EXPECT_NE(std::find(ui.begin(), ui.end(), "insert gameui_map/map 52 /ui/gmap.esc 1"), ui.end());
  EXPECT_NE(std::find(ui.begin(), ui.end(), "show map 0"), ui.end());
  EXPECT_TRUE(c->saved.map_shown);
  // 480 minutes are 8 hours, so a new game's clock stands at 8:00.
  EXPECT_EQ(c->get_day_minutes(), 480);
  EXPECT_EQ(ode_holds(), 1);
}

TEST_F(game_world_test, a_map_that_does_not_load_ends_init_with_its_result) {
  // The junk must be in place before the world is spawned, since the map is read then. The bridge
  // is driven directly because start() would turn the failure into a null.
  put("maps/road.mbd", "junk");
  log_capture_t log;
  game_bridge_t* b = new_bridge();
  EXPECT_FALSE(b->spawn_game_bridge("road", WORLD_GAME));
  EXPECT_TRUE(log.contains("/maps/road.mbd"));
}

// Physics steps of 0.033 s: a frame runs what its time holds, at most five.
TEST_F(game_world_test, a_frame_runs_the_physics_steps_its_time_holds_and_at_most_five) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  auto* police = static_cast<double_police_t*>(entity_of_item(registry()->police));
  // 0.1 s holds three steps (0.099 s) and keeps 0.001; 0.02 s is less than one step and is kept
  // whole. 1.0 s would hold 30 steps but runs five, and the surplus is dropped, not carried into
  // the next frame.
  struct {
    float dt;
    int steps;
    float left;
  } cases[] = {{0.1f, 3, 0.001f}, {0.02f, 0, 0.02f}, {1.0f, 5, 0.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dt);
    // What the last row left over would count toward this one, so each row starts from an empty
    // accumulator.
    c->step_accumulator = 0;
    // The double's counter runs on from row to row, so only the difference is compared.
    const int before = police->steps;
    EXPECT_EQ(c->step_physics(k.dt), k.steps);
    EXPECT_NEAR(c->step_accumulator, k.left, 1e-5f);
    EXPECT_EQ(police->steps - before, k.steps);
  }
  // 0.033 s alone: none or one, by rounding; the accumulator keeps the rest.
  c->step_accumulator = 0;
  const int n = c->step_physics(0.033f);
  EXPECT_TRUE(n == 0 || n == 1) << n;
  // The bound also admits the case of no step, where the whole 0.033 stays in the accumulator.
  EXPECT_LT(c->step_accumulator, 0.034f);
}

// The avatar's casts are kept per entity: a new avatar, or one that is no
// vehicle, is asked afresh.
TEST_F(game_world_test, the_viewer_edge_and_steps_follow_the_avatar_the_registry_holds_now) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  // Kept so that the first truck can be made the avatar again at the end; it lives on after it is
  // replaced.
  c_item_t* first_item = registry()->avatar;
  test_car_t* first = car();
  edge_t first_edge{}, second_edge{};
  first->at[0] = 100.0f, first->edge = &first_edge;
  float p[3];
  c->get_viewer_position(p);
  EXPECT_FLOAT_EQ(p[0], 100.0f);
  EXPECT_EQ(c->get_player_edge(), &first_edge);

  ASSERT_TRUE(bridge->spawn_avatar("/scripts/game/test_car.esc"));
  test_car_t* second = car();
  ASSERT_NE(second, first);
  second->at[0] = -50.0f, second->edge = &second_edge;
  c->get_viewer_position(p);
  EXPECT_FLOAT_EQ(p[0], -50.0f);
  EXPECT_EQ(c->get_player_edge(), &second_edge);
  // Both counts are taken before the step, so a step sent to the replaced truck would show as well
  // as one missing from the new one.
  const int first_steps = first->steps, second_steps = second->steps;
  c->step_accumulator = 0;
  EXPECT_EQ(c->step_physics(0.04f), 1);
  EXPECT_EQ(second->steps, second_steps + 1);
  EXPECT_EQ(first->steps, first_steps);

  ASSERT_TRUE(bridge->set_avatar(registry()->traffic));  // no vehicle
  // p still holds -50 from the second truck, so the 0 below has to be written by this call; a
  // stale cast would give -50 again.
  c->get_viewer_position(p);
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_EQ(c->get_player_edge(), nullptr);
  ASSERT_TRUE(bridge->set_avatar(first_item));
  c->get_viewer_position(p);
  EXPECT_FLOAT_EQ(p[0], 100.0f);
}

TEST_F(game_world_test, the_handler_steps_physics_clock_and_night_flag_by_the_frame_time) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  // 1439 is 23:59 of the first day, so 1.5 minutes carry the clock over midnight to 1440 with half
  // a minute left in the fraction.
  c->saved.clock = 1439;
  c->saved.clock_fraction = 0;
  c->step_accumulator = 0;
  // Cleared first, so that the 1 found after the frame was set by the handler: minute 1440 is
  // midnight, which is night.
  game_night_flag = 0;
  // 1.125 s of frame time is 1.5 game minutes.
  vx_clock_set_fixed_dt(1.125);
  ASSERT_TRUE(vxapi::sys_frame());
  EXPECT_EQ(c->saved.clock, 1440u);
  EXPECT_NEAR(c->saved.clock_fraction, 0.5f, 1e-5f);
  EXPECT_EQ(game_night_flag, 1);
  // 1.125 s would hold 34 steps of 0.033 s; the limit of five holds in the handler too, while the
  // clock still moves by the whole frame time.
  EXPECT_EQ(c->last_steps, 5);
  EXPECT_EQ(car()->clock_shown, 1440u);
}

TEST(game_clock, night_is_from_21_00_to_05_59) {
  // The clock counts minutes through all days, so the hour comes from the remainder by 1440: 1440
  // + 360 is 6:00 of the second day and no longer night. The other rows stand on both sides of
  // each limit.
  struct {
    uint32_t clock;
    bool night;
  } cases[] = {{5 * 60 + 59, true}, {6 * 60, false}, {20 * 60 + 59, false}, {21 * 60, true},
               {1440 + 6 * 60, false}, {1440, true}};
  for (const auto& k : cases) EXPECT_EQ(clock_is_night(k.clock), k.night) << k.clock;
}

TEST_F(game_world_test, sleep_takes_the_clock_to_a_minute_of_the_next_day_and_counts_by_fatigue) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  c->saved.clock = 2000;
  // Minute 2000 lies in the second day, which ends at 2880; 2880 + 420 gives 3300, 7:00 of the
  // third day.
  c->set_clock_next_day(420);
  EXPECT_EQ(c->saved.clock, 3300u);
  // The fatigue clock moves along, so the minutes skipped are not later counted as time awake.
  EXPECT_EQ(c->saved.fatigue_clock, 3300u);
  // The rows fit 360 minutes times the fatigue, held to 360: 0.5 gives 180 and 1.3 gives no more
  // than 1.0. Without the option no sleep is needed.
  struct {
    bool option;
    float fatigue;
    int32_t minutes;
  } cases[] = {{true, 0.5f, 180}, {true, 1.3f, 360}, {true, 1.0f, 360}, {false, 0.5f, 0}};
  // The option is global and outlives the world. Only EXPECTs stand before the restore, so a
  // failed row cannot skip it.
  const bool was = game_opt_fatigue;
  for (const auto& k : cases) {
    game_opt_fatigue = k.option;
    c->saved.fatigue = k.fatigue;
    EXPECT_EQ(c->get_sleep_minutes(), k.minutes) << k.fatigue << " " << k.option;
  }
  game_opt_fatigue = was;
}

TEST_F(game_world_test, fatigue_grows_by_the_minutes_awake_and_reaches_the_hud_with_the_option) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  const bool was = game_opt_fatigue;
  game_opt_fatigue = true;
  c->saved.fatigue = 0;
  // Fatigue grows from this mark to the clock, so the two are made equal before the clock moves by
  // 360. Those minutes add 0.5.
  c->saved.fatigue_clock = c->saved.clock;
  c->saved.clock += 360;
  c->update_fatigue();
  EXPECT_NEAR(c->saved.fatigue, 0.5f, 1e-4f);
  EXPECT_NEAR(car()->fatigue, 0.5f, 1e-4f);
  c->show_hud_panel(true);
  EXPECT_TRUE(car()->fatigue_panel);
  game_opt_fatigue = false;
  // Growth never gives -1, so finding it unchanged shows that the HUD was not told at all.
  car()->fatigue = -1;
  c->update_fatigue();
  EXPECT_EQ(car()->fatigue, -1);
  game_opt_fatigue = was;
}

TEST_F(game_world_test, movers_show_by_their_day_and_night_bits) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  misc_item_t m{};
  // By day a mover shows unless 0x100 is set; at night it needs 0x80. So flags 0 show by day only,
  // and 0x80 alone shows at both times.
  struct {
    uint8_t night;
    uint32_t flags;
    bool shown;
  } cases[] = {{0, 0, true}, {0, 0x100, false}, {0, 0x80, true}, {1, 0, false}, {1, 0x80, true}, {1, 0x180, true}};
  for (const auto& k : cases) {
    game_night_flag = k.night;
    m.flags = k.flags;
    EXPECT_EQ(c->accept_mover(m), k.shown) << int(k.night) << " " << k.flags;
  }
  game_night_flag = 0;
}

// The walk adds road geoms to the main space; only the bodies listed before
// it get their segments prepared, once a step each.
TEST_F(game_world_test, each_step_prepares_the_segments_around_the_enabled_bodies_listed_before_it) {
  // The script names the test class in place of game.ctrl; the cast to test_game_ctrl_t below
  // rests on that.
  game_ctrl_t* c = ctrl_of(start("def test.game_ctrl { name:\"game\" }\n"));
  ASSERT_NE(c, nullptr);
  auto* t = static_cast<test_game_ctrl_t*>(c);
  dBodyID body = dBodyCreate(c->world);
  dGeomID box = dCreateBox(c->collision_world, 100, 100, 100);
  dGeomSetBody(box, body);
  // The sleeping body and the geom without a body must not be walked, which leaves one walk for
  // the first box. The sleeper is set far off so that no contact wakes it.
  dBodyID asleep = dBodyCreate(c->world);
  dGeomID still = dCreateBox(c->collision_world, 100, 100, 100);
  dGeomSetBody(still, asleep);
  dBodySetPosition(asleep, -5000, 0, 0);
  dBodyDisable(asleep);
  dGeomID bodiless = dCreateBox(c->collision_world, 10, 10, 10);

  c->step_accumulator = 0;
  ASSERT_EQ(c->step_physics(0.05f), 1);
  EXPECT_EQ(t->walks, 1);
  ASSERT_EQ(t->added.size(), 1u);
  // The geom the walk added has a body of its own: the next step walks twice.
  ASSERT_EQ(c->step_physics(0.033f), 1);
  EXPECT_EQ(t->walks, 3);

  for (dGeomID g : t->added) {
    // The body is read from the geom before the geom is destroyed, as the id cannot be asked
    // afterwards.
    dBodyID b = dGeomGetBody(g);
    dGeomDestroy(g);
    dBodyDestroy(b);
  }
  t->added.clear();
  for (dGeomID g : {box, still, bodiless}) dGeomDestroy(g);
  dBodyDestroy(body);
  dBodyDestroy(asleep);
}

// Each step reads the road space afresh for its pairs: a road geom put under
// a body, and taken away again, is met from the next step on.
TEST_F(game_world_test, each_step_meets_the_road_space_as_it_stands_then) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  dBodyID body = dBodyCreate(c->world);
  dGeomID box = dCreateBox(c->collision_world, 100, 100, 100);
  dGeomSetBody(box, body);
  dGeomSetCategoryBits(box, GEOM_STATIC);
  dGeomID ground = dCreateBox(nullptr, 1000, 100, 1000);
  dGeomSetCategoryBits(ground, GEOM_ROAD_SURFACE);
  // The ground is 100 high, so its top is at y = 1, while the box at y = 50 has its underside at
  // 0: they overlap by 1. It is in no space yet, so the first run is a free fall.
  dGeomSetPosition(ground, 0, -49, 0);
  // The vertical speed after one step from rest, sunk 1 into the ground if it is there.
  auto step_from_rest = [&] {
    // Place, speeds and accumulator are all set back, so every run starts alike and the free falls
    // can be compared exactly.
    dBodySetPosition(body, 0, 50, 0);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    c->step_accumulator = 0;
    EXPECT_EQ(c->step_physics(0.04f), 1);
    EXPECT_EQ(c->contact_world.road, nullptr) << "no read outlives its step";
    return dBodyGetLinearVel(body)[1];
  };
  const dReal falling = step_from_rest();
  ASSERT_LT(falling, 0);
  dSpaceAdd(c->road_collision_world, ground);
  // Falling speed is negative, so a slowed body has the greater value.
  EXPECT_GT(step_from_rest(), falling + 0.5) << "the ground added slows the body";
  dGeomSetPosition(ground, 0, -5000, 0);
  EXPECT_DOUBLE_EQ(step_from_rest(), falling) << "the ground moved away slows it no more";
  // The ground goes back under the box first, so that only its being disabled can explain the free
  // fall.
  dGeomSetPosition(ground, 0, -49, 0);
  dGeomDisable(ground);
  EXPECT_DOUBLE_EQ(step_from_rest(), falling) << "nor disabled";
  dSpaceRemove(c->road_collision_world, ground);
  dGeomDestroy(ground);
  dGeomDestroy(box);
  dBodyDestroy(body);
}

TEST_F(game_world_test, two_worlds_made_and_ended_leave_no_hold_on_ode) {
  // The second round shows that the first left nothing behind that would change the count.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    game_bridge_t* b = start();
    game_ctrl_t* c = ctrl_of(b);
    ASSERT_NE(c, nullptr);
    // A geom its owner forgot: the spaces go without it.
    dGeomID left = dCreateSphere(c->road_collision_world, 5);
    EXPECT_EQ(ode_holds(), 1);
    b->close_world();
    vx_processes_shutdown();
    EXPECT_EQ(ode_holds(), 0);
    // An ODE space by default destroys the geoms in it. This sphere is still the test's to
    // destroy, so the controller's spaces must let it go alive.
    dGeomDestroy(left);
  }
}

TEST_F(game_world_test, the_segment_hooks_register_roads_and_prefab_curves_with_the_traffic) {
  game_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  edge_t& road = c->map.edge_array[0];
  road.road.component = 7;
  road.road.length = 1000;
  c->on_road_segment_built(&road, 0);
  c->on_road_segment_released(&road, 0);
  // The whole list is compared, so it also shows that starting the world made none of the calls
  // this double notes.
  EXPECT_EQ(traffic()->calls, (std::vector<std::string>{"register 7 1000", "unregister 7 1000"}));
}

}  // namespace
