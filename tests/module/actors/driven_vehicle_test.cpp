// The drivetrain of engine-driven vehicles on the physics-world double: the
// torque table, brakes, the rev limit, the automatic gearbox, fuel and its
// warnings, and a regression drive of the sample truck.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "vx/def.h"

#include "vehicle_fixture.h"

namespace {

// The sample truck's figures on the flat lane, as measured when set.
constexpr float REGRESSION_TO_50 = 10.89f;  // seconds from standstill to 50 mph
// Checked within 1.5 mph, so 65.4 to 68.4 passes.
constexpr float REGRESSION_TOP = 66.9f;     // mph, where the drag meets the top gear's pull
// Checked within 300 cm, so 6417 to 7017 passes. A deliberate change to the drivetrain or the
// truck's data means measuring these figures again.
constexpr float REGRESSION_STOP = 6717.0f;  // cm under full brake from the top speed

// Gives each test a hand-built truck standing on the ground with its engine running in place of
// the sample truck, so the expected numbers depend on the fixture's model and not on data files.
class driven_test : public vehicle_test {
 protected:
  void SetUp() override {
    vehicle_test::SetUp();
    ASSERT_TRUE(start());
    hand_model(models[0], 200, 800, false);
    add_transmission(models[0]);
    ASSERT_TRUE(driven->create_with_model(&models[0], {0, 500, -3000}, {}));
    ASSERT_TRUE(driven->place_on_ground());
    ctrl->vehicles = {driven};
    // The truck settles on its wheels before the engine is set running, so the tests start from
    // rest.
    run(20);
    driven->engine_state = ENGINE_RUNNING;
    driven->throttle_input = 0.0f;
  }
  // Rolls the truck along its length (negative: forwards) in a gear.
  void roll(float vz, int gear) {
    driven->gear = gear;
    // The ratio is kept apart from the gear: setting the gear alone would leave the old ratio in
    // force.
    driven->gear_ratio = models[0].gear_ratio(gear);
    dBodySetLinearVel(driven->chassis, 0, 0, vz);
    // The wheels get the chassis's speed too; otherwise the joints between them would pull the
    // truck back at the next step.
    for (dBodyID w : driven->wheels) dBodySetLinearVel(w, 0, 0, vz);
  }
  void frame(float dt) {
    // The handler takes its time step from the bridge's timer, so the delta has to be set before
    // the call.
    bridge->timer.delta = dt;
    driven->handler();
  }
};

TEST_F(driven_test, the_torque_table_peaks_at_3000_rpm) {
  // No part gives power here.
  EXPECT_EQ(driven->torque_table[30], 5000);
  EXPECT_EQ(driven->torque_table[0], 2975);
  // The table has an entry for every 100 rpm, and speeds between two entries are interpolated:
  // 2550 lies halfway between entries 25 and 26.
  const float t25 = static_cast<float>(driven->torque_table[25]), t26 = static_cast<float>(driven->torque_table[26]);
  // Damage takes its share off the torque but never more than half: 0.3 leaves 0.7, while 0.8
  // leaves 0.5 and not 0.2. A coupled trailer adds 5 percent. A speed below zero reads the first
  // entry.
  const struct {
    int rpm;
    float damage;
    bool trailer;
    float torque;
  } cases[] = {
      {2550, 0.0f, false, t25 + 0.5f * (t26 - t25)},
      {2600, 0.0f, false, t26},
      {2600, 0.8f, false, 0.5f * t26},
      {2600, 0.3f, false, 0.7f * t26},
      {2600, 0.0f, true, 1.05f * t26},
      // Past the peak the entries fall: no wrap.
      {4550, 0.0f, false, 0.5f * float(driven->torque_table[45] + driven->torque_table[46])},
      {5900, 0.0f, false, 1.0f},
      {-10, 0.0f, false, 2975.0f},
  };
  for (const auto& c : cases) {
    driven->damage = c.damage;
    // Only whether the pointer is null counts here, so the truck's own item stands in for a
    // trailer.
    driven->coupled_trailer = c.trailer ? driven->get_item() : nullptr;
    EXPECT_FLOAT_EQ(driven->engine_torque(c.rpm), c.torque) << c.rpm << " " << c.damage;
  }
  // Cleared so that the truck isn't left coupled to itself when the fixture is taken down.
  driven->coupled_trailer = nullptr;
}

TEST_F(driven_test, neutral_revs_free_with_the_throttle) {
  // The same 2500 rpm is expected at each road speed, which shows that in neutral the wheels have
  // no say in the engine's speed.
  for (float vz : {0.0f, -1000.0f, -2000.0f}) {
    roll(vz, 0);
    driven->throttle_input = 1.0f;
    driven->physics_step();
    EXPECT_FLOAT_EQ(driven->engine_speed, 2500.0f) << vz;
    EXPECT_EQ(driven->drive_force, orvex::vec_t());
  }
}

TEST_F(driven_test, rolling_against_the_gear_brakes_fully_and_stops_the_engine) {
  // Forwards is negative z, so +300 in gear 1 means rolling backwards in a forward gear, which is
  // wrong, while +300 in reverse is right.
  const struct {
    float vz;
    int gear;
    bool wrong;
  } cases[] = {{300, 1, true}, {-300, -1, true}, {-300, 1, false}, {300, -1, false}};
  for (const auto& c : cases) {
    roll(c.vz, c.gear);
    driven->physics_step();
    EXPECT_EQ(driven->wrong_direction, c.wrong) << c.vz << " gear " << c.gear;
    if (c.wrong) {
      EXPECT_FLOAT_EQ(driven->brake_factor, 1.0f);
      EXPECT_FLOAT_EQ(driven->engine_speed, 0.0f);
    } else {
      EXPECT_GT(driven->engine_speed, 0.0f);
    }
  }
}

// The brake factor of one tick, from each of its sources in turn.
TEST_F(driven_test, the_brake_factor_comes_from_the_handbrake_pedal_jake_engine_and_road) {
  const float mph = 44.704f;  // cm/s
  // The last field, b, is the factor expected. The pedal row works out as 900 * 0.0011111111 *
  // 0.5, about 0.5, so at that surface half a pedal gives half the brake. The handbrake gives 2 at
  // 4 mph but 1 at 20.
  const struct {
    const char* name;
    bool handbrake;
    float brake, mph, rpm;
    int gear;
    uint32_t category;
    float resistance, b;
  } cases[] = {
      {"handbrake at walking speed ramps", true, 0.0f, 4.0f, 0.0f, 1, 0x10, 0.0f, 2.0f},
      {"handbrake from 10 mph", true, 0.0f, 20.0f, 0.0f, 1, 0x10, 0.0f, 1.0f},
      {"pedal", false, 0.5f, 30.0f, 0.0f, 1, 0x10, 0.0f, 900.0f * 0.0011111111f * 0.5f},
      {"engine braking past 2990 in gear 3", false, 0.0f, 30.0f, 3000.0f, 3, 0x10, 0.0f, 0.3f},
      {"no engine braking in gear 2", false, 0.0f, 30.0f, 3000.0f, 2, 0x10, 0.0f, 0.0f},
      {"rolling resistance of a road without bit 0x10", false, 0.0f, 30.0f, 0.0f, 1, 0x0, 0.1f, 0.09f},
      {"none on a road with bit 0x10", false, 0.0f, 30.0f, 0.0f, 1, 0x10, 0.1f, 0.0f},
  };
  for (const auto& c : cases) {
    set_surface(0, 1.0f, 1.0f, c.resistance);
    roll(-c.mph * mph, c.gear);
    // Points the rear wheel at surface 0, the one whose resistance was just set. The category is
    // given separately, as its bit 0x10 decides whether that resistance counts.
    driven->rear_kinds[0] = 0;
    driven->rear_category = c.category;
    driven->handbrake = c.handbrake;
    driven->brake_input = c.brake;
    driven->engine_speed = c.rpm;
    // The tick is called directly, without a world step, so it works from exactly the speed, rpm
    // and inputs set above.
    driven->drivetrain_tick();
    EXPECT_NEAR(driven->brake_factor, c.b, 1e-4f) << c.name;
  }
}

// Full brake pitches the truck onto its nose; a light one pulls at the centre.
TEST_F(driven_test, a_hard_brake_at_speed_pitches_the_nose_down_and_a_light_one_does_not) {
  // One value on each side of 0.5, the pedal position this test takes as the border between a
  // light and a hard brake.
  for (float brake : {0.6f, 0.4f}) {
    roll(-1500.0f, 1);
    driven->brake_input = brake;
    // Forces and torques add up on a body until the world steps. Clearing them leaves only what
    // this one tick applies.
    dBodySetForce(driven->chassis, 0, 0, 0);
    dBodySetTorque(driven->chassis, 0, 0, 0);
    driven->drivetrain_tick();
    const dReal* torque = dBodyGetTorque(driven->chassis);
    if (brake > 0.5f) {
      EXPECT_LT(torque[0], -1e6) << "nose down about the side axis";
    } else {
      EXPECT_NEAR(torque[0], 0.0, 1.0);
    }
  }
}

// Cruise control pulls below its speed and lets go at or above it; switched
// on at a standstill its speed is 0 and the truck stays where it stands.
TEST_F(driven_test, cruise_control_pulls_only_below_its_speed) {
  driven->cruise_control = true;
  const struct {
    float cruise, vz, throttle;
  } cases[] = {{1000.0f, -500.0f, 1.0f}, {1000.0f, -1500.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    roll(c.vz, 4);
    driven->cruise_speed = c.cruise;
    // Starts halfway, so both expected results, 1 and 0, have to be written by the cruise control
    // and can't be left over from before.
    driven->throttle_input = 0.5f;
    driven->drivetrain_tick();
    EXPECT_FLOAT_EQ(driven->throttle_input, c.throttle) << c.cruise << " at " << c.vz;
  }
  driven->cruise_control = false;
}

// A held truck stands: the engine does not creep it on while its speed reads 0.
TEST_F(driven_test, a_held_truck_stands_whatever_the_engine_pulls) {
  roll(0.0f, 1);
  driven->throttle_input = 1.0f;
  driven->hold = true;
  const orvex::vec_t at = driven->get_position();
  for (int i = 0; i < 100; ++i) {
    ctrl->step();
    // Checked after each step and not just at the end, so a brief pull that cancels out later is
    // caught as well.
    EXPECT_EQ(driven->drive_force, orvex::vec_t());
    EXPECT_FLOAT_EQ(driven->speed_mph(), 0.0f);
  }
  EXPECT_LT((driven->get_position() - at).length(), 1.0f);
  // Letting go with the throttle still open proves that the hold kept the truck still, and not an
  // engine unable to pull.
  driven->hold = false;
  run(10);
  EXPECT_GT(driven->drive_force.length(), 0.0f) << "let go, it pulls";
}

TEST_F(driven_test, the_rev_limit_cuts_the_drive_until_the_engine_falls_below_it) {
  driven->throttle_input = 1.0f;
  // The limit itself already cuts: 3100 gives no drive and 3099 does. At 500 cm/s in gear 3 the
  // road alone would turn the engine at about 2580 rpm, so the cut comes from the engine speed
  // stored before the step.
  for (float rpm : {3100.0f, 3099.0f}) {
    roll(-500, 3);
    driven->engine_speed = rpm;
    driven->physics_step();
    EXPECT_EQ(driven->drive_force.length() > 0.0f, rpm < 3100.0f) << rpm;
  }
  // A road speed far past the limit saturates, never wraps to a low speed.
  roll(-13000, 1);
  // 13000 cm/s in first gear works out at 13000 * 0.0031830987 * 60 * 14 * 3.42, about 118900 rpm.
  // That is more than 16 bits hold, hence the 65535 expected below, while the engine speed stops
  // at its own limit of 3100.
  driven->physics_step();
  EXPECT_FLOAT_EQ(driven->engine_speed, 3100.0f);
  EXPECT_FLOAT_EQ(driven->previous_engine_speed, 65535.0f);
}

TEST_F(driven_test, the_automatic_gearbox_shifts_down_one_gear_a_tick) {
  // 1400 rpm in gear 3.
  const float vz = -1400.0f / (0.0031830987f * 60.0f * 7.9f * 3.42f);
  for (const char* automatic : {"1", "0"}) {
    set_var("g_trans_auto", automatic);
    // Back to gear 3 on each pass, as the automatic one has shifted down to 2.
    roll(vz, 3);
    driven->physics_step();
    EXPECT_NEAR(driven->engine_speed, 1400.0f, 5.0f);
    EXPECT_EQ(driven->gear, automatic[0] == '1' ? 2 : 3) << automatic;
    // A shift has to update the ratio along with the gear, or the next tick would work with the
    // old one.
    EXPECT_FLOAT_EQ(driven->gear_ratio, models[0].gear_ratio(driven->gear));
  }
  set_var("g_trans_auto", "1");
  // About 420 rpm in gear 3, slow enough for first gear. The box still goes through 2, one gear a
  // tick, and then stays in 1 instead of dropping into neutral.
  roll(vz * 0.3f, 3);
  driven->physics_step();
  EXPECT_EQ(driven->gear, 2);
  driven->physics_step();
  EXPECT_EQ(driven->gear, 1);
  driven->physics_step();
  EXPECT_EQ(driven->gear, 1);
  // Up from the top of a gear.
  roll(-2980.0f / (0.0031830987f * 60.0f * 14.0f * 3.42f), 1);
  // At 2980 rpm in first gear a single tick is enough to shift up.
  driven->physics_step();
  EXPECT_EQ(driven->gear, 2);
}

TEST_F(driven_test, shifts_need_a_running_engine_and_stay_within_the_gears) {
  // Refused shifts keep their gear: with the engine off or still starting, up from 8, and down
  // from -1. Down from neutral is allowed and ends in reverse.
  const struct {
    int state, gear;
    bool up;
    int result;
  } cases[] = {{ENGINE_RUNNING, 1, true, 2}, {ENGINE_OFF, 1, true, 1},     {ENGINE_RUNNING, 8, true, 8},
               {ENGINE_RUNNING, 0, false, -1}, {ENGINE_RUNNING, -1, false, -1}, {ENGINE_STARTING, 2, false, 2}};
  for (const auto& c : cases) {
    driven->engine_state = c.state;
    driven->gear = c.gear;
    // Set away from zero, so a shift that goes through can be seen to restart its own timer.
    driven->shift_up_timer = driven->shift_down_timer = 5.0f;
    if (c.up)
      driven->shift_up();
    else
      driven->shift_down();
    EXPECT_EQ(driven->gear, c.result) << c.gear << (c.up ? " up" : " down");
    if (c.result != c.gear) {
      EXPECT_FLOAT_EQ(c.up ? driven->shift_up_timer : driven->shift_down_timer, 0.0f);
    }
  }
}

TEST_F(driven_test, running_dry_warns_once_the_tank_is_below_empty) {
  driven->engine_speed = 1000.0f;
  driven->fuel = 0.0f;
  // A frame without length burns nothing, so the tank stays at exactly 0 and no warning comes. The
  // next frame takes it below 0, which warns, asks the engine to stop and puts the fuel back to 0.
  frame(0.0f);
  EXPECT_TRUE(driven->centre_texts.empty());
  EXPECT_EQ(driven->engine_state, ENGINE_RUNNING);
  frame(0.1f);
  ASSERT_EQ(driven->centre_texts.size(), 1u);
  EXPECT_EQ(driven->centre_texts[0], "@@ui_fuel_zero@@ - @@ui_key@@ [ @@ui_na@@ ]");
  EXPECT_EQ(driven->engine_state, ENGINE_STOP_REQUESTED);
  EXPECT_FLOAT_EQ(driven->fuel, 0.0f);
  frame(0.1f);
  EXPECT_EQ(driven->centre_texts.size(), 1u);
}

TEST_F(driven_test, low_fuel_is_told_at_most_once_a_minute) {
  driven->engine_state = ENGINE_OFF;
  driven->fuel = 20.0f;
  // 130 frames of one second hold two full minutes, so a message on every frame would give far
  // more than the two expected.
  for (int i = 0; i < 130; ++i) frame(1.0f);
  EXPECT_EQ(driven->messages.size(), 2u);
  for (const std::string& m : driven->messages) EXPECT_EQ(m, "@@ui_fuel_low@@");
  driven->messages.clear();
  // A tenth of the 300 tank is already enough to keep the warning quiet, so its threshold lies
  // somewhere from 20 up to 30.
  driven->fuel = 30.0f;
  for (int i = 0; i < 130; ++i) frame(1.0f);
  EXPECT_TRUE(driven->messages.empty());
}

TEST_F(driven_test, fuel_damage_and_speed) {
  float tank = 0, fraction = 0;
  // With a tank of 300, 75 is a quarter, and setting the fraction to 0.5 gives 150.
  driven->fuel = 75.0f;
  driven->get_fuel(&tank, &fraction);
  EXPECT_FLOAT_EQ(tank, 300.0f);
  EXPECT_FLOAT_EQ(fraction, 0.25f);
  driven->set_fuel_fraction(0.5f);
  EXPECT_FLOAT_EQ(driven->fuel, 150.0f);
  driven->damage = 0.5f;
  driven->repair(0.2f);
  EXPECT_FLOAT_EQ(driven->damage, 0.3f);
  // Repairing more than the damage left stops at 0 and doesn't go negative.
  driven->repair(2.0f);
  EXPECT_FLOAT_EQ(driven->damage, 0.0f);
  driven->speed = 2235.2f;  // 50 mph
  EXPECT_NEAR(driven->speed_mph(), 50.0f, 1e-3);
}

TEST_F(driven_test, the_computer_truck_has_no_drivetrain_tick_here) {
  driven->computer_truck = true;
  roll(-500, 0);
  // Full throttle in neutral would take an ordinary truck to 2500 rpm in one step, so an engine
  // still at 10 shows that the tick was skipped.
  driven->throttle_input = 1.0f;
  driven->engine_speed = 10.0f;
  driven->physics_step();
  EXPECT_FLOAT_EQ(driven->engine_speed, 10.0f);
}

// ---- the sample surfaces and a drive of the sample truck ----

TEST(sample_surfaces, paved_roads_grip_fully_and_smoke_and_loose_ones_throw_dust) {
  const struct {
    const char* name;
    bool paved;
  } cases[] = {{"asphalt", true}, {"concrete", true}, {"gravel", false}, {"grass", false}};
  for (const auto& c : cases) {
    const std::string path = std::string(KV_SOURCE_DIR "/data/defs/materials/") + c.name + ".def";
    std::ifstream f(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    def_pool_t pool;
    ASSERT_TRUE(pool.read_from(text.c_str(), static_cast<uint32_t>(text.size()), path.c_str())) << path;
    const def_obj_t* m = pool.find("material");
    ASSERT_NE(m, nullptr);
    // The key "slippery" works as grip: the paved surfaces hold exactly 1 and the loose ones less
    // than 0.99.
    const float grip = m->get_real("slippery"), no_dust = m->get_real("brakery"), rolling = m->get_real("slowery");
    if (c.paved) {
      EXPECT_FLOAT_EQ(grip, 1.0f) << c.name;
      EXPECT_GE(no_dust, 1.0f) << c.name;
      EXPECT_STREQ(m->get_value("wheel_particle"), "/defs/particles/tyre_smoke.def") << c.name;
    } else {
      EXPECT_LT(grip, 0.99f) << c.name;
      EXPECT_LT(no_dust, 1.0f) << c.name;
      EXPECT_STREQ(m->get_value("wheel_particle"), "/defs/particles/dust.def") << c.name;
    }
    EXPECT_GT(rolling, 0.0f) << c.name;
    EXPECT_LT(rolling, 0.2f) << c.name;
    EXPECT_STREQ(m->get_value("decal"), "/materials/decals/tyre_mark.mat") << c.name;
  }
}

// Starts from the plain vehicle fixture, without the hand-built model, because these tests create
// the sample truck themselves.
class regression_drive_test : public vehicle_test {};

TEST_F(regression_drive_test, kt2000_accelerates_through_the_gears_and_stops) {
  ASSERT_TRUE(start());
  set_var("g_trans_auto", "1");
  ASSERT_TRUE(make_kt2000(driven, {0, 500, 0}));
  ASSERT_TRUE(driven->place_on_ground());
  ctrl->vehicles = {driven};
  run(30);
  driven->engine_state = ENGINE_RUNNING;
  driven->gear = 1;
  driven->gear_ratio = driven->model->gear_ratio(1);
  driven->throttle_input = 1.0f;
  // Stays at -1 if 50 mph is never reached, which then fails the comparison at the end.
  float to_50 = -1.0f, top = 0.0f;
  int top_gear = 1;
  const float dt = physics_step_seconds;
  // A minute of simulated time, counted in physics steps.
  for (int i = 0; i < static_cast<int>(60.0f / dt); ++i) {
    ctrl->step();
    const float mph = driven->speed_mph();
    // Only the first crossing is kept. Step i has already run by then, so i + 1 steps have passed.
    if (to_50 < 0 && mph >= 50.0f) to_50 = static_cast<float>(i + 1) * dt;
    top = std::max(top, mph);
    top_gear = std::max(top_gear, driven->gear);
  }
  const orvex::vec_t p = driven->get_position();
  EXPECT_NEAR(p.x, 0.0f, 100.0f) << "it keeps its lane";
  EXPECT_GE(top_gear, 6);
  driven->throttle_input = 0.0f;
  driven->brake_input = 1.0f;
  const float from = driven->get_position().z;
  // Caps the braking at about 3000 steps, so a truck that never comes to rest fails the distance
  // check instead of hanging the test.
  int n = 0;
  while (driven->speed > 5.0f && n++ < 3000) ctrl->step();
  // Measured along z only, and as an absolute value because the truck drives towards negative z.
  const float stop = std::fabs(driven->get_position().z - from);
  std::printf("kt2000: 0-50 mph %.2f s, top speed %.1f mph, stopping distance %.0f cm\n", to_50, top, stop);
  EXPECT_NEAR(to_50, REGRESSION_TO_50, 0.3f);
  EXPECT_NEAR(top, REGRESSION_TOP, 1.5f);
  EXPECT_NEAR(stop, REGRESSION_STOP, 300.0f);
}

}  // namespace

namespace {

// The sample truck's handbrake holds it against the engine at full throttle
// in first gear and in reverse; let go, the truck pulls away.
TEST_F(regression_drive_test, the_kt2000_handbrake_holds_it_at_full_throttle) {
  ASSERT_TRUE(start());
  // The automatic gearbox is off so that it can't change the gear chosen for each pass.
  set_var("g_trans_auto", "0");
  ASSERT_TRUE(make_kt2000(driven, {0, 500, 0}));
  ASSERT_TRUE(driven->place_on_ground());
  ctrl->vehicles = {driven};
  run(30);
  driven->engine_state = ENGINE_RUNNING;
  for (const int gear : {1, -1}) {
    driven->gear = gear;
    driven->gear_ratio = driven->model->gear_ratio(gear);
    driven->throttle_input = 1.0f;
    driven->handbrake = true;
    const orvex::vec_t at = driven->get_position();
    for (int i = 0; i < 150; ++i) ctrl->step();
    EXPECT_LT((driven->get_position() - at).length(), 50.0f) << "held in gear " << gear;
    // The speed is checked as well as the distance: a truck just beginning to slip could still be
    // within the 50 cm.
    EXPECT_LT(driven->speed_mph(), 1.0f) << gear;
  }
  driven->handbrake = false;
  // The loop ended in reverse, so first gear and its ratio are set again. The throttle is still
  // fully open from the loop.
  driven->gear = 1;
  driven->gear_ratio = driven->model->gear_ratio(1);
  for (int i = 0; i < 60; ++i) ctrl->step();
  EXPECT_GT(driven->speed_mph(), 5.0f) << "let go, it pulls away";
}

}  // namespace
