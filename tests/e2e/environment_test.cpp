// The environment in a game on the sample map (the game controller's clock
// starts at 08:00 and runs one game minute per 0.75 s): the sky and the sun
// in the trace, and a day that takes the sky through its evening, night and
// morning states.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "vx/gfx_rec.h"

namespace {

const std::string test_lib = "--test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' ";

// The sample map as the home's map "test".
void put_test_map(const host_home_t& home) {
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd");
}

// The trace of a game on the sample map run for frames of dt seconds, after
// the console lines of exec.
std::vector<std::string> game_trace(const char* dt, int frames, const std::string& exec = "") {
  host_home_t home;
  put_test_map(home);
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, std::string("--fixed-dt ") + dt + " --frames " + std::to_string(frames) +
                                       " --trace '" + trace + "' " + test_lib + "--exec 'map test" + exec + "'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(r.has("environment is taken")) << r.output;
  EXPECT_FALSE(r.has("later calls are not in it")) << r.output;
  return read_lines(trace);
}

// The sky materials the main sky pass drew, each run of equal ones once.
std::vector<std::string> sky_materials(const std::vector<std::string>& trace) {
  std::vector<std::string> seen;
  for (const std::string& l : trace) {
    const size_t at = l.find(" /materials/sky/sky");
    if (l.rfind("proto #", 0) != 0 || at == std::string::npos) continue;
    const std::string name = l.substr(at + 1, l.find(' ', at + 1) - at - 1);
    if (seen.empty() || seen.back() != name) seen.push_back(name);
  }
  return seen;
}

TEST(environment, a_game_on_the_sample_map_draws_the_sky_and_the_sun) {
  // The map's weather regions (placed from a seed of the clock) are taken back.
  const std::vector<std::string> lines = game_trace("0.033", 6, "; t_calm");
  auto has = [&](const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  // 08:00 of a cloudy day: the cloudy sky, its horizon layers in the fog, the halo and the sun.
  EXPECT_TRUE(has("/materials/sky/sky1.mat skybox callback"));
  EXPECT_TRUE(has("/materials/sky/layers.mat skybox.model callback"));
  EXPECT_TRUE(has("/materials/effects/sun_halo.mat skybox.flare"));
  EXPECT_TRUE(has("/materials/effects/sun.mat skybox.flare"));
  // The world cube is drawn with the reflection box, whatever depth the cube holds.
  EXPECT_TRUE(has("/materials/sky/reflection.mat skybox.zalways callback"));
}

TEST(environment, a_day_takes_the_sky_through_evening_night_and_morning) {
  // From 08:00 cloudy: 19:00 cloudy to evening, 20:00 evening, 21:00 evening
  // to night, 22:00 night, 5:00 night to cloudy, 6:00 cloudy again. A game
  // minute a frame; the frames past the day leave room for loading the map
  // (cloudy lasts until 19:00, so they add no state). The camera looks at
  // empty land, so a day of frames fits the trace.
  const std::vector<std::string> want = {"/materials/sky/sky1.mat",  "/materials/sky/sky10.mat",
                                         "/materials/sky/sky3.mat",  "/materials/sky/sky6.mat",
                                         "/materials/sky/sky4.mat",  "/materials/sky/sky8.mat",
                                         "/materials/sky/sky1.mat"};
  EXPECT_EQ(sky_materials(game_trace("0.75", 1500, "; t_calm; t_camera 500000 3000 500000 0 0")), want);
}

// At noon a weather region moved over the player turns the sky overcast
// within 20 s, and then, the start being in Springfield, a snow city (its
// definition's area type 1), snow sets in, not rain: the snow's proto is
// queued with more vertices as its intensity grows, up to the 12000 of its
// 2000 flakes, and no rain is queued.
TEST(environment, g_set_cloud_in_the_snow_city_brings_snow_that_grows_with_its_intensity) {
  const std::vector<std::string> lines = game_trace("0.5", 90, "; t_regions; g_set_cloud");
  std::vector<int> counts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("proto #", 0) != 0) continue;
    EXPECT_EQ(lines[i].find(" /materials/effects/rain_drop.mat "), std::string::npos) << lines[i];
    if (lines[i].find(" /materials/effects/snow_flake.mat ") == std::string::npos) continue;
    for (size_t j = i + 1; j < lines.size() && j < i + 6; ++j)
      if (lines[j].rfind("vertex_stream ", 0) == 0) {
        counts.push_back(std::atoi(lines[j].c_str() + 14));
        break;
      }
  }
  ASSERT_GE(counts.size(), 2u);
  EXPECT_GT(counts.front(), 0);
  for (size_t k = 1; k < counts.size(); ++k) EXPECT_GE(counts[k], counts[k - 1]) << k;
  EXPECT_EQ(counts.back(), 12000);
  EXPECT_LT(counts.front(), counts.back());
}

// The game places the regions from its map; a save and load keep where
// they are and the weather they bring.
TEST(environment, the_game_places_the_regions_and_a_save_and_load_keep_them) {
  host_home_t home;
  put_test_map(home);
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 4 " + test_lib +
                                       "--exec 'map test; t_weather; t_save w; t_load w; t_weather'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::string> before, after;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[doubles] region ");
    const size_t w = l.find("[doubles] weather intensity ");
    if (at == std::string::npos && w == std::string::npos) continue;
    const std::string what = l.substr(at != std::string::npos ? at : w);
    (before.size() < 5 ? before : after).push_back(what);
  }
  ASSERT_EQ(before.size(), 5u) << r.output;
  ASSERT_EQ(after.size(), 5u) << r.output;
  // Placed: two regions with weather, two without, not all at the origin;
  // after the load each where it was (within the drift of a frame or two; a
  // new placement would put them kilometres apart) and of its kind.
  int with_weather = 0;
  bool off_origin = false;
  for (size_t k = 0; k < 4; ++k) {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    int k0 = -1, k1 = -1;
    ASSERT_EQ(std::sscanf(before[k].c_str(), "[doubles] region %f %f kind %d", &x0, &z0, &k0), 3) << before[k];
    ASSERT_EQ(std::sscanf(after[k].c_str(), "[doubles] region %f %f kind %d", &x1, &z1, &k1), 3) << after[k];
    EXPECT_NEAR(x1, x0, 200.0f) << k;
    EXPECT_NEAR(z1, z0, 200.0f) << k;
    EXPECT_EQ(k1, k0) << k;
    with_weather += k0 == 1 ? 1 : 0;
    off_origin = off_origin || x0 != 0.0f || z0 != 0.0f;
  }
  EXPECT_EQ(with_weather, 2);
  EXPECT_TRUE(off_origin) << before[0];
  EXPECT_FALSE(r.has("environment section")) << r.output;
}

// With the game's own regions, "g_set_cloud" at noon moves the weather over
// the player: the sky turns overcast in its 20 s blend (23 s of frames, the
// world's first frames included).
TEST(environment, g_set_cloud_on_the_games_own_regions_overcasts_the_sky) {
  const std::vector<std::string> skies = sky_materials(game_trace("0.5", 46, "; g_set_time 12; g_set_cloud"));
  ASSERT_FALSE(skies.empty());
  EXPECT_EQ(skies.back(), "/materials/sky/sky2.mat");
}

}  // namespace

namespace {

// The "[doubles] sky state" lines of a run: the state and the sun's diffuse red.
std::vector<std::pair<int, float>> sky_lines(const host_result_t& r) {
  std::vector<std::pair<int, float>> out;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[doubles] sky state ");
    int state = -1, area = -1;
    float rain = 0, snow = 0, red = -1;
    if (at != std::string::npos &&
        std::sscanf(l.c_str() + at, "[doubles] sky state %d area %d rain %f snow %f sun diffuse %f", &state, &area,
                    &rain, &snow, &red) == 5)
      out.emplace_back(state, red);
  }
  return out;
}

// "g_set_time 22" in a running game makes it night and keeps it so: the game's
// clock follows, so the next minute does not take the day back.
TEST(environment, g_set_time_in_a_running_game_brings_the_night_and_its_light) {
  host_home_t home;
  put_test_map(home);
  const std::string trace = home.path() + "/trace.txt";
  host_result_t r = run_host(home, "--fixed-dt 0.5 --frames 40 --trace '" + trace + "' " + test_lib +
                                       "--exec 'map test; t_calm; t_weather; g_set_time 22; t_after 30 t_weather'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::pair<int, float>> states = sky_lines(r);
  ASSERT_EQ(states.size(), 2u) << r.output;
  EXPECT_NE(states[0].first, 4) << "08:00 is day";
  EXPECT_EQ(states[1].first, 4) << "15 s (20 game minutes) after g_set_time 22 it is still night";
  EXPECT_LT(states[1].second, states[0].second * 0.75f) << "the sun's light falls with the night";
  const std::vector<std::string> skies = sky_materials(read_lines(trace));
  ASSERT_FALSE(skies.empty());
  EXPECT_EQ(skies.back(), "/materials/sky/sky4.mat");
}

// An overcast sky saved comes back overcast with the load into a new world
// (whose own sky is then still blending from cloudy): its sky state is
// settled at once, not blended again over 20 s.
TEST(environment, a_loaded_game_shows_its_saved_overcast_sky_at_once) {
  host_home_t home;
  put_test_map(home);
  host_result_t saved = run_host(home, "--fixed-dt 0.5 --frames 60 " + test_lib +
                                           "--exec 'map test; g_set_time 12; g_set_cloud; t_after 50 t_weather; "
                                           "t_after 50 t_save w'");
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  ASSERT_TRUE(saved.has(" written")) << saved.output;
  ASSERT_EQ(sky_lines(saved).size(), 1u) << saved.output;
  ASSERT_EQ(sky_lines(saved)[0].first, 2) << "overcast when saved";
  host_result_t r =
      run_host(home, "--fixed-dt 0.5 --frames 4 " + test_lib + "--exec 'map test; t_weather; t_load w; t_weather'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has(" read")) << r.output;
  const std::vector<std::pair<int, float>> states = sky_lines(r);
  ASSERT_EQ(states.size(), 2u) << r.output;
  EXPECT_NE(states[0].first, 2) << "the new world's own sky is not yet overcast";
  EXPECT_EQ(states[1].first, 2) << "the loaded sky is overcast at once";
}

}  // namespace
