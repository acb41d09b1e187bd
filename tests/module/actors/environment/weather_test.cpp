// Sky states, the 20 s weather transitions and the rain and snow ramps.
#include <gtest/gtest.h>

#include <random>

#include "env_fixture.h"

namespace {

// Drives the sky through its states with direct requests and with the weather intensity, and
// checks what each frame of blend_sky makes of them. States 0, 1 and 2 are clear, cloudy and
// overcast, and 11, 12 and 13 are the transitions between them, run forwards or in reverse. Rain
// and snow follow from the intensity, the area and the state reached. The fixture makes the
// weather active; tests that must not depend on the intensity switch it off again.
class weather_test : public started_env_test {
 protected:
  void SetUp() override {
    started_env_test::SetUp();
    e->weather_active = true;
  }
  // Frames of dt seconds until total seconds have passed.
  void run(float seconds, float dt = 0.05f) {
    // The small margin absorbs the rounding of the summed steps, which could otherwise add one
    // frame too many.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) e->blend_sky(dt);
  }
};

// In reverse the blend is the time left over 20: after 5 seconds 15 / 20 = 0.75, so the fog is
// still three quarters overcast. The remaining 15 seconds settle the sky in state 0 and reset the
// blend to 1 and the direction to forwards.
TEST_F(weather_test, from_overcast_clear_runs_state_12_backwards_over_20_seconds) {
  e->set_sky_state(2);
  e->weather_active = false;
  e->request_weather(0);
  EXPECT_EQ(e->sky_state, 12);
  EXPECT_TRUE(e->reverse);
  EXPECT_FLOAT_EQ(e->blend_t, 1.0f);
  EXPECT_FLOAT_EQ(e->blend_timer, 20.0f);
  e->blend_sky(5.0f);
  EXPECT_FLOAT_EQ(e->blend_t, 0.75f);
  // The fog lies between the overcast and the clear one.
  const float d0 = e->fog_densities[0], d2 = e->fog_densities[2];
  e->blend_sky(0.0f);
  EXPECT_FLOAT_EQ(e->fog->density, d0 + (d2 - d0) * 0.75f);
  e->blend_sky(15.0f);
  EXPECT_EQ(e->sky_state, 0);
  EXPECT_FLOAT_EQ(e->blend_t, 1.0f);
  EXPECT_FALSE(e->reverse);
  EXPECT_FLOAT_EQ(e->blend_timer, 0.0f);
}

struct request_case {
  int from, kind, state;
  bool reverse;
};

// One transition state serves both directions of a pair, and the reverse flag tells them apart: 0
// to 2 runs 12 forwards, 2 to 0 runs it backwards. From state 3 upwards a request is ignored.
TEST_F(weather_test, requests_follow_the_transition_table) {
  const request_case cases[] = {{0, 1, 11, false}, {0, 2, 12, false}, {1, 0, 11, true},
                                {1, 2, 13, false}, {2, 0, 12, true},  {2, 1, 13, true}};
  for (const request_case& c : cases) {
    e->set_sky_state(c.from);
    e->request_weather(c.kind);
    EXPECT_EQ(e->sky_state, c.state) << c.from << " -> " << c.kind;
    EXPECT_EQ(e->reverse, c.reverse) << c.from << " -> " << c.kind;
  }
  for (int s = 3; s < SKY_STATE_COUNT; ++s) {
    e->set_sky_state(s);
    e->request_weather(0);
    EXPECT_EQ(e->sky_state, s);
  }
}

TEST_F(weather_test, a_request_during_a_running_transition_changes_nothing) {
  e->set_sky_state(2);
  e->request_weather(1);  // 13 backwards
  e->blend_sky(4.0f);
  const float t = e->blend_t;
  e->request_weather(0);
  EXPECT_EQ(e->sky_state, 13);
  EXPECT_TRUE(e->reverse);
  EXPECT_FLOAT_EQ(e->blend_t, t);
  e->weather_active = false;
  e->blend_sky(16.0f);
  EXPECT_EQ(e->sky_state, 1);
}

struct intensity_case {
  int from;
  float w;
  int state;
};

// Up to 0.3 asks for clear, 0.31 to 0.61 for cloudy and 0.62 for overcast. The last case starts
// inside a transition, which the intensity does not interrupt.
TEST_F(weather_test, the_intensity_asks_for_clear_cloudy_or_overcast) {
  const intensity_case cases[] = {{1, 0.3f, 11}, {1, 0.31f, 1},  {0, 0.31f, 11}, {0, 0.61f, 11},
                                  {0, 0.62f, 12}, {1, 0.62f, 13}, {2, 0.5f, 13},  {12, 0.5f, 12}};
  for (const intensity_case& c : cases) {
    e->set_sky_state(c.from);
    e->weather_intensity = c.w;
    e->blend_sky(0.0f);
    EXPECT_EQ(e->sky_state, c.state) << c.from << " at " << c.w;
  }
}

TEST_F(weather_test, rain_waits_for_the_overcast_sky_then_ramps_and_jumps_the_last_tenth) {
  std::mt19937 rng(65);
  std::uniform_real_distribution<float> frame(0.01f, 0.05f);
  e->set_sky_state(0);
  e->weather_intensity = 0.9f;
  e->blend_sky(0.0f);
  ASSERT_EQ(e->sky_state, 12);
  float passed = 0.0f;
  while (e->sky_state == 12) {
    const float dt = frame(rng);
    e->blend_sky(dt);
    passed += dt;
    // The frame that completes the transition is left out, since rain is allowed once state 2 is
    // reached.
    if (e->sky_state == 12) {
      EXPECT_FLOAT_EQ(e->rain_intensity, 0.0f);
    }
  }
  // The last frame can overshoot by up to its own length, at most 0.05 seconds.
  EXPECT_NEAR(passed, 20.0f, 0.06f);
  EXPECT_EQ(e->sky_state, 2);
  // The sky thickens as it rains: the target follows w.
  float before = e->rain_intensity;
  for (int i = 0; i < 200; ++i) {
    const float dt = frame(rng);
    // Taken before blend_sky, because that call also raises the intensity. At 0.9 the target is
    // 0.29 * 2.5641026, about 0.74, and at 1.0 it is 1.
    const float target = (e->weather_intensity - 0.61f) * 2.5641026f;
    e->blend_sky(dt);
    // Rain climbs by 0.5 a second, so a 0.04 second frame adds 0.02, until it is within 0.1 of the
    // target and takes its value at once.
    const float expected = std::fabs(before - target) <= 0.1f ? target : std::fmin(before + dt * 0.5f, target);
    EXPECT_NEAR(e->rain_intensity, expected, 1e-5f);
    before = e->rain_intensity;
  }
  EXPECT_FLOAT_EQ(e->weather_intensity, 1.0f);
  EXPECT_FLOAT_EQ(e->rain_intensity, 1.0f);
  EXPECT_FLOAT_EQ(e->snow_intensity, 0.0f);
}

// Both ramps move by 0.5 a second, so 0.2 seconds shift each by 0.1. Four more seconds are ample
// for the 0.7 of rain to fade and the snow to fill.
TEST_F(weather_test, a_snow_area_brings_snow_and_fades_the_rain) {
  e->set_sky_state(2);
  e->weather_intensity = 1.0f;
  e->set_rain(0.8f);
  e->area_type = 1;
  e->blend_sky(0.2f);
  EXPECT_NEAR(e->rain_intensity, 0.7f, 1e-6f);
  EXPECT_NEAR(e->snow_intensity, 0.1f, 1e-6f);
  run(4.0f);
  EXPECT_FLOAT_EQ(e->rain_intensity, 0.0f);
  EXPECT_FLOAT_EQ(e->snow_intensity, 1.0f);
  // Clear weather fades both.
  e->weather_intensity = 0.1f;
  e->blend_sky(1.0f);
  EXPECT_FLOAT_EQ(e->snow_intensity, 0.5f);
}

// Rain and snow are set before the state, because entering the state is what clears them. State 4
// is night, 5 and 6 lead into it, and 7 and 8 lead out.
TEST_F(weather_test, night_and_its_transitions_stop_rain_and_snow_evening_does_not) {
  for (int s = 0; s < SKY_STATE_COUNT; ++s) {
    e->set_rain(0.5f);
    e->set_snow(0.5f);
    e->set_sky_state(s);
    const bool stops = s >= 4 && s <= 8;
    EXPECT_FLOAT_EQ(e->rain_intensity, stops ? 0.0f : 0.5f) << s;
    EXPECT_FLOAT_EQ(e->snow_intensity, stops ? 0.0f : 0.5f) << s;
  }
}

TEST_F(weather_test, the_editor_fog_stays_0_in_every_state) {
  e->set_editor_mode(true);
  e->weather_active = false;
  for (int s = 0; s < SKY_STATE_COUNT; ++s) {
    e->set_sky_state(s);
    // Half way, a transition state would show a density from either of its ends.
    e->blend_t = 0.5f;
    e->blend_sky(0.1f);
    EXPECT_FLOAT_EQ(e->fog->density, 0.0f) << s;
  }
}

}  // namespace
