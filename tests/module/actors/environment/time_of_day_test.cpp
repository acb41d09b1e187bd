// The daily cycle: light of the hour, the hour schedule of the sky states,
// the dark test, the sun's size and the cube refreshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "env_fixture.h"

namespace {

class time_of_day_test : public started_env_test {
 protected:
  void at(int hour, int minute) { e->set_time_of_day(static_cast<uint32_t>(hour * 60 + minute)); }
};

TEST_F(time_of_day_test, a_minute_of_any_day_gives_the_light_of_that_minute) {
  e->set_time_of_day(300);
  const r_light_t first = *e->light;
  e->set_time_of_day(1440 * 3 + 300);
  EXPECT_EQ(std::memcmp(&first, e->light, sizeof first), 0);
  // Within the hour the colours are blended towards the next hour's.
  at(12, 30);
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(e->light->diffuse[i], (e->diffuse_table[12][i] + e->diffuse_table[13][i]) * 0.5f);
}

struct schedule_case {
  int from_state;
  float w;
  int hour, minute;
  int state;
};

TEST_F(time_of_day_test, the_hour_schedule_picks_the_sky_state_by_the_weather) {
  const schedule_case cases[] = {
      {4, 0.25f, 5, 0, 7},    // night to clear
      {4, 0.3f, 5, 0, 8},     // night to cloudy
      {2, 0.6f, 19, 0, 2},    // an overcast evening stays overcast
      {0, 0.59f, 19, 0, 10},  // cloudy to evening
      {0, 0.2f, 19, 0, 9},
      {8, 0.7f, 6, 0, 13},    // night to cloudy, then on to overcast
      {7, 0.2f, 6, 0, 0},
      {1, 0.7f, 20, 0, 2},
      {9, 0.2f, 20, 0, 3},
      {2, 0.7f, 21, 0, 5},
      {3, 0.2f, 21, 0, 6},
      {6, 0.2f, 22, 0, 4},
  };
  for (const schedule_case& c : cases) {
    e->sky_state = c.from_state;
    e->weather_intensity = c.w;
    at(c.hour, c.minute);
    EXPECT_EQ(e->sky_state, c.state) << c.hour << ":" << c.minute << " w " << c.w << " from " << c.from_state;
  }
}

TEST_F(time_of_day_test, the_weather_is_active_until_half_past_six_in_the_evening) {
  at(18, 30);
  EXPECT_TRUE(e->weather_active);
  at(18, 31);
  EXPECT_FALSE(e->weather_active);
  at(6, 0);
  EXPECT_TRUE(e->weather_active);
  at(5, 59);
  EXPECT_FALSE(e->weather_active);
}

TEST_F(time_of_day_test, a_channel_below_72_or_rain_above_0_3_makes_the_scene_dark) {
  struct {
    float byte;
    float rain;
    bool dark;
  } cases[] = {{71.5f, 0.0f, true}, {72.0f, 0.0f, false}, {200.0f, 0.3f, false}, {200.0f, 0.31f, true}};
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) {
      e->ambient_table[12][i] = e->ambient_table[13][i] = i == 1 ? c.byte / 255.0f : 1.0f;
      e->diffuse_table[12][i] = e->diffuse_table[13][i] = 0.0f;
    }
    e->rain_intensity = c.rain;
    at(12, 0);
    EXPECT_EQ(e->dark, c.dark) << c.byte << " rain " << c.rain;
  }
  // A flash says nothing of the colour: the scene stays as it was.
  e->rain_intensity = 0.0f;
  lightning_flash = 1;
  for (int i = 0; i < 3; ++i) e->ambient_table[12][i] = 1.0f;
  e->dark = true;
  at(12, 0);
  EXPECT_TRUE(e->dark);
  lightning_flash = 0;
}

TEST_F(time_of_day_test, the_sun_grows_at_dawn_and_dusk_and_is_gone_at_night) {
  const struct {
    int hour, minute;
    float factor;
  } cases[] = {{4, 59, 0.0f}, {5, 30, 0.5f}, {12, 0, 1.0f}, {20, 0, 2.0f}, {21, 0, 3.0f}, {22, 0, 0.0f}};
  for (const auto& c : cases) {
    at(c.hour, c.minute);
    EXPECT_FLOAT_EQ(e->sun_size_factor, c.factor) << c.hour << ":" << c.minute;
  }
}

TEST_F(time_of_day_test, the_world_cube_is_redrawn_every_8_minutes_and_the_water_cube_in_the_others) {
  at(12, 0);
  auto refreshed = [&](int minute) {
    bridge->cube_dirty_world = bridge->cube_dirty_water = false;
    at(12, minute);
    return std::string(bridge->cube_dirty_world ? "world" : "") + (bridge->cube_dirty_water ? "water" : "");
  };
  // The world cube took 12:00; the water cube's first request comes in the
  // first minute the world cube leaves free.
  EXPECT_EQ(refreshed(0), "water");
  EXPECT_EQ(refreshed(0), "");
  EXPECT_EQ(refreshed(7), "");
  EXPECT_EQ(refreshed(8), "world");
  EXPECT_EQ(refreshed(9), "");
  EXPECT_EQ(refreshed(16), "world");
  EXPECT_EQ(refreshed(21), "water");
  EXPECT_EQ(refreshed(24), "world");
}

TEST_F(time_of_day_test, each_minute_publishes_the_sky_colour_and_the_light) {
  env_light_changed = 0;
  at(12, 0);
  float c[3];
  e->get_lit_colour(c);
  uint8_t b[3];
  for (int i = 0; i < 3; ++i) unit_to_byte(&b[i], c[i]);
  const uint32_t word = b[0] | b[1] << 8 | b[2] << 16 | 0xFF000000u;
  EXPECT_EQ(vegetation_light_colour, word);
  EXPECT_EQ(env_skybox_model_colour, word);
  EXPECT_EQ(env_light_changed, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(env_sun_direction[i], e->light->position[i]);
    EXPECT_FLOAT_EQ(env_sun_diffuse[i], e->light->diffuse[i]);
    EXPECT_FLOAT_EQ(e->fog->color[i], c[i] * e->fog_colour[i]);
  }
  // At night the horizon layers go black.
  at(23, 0);
  EXPECT_EQ(env_skybox_model_colour, 0u);
}

TEST_F(time_of_day_test, within_a_minute_the_frames_move_the_sun_towards_the_next_minute) {
  ctrl()->minutes = 12 * 60;
  e->handler();
  const float now0 = e->direction_now[0], next0 = e->direction_next[0];
  bridge->timer.delta = 0.375f;
  e->handler();
  EXPECT_NEAR(e->light->position[0], now0 + (next0 - now0) * 0.5f, 1e-6f);
  // The sun sprites stand 400 out in the sun's direction, 1500 ahead.
  EXPECT_FLOAT_EQ(e->sun_point[2], 1500.0f);
  EXPECT_NEAR(std::hypot(e->sun_point[0], e->sun_point[1]), 400.0f, 1e-3f);
}

TEST_F(time_of_day_test, a_new_minute_asks_the_game_for_the_area_and_frames_carry_the_dawn_on) {
  ctrl()->minutes = 5 * 60;
  ctrl()->area = 1;
  e->weather_intensity = 0.2f;
  e->handler();
  EXPECT_EQ(e->area_type, 1);
  EXPECT_EQ(e->sky_state, 7);
  EXPECT_FLOAT_EQ(e->blend_t, 0.0f);
  // Within the minute the dawn goes on by the frame's share of a game minute.
  bridge->timer.delta = 0.375f;
  e->handler();
  EXPECT_NEAR(e->blend_t, 0.375f * 1.3333334f / 60.0f, 1e-6f);
  EXPECT_NEAR(e->sun_size_factor, 0.375f * 1.3333334f / 60.0f, 1e-6f);
  // A road that does not tell keeps the area.
  ctrl()->area = -1;
  ctrl()->minutes = 5 * 60 + 1;
  e->handler();
  EXPECT_EQ(e->area_type, 1);
}

TEST(colour_utilities, bytes_scale_and_pack_as_the_words_of_the_light) {
  uint8_t b;
  unit_to_byte(&b, 1.5f);
  EXPECT_EQ(b, 255);
  unit_to_byte(&b, -1.0f);
  EXPECT_EQ(b, 0);
  unit_to_byte(&b, 0.5f);
  EXPECT_EQ(b, 127);
  EXPECT_EQ(scale_colour_bytes(0xFF804020u, 128), 0x7F402010u);
  EXPECT_EQ(pack_colour(1.0f, 0.0f, 0.5f, 1.0f), 0xFF8000FFu);
  float out[3];
  const float a[3] = {1, 2, 3}, c[3] = {2, 0.5f, -1};
  vec_mul(out, a, c);
  EXPECT_FLOAT_EQ(out[2], -3.0f);
}

}  // namespace
