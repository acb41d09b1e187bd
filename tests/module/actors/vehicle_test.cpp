// Vehicle bodies on the physics-world double (real ODE): the model's
// bodies, placements, queries, damage, and the physics step's tyre model and
// guards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/counting_new.h"
#include "support/log_capture.h"
#include "world/particle_system.h"
#include "vehicle_fixture.h"

namespace {

// ODE blocks alive: allocations minus frees while installed.
std::atomic<long> ode_live{0};
// Takes the memory from plain malloc, as ODE's default handler does, so a block made while this
// one is installed can still be freed after the defaults are back.
void* live_alloc(dsizeint n) {
  ++ode_live;
  return std::malloc(n);
}
// ODE passes the block size along, which free has no use for. Freeing a block that was allocated
// before the count was reset would pull the count below the number really alive.
void live_free(void* p, dsizeint) {
  --ode_live;
  std::free(p);
}

// Matches a part of a line, so callers can leave out whatever surrounds the message. An empty log
// gives false.
bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Starts the physics world but gives no vehicle a body; each test makes its own from a model. A
// failed start is a fatal failure in SetUp, so the test body does not run.
class vehicle_world_test : public vehicle_test {
 protected:
  void SetUp() override {
    vehicle_test::SetUp();
    ASSERT_TRUE(start());
  }
};

// Mass must not follow from the size of the box. The three footprints are 140000, 100000 and
// 120000 square units, so a mass taken from a density would differ from case to case.
TEST_F(vehicle_world_test, chassis_weighs_300_and_wheels_50_whatever_the_box) {
  const struct {
    float w, l;
  } boxes[] = {{200, 700}, {50, 2000}, {400, 300}};
  for (const auto& b : boxes) {
    truck_model_t m;
    hand_model(m, b.w, b.l, false);
    ASSERT_TRUE(truck->create_with_model(&m, {0, 300, -2000}, {}));
    dMass mass;
    dBodyGetMass(truck->chassis, &mass);
    EXPECT_NEAR(mass.mass, 300.0, 1e-6) << b.w << "x" << b.l;
    // A truck has all four wheel bodies. The null check is fatal because ODE would dereference a
    // null body when asked for its mass.
    for (dBodyID w : truck->wheels) {
      ASSERT_NE(w, nullptr);
      dBodyGetMass(w, &mass);
      EXPECT_NEAR(mass.mass, 50.0, 1e-6);
    }
    EXPECT_EQ(dGeomGetCategoryBits(truck->boxes[0]), CAT_PLAYER_CHASSIS);
    // A geom's user data is the vehicle's item, which leads from a geom back to the vehicle it
    // belongs to.
    EXPECT_EQ(dGeomGetData(truck->boxes[1]), truck->get_item());
    EXPECT_EQ(dGeomGetCategoryBits(truck->spheres[2]), CAT_WHEEL);
    // The model is local to this pass of the loop, so the bodies built from it have to go before
    // it does, and before the next create.
    truck->destroy_physics_model();
  }
}

// The resting height is the chassis centre above the road and depends on the kind of vehicle, not
// on the model: all four get the same box. They stand at least 500 apart in x, so none overlaps
// another.
TEST_F(vehicle_world_test, each_kind_stands_at_its_height_above_the_road) {
  const struct {
    vehicle_t* v;
    float x;
    float height;
    uint32_t category;
  } cases[] = {{truck, 0, 190.0f, CAT_PLAYER_CHASSIS},
               {police, 500, 170.0f, CAT_CHASSIS},
               {trailer, 1000, 180.0f, CAT_CHASSIS},
               {computer, -1000, 190.0f, CAT_CHASSIS}};
  int k = 0;
  for (const auto& c : cases) {
    hand_model(models[k], 200, 800, c.v == trailer);
    // The model just filled at k is the one passed, since the increment yields the old index. Each
    // vehicle gets a model of its own from the fixture, which outlives the loop. Creation is at y
    // 500, well above every expected height, so the later check can only pass if the vehicle was
    // lowered.
    ASSERT_TRUE(c.v->create_with_model(&models[k++], {c.x, 500, -3000}, yaw(30)));
    const int prepared = ctrl->prepared;
    ASSERT_TRUE(c.v->place_on_ground());
    EXPECT_GT(ctrl->prepared, prepared);
    EXPECT_NEAR(c.v->get_position().y, c.height, 1e-3);
    EXPECT_NEAR(c.v->get_position().x, c.x, 1e-3);
    // The orientation stays.
    EXPECT_NEAR(c.v->get_orientation().dot(yaw(30)), 1.0f, 1e-5);
    EXPECT_EQ(dGeomGetCategoryBits(c.v->boxes[0]), c.category);
  }
  // Off the road nothing moves.
  ASSERT_TRUE(truck->place_bodies({900000, 500, 0}, {}, true));
  // There is no road at x 900000. The call has to report failure and leave the height at 500
  // rather than settle on some default ground.
  EXPECT_FALSE(truck->place_on_ground());
  EXPECT_FLOAT_EQ(truck->get_position().y, 500.0f);
}

// A trailer keeps the four-wheel indexing of the other vehicles: slots 0 and 1 are null and the
// rear pair sits at 2 and 3. Code that walks the wheels therefore has to expect null entries.
TEST_F(vehicle_world_test, a_trailer_stands_asleep_on_its_support_without_front_bodies) {
  hand_model(models[0], 250, 1200, true);
  ASSERT_TRUE(trailer->create_with_model(&models[0], {0, 180, -4000}, {}));
  EXPECT_EQ(trailer->wheels[0], nullptr);
  EXPECT_EQ(trailer->wheels[1], nullptr);
  ASSERT_NE(trailer->support, nullptr);
  EXPECT_EQ(dGeomGetCategoryBits(trailer->support), CAT_SUPPORT);
  // The support geom is attached to the chassis with an offset, in chassis coordinates. Its x and
  // z come from the model's truck point, so it holds the trailer up where a truck would couple.
  const dReal* off = dGeomGetOffsetPosition(trailer->support);
  EXPECT_FLOAT_EQ(off[0], models[0].truck_point.x);
  EXPECT_FLOAT_EQ(off[2], models[0].truck_point.z);
  EXPECT_FALSE(dBodyIsEnabled(trailer->chassis));
  EXPECT_FALSE(dBodyIsEnabled(trailer->wheels[2]));
  EXPECT_FLOAT_EQ(trailer->fuel, 300.0f);
  // Asleep, the step leaves it alone: not even its wheel points change.
  trailer->current_points[2] = {1, 2, 3};
  ctrl->vehicles = {trailer};
  // The wheel point now holds a marker far from any real wheel position, so a single recalculation
  // in these five steps would show.
  run(5);
  EXPECT_EQ(trailer->current_points[2], orvex::vec_t(1, 2, 3));
  EXPECT_FALSE(dBodyIsEnabled(trailer->chassis));
  EXPECT_FLOAT_EQ(trailer->get_position().z, -4000.0f);
}

// A trailer created by its make builds the model itself and must free it: model_owned records
// that, and destroying the bodies then clears both the pointer and the flag. With
// create_with_model the model belongs to the caller.
TEST_F(vehicle_world_test, a_trailer_from_its_make_owns_its_model) {
  ASSERT_TRUE(trailer->create_from_desc("boxtrailer", {0, 500, -5000}, {}));
  ASSERT_NE(trailer->model, nullptr);
  EXPECT_TRUE(trailer->model_owned);
  EXPECT_STREQ(trailer->model->make, "boxtrailer");
  EXPECT_NE(trailer->support, nullptr);
  EXPECT_TRUE(trailer->place_on_ground());
  EXPECT_NEAR(trailer->get_position().y, 180.0f, 1e-3);
  trailer->destroy_physics_model();
  EXPECT_EQ(trailer->model, nullptr);
  EXPECT_FALSE(trailer->model_owned);
}

TEST_F(vehicle_world_test, hitch_points) {
  hand_model(models[0], 200, 800, false);
  ASSERT_TRUE(truck->create_with_model(&models[0], {100, 190, -2000}, {}));
  // The shadow box reaches 10 percent past the half length: 800 / 2 = 400, times 1.1 gives 440.
  // The same value, negated, is the z of the local hitch point.
  const float l = truck->shadow_box.z;
  EXPECT_FLOAT_EQ(l, 1.1f * 400.0f);
  const orvex::vec_t h = truck->hitch_point({});
  EXPECT_FLOAT_EQ(h.x, 0.0f);
  EXPECT_FLOAT_EQ(h.y, 135.0f);
  EXPECT_FLOAT_EQ(h.z, -l);
  // A truck couples at its trailer point, dropped by 190.
  const orvex::vec_t w = truck->hitch_world_point();
  EXPECT_NEAR(w.x, 100.0f, 1e-3);
  // The truck has no rotation, so its local point is simply added to its position: y is 190 + 230
  // - 190 = 230 and z is -2000 + 240 = -1760.
  EXPECT_NEAR(w.y, 190.0f + 230.0f - 190.0f, 1e-3);
  EXPECT_NEAR(w.z, -2000.0f + 240.0f, 1e-3);
  hand_model(models[1], 200, 1000, true);
  ASSERT_TRUE(trailer->create_with_model(&models[1], {0, 180, -6000}, {}));
  const orvex::vec_t t = trailer->hitch_world_point();
  // The trailer's coupling point is dropped by about 120 instead of 190: 180 + 200 - 120 = 260. It
  // lies 450 ahead of the centre, towards negative z.
  EXPECT_NEAR(t.y, 180.0f + 200.0f - 120.00001f, 1e-3);
  EXPECT_NEAR(t.z, -6000.0f - 450.0f, 1e-3);
}

// Sums are clamped at both ends: 0.7 + 0.7 stops at 1, and 0.05 - 0.1 stops at 0 and leaves a line
// in the log. A negative amount is otherwise applied in full, as 0.5 - 0.1 = 0.4 shows.
TEST_F(vehicle_world_test, damage_stays_within_0_and_1) {
  log_capture_t log;
  truck->add_damage(0.7f);
  truck->add_damage(0.7f);
  EXPECT_FLOAT_EQ(truck->damage, 1.0f);
  truck->set_damage(0.05f);
  truck->add_damage(-0.1f);
  EXPECT_FLOAT_EQ(truck->damage, 0.0f);
  EXPECT_TRUE(has_line(log.lines(), "Negative damage!!!"));
  truck->set_damage(0.5f);
  truck->add_damage(-0.1f);
  EXPECT_FLOAT_EQ(truck->damage, 0.4f);
}

// Damage starts strictly above a speed of 800 and is then proportional to the whole speed, not to
// the excess: 801 * 3.6e-07 is about 0.000288. Signs do no damage at any of the speeds tried, here
// 2000.
TEST_F(vehicle_world_test, a_trailer_takes_damage_from_hard_impacts_but_not_from_signs) {
  const float at[3] = {1, 2, 3};
  const struct {
    float speed;
    uint32_t category;
    float damage;
  } cases[] = {{801.0f, 0x80, 801.0f * 3.6e-07f}, {800.0f, 0x80, 0.0f}, {2000.0f, CAT_SIGN, 0.0f}};
  for (const auto& c : cases) {
    trailer->set_damage(0);
    trailer->speed = c.speed;
    trailer->on_impact(at, c.category);
    EXPECT_NEAR(trailer->damage, c.damage, 1e-9) << c.speed;
    // The point of impact is recorded even when the hit does no damage.
    EXPECT_EQ(trailer->impact_point, orvex::vec_t(1, 2, 3));
  }
  // An engine-driven vehicle's impacts are its own business.
  truck->speed = 5000;
  truck->on_impact(at, 0x80);
  EXPECT_FLOAT_EQ(truck->damage, 0.0f);
}

// Compares ODE's own books before and after: the number of geoms in the space and the number of
// blocks still allocated. Either one alone could miss a leak of the other sort.
TEST_F(vehicle_world_test, destroying_the_model_leaves_no_ode_object) {
  const int geoms = dSpaceGetNumGeoms(ctrl->physics_space());
  hand_model(models[0], 200, 800, false);
  hand_model(models[1], 200, 800, true);
  // A first round lets the world make what it keeps for any body.
  ASSERT_TRUE(truck->create_with_model(&models[0], {0, 190, -2000}, {}));
  truck->destroy_physics_model();
  dSetAllocHandler(live_alloc);
  dSetFreeHandler(live_free);
  // Counting starts here, after the warm-up round, so blocks the world keeps for good are not
  // taken for leaks.
  ode_live = 0;
  ASSERT_TRUE(truck->create_with_model(&models[0], {0, 190, -2000}, {}));
  ASSERT_TRUE(trailer->create_with_model(&models[1], {0, 180, -4000}, {}));
  // The truck brings six geoms. The trailer lacks the two front wheels but has a support, so it
  // brings 6 - 2 + 1 = 5.
  EXPECT_EQ(dSpaceGetNumGeoms(ctrl->physics_space()), geoms + 6 + 5);
  EXPECT_GT(ode_live.load(), 0);
  truck->destroy_physics_model();
  trailer->destroy_physics_model();
  // The count is read while the handlers are still installed. Passing null then puts ODE's default
  // handlers back for the tests that follow.
  const long live = ode_live.load();
  dSetAllocHandler(nullptr);
  dSetFreeHandler(nullptr);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(dSpaceGetNumGeoms(ctrl->physics_space()), geoms);
  EXPECT_EQ(truck->chassis, nullptr);
  EXPECT_EQ(trailer->support, nullptr);
}

// Ending the world destroys its bodies, so the later destroy may only clear the vehicle's
// pointers; handing them to ODE again would touch freed memory. Without a world a new create has
// to fail too.
TEST_F(vehicle_world_test, a_vehicle_outliving_its_physics_world_forgets_its_bodies) {
  hand_model(models[0], 200, 800, false);
  ASSERT_TRUE(truck->create_with_model(&models[0], {0, 190, -2000}, {}));
  ctrl->end_world();
  truck->destroy_physics_model();
  EXPECT_FALSE(truck->has_bodies());
  EXPECT_EQ(truck->wheels[3], nullptr);
  EXPECT_FALSE(truck->create_with_model(&models[0], {0, 190, -2000}, {}));
}

// A vehicle without bodies may still sit in the controller's list. Every entry point used here,
// from the step and the handler to drawing and placing, has to notice that and do nothing or
// return false.
TEST_F(vehicle_world_test, an_unfit_model_gets_no_bodies_and_is_skipped) {
  log_capture_t log;
  truck_model_t m;
  hand_model(m, 200, 800, false);
  m.unfit = true;
  EXPECT_FALSE(truck->create_with_model(&m, {0, 190, 0}, {}));
  EXPECT_TRUE(has_line(log.lines(), "cannot carry bodies"));
  EXPECT_FALSE(truck->has_bodies());
  ctrl->vehicles = {truck};
  run(2);
  truck->handler();
  truck->draw();
  EXPECT_EQ(truck->parts_drawn + truck->wheels_drawn, 0);
  EXPECT_FALSE(truck->place_bodies({0, 0, 0}, {}, true));
  EXPECT_FALSE(truck->place_on_ground());
}

// Guards the index arithmetic of placing. A yaw of 90 degrees swaps the x and z axes, so a wheel
// set at an unrotated point or at its neighbour's point lands visibly elsewhere.
TEST_F(vehicle_world_test, wheel_1_is_placed_like_wheel_0) {
  hand_model(models[0], 200, 800, false);
  const orvex::quat_t q = yaw(90);
  ASSERT_TRUE(truck->create_with_model(&models[0], {500, 190, -2000}, q));
  for (int i = 0; i < 4; ++i) {
    // Wheels 0 and 1 take the front points, wheels 2 and 3 the first two of the separate rear
    // list, hence i - 2.
    const orvex::vec_t local = i < 2 ? models[0].front_wheel_points[i] : models[0].wheel_points[i - 2];
    // Model points are measured from 190 below the chassis centre, so that height is taken off
    // before the rotation, and the vehicle's position is added after it.
    const orvex::vec_t want = orvex::vec_t(500, 190, -2000) + q.rotate(local + orvex::vec_t(0, -190, 0));
    const orvex::vec_t got = body_position(truck->wheels[i]);
    EXPECT_NEAR((got - want).length(), 0.0f, 1e-3) << "wheel " << i;
    EXPECT_EQ(truck->current_points[i], got);
  }
}

// ---- the step ----

class vehicle_step_test : public vehicle_world_test {
 protected:
  // Both vehicles have bodies, but only the truck is in the controller's list. The trailer is
  // stepped just where a test calls it directly, and it starts asleep.
  void SetUp() override {
    vehicle_world_test::SetUp();
    hand_model(models[0], 200, 800, false);
    hand_model(models[1], 200, 800, true);
    ASSERT_TRUE(truck->create_with_model(&models[0], {0, 190, -2000}, {}));
    ASSERT_TRUE(trailer->create_with_model(&models[1], {1000, 180, -2000}, {}));
    ctrl->vehicles = {truck};
  }
};

// The expected grip is built up in stages. Full surface grip gives 115 and half grip 80 in front
// and 79.5 behind; a truck adds half its handling, a trailer does not. Coupling multiplies by 1.5.
// Braking at 0.5 scales to 0.5 in front and 0.45 behind, throttle of 0.5 gives 0.3 of that back,
// and a brake of 0.3 costs nothing. A trailer's rear keeps 0.32: coupled, 0.32 * 1.5 * 115 = 55.2.
TEST_F(vehicle_step_test, side_grip_by_surface_kind_pedals_and_trailer) {
  const float h = 0.5f * models[0].handling;
  const struct {
    const char* what;
    bool on_trailer;
    float grip;
    bool coupled;
    float brake, throttle;
    float front, rear;
  } cases[] = {
      {"full grip, no pedals", false, 1.0f, false, 0, 0, 115 + h, 115 + h},
      {"half grip", false, 0.5f, false, 0, 0, 80 + h, 79.5f + h},
      {"coupled", false, 1.0f, true, 0, 0, 1.5f * (115 + h), 1.5f * (115 + h)},
      {"braking", false, 1.0f, false, 0.5f, 0, 0.5f * (115 + h), 0.45f * (115 + h)},
      {"braking on the throttle", false, 1.0f, false, 0.5f, 0.5f, 0.8f * (115 + h), 0.75f * (115 + h)},
      {"light brake", false, 1.0f, false, 0.3f, 0, 115 + h, 115 + h},
      {"trailer", true, 1.0f, false, 0, 0, 115, 0.32f * 115},
      {"trailer coupled", true, 1.0f, true, 0, 0, 1.5f * 115, 0.32f * 1.5f * 115},
      {"trailer on half grip", true, 0.5f, false, 0, 0, 80, 0.32f * 79.5f},
  };
  // Trailers are created asleep and a sleeping one is skipped by the step, which would leave its
  // grip values untouched.
  dBodyEnable(trailer->chassis);
  for (const auto& c : cases) {
    vehicle_t* v = c.on_trailer ? static_cast<vehicle_t*>(trailer) : truck;
    set_surface(0, c.grip, 1.0f, 0.0f);
    v->brake_input = c.brake;
    v->throttle_input = c.throttle;
    // The joint is attached to no body and exerts no force. The step is only meant to see that the
    // pointer is set.
    v->hitch_joint = c.coupled ? dJointCreateBall(ctrl->physics_world(), nullptr) : nullptr;
    v->physics_step();
    EXPECT_FLOAT_EQ(v->front_grip, c.front) << c.what;
    EXPECT_FLOAT_EQ(v->rear_grip, c.rear) << c.what;
    // Destroyed and cleared in every round, so the next case starts uncoupled and no pointer to a
    // dead joint remains.
    if (v->hitch_joint) dJointDestroy(v->hitch_joint);
    v->hitch_joint = nullptr;
  }
}

// A front wheel sliding sideways pushes the chassis only while the driven
// rear axle stands on the road; in the air it does not steer the truck.
TEST_F(vehicle_step_test, front_side_forces_need_the_rear_axle_on_the_road) {
  for (const float y : {190.0f, 2000.0f}) {
    ASSERT_TRUE(truck->place_bodies({0, y, -2000}, {}, true));
    if (y < 1000.0f) {
      ASSERT_TRUE(truck->place_on_ground());
    }
    // With all else at rest, front wheel 0 moving sideways at 50 is the only source of a side
    // force.
    for (dBodyID b : truck->wheels) dBodySetLinearVel(b, 0, 0, 0);
    dBodySetLinearVel(truck->chassis, 0, 0, 0);
    dBodySetLinearVel(truck->wheels[0], 50, 0, 0);
    // ODE accumulates forces on a body until a world step clears them. Starting from zero, the
    // value read below is what this one physics_step added.
    dBodySetForce(truck->chassis, 0, 0, 0);
    truck->physics_step();
    const float fx = static_cast<float>(dBodyGetForce(truck->chassis)[0]);
    EXPECT_EQ(truck->drive_contact, y < 1000.0f);
    if (truck->drive_contact) {
      EXPECT_LT(fx, -1000.0f) << "against the slide";
    } else {
      EXPECT_FLOAT_EQ(fx, 0.0f) << "in the air";
    }
  }
}

// On a slippery road the throttle spins the wheels one way forwards and the
// other in reverse; the coupled trailer lights up with the truck.
TEST_F(vehicle_step_test, wheel_spin_turns_by_the_gear_and_the_trailer_takes_the_lamps) {
  // Half grip makes the surface slippery enough for throttle to spin the wheels.
  set_surface(0, 0.5f, 1.0f, 0.0f);
  truck->throttle_input = 0.5f;
  for (const int gear : {1, -1}) {
    truck->gear = gear;
    // Forwards is negative z, so the velocity has to change sign with the gear for the truck to
    // roll the way it is driven.
    dBodySetLinearVel(truck->chassis, 0, 0, gear == 1 ? -500.0f : 500.0f);
    const float before = truck->wheel_spin_angle;
    truck->physics_step();
    if (gear == 1) {
      EXPECT_LT(truck->wheel_spin_angle, before) << "forwards";
    } else {
      EXPECT_GT(truck->wheel_spin_angle, before) << "in reverse";
    }
  }
  // Only the item link is set; there is no joint, and the trailer is asleep and not stepped. The
  // lamps must therefore be copied by the truck's own step.
  truck->coupled_trailer = trailer->get_item();
  truck->light_bits = 5;
  trailer->light_bits = 0;
  truck->physics_step();
  EXPECT_EQ(trailer->light_bits, 5);
  truck->coupled_trailer = nullptr;
}

// A rear wheel sliding at its limit starts its skid timer from 0, however
// long it ran down while the wheel gripped.
TEST_F(vehicle_step_test, a_sliding_rear_wheel_times_its_skid_from_zero) {
  // Timers 0 and 1 belong to the rear wheels 2 and 3. If the slide merely added a step's time,
  // they would stay near -5 instead of ending within 0.1 of zero.
  truck->skid_timers[0] = -5.0f;
  truck->skid_timers[1] = -5.0f;
  dBodySetLinearVel(truck->wheels[2], 1000, 0, 0);
  dBodySetLinearVel(truck->wheels[3], 1000, 0, 0);
  truck->physics_step();
  EXPECT_GT(truck->skid_timers[0], -0.1f);
  EXPECT_LT(truck->skid_timers[0], 0.1f);
  EXPECT_GT(truck->skid_timers[1], -0.1f);
}

// The cases run in order and build on each other. Rain of 0.95 wets the road and 0.5 keeps it wet;
// after 0.05 has dried it, the same 0.5 leaves it dry. Grip follows the rain itself and not the
// wet flag: both cases at 0.5 give factors of 0.55 and 0.6, while 0.1 costs nothing.
TEST_F(vehicle_step_test, rain_wets_the_road_with_hysteresis_and_cuts_the_grip) {
  environment_t* env = environment();
  const float g = 115 + 0.5f * models[0].handling;
  const struct {
    float rain;
    bool wet;
    float front, rear;
  } cases[] = {{0.95f, true, 0.55f * g, 0.6f * g},
               {0.5f, true, 0.55f * g, 0.6f * g},
               {0.05f, false, g, g},
               {0.5f, false, 0.55f * g, 0.6f * g},
               {0.1f, false, g, g}};
  for (const auto& c : cases) {
    env->rain_intensity = c.rain;
    truck->physics_step();
    EXPECT_EQ(truck->wet, c.wet) << c.rain;
    EXPECT_FLOAT_EQ(truck->front_grip, c.front) << c.rain;
    EXPECT_FLOAT_EQ(truck->rear_grip, c.rear) << c.rain;
  }
}

TEST_F(vehicle_step_test, the_wheels_find_the_road_and_the_rear_surface) {
  ASSERT_TRUE(truck->place_bodies({road_layout_t::slope_x, 500, -2000}, {}, true));
  ASSERT_TRUE(truck->place_on_ground());
  truck->physics_step();
  EXPECT_EQ(truck->rear_kinds[0], 2);
  EXPECT_EQ(truck->rear_kinds[1], 2);
  EXPECT_EQ(truck->rear_category, ROAD_SLOPE);
  // This was the first step since the bodies were made, so the previous kinds still hold their
  // starting value of 0.
  EXPECT_EQ(truck->previous_rear_kinds[0], 0);
  EXPECT_TRUE(truck->drive_contact);
  // High above the road the rear axle has no contact.
  ASSERT_TRUE(truck->place_bodies({0, 2000, -2000}, {}, true));
  // A new step is needed because drive_contact is worked out there; moving the bodies alone does
  // not refresh it.
  truck->physics_step();
  EXPECT_FALSE(truck->drive_contact);
}

TEST_F(vehicle_step_test, hold_stops_the_truck_but_not_the_computer_truck) {
  hand_model(models[2], 200, 800, false);
  ASSERT_TRUE(computer->create_with_model(&models[2], {-1000, 190, -2000}, {}));
  ctrl->vehicles = {truck, computer};
  // The two pointers have different types, and a braced list needs a single one, hence the casts
  // to the common base.
  for (vehicle_t* v : {static_cast<vehicle_t*>(truck), static_cast<vehicle_t*>(computer)}) {
    v->hold = true;
    dBodySetLinearVel(v->chassis, 0, 0, -1000);
  }
  // The world step moves both; the truck's own step then stops it.
  run(1);
  // Taken after the first step, because the world still carries the truck along at 1000 before its
  // own step stops it. Only the three steps after that have to keep it in place.
  const float z = truck->get_position().z;
  run(3);
  EXPECT_NEAR(truck->get_velocity().length(), 0.0f, 1e-3);
  EXPECT_NEAR(truck->get_position().z, z, 3.0f);
  EXPECT_LT(computer->get_velocity().z, -500.0f);
}

// The limit lies between 13799 and 13801. The speed field keeps the value measured in the step,
// even when the bodies have been stopped by the end of it.
TEST_F(vehicle_step_test, a_runaway_speed_stops_every_body) {
  const struct {
    float vz;
    bool stopped;
  } cases[] = {{-13799.0f, false}, {-13801.0f, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(truck->place_bodies({0, 190, -2000}, {}, true));
    for (dBodyID b : {truck->chassis, truck->wheels[0], truck->wheels[3]}) dBodySetLinearVel(b, 0, 0, c.vz);
    truck->physics_step();
    EXPECT_FLOAT_EQ(truck->speed, std::fabs(c.vz));
    EXPECT_EQ(truck->get_velocity().length() == 0.0f, c.stopped) << c.vz;
    EXPECT_EQ(dBodyGetLinearVel(truck->wheels[0])[2] == 0.0, c.stopped) << c.vz;
  }
}

// The limit is 5000000 in x and z, in both directions, and the limit itself still counts as
// inside. Floats hold whole numbers exactly up to 16777216, so 5000000 and 5000001 are distinct
// here. Past the limit the truck goes to truck_safe.
TEST_F(vehicle_step_test, a_runaway_player_truck_logs_and_recovers) {
  truck->truck_safe = {{0, 190, -3000}, {}};
  const struct {
    orvex::vec_t at;
    bool runaway;
  } cases[] = {{{5000000.0f, 190, -2000}, false},
               {{5000001.0f, 190, -2000}, true},
               {{-5000001.0f, 190, -2000}, true},
               {{0, 190, 5000001.0f}, true},
               {{0, 190, -5000000.0f}, false}};
  for (const auto& c : cases) {
    log_capture_t log;
    ASSERT_TRUE(truck->place_bodies(c.at, {}, true));
    truck->physics_step();
    char line[128];
    // The line has to name the position the truck had before it was moved back, which is the
    // useful one when reading a log.
    std::snprintf(line, sizeof line, "Suspicious truck position <%f, %f, %f>!!!", c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(has_line(log.lines(), line), c.runaway) << c.at.x << " " << c.at.z;
    const orvex::vec_t p = truck->get_position();
    if (c.runaway)
      EXPECT_EQ(p, orvex::vec_t(0, 190, -3000));
    else
      EXPECT_NEAR((p - c.at).length(), 0.0f, 1.0f);
  }
}

TEST_F(vehicle_step_test, nothing_that_is_not_finite_reaches_ode) {
  truck->truck_safe = {{0, 190, -3000}, {}};
  hand_model(models[2], 200, 800, false);
  ASSERT_TRUE(computer->create_with_model(&models[2], {-1000, 190, -2500}, {}));
  ctrl->vehicles = {truck, computer};
  // Gives the computer vehicle a valid current position, which is the place it has to return to.
  run(2);
  const orvex::vec_t before = computer->current.position;
  log_capture_t log;
  dBodySetLinearVel(truck->chassis, NAN, 0, 0);
  dBodySetLinearVel(computer->wheels[1], 0, INFINITY, 0);
  // The steps are called directly, not through run, so that each vehicle's guard sees the bad
  // velocities before ODE can integrate them into positions.
  for (vehicle_t* v : ctrl->vehicles) v->physics_step();
  EXPECT_TRUE(has_line(log.lines(), "Suspicious truck position"));
  // The player's truck recovers; another vehicle goes back, stopped.
  EXPECT_EQ(truck->get_position(), orvex::vec_t(0, 190, -3000));
  EXPECT_EQ(computer->get_position(), before);
  EXPECT_EQ(computer->get_velocity().length(), 0.0f);
  // A leftover bad value in any body or joint would spread to the positions within these further
  // steps.
  run(30);
  for (vehicle_t* v : ctrl->vehicles) {
    const orvex::vec_t p = v->get_position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  // Placing checks its own arguments, the position and the rotation alike, and refuses instead of
  // relying on the step to recover.
  EXPECT_FALSE(truck->place_bodies({NAN, 0, 0}, {}, true));
  EXPECT_FALSE(truck->place_bodies({0, 0, 0}, {NAN, 0, 0, 0}, true));
}

TEST_F(vehicle_step_test, an_extra_axle_follows_the_ground_at_most_10_a_step) {
  truck_model_t& m = models[2];
  hand_model(m, 200, 1000, false);
  // A third axle 150 ahead of the last pair; the first rear pair leads.
  m.wheel_point_count = 4;
  m.wheel_points[0] = {-100, 60, 200};
  m.wheel_points[1] = {100, 60, 200};
  m.wheel_points[2] = {-100, 60, 350};
  m.wheel_points[3] = {100, 60, 350};
  // The fixture has already built this truck from a two-axle model, so those bodies go first.
  truck->destroy_physics_model();
  ASSERT_TRUE(truck->create_with_model(&m, {road_layout_t::bump_x, 500, -920}, {}));
  ASSERT_TRUE(truck->place_on_ground());
  // Rear bodies at z = -570 on the flat, the extra points at z = -720 on the
  // bump's plateau, 30 higher.
  truck->physics_step();
  const int k = m.front_wheel_point_count;
  for (int j = 0; j < 2; ++j) {
    const orvex::vec_t body = body_position(truck->wheels[2 + j]);
    const orvex::vec_t p = truck->current_points[k + j];
    // The chassis is at z -920. The bodies carry the pair at 350, which gives -570; the pair at
    // 200 gives -720 and exists as points only.
    EXPECT_NEAR(p.z - body.z, -150.0f, 1e-2);
    EXPECT_NEAR(p.y - body.y, 10.0f, 1e-3) << "limited: half of 30 is 15";
  }
  // On flat ground the extra points stay level with the bodies.
  ASSERT_TRUE(truck->place_bodies({road_layout_t::bump_x, 500, -5000}, {}, true));
  ASSERT_TRUE(truck->place_on_ground());
  truck->physics_step();
  // Nothing of the bump's offset may survive the move to the flat stretch.
  EXPECT_NEAR(truck->current_points[k].y - body_position(truck->wheels[2]).y, 0.0f, 1e-3);
}

// Dust or smoke needs either a sideways slide or a loose surface at speed; spray needs rain and
// speed. The pairs at 400 and 600 bracket the speed limits without fixing their exact values.
TEST_F(vehicle_step_test, wheels_throw_dust_smoke_and_spray_by_surface_speed_and_rain) {
  // Surface particles are indexed by twice the kind plus the side, so three kinds mean indices 0
  // to 5. The check is fatal because the lookups below rely on it.
  ASSERT_EQ(truck->matter_count, 3);
  environment_t* env = environment();
  const struct {
    const char* what;
    float lane_x;
    float vz, vx;
    float rain;
    bool surface, spray;
  } cases[] = {
      {"asphalt, rolling", road_layout_t::flat_x, -600, 0, 0.0f, false, false},
      {"asphalt, rolling in the rain", road_layout_t::flat_x, -600, 0, 0.95f, false, true},
      {"asphalt, too slow for spray", road_layout_t::flat_x, -400, 0, 0.95f, false, false},
      {"asphalt, sliding sideways", road_layout_t::flat_x, -600, 400, 0.0f, true, false},
      {"gravel, rolling", road_layout_t::slope_x, -600, 0, 0.0f, true, false},
      {"gravel, slow", road_layout_t::slope_x, -400, 0, 0.0f, false, false},
  };
  for (const auto& c : cases) {
    env->rain_intensity = c.rain;
    ASSERT_TRUE(truck->place_bodies({c.lane_x, 500, -2000}, {}, true));
    ASSERT_TRUE(truck->place_on_ground());
    // A skid timed in one case would otherwise carry over and could make the next one emit.
    truck->skid_timers[0] = truck->skid_timers[1] = 0.0f;
    // Two steps: the first finds the surface under the rear wheels.
    for (int i = 0; i < 2; ++i) {
      // The velocities are set again before each step, so whatever the first step did to them
      // cannot shift the second.
      for (dBodyID b : {truck->chassis, truck->wheels[0], truck->wheels[1], truck->wheels[2], truck->wheels[3]})
        dBodySetLinearVel(b, c.vx, 0, c.vz);
      truck->physics_step();
    }
    const int kind = truck->rear_kinds[0];
    for (int side = 0; side < 2; ++side) {
      // Gravel is kind 2 here, so its left side is 2 * 2 + 0 = 4 and its right side 5.
      particle_system_t* p = truck->surface_particles[2 * kind + side];
      ASSERT_NE(p, nullptr) << c.what;
      EXPECT_EQ(p->emitting, c.surface) << c.what << " side " << side;
      EXPECT_EQ(truck->spray_particles[side]->emitting, c.spray) << c.what << " side " << side;
    }
  }
  // The dust follows the rear wheels, the spray the front ones.
  const orvex::vec_t d = (truck->current_points[3] - truck->current_points[2]) * 0.4f;
  // The emitter sits 0.4 of the track width outside the left wheel: with wheels 200 apart, 80
  // further out. The last case ran on gravel, so system 4 holds its position.
  const orvex::vec_t left = truck->current_points[2] - d;
  EXPECT_NEAR(truck->surface_particles[2 * 2]->position[0], left.x, 1e-3);
  EXPECT_NEAR(truck->surface_particles[2 * 2]->position[2], left.z, 1e-3);
}

TEST_F(vehicle_step_test, a_step_allocates_nothing) {
  // The sample truck with its particles at the highest detail.
  set_var("g_game_details", "2");
  ASSERT_TRUE(make_kt2000(truck, {0, 500, -2000}));
  ASSERT_TRUE(truck->place_on_ground());
  truck->throttle_input = 1.0f;
  // And a driven one, its drivetrain working in the automatic gearbox.
  ASSERT_TRUE(make_kt2000(driven, {1000, 500, -2000}));
  ASSERT_TRUE(driven->place_on_ground());
  // A running engine and the ratio of gear 1 put load through the drivetrain, so its code is
  // covered by the count as well.
  driven->engine_state = ENGINE_RUNNING;
  driven->gear_ratio = driven->model->gear_ratio(1);
  ctrl->vehicles = {truck, driven};
  // Lets anything allocated once on first use happen before counting starts.
  run(10);
  alloc_counter_t::start();
  for (int i = 0; i < 30; ++i) {
    // Only the vehicles' own steps are counted. The world step is left out, as ODE may allocate
    // for contacts.
    truck->physics_step();
    driven->physics_step();
  }
  EXPECT_EQ(alloc_counter_t::stop(), 0);
  // Shows that the driven truck really moved, so the zero above does not come from an idle
  // drivetrain.
  EXPECT_GT(driven->speed, 0.0f);
}

// The truck falls from 600, about 410 above its resting height, and then has a minute to settle
// with no throttle or steering.
TEST_F(vehicle_world_test, a_dropped_kt2000_stays_upright_and_finite_for_60_seconds) {
  ASSERT_TRUE(make_kt2000(truck, {0, 600, -3000}, yaw(10)));
  EXPECT_EQ(truck->cabin_updates, 1);
  EXPECT_FLOAT_EQ(truck->fuel, truck->model->fuel_tank);
  ctrl->vehicles = {truck};
  const int steps = static_cast<int>(60.0f / physics_step_seconds);
  float lowest_up = 1.0f;
  for (int i = 0; i < steps; ++i) {
    ctrl->step();
    // The y of the rotated up vector is the cosine of the tilt. The minimum over all steps is
    // kept, so a truck that tips and rights itself fails too; 0.95 allows about 18 degrees.
    const orvex::vec_t up = truck->get_orientation().rotate(orvex::vec_t(0, 1, 0));
    lowest_up = std::min(lowest_up, up.y);
    const orvex::vec_t p = truck->get_position();
    // Fatal, so the loop ends at the first bad step and the message names it.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "step " << i;
  }
  EXPECT_GT(lowest_up, 0.95f);
  const orvex::vec_t p = truck->get_position();
  EXPECT_NEAR(p.x, 0.0f, 50.0f);
  EXPECT_NEAR(p.z, -3000.0f, 50.0f);
  EXPECT_NEAR(p.y, 190.0f, 40.0f);
  EXPECT_LT(truck->get_velocity().length(), 5.0f);
  EXPECT_TRUE(truck->drive_contact);
}

}  // namespace
