// The environment's section of a saved game, through the save driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "doubles/save_sections.h"
#include "env_fixture.h"
#include "frame/save_game.h"

namespace {

// Drives the environment's part of a saved game both ways: a file is written from the live world,
// its bytes are patched or kept, and it is loaded again. Files go through the temp tree's home
// directory, so save() and load() can hand the whole file to a test as a string. Offsets count
// from the section's start, which lies SAVE_HEADER_SIZE into the file. The refusal tests rest on
// live values that differ from the file's, so that a load that took effect would show.
const char* const save_path = "/saves/weather.sav";

class env_save_test : public started_env_test {
 protected:
  save_world_t world() {
    save_world_t w = doubles.world();
    w.environment = e;
    return w;
  }
  std::string save() {
    EXPECT_TRUE(save_game_write(world(), save_path));
    return temp_tree_t::get(tree.home() + save_path);
  }
  bool load(const std::string& bytes) {
    // put takes a path relative to the home directory, so the leading slash of save_path is
    // skipped.
    temp_tree_t::put(tree.home(), save_path + 1, bytes);
    return save_game_load(world(), save_path);
  }
  std::string section(const std::string& file) const { return file.substr(SAVE_HEADER_SIZE, ENVIRONMENT_SECTION_SIZE); }
  void set_word(std::string& file, size_t offset, const void* v) {
    // Offsets such as 18 and 114 are no multiples of four, so words are copied by memcpy and not
    // through a cast pointer.
    std::memcpy(&file[SAVE_HEADER_SIZE + offset], v, 4);
  }
  float float_at(const std::string& file, size_t offset) const {
    float v;
    std::memcpy(&v, &file[SAVE_HEADER_SIZE + offset], 4);
    return v;
  }
  world_doubles_t doubles;
};

TEST_F(env_save_test, a_new_game_writes_t_1_timer_0_area_0_after_the_tag_and_its_zero_byte) {
  const std::string s = section(save());
  // The tag is 17 characters and a zero, 18 bytes; the timer follows at 114, the blend at 118 and
  // the area type at 146.
  ASSERT_EQ(s.size(), 162u);
  EXPECT_EQ(std::memcmp(s.data(), "3nv1r0nm3nth34d3r\0", 18), 0);
  EXPECT_FLOAT_EQ(float_at(save(), 114), 0.0f);
  EXPECT_FLOAT_EQ(float_at(save(), 118), 1.0f);
  int32_t area;
  std::memcpy(&area, &s[146], 4);
  EXPECT_EQ(area, 0);
}

TEST_F(env_save_test, save_then_load_gives_the_same_bytes_and_the_area_parts_come_back) {
  for (int i = 0; i < WEATHER_REGION_COUNT; ++i)
    e->regions[i] = {100.0f * i, -50.0f * i, 0.6f, 0.8f, 1000.0f, i % 2};
  e->blend_timer = 7.5f, e->blend_t = 0.375f, e->area_type = 2, e->rain_intensity = 0.25f;
  e->snow_intensity = 0.5f, e->area_mask = 5, e->sun_colour = 0x11223344u, e->sun_size_factor = 1.5f;
  const std::string first = save();
  // Every saved value is wiped before the load; otherwise the second save would match even if the
  // load did nothing.
  for (weather_region_t& r : e->regions) r = {};
  e->blend_timer = 0, e->blend_t = 1, e->area_type = 0, e->rain_intensity = 0, e->snow_intensity = 0;
  e->area_mask = 0, e->sun_colour = 0, e->sun_size_factor = 1;
  ASSERT_TRUE(load(first));
  EXPECT_EQ(section(save()), section(first));
  EXPECT_FLOAT_EQ(e->regions[3].x, 300.0f);
  EXPECT_EQ(e->regions[3].kind, 1);
  e->area_mask = 0;
  e->show_area_parts(0);
  // The mask is set directly, so it says 5 while the parts are hidden; the step after a load must
  // leave it at 5.
  e->area_mask = 5;
  save_game_after_load(world());
  EXPECT_EQ(e->area_mask, 5u);
}

struct bad_case {
  const char* what;
  size_t offset;  // within the section; a byte of the tag below 18
  uint32_t word;
};

TEST_F(env_save_test, a_wrong_or_out_of_range_section_changes_nothing) {
  e->regions[1] = {1.0f, 2.0f, 1.0f, 0.0f, 1000.0f, 1};
  e->rain_intensity = 0.5f;
  const std::string good = save();
  const float nan = std::numeric_limits<float>::quiet_NaN(), two = 2.0f, minus = -0.1f;
  uint32_t nan_w, two_w, minus_w;
  std::memcpy(&nan_w, &nan, 4), std::memcpy(&two_w, &two, 4), std::memcpy(&minus_w, &minus, 4);
  // Area 2 is accepted by the round trip above, so 3 and -1 are the values just outside; rain and
  // snow must lie within 0 and 1.
  const bad_case cases[] = {{"tag", 3, 0},          {"tag zero", 17, 'x'}, {"nan x", 18, nan_w},
                            {"nan timer", 114, nan_w}, {"area 3", 146, 3},  {"area -1", 146, 0xFFFFFFFFu},
                            {"rain 2", 150, two_w}, {"snow -0.1", 154, minus_w}};
  // The file holds 1.0 and 0.5 for these two, so a refused load that applied even a part would
  // replace 99 or 0.75.
  e->regions[1].x = 99.0f;
  e->rain_intensity = 0.75f;
  for (const bad_case& c : cases) {
    std::string bad = good;
    if (c.offset < 18)
      bad[SAVE_HEADER_SIZE + c.offset] = static_cast<char>(c.word);
    else
      set_word(bad, c.offset, &c.word);
    EXPECT_FALSE(load(bad)) << c.what;
    EXPECT_FLOAT_EQ(e->regions[1].x, 99.0f) << c.what;
    EXPECT_FLOAT_EQ(e->rain_intensity, 0.75f) << c.what;
  }
  // Cut short inside the section.
  EXPECT_FALSE(load(good.substr(0, SAVE_HEADER_SIZE + 100)));
  EXPECT_FLOAT_EQ(e->regions[1].x, 99.0f);
}

TEST_F(env_save_test, the_section_alone_returns_minus_one_on_a_wrong_tag_and_stages_only_a_good_one) {
  const std::string s = section(save());
  std::string bad = s;
  bad[0] = 'X';
  save_reader_t r(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
  EXPECT_FALSE(e->load(r, SAVE_GAME_VERSION));
  e->blend_t = 0.25f;
  save_reader_t good(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  ASSERT_TRUE(e->load(good, SAVE_GAME_VERSION));
  // The section must be read to its last byte, as the next section of a file starts right there.
  EXPECT_EQ(good.remaining(), 0u);
  EXPECT_FLOAT_EQ(e->blend_t, 0.25f);  // staged, not live
  e->discard();
  // The section holds a blend of 1. After discard nothing is staged, so apply has to leave the
  // live 0.25 alone.
  e->apply();
  EXPECT_FLOAT_EQ(e->blend_t, 0.25f);
}

TEST_F(env_save_test, the_clock_sets_the_time_of_day_and_the_game_clock) {
  e->set_clock(25 * 60);
  EXPECT_EQ(ctrl()->clock_set, 25 * 60);
  const r_light_t at_one = *e->light;
  // 25:00 is 1500 minutes; the controller gets it unwrapped, while the light is that of 1500 -
  // 1440 = 60.
  e->set_time_of_day(60u);
  EXPECT_EQ(std::memcmp(&at_one, e->light, sizeof at_one), 0);
}

}  // namespace

namespace {

// The seed's other sections are the real owners'; here the doubles' stand
// behind its environment section.
TEST_F(env_save_test, the_fuzz_seed_of_a_weather_save_loads) {
  const std::string seed = temp_tree_t::get(KV_SOURCE_DIR "/tests/module/frame/fuzz/seeds/save_game_fuzz/weather.sav");
  std::string file = save();
  // The two sections have the same length, so the sections behind this one keep their places in
  // the file.
  file.replace(SAVE_HEADER_SIZE, ENVIRONMENT_SECTION_SIZE, section(seed));
  ASSERT_TRUE(load(file));
  EXPECT_FLOAT_EQ(e->regions[3].x, 4e6f);
  EXPECT_EQ(e->area_type, 1);
  EXPECT_EQ(section(save()), section(seed));
}

}  // namespace
