// The player's truck on the physics-world double: its resources, the
// scripted impulses of the controls pass, the lamps, the hit counter, the
// hints, and the steering, pedal, gear and force-feedback input.
#include <gtest/gtest.h>

#include <cmath>

#include "module/actors/car_fixture.h"

namespace {

TEST_F(car_test, construction_and_init_give_the_player_truck_its_resources) {
  EXPECT_STREQ(car->get_type_name(), "actors.car");
  EXPECT_EQ(car->camera_mode, 3);
  EXPECT_TRUE(car->is_player_truck());
  EXPECT_NE(car->sight_ray, nullptr);
  EXPECT_NE(car->get_hud(), nullptr);
  EXPECT_NE(car->glass[0], nullptr);
  EXPECT_NE(car->glass[1], nullptr);
  ASSERT_NE(car->high_beam, nullptr);
  ASSERT_NE(car->low_beam, nullptr);
  EXPECT_FLOAT_EQ(car->high_beam->diffuse[0], 0.9f);
  EXPECT_FLOAT_EQ(car->low_beam->diffuse[0], 0.7f);
  EXPECT_FLOAT_EQ(car->high_beam->spot_exponent, 15.0f);
  EXPECT_FLOAT_EQ(car->high_beam->spot_cutoff, 80.0f);
  EXPECT_FLOAT_EQ(car->low_beam->attenuation[1], 8.470588e-05f);
  EXPECT_TRUE(bridge->game_menu_enabled);
  // -100 is the timer's resting value, meaning that no air brake sound is due; the air brake test
  // below relies on it.
  EXPECT_EQ(car->airbrake_timer, -100.0f);
  EXPECT_EQ(car->control_mode, CONTROL_KEYBOARD) << "default: no joystick, no mouse";
  EXPECT_EQ(car->steering_exponent, 1.0f);
}

TEST_F(car_test, new_truck_starts_in_first_gear_undamaged_with_half_to_full_fuel) {
  // Gear and damage are first moved away from the expected values, so the checks prove that
  // new_truck resets them.
  car->gear = -1;
  car->damage = 0.7f;
  car->new_truck("kt2000", nullptr, 0, 0xFFFFFFFF, {0, 400, -6000}, {});
  EXPECT_EQ(car->gear, 1);
  EXPECT_EQ(car->damage, 0.0f);
  const float tank = car->model->fuel_tank;
  // The fuel is checked against a range of the tank's size, not a single value; the upper bound is
  // exclusive.
  EXPECT_GE(car->fuel, 0.49f * tank);
  EXPECT_LT(car->fuel, 0.99f * tank);
  EXPECT_NEAR(car->current.position.z, -6000.0f, 1.0f);
}

TEST_F(car_test, the_sight_ray_finds_the_road_between_and_counts_a_zero_ray_as_clear) {
  const float above[3] = {car->current.position.x, car->current.position.y + 2000.0f, car->current.position.z};
  EXPECT_TRUE(car->camera_sees_truck(above));
  const float under[3] = {car->current.position.x, -3000.0f, car->current.position.z - 500.0f};
  EXPECT_FALSE(car->camera_sees_truck(under)) << "the road lies between";
  // This point, 100 above the truck's position, is where the ray ends, so the ray has no length or
  // direction to test and has to count as an open view.
  const float at[3] = {car->current.position.x, car->current.position.y + 100.0f, car->current.position.z};
  EXPECT_TRUE(car->camera_sees_truck(at));
}

TEST_F(car_test, gearup_held_for_a_second_shifts_at_most_twice) {
  set("g_trans_auto", "0");
  car->gear = 1;
  car->key_cooldown = 1.0f;
  // The key stays down through all 30 frames. Shifting once per frame would run far up the gears;
  // the cooldown between accepted presses leaves only 1 to 2 to 3.
  hold(GEARUP);
  frames(30);
  EXPECT_EQ(car->gear, 3);
}

// The pedals of one frame by gearbox and gear.
TEST_F(car_test, the_pedals_follow_the_gearbox_and_the_gear) {
  // Gear -1 is reverse and 0 neutral. A case gives gearbox, gear, key and whether the truck
  // stands, then the pedals and gear expected after one controls pass. In neutral, for example,
  // backward brakes with 2 while rolling, but when standing it selects reverse and brakes with 1.
  const struct {
    const char* automatic;
    int gear, impulse;
    bool standing;
    float throttle, brake;
    int gear_after;
  } cases[] = {
      {"1", -1, FORWARD, true, 0.0f, 1.0f, 0},   // forward brakes a reversing truck, which shifts up when standing
      {"1", -1, FORWARD, false, 0.0f, 1.0f, -1},
      {"1", 3, FORWARD, true, 1.0f, 0.0f, 3},
      {"1", 0, BACKWARD, false, 0.0f, 2.0f, 0},  // neutral: brake 2
      {"1", 0, BACKWARD, true, 0.0f, 1.0f, -1},  // standing it goes into reverse first
      {"1", -1, BACKWARD, true, 1.0f, 0.0f, -1}, // reverse: backward drives
      {"0", 2, BACKWARD, true, 0.0f, 1.0f, 2},   // manual: backward only brakes
      {"0", -1, FORWARD, true, 1.0f, 0.0f, -1},
  };
  for (const auto& c : cases) {
    set("g_trans_auto", c.automatic);
    car->gear = c.gear;
    // Ten seconds since the last shift either way, so the waiting times after a shift cannot hide
    // a gear change.
    car->shift_up_timer = car->shift_down_timer = 10.0f;
    // Standing is judged from the distance since the previous frame: 1 unit still counts as
    // standing, 10 as moving.
    car->previous_position = car->drawn.position + orvex::vec_t{0.0f, 0.0f, c.standing ? 1.0f : 10.0f};
    hold(c.impulse);
    controls();
    // Without this the next case would run with the previous key held as well.
    release_all();
    EXPECT_EQ(car->throttle_input, c.throttle) << c.automatic << " " << c.gear << " " << c.impulse;
    EXPECT_EQ(car->brake_input, c.brake) << c.automatic << " " << c.gear << " " << c.impulse;
    EXPECT_EQ(car->gear, c.gear_after) << c.automatic << " " << c.gear << " " << c.impulse;
  }
}

// The lamp bits over 0.8 s: how long each blinker lamp is lit.
TEST_F(car_test, blinkers_are_lit_0_4_s_in_0_8_and_hazards_or_reversing_with_a_trailer_light_both) {
  // Runs 80 frames of 0.01 s, one whole blink period, and counts those with the lamp lit. Half of
  // 80 is 40; the callers allow 2 frames for rounding at the edges. The blink timer must be set to
  // 0 before each call.
  const auto lit = [&](uint8_t bit) {
    int n = 0;
    bridge->timer.delta = 0.01f;
    for (int i = 0; i < 80; ++i) {
      car->update_lamps();
      if (car->light_bits & bit) ++n;
    }
    return n;
  };
  car->left_blinker = true;
  car->blink_timer = 0.0f;
  EXPECT_NEAR(lit(LIGHT_LEFT_BLINKER), 40, 2);
  car->blink_timer = 0.0f;
  EXPECT_EQ(lit(LIGHT_RIGHT_BLINKER), 0);
  car->left_blinker = false;
  // Clears lamps left from the blinker just switched off, so that they do not add to the hazard
  // count.
  car->light_bits = 0;
  car->hazard_lights = true;
  car->blink_timer = 0.0f;
  EXPECT_NEAR(lit(LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER), 40, 2);
  car->blink_timer = 0.0f;
  // The count above accepts either lamp of its mask, so the right one is counted alone to show
  // that both blink.
  EXPECT_NEAR(lit(LIGHT_RIGHT_BLINKER), 40, 2);
  car->hazard_lights = false;
  car->gear = -1;
  car->trailer_hitched = true;
  car->blink_timer = 0.0f;
  EXPECT_NEAR(lit(LIGHT_LEFT_BLINKER), 40, 2);
  car->trailer_hitched = false;
  // No lamp update has run since the trailer was unhitched; the bits are still those of the last
  // frame in reverse.
  EXPECT_NE(car->light_bits & LIGHT_REVERSE, 0);
}

TEST_F(car_test, the_blinker_key_waits_for_the_cooldown_and_the_hazards_block_it) {
  // The cooldown holds the time since a key was last accepted. Half a second is enough for the
  // next press to count, so it is set again before every new key.
  car->key_cooldown = 0.5f;
  hold(LBLINKER);
  controls();
  EXPECT_TRUE(car->left_blinker);
  // The key is still down. If this frame counted as a new press it would toggle the blinker off
  // again.
  controls();
  EXPECT_TRUE(car->left_blinker) << "the second frame of the press waits for the cooldown";
  release_all();
  car->key_cooldown = 0.5f;
  hold(FOURWAY);
  controls();
  EXPECT_TRUE(car->hazard_lights);
  release_all();
  car->key_cooldown = 0.5f;
  hold(LBLINKER);
  controls();
  EXPECT_TRUE(car->left_blinker) << "hazards on: the blinker key does nothing";
}

TEST_F(car_test, the_trailer_is_lost_beyond_100_degrees) {
  // One angle on each side of the limit: 90 must keep the trailer and 110 must lose it.
  for (float angle : {90.0f, 110.0f}) {
    hand_model(models[1], 200, 1000, true);
    // The bodies are made on the first pass only; later passes move the existing ones to the new
    // angle.
    if (!trailer->has_bodies()) {
      ASSERT_TRUE(trailer->create_with_model(&models[1], {0, 400, -9000}, yaw(angle)));
    }
    trailer->place_bodies({0, 400, -9000}, yaw(angle), true);
    ctrl->vehicles = {car, trailer};
    run(2);
    vxapi::ci_inc_refs(trailer->get_item());  // the truck holds its trailer by a reference
    car->coupled_trailer = trailer->get_item();
    car->trailer_hitched = true;
    // Emptied just before the frame, so that a message found afterwards was shown in this frame.
    car->centre_texts.clear();
    frames(1);
    const bool lost = angle > 100.0f;
    EXPECT_EQ(!car->trailer_hitched, lost) << angle;
    EXPECT_EQ(!car->centre_texts.empty() && car->centre_texts.back() == "@@ui_trailer_lost@@", lost) << angle;
    // At 90 degrees the truck still has its trailer, so it is let go here and the next angle
    // starts unhitched.
    car->release_hitch();
    car->forget_trailer(trailer->get_item());
  }
}

TEST_F(car_test, a_hit_is_forgotten_every_20_s_and_the_offence_calls_the_police_once) {
  // The pursuer must be registered as police first, or the offence would have nobody to reach.
  ASSERT_TRUE(bridge->registry->register_police(pursuer->get_item()));
  car->traffic_hits = 3;
  car->hit_counter_timer = 0.0f;
  // One frame of 20.5 s passes the 20 s mark once and takes one hit off, 3 to 2.
  frames(1, 20.5f);
  EXPECT_EQ(car->traffic_hits, 2);
  car->traffic_hits = 0;
  frames(1, 20.5f);
  EXPECT_EQ(car->traffic_hits, 0) << "never below 0";
  car->traffic_hits = 7;
  car->hit_offence = true;
  // Two frames but one pursuit: the offence has to be used up by the first. The call also sets the
  // hit count to 0, not just one lower.
  frames(2);
  ASSERT_EQ(pursuer->pursuits.size(), 1u);
  EXPECT_EQ(pursuer->pursuits[0].offence, 4);
  EXPECT_EQ(pursuer->pursuits[0].fine, 1000);
  EXPECT_FALSE(pursuer->pursuits[0].close);
  EXPECT_EQ(pursuer->pursuits[0].unused, -1);
  EXPECT_EQ(car->traffic_hits, 0);
}

TEST_F(car_test, the_handbrake_hint_shows_the_first_10_s_of_every_minute) {
  car->handbrake = true;
  car->handbrake_hint_timer = 0.0f;
  // One character per simulated second, h with the hint and a dot without, so the whole pattern
  // can be checked by position.
  std::string seconds;
  for (int s = 0; s < 75; ++s) {
    car->centre_texts.clear();
    car->speed = 200.0f;
    bridge->timer.delta = 1.0f;
    car->handler();
    if (s == 0) {
      ASSERT_FALSE(car->centre_texts.empty()) << car->speed;
    }
    const bool hint = !car->centre_texts.empty() && car->centre_texts.back().rfind("@@ui_handbrake@@", 0) == 0;
    seconds += hint ? 'h' : '.';
  }
  // Seconds 1 to 9 of each minute of the hint timer, which starts again after 60.
  EXPECT_EQ(seconds.substr(0, 10), "hhhhhhhhh.");
  // Position k is the call that brings the time to k + 1 seconds. The call at 61 s takes the timer
  // past 60 and starts it again, so the hint returns with the next call, at position 61.
  EXPECT_EQ(seconds.find('h', 10), 61u);
  EXPECT_EQ(seconds.substr(61, 10), "hhhhhhhhh.");
}

TEST_F(car_test, the_air_brake_sounds_1_2_s_after_release_never_before_a_first_braking) {
  for (int i = 0; i < 100; ++i) controls();
  EXPECT_EQ(car->airbrake_timer, -100.0f) << "no braking yet";
  // With the manual gearbox, set below, backward only brakes; an automatic one could shift into
  // reverse and use the key as throttle.
  hold(BACKWARD);
  set("g_trans_auto", "0");
  controls();
  release_all();
  EXPECT_FLOAT_EQ(car->airbrake_timer, 1.2f);
  // 23 frames of 0.05 s are 1.15 s, which leaves about 0.05 of the 1.2. Two more frames are run
  // because a single one would end at 0 give or take rounding.
  for (int i = 0; i < 23; ++i) controls(0.05f);
  EXPECT_GT(car->airbrake_timer, 0.0f) << "1.15 s after the release";
  controls(0.05f);
  controls(0.05f);
  EXPECT_EQ(car->airbrake_timer, -100.0f) << "1.25 s after: played, once";
}

// ---- driving input ----

TEST_F(car_test, key_steering_turns_25_deg_per_s_standing_and_8_from_40_mph) {
  // The rate falls in a straight line from 25 at standstill to 8 at 40 mph and stays there. At 20
  // mph it is halfway: 25 - 17 * 20 / 40 = 16.5.
  const struct {
    float mph, angle;
  } cases[] = {{0.0f, 25.0f}, {20.0f, 16.5f}, {40.0f, 8.0f}, {60.0f, 8.0f}};
  for (const auto& c : cases) {
    // Turns mph into the truck's speed unit, hundredths of a metre per second: 1 mph is about
    // 44.7.
    car->speed = c.mph / (0.01f * 0.0006213711f * 3600.0f);
    car->key_steering = 0.0f;
    hold(LEFT);
    bridge->timer.delta = 0.1f;
    // Ten frames of 0.1 s make one second, so the angle reached equals the rate in degrees per
    // second.
    for (int i = 0; i < 10; ++i) {
      // steer_keyboard is called here without the rest of the controls pass, so the test sets this
      // flag itself before each call.
      car->no_steering_key = true;
      car->steer_keyboard();
    }
    release_all();
    EXPECT_NEAR(car->key_steering, c.angle, 0.01f) << c.mph;
    EXPECT_NEAR(car->steering_angle, c.angle, 0.01f) << c.mph;
  }
}

TEST_F(car_test, key_steering_returns_at_300_against_and_25_without_keys_stopping_at_0) {
  car->speed = 0.0f;
  bridge->timer.delta = 0.01f;
  // Left steers towards positive angles, so -2 with the left key held means steering against the
  // present lock.
  car->key_steering = -2.0f;
  hold(LEFT);
  // 300 * 0.001 = 0.3 degrees back, from -2 to -1.7.
  bridge->timer.delta = 0.001f;
  car->steer_keyboard();
  EXPECT_NEAR(car->key_steering, -1.7f, 1e-5f) << "300 deg/s towards the centre";
  // A full step would now be 3 degrees, more than the 1.7 left; the wheel has to stop at 0 and not
  // swing through to +1.3 in the same frame.
  bridge->timer.delta = 0.01f;
  car->steer_keyboard();
  EXPECT_EQ(car->key_steering, 0.0f) << "stops at 0 in that frame";
  release_all();
  car->key_steering = 1.0f;
  // 25 * 0.02 = 0.5 degrees per frame: 1.0 to 0.5 to 0, where the third frame must leave it.
  bridge->timer.delta = 0.02f;
  car->no_steering_key = true;
  car->steer_keyboard();
  EXPECT_NEAR(car->key_steering, 0.5f, 1e-5f);
  car->no_steering_key = true;
  car->steer_keyboard();
  EXPECT_EQ(car->key_steering, 0.0f);
  car->no_steering_key = true;
  car->steer_keyboard();
  EXPECT_EQ(car->key_steering, 0.0f) << "never past 0";
}

TEST_F(car_test, mouse_steering_of_half_gives_30_times_half_to_the_1_5) {
  car->speed = 0.0f;
  car->mouse_steering = 0.0f;
  car->steering_sensitivity = 0.6f;
  // The mouse factor at sensitivity 0.6 is (2 * 0.6 + 1) * 0.0086, about 0.0189. Dividing 0.5 by
  // it gives the movement, about 26.4, that steers exactly half way.
  const float q = 40.0f * 0.0002f + 0.0006f;
  hold(MLEFT, 0.5f / ((2.0f * 0.6f + 1.0f) * q));
  car->steer_mouse();
  EXPECT_NEAR(car->mouse_steering, 0.5f, 1e-5f);
  // 0.5 to the power 1.5 is about 0.354, so half the steering gives about 10.6 of the 30 degrees.
  EXPECT_NEAR(car->steering_angle, 30.0f * std::pow(0.5f, 1.5f), 1e-4f);
  // Two more equal movements would add up to 1.5; the steering is limited to 1.
  car->steer_mouse();
  car->steer_mouse();
  EXPECT_EQ(car->mouse_steering, 1.0f) << "full lock";
  EXPECT_NEAR(car->steering_angle, 30.0f, 1e-5f);
}

class car_joystick_test : public car_test {
 protected:
  void SetUp() override {
    car_test::SetUp();
    // The devices and the joystick must exist before a test calls setup_joystick, which looks for
    // the stick and axes named by the settings below.
    ASSERT_TRUE(vxapi::inp_init_devices());
    ASSERT_TRUE(vx_inp_add_joystick(0, "wheel"));
    set("i_joystick1", "0");
    set("g_joy_axis_throttle", "1");
    set("g_joy_axis_brake", "2");
    set("g_joy_axis_steer", "0");
  }
  void TearDown() override {
    vxapi::inp_shutdown_devices();
    // Later trucks drive by keys again, on the straight steering curve.
    set("i_joystick1", "-1");
    set("g_steering_func_param", "0.0");
    car_test::TearDown();
  }
  // Writes straight into the device record, so setup_joystick must have found the stick first.
  void axis(int a, float v) { car->joystick_record()->axes[a] = v; }
};

TEST_F(car_joystick_test, the_throttle_pedal_is_cubed_and_ignored_up_to_0_1) {
  car->setup_joystick();
  ASSERT_EQ(car->control_mode, CONTROL_JOYSTICK);
  ASSERT_NE(car->joystick_record(), nullptr);
  set("g_trans_auto", "1");
  // The axis runs from 1, released, to -1, fully pressed: the pedal is (1 - axis) / 2, then cubed.
  // Axis 0 gives 0.5 cubed, 0.125; results up to 0.1 count as no throttle.
  const struct {
    float axis, throttle;
  } cases[] = {{0.0f, 0.125f}, {-1.0f, 1.0f}, {1.0f, 0.0f}, {0.1f, 0.0f}};  // 0.45^3 = 0.091: nothing
  for (const auto& c : cases) {
    car->gear = 2;
    car->drive_contact = true;
    // Cleared so that a case expecting 0 cannot pass or fail on the previous case's value.
    car->throttle_input = car->brake_input = 0.0f;
    axis(1, c.axis);
    axis(2, 1.0f);
    car->read_joystick();
    EXPECT_NEAR(car->throttle_input, c.throttle, 1e-6f) << c.axis;
  }
}

TEST_F(car_joystick_test, a_bad_axis_number_means_no_axis_and_the_steering_exponent_stays_positive) {
  set("g_joy_axis_throttle", "40");
  set("g_steering_func_param", "-3");
  car->setup_joystick();
  // Axis 40 is out of range and must become NO_AXIS, so that read_joystick below never uses it as
  // an index.
  EXPECT_EQ(car->throttle_axis, NO_AXIS);
  EXPECT_GE(car->steering_exponent, 0.1f);
  car->read_joystick();
  // With a negative exponent a centred stick would raise 0 to a negative power and give infinity.
  EXPECT_TRUE(std::isfinite(car->steering_angle));
}

TEST_F(car_test, shifts_are_refused_within_0_25_s_of_an_upshift_and_downshifts_within_4_s) {
  car->gear = 2;
  // Long past any downshift, so only the time since the upshift decides in this test.
  car->shift_down_timer = 10.0f;
  car->shift_up_timer = 0.2f;
  car->shift_up();
  EXPECT_EQ(car->gear, 2) << "0.2 s after an upshift";
  car->shift_up_timer = 0.3f;
  car->shift_up();
  EXPECT_EQ(car->gear, 3);
  car->shift_up_timer = 3.9f;
  car->shift_down();
  EXPECT_EQ(car->gear, 3) << "3.9 s after an upshift";
  // Exactly 4 s is already enough; the limit belongs to the allowed side.
  car->shift_up_timer = 4.0f;
  car->shift_down();
  EXPECT_EQ(car->gear, 2);
}

TEST_F(car_test, a_shift_cancels_the_blinker_lamp_of_a_blinker_that_is_off) {
  car->gear = 2;
  car->shift_up_timer = car->shift_down_timer = 10.0f;
  // Both lamps are lit but only the right blinker is switched on, so the shift must clear the left
  // lamp and keep the right.
  car->light_bits = LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER;
  car->right_blinker = true;
  car->shift_up();
  EXPECT_EQ(car->light_bits, LIGHT_RIGHT_BLINKER);
}

TEST_F(car_joystick_test, force_feedback_off_calls_nothing_and_on_makes_four_effects_in_order) {
  set("g_joy_axis_ff", "0");
  // Drops calls recorded earlier, so that the count of 0 covers just this setup and rumble update.
  vx_inp_ff_clear();
  car->setup_joystick();
  car->update_road_rumble();
  int n = 0;
  vx_inp_ff_calls(&n);
  EXPECT_EQ(n, 0);

  set("g_joy_axis_ff", "1");
  set("g_joy_ff_gain", "0.5");
  car->setup_joystick();
  const vx_inp_ff_call_t* calls = vx_inp_ff_calls(&n);
  std::vector<int> kinds;
  std::vector<std::vector<int32_t>> records;
  for (int i = 0; i < n; ++i) {
    if (calls[i].op == VX_FF_CREATE) kinds.push_back(calls[i].kind);
    if (calls[i].op == VX_FF_CHANGE) records.emplace_back(calls[i].record, calls[i].record + 10);
  }
  EXPECT_EQ(kinds, (std::vector<int>{'I', 'A', 'C', 'F'}));
  // An assert, because the lines below index up to the fourth record.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1], (std::vector<int32_t>{3000, 3000, 200000, 2500, 0, 70000, 0, 10000, 10000, 0}));
  EXPECT_EQ(records[2], (std::vector<int32_t>{15000, 15000, 200000, 11000, 0, 70000, 0, 10000, 10000, 0}));
  EXPECT_EQ(records[3][5], 2000);
  EXPECT_TRUE(vx_inp_ff_playing(INP_JOYSTICK, car->ff_effects[FF_STEADY]));
  EXPECT_TRUE(vx_inp_ff_playing(INP_JOYSTICK, car->ff_effects[FF_SPEED]));

  // The speed effect's strength follows the speed every 2 s: 2500 at 10 mph and below, 10000 from 40.
  car->speed = 20.0f / (0.01f * 0.0006213711f * 3600.0f);
  // 2.1 s passes the 2 s between strength updates. At 20 mph the strength is 2500 + 7500 * (20 -
  // 10) / 30 = 5000.
  bridge->timer.delta = 2.1f;
  vx_inp_ff_clear();
  car->update_road_rumble();
  calls = vx_inp_ff_calls(&n);
  ASSERT_GE(n, 1);
  EXPECT_EQ(calls[n - 1].op, VX_FF_CHANGE);
  EXPECT_EQ(calls[n - 1].record[5], 5000);

  // A second setup while four effects exist: each must be destroyed before the first new one is
  // made, so the number created is still 0 at every destroy call.
  vx_inp_ff_clear();
  car->setup_joystick();
  calls = vx_inp_ff_calls(&n);
  int destroyed = 0, created = 0;
  for (int i = 0; i < n; ++i) {
    if (calls[i].op == VX_FF_DESTROY) {
      ++destroyed;
      EXPECT_EQ(created, 0) << "the old effects go first";
    }
    if (calls[i].op == VX_FF_CREATE) ++created;
  }
  EXPECT_EQ(destroyed, 4);
  EXPECT_EQ(created, 4);
}

}  // namespace
