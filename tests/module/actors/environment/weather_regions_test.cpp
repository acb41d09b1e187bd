// The drifting weather regions, the intensity near the player and the console
// commands on the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "env_fixture.h"
#include "frame/game_client.h"
#include "frame/mode_commands.h"
#include "support/log_capture.h"

namespace {

// Checks how four drifting regions turn into a weather intensity at the player and a weather kind
// at a point. The fixture first removes outside influence: regions stand at 1e9, far out of reach,
// and the snow and dry rectangles are inverted (minimum 1e10, maximum -1e10), so no point lies
// inside them. Each test then places just the regions it needs and calls the intensity, point,
// movement or placement method directly. The console tests build on the same quiet state and reach
// the environment through registered commands.
class regions_test : public started_env_test {
 protected:
  void SetUp() override {
    started_env_test::SetUp();
    e->weather_active = true;
    for (weather_region_t& r : e->regions) r = {1e9f, 1e9f, 1.0f, 0.0f, 1.0f, 0};
    for (float* r : {e->snow_rect, e->dry_rect}) r[0] = r[1] = 1e10f, r[2] = r[3] = -1e10f;
    const float drift[4] = {-1e7f, -1e7f, 1e7f, 1e7f};
    std::memcpy(e->drift_rect, drift, sizeof drift);
    e->weather_random.seed(65);
  }
};

// Region 2 is the one in range throughout, and its kind 1 gives 0.62. Its own speed stays 0: a
// speed on region 0 alone is enough for the regions to count as placed. The reach is exclusive, so
// 249999 is inside and 250000 is outside, which clears the intensity to 0.
TEST_F(regions_test, a_weather_region_reaches_just_under_250000) {
  e->regions[2] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1};
  e->weather_intensity = 0.1f;
  for (weather_region_t& r : e->regions) r.speed = 0.0f;
  e->update_weather_intensity_at(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.1f);  // never placed: left alone
  e->regions[0].speed = 1.0f;
  e->update_weather_intensity_at(249999.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.62f);
  e->weather_intensity = 0.9f;
  e->update_weather_intensity_at(0.0f, 249999.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.9f);  // the blend's higher value stays
  e->update_weather_intensity_at(250000.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.0f);
}

// Both regions are 1000 away, and the result is 0.5, the value of region 1's kind 0, rather than
// the 0.62 of region 2. At a point the index decides even when distances differ: region 2 at
// distance 10 still loses to region 1 at 1000. Inside the snow rectangle the answer is -1 whatever
// the regions say.
TEST_F(regions_test, equal_distances_go_to_the_lower_index_and_weather_at_takes_the_first_in_range) {
  e->regions[1] = {-1000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0};
  e->regions[2] = {1000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1};
  e->update_weather_intensity_at(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.5f);
  // The first region in range, not the nearest: region 1 has no weather.
  e->regions[2].x = 10.0f;
  const float p[3] = {0.0f, 123.0f, 0.0f};
  EXPECT_EQ(e->weather_at(p), 0);
  e->regions[1].kind = 1;
  EXPECT_EQ(e->weather_at(p), 1);
  const float snow[4] = {-10.0f, -10.0f, 10.0f, 10.0f};
  std::memcpy(e->snow_rect, snow, sizeof snow);
  EXPECT_EQ(e->weather_at(p), -1);
}

// Two different positions are tested against the dry rectangle. A point lookup looks at the
// region's centre, so a point 100000 away gets 0 although it is itself outside the rectangle. The
// intensity looks at the player's position instead.
TEST_F(regions_test, a_region_in_the_dry_rectangle_gives_no_weather_at_a_point) {
  e->regions[0] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1};
  const float dry[4] = {-10.0f, -10.0f, 10.0f, 10.0f};
  std::memcpy(e->dry_rect, dry, sizeof dry);
  const float p[3] = {100000.0f, 0.0f, 0.0f};
  EXPECT_EQ(e->weather_at(p), 0);
  EXPECT_EQ(e->classify_weather_region(e->regions[0]), 3);
  // The intensity clears only when the player himself is dry.
  e->update_weather_intensity_at(100000.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.62f);
  e->update_weather_intensity_at(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.0f);
}

TEST_F(regions_test, an_x_bounce_reverses_x_and_draws_a_new_z) {
  e->regions[0] = {1e7f - 10.0f, 0.0f, 1.0f, 0.0f, 1000.0f, 1};
  e->move_weather_regions(0.1f);
  const weather_region_t& r = e->regions[0];
  EXPECT_LT(r.dir_x, 0.0f);
  EXPECT_NE(r.dir_z, 0.0f);
  EXPECT_NEAR(std::hypot(r.dir_x, r.dir_z), 1.0f, 1e-5f);
  // The step is 1000 * 0.1 = 100, which carries x 90 past the edge at 1e7. The region then takes a
  // second step of 100 along its new direction. Floats near 1e7 are 1 apart, hence the wide
  // tolerance.
  EXPECT_NEAR(r.x, 1e7f - 10.0f + 100.0f + r.dir_x * 100.0f, 1.0f);
}

// The limit is twice the 250000 reach of one region. A time step of 0 leaves the positions alone,
// so the changed directions come from the push and not from drifting.
TEST_F(regions_test, regions_just_under_500000_apart_push_apart) {
  e->regions[0] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0};
  e->regions[3] = {0.0f, 499999.0f, 1.0f, 0.0f, 0.0f, 1};
  e->move_weather_regions(0.0f);
  EXPECT_FLOAT_EQ(e->regions[3].dir_z, 1.0f);
  EXPECT_FLOAT_EQ(e->regions[0].dir_z, -1.0f);
  // Two on one spot keep a direction rather than none.
  e->regions[1] = e->regions[2] = {5.0e6f, 5.0e6f, 0.0f, 1.0f, 0.0f, 0};
  e->move_weather_regions(0.0f);
  EXPECT_NEAR(std::hypot(e->regions[2].dir_x, e->regions[2].dir_z), 1.0f, 1e-5f);
}

// Fractions are handed out in random order, so they are sorted before comparing. The z fraction is
// measured back from the far edge: 0.29 of a depth of 2000000 means z = 1420000, which is inside
// the drift limit of 1490000 checked below.
TEST_F(regions_test, placement_uses_each_fraction_once_and_an_empty_map_places_none) {
  e->place_weather_regions(0.0f, 0.0f, 1000000.0f, 2000000.0f);
  float xs[4], zs[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = e->regions[i].x / 1000000.0f, zs[i] = (2000000.0f - e->regions[i].z) / 2000000.0f;
    EXPECT_EQ(e->regions[i].kind, i % 2);
    EXPECT_FLOAT_EQ(e->regions[i].speed, 1000.0f);
    EXPECT_GE(e->regions[i].dir_x, 0.0f);
    EXPECT_GE(e->regions[i].dir_z, 0.0f);
  }
  std::sort(xs, xs + 4), std::sort(zs, zs + 4);
  const float want_x[4] = {0.21f, 0.44f, 0.67f, 0.9f}, want_z[4] = {0.29f, 0.40f, 0.51f, 0.62f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(xs[i], want_x[i], 1e-5f);
    EXPECT_NEAR(zs[i], want_z[i], 1e-5f);
  }
  EXPECT_FLOAT_EQ(e->drift_rect[3], 2000000.0f * 0.87f - 250000.0f);
  // No road edges: the box the controller starts from.
  e->place_weather_regions(1e11f, 1e11f, -1e11f, -1e11f);
  // Speed 0 is the mark of regions that were never placed, which the intensity update leaves
  // alone.
  for (const weather_region_t& r : e->regions) EXPECT_FLOAT_EQ(r.speed, 0.0f);
}

class env_commands_test : public regions_test {
 protected:
  void SetUp() override {
    regions_test::SetUp();
    for (int i = 0; i < GAME_COMMAND_COUNT; ++i)
      if (std::strncmp(game_commands[i].name, "g_set_", 6) == 0) vxapi::cmd_register_command(&game_commands[i]);
  }
};

// Hour 25 is stored unfolded as 1500 minutes, while the light is that of 1500 - 1440 = 60. The -1
// shows that a call with no argument or with two never touches the clock.
TEST_F(env_commands_test, g_set_time_takes_exactly_one_hour_and_folds_the_day) {
  vxapi::cmd_execute("g_set_time 25");
  EXPECT_EQ(ctrl()->clock_set, 25 * 60);
  const r_light_t one = *e->light;
  e->set_time_of_day(60u);
  EXPECT_EQ(std::memcmp(&one, e->light, sizeof one), 0);
  ctrl()->clock_set = -1;
  vxapi::cmd_execute("g_set_time");
  vxapi::cmd_execute("g_set_time 3 4");
  EXPECT_EQ(ctrl()->clock_set, -1);
}

TEST_F(env_commands_test, g_set_cloud_brings_region_1_over_the_player) {
  // The fixture leaves the regions at kind 0, which would give 0.5 here instead of 0.62.
  e->regions[1].kind = 1;
  e->weather_intensity = 0.0f;
  vxapi::cmd_execute("g_set_cloud");
  EXPECT_FLOAT_EQ(e->regions[1].x, 0.0f);
  EXPECT_FLOAT_EQ(e->weather_intensity, 0.62f);
}

// Both limits are exclusive, so the tests use the first refused value at each end. The capture has
// to exist before the commands run to catch their lines.
TEST_F(env_commands_test, a_field_of_view_or_far_plane_out_of_range_is_refused_with_a_line) {
  log_capture_t log;
  vxapi::cmd_execute("g_set_fov 0");
  vxapi::cmd_execute("g_set_fov 180");
  vxapi::cmd_execute("g_set_fp 0");
  EXPECT_TRUE(log.contains("g_set_fov: 0 is not a field of view (1 .. 179)"));
  EXPECT_TRUE(log.contains("g_set_fov: 180 is not a field of view (1 .. 179)"));
  EXPECT_TRUE(log.contains("g_set_fp: 0 is not beyond the near plane"));
}

}  // namespace
