// The resource server's draw: its switches, the signs' and lights' physics
// by distance, flares blinking by day and night, road-model decals and
// lamps, traffic-light lamps, boards, and what a mirror pass leaves alone.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <memory>
#include <string>
#include <vector>

#include "base/draw_switches.h"
#include "base/light_values.h"
#include "base/ode_runtime.h"
#include "draw_recorder.h"
#include "resource_fixture.h"
#include "road/resources/def_loading.h"
#include "world/particle_system.h"

namespace {

// Tests the server's draw through a recorder, `to`, and a decal control double, `ctrl`, so every
// check reads what a pass queued or changed rather than any real output. Setup carves small tables
// and fills one entry of each kind, and each test spawns instances from those entries, calls
// draw() and inspects the recorder. The switches, the mirror and night flags and the relight flag
// are globals shared with the server, so they are put to known values around the tests. The
// physics fixture further down adds a collision space, without which nothing in these tests wakes.
class draw_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    register_draw_switches();
    bone_model("/models/four.zsm", "", 4);
    server = std::make_unique<resource_server_t>();
    s().counts[RS_SIGNS] = 1;
    s().counts[RS_SIGN_MODELS] = 1;
    s().counts[RS_MODEL_FLARES] = 2;
    s().counts[RS_ROAD_MODELS] = 1;
    s().counts[RS_DECALS] = 1;
    s().counts[RS_FLARES] = 2;
    s().counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    s().counts[RS_HINGES] = 1;
    // The counts above must be in place first, because the entries filled in below live in the
    // tables that this call carves. A failure ends the setup here, before any of them is indexed.
    ASSERT_TRUE(s().carve_tables(0));
    sign_model_t& sm = s().sign_models[0];
    sm.model = model_item("/models/four.zsm");
    sm.board_rows = 3;
    // Board centres sit at heights 100, 200 and 300, so a recorded board's origin shows which slot
    // it came from.
    for (int k = 0; k < 3; ++k) sm.board_positions[k][1] = 100.0f * static_cast<float>(k + 1);
    sign_def_t& sd = s().signs[0];
    sd.model = 0;
    sd.materials[0] = material("/materials/sign0.mat");
    sd.materials[1] = material("/materials/sign1.mat");
    for (int k = 0; k < 3; ++k)
      s().light_colors[k] = material(("/materials/light" + std::to_string(k) + ".mat").c_str());
    for (int k = 0; k < 2; ++k)
      s().flare_materials[k] = material(("/materials/flare" + std::to_string(k) + ".mat").c_str());
    traffic_light_model_t& tl = s().traffic_light_models[0];
    tl.model = model_item("/models/four.zsm");
    tl.head_count = 2;
    // Each lamp point's height equals its index, so a recorded flare's y names the point used.
    // With three points per head, head 1 and colour 1 give 1 * 3 + 1 = 4.
    for (int k = 0; k < 9; ++k) tl.lamp_points[k][1] = static_cast<float>(k);
    road_model_t& rm = s().road_models[0];
    rm.model = model_item("/models/four.zsm");
    rm.night_decal = 0;
    rm.flare = 0;
    // Two lights per lamp is why the night test expects two flares from a single road model.
    rm.light_count = 2;
    s().decals[0] = {{300.0f, 300.0f}, {0.0f, 0.0f}, material("/materials/pool.mat")};
    s().hinges[0].model = model_item("/models/four.zsm");
    mirror_pass = 0;
    game_night_flag = 0;
    env_light_changed = 0;
  }
  void TearDown() override {
    // Tests change these globals and may stop early at a failed ASSERT, so they are restored here
    // instead of at the end of each test. The server goes before the base fixture, the reverse of
    // the order of setup.
    mirror_pass = 0;
    game_night_flag = 0;
    g_draw_resource.set("1");
    to.clear();
    server.reset();
    resource_test::TearDown();
  }
  resource_server_t& s() { return *server; }
  static c_item_t* material(const char* path) { return vxapi::mm_precache(path); }
  // Clears the recorder first, so checks see only the latest pass. A null viewer means the origin.
  // The viewer is separate from to.camera, which a test has to move by itself.
  void draw(const float viewer[3] = nullptr, float t = 0.0f) {
    static const float origin[3] = {0, 0, 0};
    to.clear();
    s().draw_resources(to, &ctrl, viewer ? viewer : origin, t);
  }
  sign_instance_t* sign_at(float x) {
    const float p[3] = {x, 0, 0};
    return s().spawn_sign(0, p, orvex::quat_t());
  }

  draw_recorder_t to;
  decal_ctrl_double_t ctrl;
};

TEST_F(draw_test, with_g_draw_resource_off_nothing_is_drawn_and_the_buffer_and_relight_flag_stay) {
  sign_at(0);
  const float p[3] = {0, 0, 0};
  s().counts[RS_VEGETATION_LOOKS] = 0;
  s().spawn_sprite(0, p, 1.0f, 0, 0);
  draw();
  ASSERT_FALSE(to.empty());
  const int32_t sprites = s().sprite_buffer(0).count;
  EXPECT_EQ(sprites, 1);
  // Raised only after the first pass, so the switched-off pass is the one that could wrongly
  // consume it. If it did, the relight would be lost. The flag has to survive until the next pass
  // that really draws, which clears it.
  env_light_changed = 1;
  ASSERT_TRUE(g_draw_resource.set("0"));
  draw();
  EXPECT_TRUE(to.empty());
  EXPECT_EQ(s().sprite_buffer(0).count, sprites);
  EXPECT_EQ(env_light_changed, 1);
  g_draw_resource.set("1");
  draw();
  EXPECT_EQ(env_light_changed, 0);
}

TEST_F(draw_test, a_sign_draws_its_material_parts_and_its_boards_and_skips_a_null_board) {
  sign_instance_t* sign = sign_at(1000);
  c_item_t* left = material("/materials/board_l.mat");
  c_item_t* right = material("/materials/board_r.mat");
  // The gap is in the middle on purpose: the second recorded board must be slot 2, at height 300,
  // not slot 1 at 200.
  sign->boards[0] = left, sign->boards[1] = nullptr, sign->boards[2] = right;
  draw();
  ASSERT_EQ(to.protos.size(), 2u) << "one part per material given";
  EXPECT_EQ(to.protos[0].material, s().signs[0].materials[0]);
  EXPECT_EQ(to.protos[1].material, s().signs[0].materials[1]);
  ASSERT_EQ(to.boards.size(), 2u);
  EXPECT_EQ(to.boards[0].window, left);
  EXPECT_EQ(to.boards[1].window, right);
  EXPECT_FLOAT_EQ(to.boards[1].origin[0], 1000.0f);
  EXPECT_FLOAT_EQ(to.boards[1].origin[1], 300.0f) << "board centre 2 through the sign's matrix";
  sign->boards[0] = sign->boards[2] = nullptr;  // not the stacks' windows: nothing to give back
  vxapi::ci_dec_refs(left);
  vxapi::ci_dec_refs(right);
}

TEST_F(draw_test, without_a_collision_world_objects_are_drawn_where_placed_when_visible_and_never_wake) {
  sign_instance_t* seen = sign_at(0);
  sign_instance_t* hidden = sign_at(10);
  // Clearing all flags also clears the visible one, so this sign adds nothing to the count below.
  hidden->flags = 0;
  const float p[3] = {0, 0, 0};
  traffic_light_instance_t* light = s().spawn_traffic_light(0, p, orvex::quat_t(), 0, 0);
  draw();
  EXPECT_EQ(to.protos.size(), 2u + 1u) << "the visible sign's two parts and the light's part 0";
  EXPECT_FALSE(seen->flags & INSTANCE_AWAKE);
  EXPECT_FALSE(light->flags & INSTANCE_AWAKE);
}

class physics_draw_test : public draw_test {
 protected:
  void SetUp() override {
    draw_test::SetUp();
    world = dWorldCreate();
    space = dSimpleSpaceCreate(nullptr);
    ctrl.collision_world = space;
    ctrl.road_collision_world = space;
  }
  // Geoms go before the space, since an ODE space by default destroys the geoms still inside it
  // and they would then be destroyed twice. The worlds in ctrl are cleared first so that nothing
  // is left pointing at the dead space.
  void TearDown() override {
    ctrl.collision_world = ctrl.road_collision_world = nullptr;
    for (dGeomID g : geoms) dGeomDestroy(g);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    draw_test::TearDown();
  }
  // Created outside any space, so a later dGeomGetSpace shows whether the draw put the geom into
  // one or took it out.
  dGeomID box() {
    geoms.push_back(dCreateBox(nullptr, 10, 10, 10));
    return geoms.back();
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans all the
  // ODE calls of a test.
  ode_hold_t ode;
  dWorldID world = nullptr;
  dSpaceID space = nullptr;
  std::vector<dGeomID> geoms;
};

TEST_F(physics_draw_test, a_sign_wakes_under_200_m_sleeps_beyond_250_m_and_a_mirror_pass_wakes_nothing) {
  sign_instance_t* sign = sign_at(0);
  sign->model_type = 1;
  sign->body = dBodyCreate(world);
  sign->geom = box();
  const float near[3] = {19000, 0, 0}, between[3] = {22000, 0, 0}, far[3] = {25500, 0, 0};
  // The mirror pass comes first and from 190 m, a distance that does wake the sign in the next
  // pass, so only the mirror flag can be what holds it back.
  mirror_pass = 1;
  draw(near);
  EXPECT_FALSE(sign->flags & INSTANCE_AWAKE);
  EXPECT_EQ(dGeomGetSpace(sign->geom), nullptr);
  mirror_pass = 0;
  draw(near);
  EXPECT_TRUE(sign->flags & INSTANCE_AWAKE);
  EXPECT_EQ(dGeomGetSpace(sign->geom), space);
  // ODE creates bodies enabled, so this shows that a woken sign has its geom in the space while
  // its body stays at rest.
  EXPECT_FALSE(dBodyIsEnabled(static_cast<dBodyID>(sign->body)));
  // At 220 m the sign lies between the two limits and keeps its state. The gap stops an object
  // near one limit from flipping between awake and asleep every frame.
  draw(between);
  EXPECT_TRUE(sign->flags & INSTANCE_AWAKE);
  // With the visible flag gone, only being awake can get the sign drawn. The pass at 255 m puts it
  // to sleep yet still draws it, and the pass after that draws nothing.
  sign->flags = static_cast<uint8_t>(sign->flags & ~INSTANCE_VISIBLE);
  draw(far);
  EXPECT_FALSE(sign->flags & INSTANCE_AWAKE);
  EXPECT_EQ(dGeomGetSpace(sign->geom), nullptr);
  EXPECT_EQ(to.protos.size(), 2u) << "an awake sign is drawn whether or not it is visible";
  draw(far);
  EXPECT_TRUE(to.protos.empty()) << "asleep and hidden";
  dBodyDestroy(static_cast<dBodyID>(sign->body));
  sign->body = nullptr;
}

// Neither object is given a body here, so waking needs only geoms. The light's second geom is the
// one checked, to show that waking does not stop at the first. Mirror value 2 must hold back
// waking just as 1 does in the sign test.
TEST_F(physics_draw_test, a_traffic_light_wakes_near_and_a_hinge_joins_the_road_space) {
  const float p[3] = {0, 0, 0};
  traffic_light_instance_t* light = s().spawn_traffic_light(0, p, orvex::quat_t(), 0, 0);
  light->geoms[0] = box();
  light->geoms[1] = box();
  misc_item_t item{};
  item.directions[0][2] = -1.0f;
  hinge_instance_t* hinge = s().spawn_hinge(item);
  hinge->geom = box();
  const float near[3] = {1000, 0, 0};
  mirror_pass = 2;
  draw(near);
  EXPECT_FALSE(light->flags & INSTANCE_AWAKE);
  EXPECT_FALSE(hinge->flags & INSTANCE_AWAKE);
  mirror_pass = 0;
  draw(near);
  EXPECT_TRUE(light->flags & INSTANCE_AWAKE);
  EXPECT_EQ(dGeomGetSpace(light->geoms[1]), space);
  EXPECT_TRUE(hinge->flags & INSTANCE_AWAKE);
  EXPECT_EQ(dGeomGetSpace(hinge->geom), space);
  EXPECT_EQ(to.models.size(), 1u) << "the hinge, drawn while awake";
}

TEST_F(draw_test, traffic_light_lamps_show_only_on_a_post_at_rest) {
  ode_hold_t ode;
  dWorldID world = dWorldCreate();
  const float p[3] = {0, 0, 0};
  traffic_light_instance_t* light = s().spawn_traffic_light(0, p, orvex::quat_t(), 0, 0);
  ctrl.map.light_phase.mask = 0x01;  // main signal yellow, head 0 red
  draw();
  EXPECT_EQ(to.protos.size(), 1u) << "without a body: part 0 only";
  EXPECT_TRUE(to.flares.empty());
  // The post goes through three states: no body, an enabled body and a disabled one. Only the last
  // counts as at rest and adds one lamp part and one flare per head, taking the parts from 1 to 3.
  light->body = dBodyCreate(world);
  dBodyEnable(light->body);
  draw();
  EXPECT_EQ(to.protos.size(), 1u) << "a moving post shows no lamps";
  dBodyDisable(light->body);
  draw();
  ASSERT_EQ(to.protos.size(), 3u);
  EXPECT_EQ(to.protos[1].material, s().light_colors[0]);
  EXPECT_EQ(to.protos[2].material, s().light_colors[1]);
  ASSERT_EQ(to.flares.size(), 2u);
  EXPECT_EQ(to.flares[0].material, s().flare_materials[1]);
  EXPECT_EQ(to.flares[0].colour, 0x000001u);
  EXPECT_FLOAT_EQ(to.flares[0].point[1], 0.0f) << "head 0, red";
  EXPECT_EQ(to.flares[1].colour, 0x000101u);
  EXPECT_FLOAT_EQ(to.flares[1].point[1], 4.0f) << "head 1, yellow";
  EXPECT_TRUE(to.flares[1].facing);
  // Destroying the world destroys its bodies, while the light lives on until teardown, so its
  // pointer must be dropped first.
  light->body = nullptr;
  dWorldDestroy(world);
}

// Both flares share the same timings and differ in the day flag, so by day only the first may be
// drawn while both timers run. At 0.5 s a frame, 1 s on gives two drawn frames and 2 s off gives
// four hidden ones. The seventh starts a new cycle, with the timer set back to 0.00001 rather than
// carrying the excess over. Equal timers are also why both flares show together once night falls.
TEST_F(draw_test, a_flare_blinks_on_1_off_2_and_a_night_flare_keeps_its_timer_by_day) {
  model_flare_t& blink = s().model_flares[0];
  blink = {material("/materials/blink.mat"), MODEL_FLARE_BLINK | MODEL_FLARE_DAY, 1.0f, 2.0f, 0.0f, {50, 50}, 7};
  model_flare_t& night = s().model_flares[1];
  night = {material("/materials/night.mat"), MODEL_FLARE_BLINK, 1.0f, 2.0f, 0.0f, {50, 50}, 7};
  const float point[3] = {0, 0, 0};
  placed_instance_t* a = s().spawn_flare(0, point, orvex::mat_sq_t().m);
  placed_instance_t* b = s().spawn_flare(1, point, orvex::mat_sq_t().m);
  to.delta = 0.5f;
  std::string seen;
  for (int f = 0; f < 7; ++f) {
    draw();
    seen += to.flares.empty() ? 'H' : 'D';
    for (const auto& fl : to.flares) EXPECT_EQ(fl.material, blink.material) << "never the night flare by day";
  }
  EXPECT_EQ(seen, "DDHHHHD");
  EXPECT_FLOAT_EQ(a->blink_timer, 0.00001f);
  EXPECT_FLOAT_EQ(b->blink_timer, a->blink_timer) << "the hidden flare's timer ran alike";
  game_night_flag = 1;
  draw();
  EXPECT_EQ(to.flares.size(), 2u);
}

TEST_F(draw_test, a_lamp_decal_beyond_250_m_waits_while_its_lights_are_queued) {
  const float p[3] = {0, 0, 0};
  placed_instance_t* lamp = s().spawn_road_model(0, p, orvex::quat_t());
  draw();
  EXPECT_EQ(to.models.size(), 1u);
  EXPECT_TRUE(to.flares.empty()) << "by day neither decal nor lights";
  game_night_flag = 1;
  // Distance for the decal is taken from the recorder's camera, as the viewer stays at the origin
  // throughout. At 260 m the lights are queued but no decal is projected. At 10 m two passes
  // project it once and tint it twice.
  to.camera[0] = 26000.0f;
  draw();
  EXPECT_EQ(ctrl.projected, 0);
  EXPECT_EQ(to.flares.size(), 2u);
  EXPECT_EQ(to.flares[0].colour, 0x010101u);
  to.camera[0] = 1000.0f;
  draw();
  draw();
  EXPECT_EQ(ctrl.projected, 1) << "projected once, then kept";
  EXPECT_EQ(ctrl.tinted, 2);
  // The decal came from the control double, so the lamp lets go of it before the server is torn
  // down.
  lamp->decal = nullptr;
}

TEST_F(draw_test, a_movers_smoke_advances_once_a_frame_not_again_in_a_mirror) {
  def("/defs/particles/test.def", "particle", " max_count:\"8\"\n live_time:\"0.5\"\n");
  s().counts[RS_MOVER_LOOKS] = 0;  // no look: the bare instance, given a system by hand
  placed_instance_t* mover = s().spawn_mover(0);
  auto* smoke = new particle_system_t();
  ASSERT_TRUE(smoke->load_def("/defs/particles/test.def"));
  mover->particles[1] = smoke;
  // Particles step by dt, while the blink test sets delta; the recorder keeps the two apart. Five
  // frames of 0.1 s are enough to have live particles before the mirror pass, whose timer is
  // compared exactly because it must not be touched at all.
  to.dt = 0.1f;
  for (int f = 0; f < 5; ++f) draw();
  const int live = smoke->live_count();
  EXPECT_GT(live, 0);
  const float timer = smoke->spawn_timer;
  mirror_pass = 1;
  draw();
  EXPECT_EQ(smoke->spawn_timer, timer);
  EXPECT_EQ(smoke->live_count(), live);
}

// With everything on, the scene gives three parts (two from the sign, one from the light) and one
// model from the lamp. Each row is that total less its own kind: without the sign, 3 - 2 = 1 part
// and still one model. The switch is turned back on within the loop so that the rows stay
// independent.
TEST_F(draw_test, each_switch_ends_its_pass) {
  sign_at(0);
  const float p[3] = {0, 0, 0};
  s().spawn_road_model(0, p, orvex::quat_t());
  s().spawn_traffic_light(0, p, orvex::quat_t(), 0, 0);
  struct case_t {
    cvar_t* cvar;
    size_t protos, models;
  } cases[] = {
      {&g_draw_resource_sign, 1, 1}, {&g_draw_resource_roadmodel, 3, 0}, {&g_draw_resource_trafficlight, 2, 1}};
  for (const case_t& c : cases) {
    c.cvar->set("0");
    draw();
    EXPECT_EQ(to.protos.size(), c.protos) << c.cvar->name;
    EXPECT_EQ(to.models.size(), c.models) << c.cvar->name;
    c.cvar->set("1");
  }
}

}  // namespace
