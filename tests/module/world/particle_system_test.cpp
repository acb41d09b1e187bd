/*
 * Runs particle systems from definition text to drawn vertices. A definition is parsed into a pool
 * and applied, which sets the budget, the spawn interval and the timer; update() then emits and
 * ages particles from these, and draw() writes six vertices for each live one. The colour ramp and
 * the random generator are also checked on their own, and a second generator with the same seed
 * replays the draws behind a first particle. Other tests hold the limits: odd budgets, failed
 * allocations and definitions that are missing or lack a particle block.
 */
#include "world/particle_system.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "world_fixture.h"

namespace {

class particle_test : public world_test {
 protected:
  // With an identity camera the right and up directions of a quad fall on x and y, which the
  // literal corner positions further down rely on.
  void SetUp() override {
    world_test::SetUp();
    gfx_camera_identity();
    gfx_clear_stack();
  }
  // A pool read from definition text.
  void apply(particle_system_t& s, const std::string& body, const char* name = "test.def") {
    // The pool is gone when this helper returns while the system is still in use, so the system
    // must not depend on it afterwards.
    def_pool_t pool;
    const std::string text = "def particle {\n" + body + "}\n";
    // A failed ASSERT leaves this helper only; the calling test goes on with a system that had no
    // definition applied.
    ASSERT_TRUE(pool.read_from(text.c_str(), static_cast<uint32_t>(text.size()), name));
    s.apply_def(&pool, name);
  }
  // Steady values: no variation, no growth, no fading, a long life.
  static std::string steady(int max_count, float live_time, float alpha = 1.0f) {
    // std::to_string writes six decimals: 0.001 arrives intact, but a value below half a millionth
    // would arrive as 0.
    return " max_count:\"" + std::to_string(max_count) + "\"\n live_time:\"" + std::to_string(live_time) +
           "\"\n size_x:\"16\"\n size_y:\"16\"\n base_alpha:\"" + std::to_string(alpha) + "\"\n";
  }
};

// Key positions run against the ramp: position p is stored at index 255 - p. For the falling
// channel, position 1 of 255 between 200 and 0 is 199.2, hence 199; truncating only the step would
// give 200. For the key at 300, position 255 must show the full 0xFF, where interpolating on
// towards 300 would give 216.
TEST_F(particle_test, the_ramp_follows_its_keys) {
  struct ramp_case {
    const char* what;
    int32_t pos[5];
    uint32_t color[5];
    int index;          // ramp index checked
    uint32_t expected;  // its colour
  };
  const ramp_case cases[] = {
      {"default keys are white", {0, 0, 0, 0, 255}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 77, 0xFFFFFF},
      {"channels interpolate apart", {0, 0, 0, 0, 255}, {0, 0, 0, 0, 0xFF00FF}, 255 - 128, 0x800080},
      {"a falling channel truncates the whole value", {0, 0, 0, 0, 255}, {0, 0, 0, 200, 0}, 255 - 1, 199},
      {"palette position 0 is the last entry", {0, 0, 0, 0, 255}, {0, 0, 0, 0x123456, 0xFFFFFF}, 255, 0x123456},
      {"shared position takes the last pair's start", {0, 50, 200, 200, 200}, {1, 2, 3, 4, 5}, 255 - 200, 4},
      {"a key past 255 is held there", {0, 0, 0, 0, 300}, {0, 0, 0, 0, 0x0000FF}, 0, 0x0000FF},
  };
  for (const ramp_case& c : cases) {
    particle_system_t s;
    std::copy(c.pos, c.pos + 5, s.key_pos);
    std::copy(c.color, c.color + 5, s.key_color);
    s.build_ramp();
    EXPECT_EQ(s.ramp[c.index], c.expected) << c.what;
  }
}

TEST_F(particle_test, a_descending_pair_writes_nothing) {
  // The pair from 10 down to 5 is skipped, so positions 6 to 10 keep the marker colour. Position 5
  // is still written, by the pairs that start and end there.
  particle_system_t s;
  std::fill(std::begin(s.ramp), std::end(s.ramp), 0xABCDEFu);
  const int32_t pos[5] = {10, 5, 5, 5, 5};
  std::copy(pos, pos + 5, s.key_pos);
  s.build_ramp();
  for (int i = 6; i <= 10; ++i) EXPECT_EQ(s.ramp[255 - i], 0xABCDEFu) << i;
  EXPECT_EQ(s.ramp[255 - 5], 0xFFFFFFu);
}

TEST_F(particle_test, a_budget_of_one_keeps_the_timer_so_a_fresh_system_never_emits) {
  particle_system_t s;
  apply(s, steady(1, 1.0f));
  EXPECT_FLOAT_EQ(s.spawn_interval, 1.0f);
  // A fresh system starts with its timer at 1e13, and with a budget of one apply_def() does not
  // reset it. Ten seconds therefore make no difference.
  EXPECT_FLOAT_EQ(s.spawn_timer, 1e13f);
  s.update(10.0f);
  EXPECT_EQ(s.live_count(), 0);
}

TEST_F(particle_test, a_long_frame_emits_up_to_the_budget_and_the_timer_still_advances) {
  particle_system_t s;
  apply(s, steady(3, 1.0f));
  EXPECT_FLOAT_EQ(s.spawn_interval, 0.65f);
  EXPECT_FLOAT_EQ(s.spawn_timer, 0.0f);
  s.update(2.0f);
  EXPECT_EQ(s.live_count(), 3);
  // Emissions fall due at 0, 0.65, 1.3 and 1.95 seconds. The fourth finds the budget full but
  // still uses up its interval: 4 * 0.65 - 2 = 0.6. All three particles survive although the frame
  // is longer than their life, so a new particle is not aged by the frame that emits it.
  EXPECT_NEAR(s.spawn_timer, 0.6f, 1e-5f);
}

TEST_F(particle_test, a_tiny_interval_at_the_budget_does_not_loop_per_interval) {
  particle_system_t s;
  apply(s, steady(2000, 1e-3f));
  ASSERT_GT(s.spawn_interval, 0.0f);
  // The interval is about 1e-6 s. Stepping a timer at -1e4 by that amount would not even change
  // the float, so the skipped intervals have to be computed at once.
  s.update(1e4f);  // some ten billion intervals
  EXPECT_EQ(s.live_count(), 2000);
  EXPECT_GT(s.spawn_timer, 0.0f);
}

TEST_F(particle_test, the_alpha_byte_is_held_to_0_255) {
  for (const auto& [base, byte] : {std::pair{2.0f, 255u}, std::pair{-1.0f, 0u}, std::pair{0.5f, 127u}}) {
    particle_system_t s;
    apply(s, steady(4, 10.0f, base));
    s.update(0.01f);
    ASSERT_EQ(s.live_count(), 1);
    // The first update emits the particle with its bare ramp colour; the alpha byte is written
    // when a later update ages it. 0.5 * 255 is 127.5 and truncates to 127.
    s.update(0.01f);
    EXPECT_EQ(s.live.first()->colour >> 24, byte) << base;
  }
}

TEST_F(particle_test, live_time_of_zero_or_less_disables_emission) {
  for (float t : {0.0f, -2.0f}) {
    particle_system_t s;
    apply(s, steady(10, t));
    // The inverse is set to 0 without dividing by the life time, and the huge interval goes with
    // it.
    EXPECT_EQ(s.inv_live_time, 0.0f);
    EXPECT_EQ(s.spawn_interval, 1e13f);
    s.update(1.0f);
    EXPECT_EQ(s.live_count(), 0);
  }
}

TEST_F(particle_test, quads_are_axis_aligned_at_angle_0_and_turn_otherwise) {
  particle_system_t s;
  // Zero displacement removes the random offset, so the quad is centred exactly on the system's
  // position.
  apply(s, steady(4, 10.0f) + " displacement:\"0 0 0\"\n");
  s.position[0] = 1, s.position[1] = 2, s.position[2] = 3;
  // A zero-length frame is enough to emit, because the timer stands at 0 and the first particle is
  // already due.
  s.update(0.0f);
  ASSERT_EQ(s.live_count(), 1);
  particle_t* p = s.live.first();
  r_proto_t* proto = s.draw();
  ASSERT_EQ(proto, s.proto);
  EXPECT_EQ(s.vertex_count, 6u);
  // The half extent is the size, 16: x runs from 1 - 16 to 1 + 16 and y from 2 - 16 to 2 + 16.
  const float square[6][3] = {{-15, 18, 3}, {17, 18, 3}, {17, -14, 3}, {-15, 18, 3}, {17, -14, 3}, {-15, -14, 3}};
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int v = 0; v < 6; ++v) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.positions[v * 3 + i], square[v][i]) << v;
    EXPECT_EQ(s.texcoords[v * 2], uv[v][0]);
    EXPECT_EQ(s.texcoords[v * 2 + 1], uv[v][1]);
  }
  vxapi::gfx_free_proto(proto);

  p->angle = 90.0f;
  proto = s.draw();
  // R = (0, 16), U = (-16, 0): the quad turned a quarter.
  const float turned[6][3] = {{-15, -14, 3}, {-15, 18, 3}, {17, 18, 3}, {-15, -14, 3}, {17, 18, 3}, {17, -14, 3}};
  for (int v = 0; v < 6; ++v)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.positions[v * 3 + i], turned[v][i], 1e-4f) << v;
  vxapi::gfx_free_proto(proto);
}

TEST_F(particle_test, the_tint_scales_every_vertex_colour) {
  particle_system_t s;
  apply(s, steady(4, 10.0f));
  s.rgb_scale = 0x80FF00FFu;
  s.update(0.0f);
  s.update(0.0f);
  r_proto_t* proto = s.draw();
  ASSERT_NE(proto, nullptr);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(s.colours[v], rgb_scale(s.live.first()->colour, 0x80FF00FFu));
  vxapi::gfx_free_proto(proto);
}

TEST_F(particle_test, emission_off_keeps_the_live_particles_until_they_end) {
  particle_system_t s;
  apply(s, steady(3, 1.0f));
  // Two emissions are due within 0.7 s, at 0 and at 0.65.
  s.update(0.7f);
  ASSERT_EQ(s.live_count(), 2);
  s.emitting = false;
  s.update(0.2f);
  EXPECT_EQ(s.live_count(), 2);
  r_proto_t* proto = s.draw();
  EXPECT_EQ(s.vertex_count, 12u);
  vxapi::gfx_free_proto(proto);
  // Both particles were aged 0.2 s before, so this takes them past their life of 1 s. With none
  // left, draw() returns null and there is nothing to free.
  s.update(1.0f);
  EXPECT_EQ(s.live_count(), 0);
  EXPECT_EQ(s.draw(), nullptr);
}

TEST_F(particle_test, the_generator_seeds_by_69069_and_twists_like_the_reference) {
  particle_random_t r(4357);
  EXPECT_EQ(r.state()[0], 4357u);
  EXPECT_EQ(r.state()[1], static_cast<uint32_t>(69069ull * 4357ull));
  std::ostringstream words;
  for (int i = 0; i < particle_random_t::N; ++i) words << r.state()[i] << ' ';
  // Handing the seeded words over as text bypasses the reference's own seeding, so only the
  // generation is compared. 2000 numbers take it through several refills of the 624-word state.
  std::mt19937 reference;
  std::istringstream(words.str()) >> reference;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(r.next_u32(), reference()) << i;
}

TEST_F(particle_test, a_random_number_is_u_minus_1_over_2_32) {
  uint32_t state[particle_random_t::N] = {};
  particle_random_t r;
  r.set_state(state);  // an all-zero state twists to zeros: u = 0
  EXPECT_EQ(r.next(), 0.0);
}

TEST_F(particle_test, a_seeded_system_draws_its_first_particle_from_r1_to_r7) {
  particle_system_t s;
  apply(s, steady(4, 2.0f) +
               " size_var_x:\"0.5\"\n size_var_y:\"0.25\"\n displacement:\"10 20 30\"\n flow_acc:\"0 10 0\"\n"
               " flow_speed:\"1 2 3\"\n rotation:\"90\"\n");
  s.position[0] = 100;
  s.update(0.0f);
  ASSERT_EQ(s.live_count(), 1);
  const particle_t& p = *s.live.first();
  // The seed must match the system's default, and the draws must be taken in the system's order:
  // size x, size y, then position z, y, x, acceleration and spin. An added or swapped draw shifts
  // the values after it.
  particle_random_t g(4357);
  double r[8];
  for (int i = 1; i <= 7; ++i) r[i] = g.next();
  EXPECT_FLOAT_EQ(p.size[0], 1.0f + static_cast<float>(2 * r[1] - 1) * 0.5f);
  EXPECT_FLOAT_EQ(p.size[1], 1.0f + static_cast<float>(2 * r[2] - 1) * 0.25f);
  EXPECT_FLOAT_EQ(p.position[2], static_cast<float>(r[3] * 30));
  EXPECT_FLOAT_EQ(p.position[1], static_cast<float>(r[4] * 20));
  EXPECT_FLOAT_EQ(p.position[0], 100 + static_cast<float>(r[5] * 10));
  // The factor runs from 0.6 to 1, so an acceleration of 10 ends up between 6 and 10.
  EXPECT_FLOAT_EQ(p.acceleration[1], 10 * (0.6f + 0.4f * static_cast<float>(r[6])));
  EXPECT_FLOAT_EQ(p.spin, static_cast<float>(r[7]) * 0.5f * 90.0f);
  EXPECT_FLOAT_EQ(p.velocity[2], 3.0f);
  EXPECT_EQ(p.colour, s.ramp[255]);
}

TEST_F(particle_test, a_pool_without_particle_leaves_no_budget_behind) {
  particle_system_t s;
  apply(s, steady(8, 1.0f));
  s.update(1.0f);
  ASSERT_GT(s.live_count(), 0);
  def_pool_t other;
  const std::string text = "def smoke {\n max_count:\"8\"\n}\n";
  ASSERT_TRUE(other.read_from(text.c_str(), static_cast<uint32_t>(text.size()), "other.def"));
  // The pool is valid but has no particle block. Applying it must clear the old budget, buffer and
  // particles, not keep the earlier settings.
  s.apply_def(&other, "other.def");
  EXPECT_EQ(s.max_count, 0);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.live_count(), 0);
  s.spawn_timer = -1.0f;  // as if the earlier definition's emission were due
  s.update(5.0f);
  EXPECT_EQ(s.live_count(), 0);
  EXPECT_EQ(s.draw(), nullptr);
}

TEST_F(particle_test, max_count_out_of_range_is_held_and_logged) {
  // A negative budget is held at 0, which allocates no buffer; a huge one is held at the maximum.
  // Both log the definition's name.
  for (const auto& [asked, held] : {std::pair{-5, 0}, std::pair{100000, PARTICLE_MAX_BUDGET}}) {
    log_capture_t log;
    particle_system_t s;
    apply(s, steady(asked, 1.0f), "/defs/particles/odd.def");
    EXPECT_EQ(s.max_count, held);
    EXPECT_EQ(s.buffer != nullptr, held > 0);
    EXPECT_TRUE(log.contains("/defs/particles/odd.def")) << asked;
  }
}

TEST_F(particle_test, a_failed_allocation_leaves_no_budget) {
  log_capture_t log;
  particle_system_t s;
  mem_counter_t::fail_next = true;
  apply(s, steady(8, 1.0f), "big.def");
  // The budget must drop to 0 together with the missing buffer; a budget of 8 would let update()
  // emit without storage.
  EXPECT_EQ(s.max_count, 0);
  EXPECT_EQ(s.buffer, nullptr);
  s.update(1.0f);
  EXPECT_EQ(s.live_count(), 0);
  EXPECT_TRUE(log.contains("big.def"));
}

TEST_F(particle_test, a_definition_that_cannot_load_changes_nothing) {
  particle_system_t s;
  apply(s, steady(8, 1.0f));
  s.update(1.0f);
  const int live = s.live_count();
  log_capture_t log;
  // The failed load must leave the running system as it was, with its budget and live particles,
  // unlike a pool that loads but holds no particle block.
  EXPECT_FALSE(s.load_def("/defs/particles/missing.def"));
  EXPECT_EQ(s.max_count, 8);
  EXPECT_EQ(s.live_count(), live);
  EXPECT_TRUE(log.contains("/defs/particles/missing.def"));
}

}  // namespace
