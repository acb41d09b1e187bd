// Rain and snow in a game world of the real environment: counts, thresholds,
// thunder, no-weather areas, the box following the view, and no allocation
// in a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "actors/environment/precipitation.h"
#include "env_fixture.h"
#include "base/world_calls.h"
#include "road/map/map_records.h"
#include "support/counting_new.h"
#include "vx/gfx.h"
#include "vx/mem.h"
#include "vx/snd.h"
#include "world/particle_system.h"

namespace {

// Steps rain and snow by hand and reads the result from shared globals, such as rain_positions,
// rain_vertex_count and lightning_flash, and from the entities' own fields. A world test calls
// begin() first, which writes the scripts, starts the world and finds the two entities; then it
// hands an intensity to the environment and runs frames() of a known length. The globals outlive a
// test, so they are set before it and the camera and flash are put back after it. The block test
// at the end needs no world and calls the drop functions on plain arrays.
class precip_test : public env_test {
 protected:
  void SetUp() override {
    env_test::SetUp();
    // A record may still be registered from an earlier test in the same process, so it is
    // registered only when the class is not found.
    if (!entity_find_class("env.rain")) entity_register(&env_rain_record);
    if (!entity_find_class("env.snow")) entity_register(&env_snow_record);
    for (const char* path : {"scripts/game/rain.esc", "scripts/game/snow.esc", "defs/particles/fog.def",
                             "textures/flares", "sounds/environment"}) {
      const std::string to = tree.base() + "/" + path;
      std::filesystem::create_directories(std::filesystem::path(to).parent_path());
      std::filesystem::copy(std::string(KV_SOURCE_DIR "/data/") + path, to,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
    // Changes of intensity below 0.01 are ignored, so a value left by an earlier test could
    // swallow this test's first set_rain.
    rain_last_intensity = 0.0f;
    mirror_pass = 0;
    look_from(0.0f, 0.0f, 0.0f);
  }
  void TearDown() override {
    gfx_camera_reset();
    lightning_flash = 0;
    env_test::TearDown();
  }
  // The world with rain.esc's drop count replaced; its rain and snow.
  void begin(int drops = 1000, uint32_t flakes = 2000) {
    std::string rain = "def env.rain {\n name:\"rain\"\n item_count:\"" + std::to_string(drops) +
                       "\"\n material_name:\"/materials/effects/rain_drop.mat\"\n"
                       " thunder_sounds:\"/sounds/environment/thunder1.ogg\"\n}\n";
    put("scripts/game/rain.esc", rain);
    put("scripts/game/snow.esc", "def env.snow {\n name:\"snow\"\n flakes_count:\"" + std::to_string(flakes) +
                                     "\"\n material_name:\"/materials/effects/snow_flake.mat\"\n}\n");
    // The scripts must be written before this call, as the counts are taken from them when the
    // world spawns its entities.
    ASSERT_TRUE(start());
    e = env();
    ASSERT_NE(e, nullptr);
    // The environment holds items, not entities; the cast gives null when the item is of another
    // class, and the checks below stop on it.
    r = e->rain ? dynamic_cast<env_rain_t*>(entity_of_item(e->rain)) : nullptr;
    s = e->snow ? dynamic_cast<env_snow_t*>(entity_of_item(e->snow)) : nullptr;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
  }
  // The camera at p, looking along -z.
  static void look_from(float x, float y, float z) {
    float m[16], inverse[16];
    const float to[3] = {-x, -y, -z}, at[3] = {x, y, z};
    // The view matrix moves the world by -p and its inverse moves it back by +p. With no rotation
    // in either, the view stays along -z.
    matrix_set_translate(m, to);
    matrix_set_translate(inverse, at);
    gfx_camera_load(m, inverse);
  }
  // A no-weather area of the controller's map, live, with the box min .. max.
  void add_area(const float min[3], const float max[3]) {
    base_ctrl_t* c = ctrl();
    ASSERT_NE(c, nullptr);
    const int32_t i = c->alloc_misc_item();
    // The item is reached by its index in the map's array, and the live list below takes that same
    // index, not a pointer.
    misc_item_t& item = c->map.item_array[i];
    item.type = ITEM_NO_WEATHER;
    for (int a = 0; a < 3; ++a) {
      item.points[1][a] = min[a];
      item.points[2][a] = max[a];
      // Point 0 is the middle of the box, points 1 and 2 are its lowest and highest corners.
      item.points[0][a] = 0.5f * (min[a] + max[a]);
    }
    c->live_no_weather.append(i);
  }
  // A drop is one triangle of three vertices with three floats each, hence 9 floats; its first
  // vertex is the apex.
  const float* drop(uint32_t d) const { return rain_positions + 9 * d; }

  environment_t* e = nullptr;
  env_rain_t* r = nullptr;
  env_snow_t* s = nullptr;
};

TEST_F(precip_test, the_rain_draws_its_drops_by_the_intensity_up_to_8001_vertices) {
  begin(1000);
  EXPECT_EQ(rain_vertex_count, 3000u) << "the block's vertices until an intensity is handed";
  struct row_t {
    float intensity;
    uint32_t vertices;
  } rows[] = {{0.5f, 1500}, {0.505f, 1500}, {1.0f, 3000}, {1.5f, 3000}, {0.0f, 0}};
  // The order of the rows matters, as each is a change from the one before: 0.5 of 1000 drops is
  // 500 triangles or 1500 vertices, and 0.505 is only 0.005 away, so it changes nothing. 1.5 is
  // held to 1 and gives 3000.
  for (const row_t& row : rows) {
    e->set_rain(row.intensity);
    EXPECT_EQ(rain_vertex_count, row.vertices) << row.intensity;
  }
  EXPECT_FALSE(r->active);
}

TEST_F(precip_test, five_thousand_drops_stop_at_8001_vertices_and_more_than_one_stays_in_the_block) {
  begin(5000);
  e->set_rain(1.0f);
  // 5000 drops would be 15000 vertices; the limit of 8001 is 2667 whole triangles.
  EXPECT_EQ(rain_vertex_count, 8001u);
  e->set_rain(1.5f);  // held to 1: no change
  EXPECT_EQ(rain_vertex_count, 8001u);
  EXPECT_FLOAT_EQ(rain_last_intensity, 1.0f);
}

TEST_F(precip_test, the_fog_particles_start_above_three_tenths) {
  begin();
  e->set_rain(0.3f);
  EXPECT_FALSE(r->fog->emitting);
  e->set_rain(0.31f);
  EXPECT_FALSE(r->fog->emitting) << "a change below 0.01 is ignored";
  // As floats, 0.31 - 0.3 falls just short of 0.01, so the step above was ignored. Going through 0
  // makes the change large enough for 0.31 to be taken.
  e->set_rain(0.0f);
  e->set_rain(0.31f);
  EXPECT_TRUE(r->fog->emitting);
  e->set_rain(0.2f);
  EXPECT_FALSE(r->fog->emitting);
}

// Frames of dt seconds through the entities' handler and draw.
void frames(game_bridge_t* bridge, entity_t* entity, int count, float dt) {
  for (int f = 0; f < count; ++f) {
    // The entities take their time step from the bridge's timer, so a test's seconds are simply
    // count times dt.
    bridge->timer.delta = dt;
    entity->handler();
    entity->draw();
  }
}

TEST_F(precip_test, thunder_above_nine_tenths_comes_after_the_timer_and_the_flash_lasts_a_fifth_of_a_second) {
  begin();
  e->set_rain(0.9f);
  EXPECT_FALSE(r->thunder_enabled);
  // As floats, 0.91 - 0.9 comes out just above 0.01, so unlike the step from 0.3 to 0.31 this one
  // is taken.
  e->set_rain(0.91f);
  ASSERT_TRUE(r->thunder_enabled);
  // Steps of 1/16 s: the timer runs out at the 160th frame.
  frames(bridge, r, 159, 0.0625f);
  EXPECT_EQ(lightning_flash, 0) << "9.9375 s";
  frames(bridge, r, 1, 0.0625f);
  EXPECT_EQ(lightning_flash, 1) << "10 s";
  // The strike has already set the wait for the next one, somewhere between 10 and 50 seconds.
  EXPECT_GE(r->thunder_timer, 10.0f);
  EXPECT_LE(r->thunder_timer, 50.0f);
  // The thunder's frame counts against the 0.2 s of the flash.
  frames(bridge, r, 2, 0.0625f);
  EXPECT_EQ(lightning_flash, 1) << "0.1875 s";
  frames(bridge, r, 1, 0.0625f);
  EXPECT_EQ(lightning_flash, 0) << "0.25 s";
  e->set_rain(0.5f);
  EXPECT_FALSE(r->thunder_enabled);
}

TEST_F(precip_test, entering_a_no_weather_area_stops_the_loop_and_hides_the_drops_inside) {
  begin();
  e->set_rain(0.5f);
  ASSERT_NE(r->loops[0], nullptr);
  EXPECT_TRUE(vxapi::snd_playing(r->loops[0]));
  frames(bridge, r, 1, 0.05f);
  EXPECT_FALSE(r->covered);
  // A roof over the box's centre and half of it.
  const float min[3] = {r->centre[0] - 1000.0f, r->centre[1] - 300.0f, r->centre[2] - 1500.0f};
  const float max[3] = {r->centre[0] + 50.0f, r->centre[1] + 300.0f, r->centre[2] + 1500.0f};
  add_area(min, max);
  frames(bridge, r, 1, 0.05f);
  EXPECT_TRUE(r->covered);
  EXPECT_FALSE(vxapi::snd_playing(r->loops[0]));
  EXPECT_FALSE(r->fog->emitting);
  uint32_t inside = 0, outside = 0;
  for (uint32_t d = 0; d < r->drop_capacity(); ++d) {
    // A hidden drop is kept in the block but lowered by 1e6 in y. Adding that back gives the place
    // it is tested at.
    const float lowered = r->hidden[d] ? 1e6f : 0.0f;
    const float apex[3] = {drop(d)[0] + r->centre[0], drop(d)[1] + r->centre[1] + lowered,
                           drop(d)[2] + r->centre[2]};
    bool in = true;
    for (int a = 0; a < 3; ++a) in = in && apex[a] >= min[a] && apex[a] <= max[a];
    // The flag must agree with the box for each drop, edges included, so neither a missed drop nor
    // one hidden too many passes.
    EXPECT_EQ(r->hidden[d] != 0, in) << d;
    (in ? inside : outside)++;
  }
  // Both counts must be above zero, or the comparison in the loop would have tried only one of the
  // two cases.
  EXPECT_GT(inside, 0u);
  EXPECT_GT(outside, 0u);
  // Out from under it: the loop plays again and the drops show.
  r->centre[0] += 0.0f;
  // The area ends 50 past the old centre, so 50000 along x is well clear of it.
  look_from(50000.0f, 0.0f, 0.0f);
  frames(bridge, r, 1, 0.05f);
  EXPECT_FALSE(r->covered);
  EXPECT_TRUE(vxapi::snd_playing(r->loops[0]));
}

TEST_F(precip_test, a_camera_jump_moves_the_box_by_at_most_two_ranges_per_axis) {
  const float range[3] = {1000.0f, 500.0f, 2000.0f};
  struct row_t {
    float previous[3], centre[3], delta[3];
  } rows[] = {
      {{0, 0, 0}, {100, -50, 300}, {-100, 50, -300}},
      {{0, 0, 0}, {1e5f, 0, 0}, {-2000, 0, 0}},
      {{0, 0, 0}, {-1e5f, 1e5f, -1e5f}, {2000, -1000, 4000}},
  };
  for (const row_t& row : rows) {
    float d[3];
    // The delta is previous minus centre, held to twice the range: 0 - 100 gives -100, while 0 -
    // 1e5 is held to -2000 for a range of 1000.
    precip_delta(d, row.previous, row.centre, range);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(d[a], row.delta[a]) << a;
  }
  // Through a frame: every odd drop moves by the clamped delta and its fall,
  // give or take the wraps of two ranges (the even ones by a share of it).
  begin();
  e->set_rain(0.5f);
  frames(bridge, r, 1, 0.05f);
  std::vector<float> before(rain_positions, rain_positions + 9 * r->drop_capacity());
  // The jump is larger than two ranges on each axis, so all three parts of the delta are clamped.
  look_from(1e5f, 3e4f, -2e5f);
  // The centre is copied here because the frame moves it, and the delta needs both the old and the
  // new one.
  const float old_centre[3] = {r->centre[0], r->centre[1], r->centre[2]};
  frames(bridge, r, 1, 0.05f);
  float delta[3];
  precip_delta(delta, old_centre, r->centre, r->bounding_range);
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(std::fabs(delta[a]), 2.0f * r->bounding_range[a]) << a;
  const float fall = r->falling_speed * 0.05f * 1.3f;
  for (uint32_t d = 1; d < r->drop_capacity(); d += 2)
    for (int a = 0; a < 3; ++a) {
      const float moved = drop(d)[a] - before[9 * d + a] - delta[a];
      const float wrap = 2.0f * r->bounding_range[a];
      // Whole wraps are taken out before comparing. With a range of 1000 a wrap is 2000, so a drop
      // that moved 1998 more than the delta has rounded(0.999) = 1 wrap and a rest of -2.
      const float rest = moved - std::round(moved / wrap) * wrap;
      EXPECT_LE(std::fabs(rest), fall + 0.01f) << d << " " << a;
    }
}

TEST_F(precip_test, nothing_is_queued_in_a_mirror_pass_or_while_dry) {
  begin();
  // A queued proto holds one more reference, so the count tells whether draw() queued the rain.
  const int refs = r->proto->refs;
  frames(bridge, r, 1, 0.05f);
  EXPECT_EQ(r->proto->refs, refs) << "not raining";
  e->set_rain(0.5f);
  mirror_pass = 1;
  frames(bridge, r, 1, 0.05f);
  EXPECT_EQ(r->proto->refs, refs) << "in a mirror";
  mirror_pass = 0;
  frames(bridge, r, 1, 0.05f);
  EXPECT_EQ(r->proto->refs, refs + 1) << "queued";
  EXPECT_EQ(r->proto->owner, bridge);
}

TEST_F(precip_test, snow_moves_and_draws_the_flakes_the_intensity_gives) {
  begin(1000, 2000);
  e->set_snow(0.25f);
  // A quarter of 2000 flakes is 500.
  EXPECT_EQ(s->drawn, 500u);
  EXPECT_TRUE(s->active);
  frames(bridge, s, 1, 0.05f);  // the first draw sees the camera
  std::vector<float> before(s->flakes_count * 3);
  for (uint32_t i = 0; i < s->flakes_count; ++i)
    std::memcpy(&before[3 * i], s->flakes[i].position, 12);
  frames(bridge, s, 1, 0.05f);
  for (uint32_t i = 0; i < s->flakes_count; ++i) {
    const bool moved = std::memcmp(&before[3 * i], s->flakes[i].position, 12) != 0;
    // Only the drawn flakes at the front of the array move; the rest must keep their bytes.
    EXPECT_EQ(moved, i < 500) << i;
  }
  const r_packet_t* packet = s->proto->vpackets[0];
  ASSERT_NE(packet, nullptr);
  // A flake is a square of two triangles, six vertices, so 500 flakes make 3000.
  EXPECT_EQ(packet->driver->count(packet), 3000u);
  EXPECT_STREQ(packet->driver->name, "snow_vpd_vertex");
  e->set_snow(3.0f);
  EXPECT_EQ(s->drawn, 2000u) << "held to the block";
}

TEST_F(precip_test, the_jitter_steps_close_their_path_and_the_cursor_moves_each_phase_once) {
  begin();
  float sum[3] = {};
  for (const auto& step : s->jitter)
    for (int a = 0; a < 3; ++a) sum[a] += step[a];
  // The steps add up to zero, so a flake that has gone through all of them is back on its path and
  // does not drift away.
  for (float v : sum) EXPECT_NEAR(v, 0.0f, 1e-4f);
  e->set_snow(0.5f);
  frames(bridge, s, 1, 0.05f);
  int advances = 0;
  uint32_t cursor = s->cursor;
  // The limit on calls makes a cursor that never moves fail the check below instead of hanging the
  // test.
  for (int f = 0; f < 100000 && advances < 10; ++f) {
    s->move_flakes(s->centre, 0.0f);
    if (s->cursor != cursor) ++advances, cursor = s->cursor;
  }
  ASSERT_EQ(advances, 10);
  // Ten advances take each group one step on: group g has gone from phase g to g + 1, and group 9
  // wraps round to 0.
  for (uint32_t g = 0; g < SNOW_GROUPS; ++g) EXPECT_EQ(s->phase[g], static_cast<int32_t>((g + 1) % 10)) << g;
}

TEST_F(precip_test, a_flake_without_rotation_is_the_axis_aligned_square) {
  begin();
  e->set_snow(0.5f);
  s->flakes[0].rotation = 0.0f;
  std::memset(s->flakes[0].position, 0, 12);
  float identity[16];
  matrix_set_identity(identity);
  // With an identity view, no rotation and a position of zero, the first six vertices are the bare
  // corners of flake 0.
  s->build_squares(identity);
  const float* v = s->positions;
  const float h = v[3];  // the second vertex: (+size, +size)
  // A flake's size varies between 0.7 and 1 times drop_size, so the corner is checked against that
  // span and the others against the corner.
  EXPECT_GE(h, 0.7f * s->drop_size - 1e-6f);
  EXPECT_LE(h, s->drop_size + 1e-6f);
  // Two triangles share the diagonal from (-h, h) to (h, -h), which is why those two corners
  // appear twice.
  const float want[6][2] = {{-h, h}, {h, h}, {h, -h}, {-h, h}, {h, -h}, {-h, -h}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[3 * k], want[k][0]) << k;
    EXPECT_FLOAT_EQ(v[3 * k + 1], want[k][1]) << k;
    EXPECT_FLOAT_EQ(v[3 * k + 2], 0.0f) << k;
  }
}

TEST_F(precip_test, frames_of_rain_and_snow_allocate_nothing) {
  begin(2667, 10000);
  e->set_rain(1.0f);
  e->set_snow(1.0f);
  // Past the fog particles' life the particle list holds its size.
  frames(bridge, r, 200, 0.05f);
  frames(bridge, s, 2, 0.05f);
  // Memory is counted in two places, C++ new and the engine's own allocator, and neither count may
  // grow in the frames that follow.
  const uint64_t news = alloc_counter_t::news(), engine = vx_mem_alloc_count();
  frames(bridge, r, 20, 0.05f);
  frames(bridge, s, 20, 0.05f);
  EXPECT_EQ(alloc_counter_t::news() - news, 0u);
  EXPECT_EQ(vx_mem_alloc_count() - engine, 0u);
}


// A block of drops worked at once gives the bits of the same drops worked one
// at a time, whatever the block's length, its first drop's parity, hidden
// drops, drops without width, wraps and an area's edge.
TEST(rain_block_test, a_block_moves_and_fits_as_its_drops_one_at_a_time) {
  // The blocks are 39 and 38 drops long, neither a multiple of four, so work done in groups of
  // four or more has drops left over at the end.
  constexpr uint32_t count = 39;
  std::vector<float> drops(9 * count);
  std::vector<uint8_t> hidden(count);
  uint32_t seed = 12345u;
  // The seed is fixed and the unsigned product wraps at 2^32, so each run gets the same drops.
  const auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0f; };
  for (uint32_t d = 0; d < count; ++d) {
    float* v = &drops[9 * d];
    // Apexes reach 1.2 times the range on either side, so some drops start outside the box and
    // have to wrap.
    const float apex[3] = {(2.4f * rnd() - 1.2f) * 1000.0f, (2.4f * rnd() - 1.2f) * 500.0f,
                           (2.4f * rnd() - 1.2f) * 2000.0f};
    const float width = d % 7 == 3 ? 0.0f : 0.2f + rnd();  // some drops without width
    for (int a = 0; a < 3; ++a) {
      const float across = a == 0 ? width : a == 2 ? 0.5f * width : 0.0f;
      v[a] = apex[a];
      // The two lower vertices lie 2 below the apex, shifted to either side by the width in x and
      // half of it in z.
      v[3 + a] = apex[a] - (a == 1 ? 2.0f : 0.0f) + across;
      v[6 + a] = apex[a] - (a == 1 ? 2.0f : 0.0f) - across;
    }
    if (d % 5 == 1) {
      hidden[d] = 1;
      // A hidden drop must be lowered by the same 1e6 the rain uses, or the flag and the position
      // would disagree when it comes out of the area.
      for (int j = 0; j < 3; ++j) v[3 * j + 1] -= 1e6f;
    }
  }
  misc_item_t item{};
  const float min[3] = {-1500.0f, -300.0f, -1000.0f}, max[3] = {200.0f, 300.0f, 2500.0f};
  for (int a = 0; a < 3; ++a) item.points[1][a] = min[a], item.points[2][a] = max[a];
  const no_weather_box_t box(item);
  for (const no_weather_box_t* area : {static_cast<const no_weather_box_t*>(nullptr), &box}) {
    const rain_move_t move = {{3.5f, -9.0f, 0.25f}, {2.8f, -7.2f, 0.2f}, {1e-3f, 2e-3f, 5e-4f},
                              {1000.0f, 500.0f, 2000.0f}, {40.0f, -20.0f, 10.0f},   area};
    // Drops of odd and even index move differently. Starting at 0 and at 1 makes the block begin
    // with each kind, while the single calls pass the same index d.
    for (uint32_t first : {0u, 1u}) {
      std::vector<float> block = drops, single = drops;
      std::vector<uint8_t> block_hidden = hidden, single_hidden = hidden;
      rain_move_drops(block.data(), block_hidden.data(), first, count - first, move);
      for (uint32_t d = first; d < count; ++d) rain_move_drops(single.data(), single_hidden.data(), d, 1, move);
      // The bytes are compared, so even a difference in the last bit of a float fails.
      EXPECT_EQ(std::memcmp(block.data(), single.data(), block.size() * sizeof(float)), 0) << first;
      EXPECT_EQ(block_hidden, single_hidden) << first;
      // Without this, a function that moved nothing would pass the comparison above.
      EXPECT_NE(block, drops) << "the drops moved";
    }
  }
  const rain_fit_t fit = {{40.0f, -20.0f, 10.0f}, {0.0f, 150.0f, -900.0f}, {0.0f, -1.0f, 0.0f},
                          {1.0f, 0.0f, 0.0f},     866.0f,                   2.0f,
                          0.28f};
  std::vector<float> block = drops, single = drops;
  rain_fit_streaks(block.data(), hidden.data(), 0, count, fit);
  for (uint32_t d = 0; d < count; ++d) rain_fit_streaks(single.data(), hidden.data(), d, 1, fit);
  EXPECT_EQ(std::memcmp(block.data(), single.data(), block.size() * sizeof(float)), 0);
  for (uint32_t d = 0; d < count; ++d) {
    const float* v = &block[9 * d];
    if (hidden[d]) {
      EXPECT_EQ(std::memcmp(v, &drops[9 * d], 9 * sizeof(float)), 0) << "a hidden drop keeps its streak " << d;
      continue;
    }
    // Twenty pixels long at the drop's distance, down the fall's axis.
    float to_eye = 0.0f;
    // Drop positions are relative to fit.at, so it is added before the eye is taken away.
    for (int a = 0; a < 3; ++a) to_eye += (v[a] + fit.at[a] - fit.eye[a]) * (v[a] + fit.at[a] - fit.eye[a]);
    // At a distance equal to pixel_per_cm the streak is 20 long; nearer than a tenth of that, the
    // least length of 2 holds.
    const float length = std::max(2.0f, 20.0f * std::sqrt(to_eye) / fit.pixel_per_cm);
    // The fall is along -y here, so the length is the apex's y less the mean y of the two lower
    // vertices.
    EXPECT_NEAR(v[1] - 0.5f * (v[4] + v[7]), length, 1e-3f * length) << d;
  }
}

}  // namespace
