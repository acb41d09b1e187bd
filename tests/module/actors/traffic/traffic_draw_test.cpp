// Traffic drawing: the seen flag in the main view and in a mirror, the
// marks by detail setting, the blinkers' phases and a wreck's hazard
// lights; and a driving pass that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "base/light_values.h"
#include "frame/render_frame.h"
#include "road/segments/segment.h"
#include "module/actors/traffic/traffic_fixture.h"
#include "support/alloc_counter.h"
#include "vx/gfx.h"

namespace {

// Fixture with a fixed camera and a straight road along its line of sight. Tests place cars by
// their z, set flags and timers by hand, call draw() and read the counts in draw_stats.
class traffic_draw_test : public traffic_test {
 protected:
  void SetUp() override {
    traffic_test::SetUp();
    // Keeps the debug lines off unless a test asks for them.
    set_var("g_colbox", "0");
    gfx_camera_identity();
    gfx_view_t v{};
    v.z_near = 10.0f;
    v.z_far = 200000.0f;
    v.fov = 90.0f;
    v.viewport[1] = v.scissor[1] = 640.0f;
    v.viewport[2] = v.scissor[2] = 480.0f;
    gfx_view_push(&v);
  }
  void TearDown() override {
    // Pairs with the push in SetUp. mirror_pass is global, so it is cleared here for the tests
    // that follow.
    gfx_view_pop();
    mirror_pass = 0;
    traffic_test::TearDown();
  }
  // The camera at the origin looking down -z; the road along -z from z0.
  int32_t car_at_z(float z, int32_t lane = 1) {
    // The road is built at the first call and shared by the later ones, so it exists only after
    // start() and a first car.
    if (edges.empty()) {
      edges = road->add_straight(0, 10000, 10000, 10, 2);
      for (int32_t e : edges) traffic->register_road(1, e, 10000);
    }
    // Distance along the road from its start at z 10,000. For z -5000 it is 15,000: edge 1, half
    // way along. z must be at most 10,000 and above -90,000, or k falls outside the ten edges.
    const float s = 10000.0f - z;
    const int32_t k = static_cast<int32_t>(s / 10000.0f);
    const int32_t i = take_car(edges[static_cast<size_t>(k)], lane, std::fmod(s, 10000.0f) / 10000.0f);
    traffic->place_car(edges[static_cast<size_t>(k)], 0, i, lane);
    return i;
  }
  traffic_car_t& car(int32_t i) { return traffic->cars[static_cast<size_t>(i)]; }
  std::vector<int32_t> edges;
};

TEST_F(traffic_draw_test, an_unseen_car_loses_its_seen_flag_and_a_mirror_keeps_it) {
  ASSERT_TRUE(start());
  const int32_t ahead = car_at_z(-5000.0f), behind = car_at_z(5000.0f);
  traffic->draw();
  EXPECT_TRUE(car(ahead).seen_flags & 1);
  EXPECT_FALSE(car(behind).seen_flags & 1);
  EXPECT_GT(traffic->draw_stats.parts, 0);
  // Seen only in a mirror: the mirror sets it and the main view's miss does not clear it there.
  car(behind).seen_flags |= 1;
  // The camera has not moved, so the car behind is missed again. Only the kind of pass differs,
  // and it leaves out wheels and shadows too.
  mirror_pass = 1;
  traffic->draw();
  EXPECT_TRUE(car(behind).seen_flags & 1);
  EXPECT_EQ(traffic->draw_stats.wheels, 0);
  EXPECT_EQ(traffic->draw_stats.shadows, 0);
}

struct details_case_t {
  const char* details;
  int shadows, light_pools;
};

class details_test : public traffic_draw_test, public ::testing::WithParamInterface<details_case_t> {};

// Level 2 draws shadow and light pool, level 1 the light pool alone and level 0 neither.
TEST_P(details_test, the_detail_setting_chooses_the_marks) {
  set_var("g_game_details", GetParam().details);
  ASSERT_TRUE(start());
  const int32_t i = car_at_z(-5000.0f);
  // Darkness and the car's light flag are the same in all cases, so the setting alone decides
  // about the light pool.
  traffic->dark = true;
  car(i).light_flags |= 2;
  road->viewer[2] = -3000.0f;
  bridge->timer.delta = 0.05f;
  traffic->drive();
  traffic->draw();
  EXPECT_EQ(traffic->draw_stats.shadows, GetParam().shadows);
  EXPECT_EQ(traffic->draw_stats.light_pools, GetParam().light_pools);
}

INSTANTIATE_TEST_SUITE_P(details, details_test,
                         ::testing::Values(details_case_t{"2", 1, 1}, details_case_t{"1", 0, 1},
                                           details_case_t{"0", 0, 0}));

// The light flag is set before the car is stopped, so the missing headlights come from its being a
// wreck.
TEST_F(traffic_draw_test, a_wreck_blinks_its_hazards_without_headlights) {
  ASSERT_TRUE(start());
  const int32_t i = car_at_z(-5000.0f);
  car(i).light_flags |= 2;
  traffic->stop_car(i);
  // No driving pass runs here to bring the drawn position up to date.
  car(i).render_position = car(i).position;
  // A car's blink phase is the timer plus 0.05 s for each record index. Taking that share off puts
  // this car at 0.7, where the lamps are lit, and later at 0.2, where they are dark.
  traffic->blink_timer = 0.7f - static_cast<float>(i) * 0.05f;
  traffic->draw();
  EXPECT_EQ(traffic->draw_stats.headlights, 0);
  EXPECT_EQ(traffic->draw_stats.blinkers, 4);
  traffic->blink_timer = 0.2f - static_cast<float>(i) * 0.05f;
  traffic->draw();
  EXPECT_EQ(traffic->draw_stats.blinkers, 0);
}

TEST_F(traffic_draw_test, cars_ten_records_apart_blink_half_a_period_apart) {
  ASSERT_TRUE(start());
  const int32_t a = car_at_z(-5000.0f);
  int32_t b = -1;
  // Drops records from the top of the free stack until the one ten below a is on top, for instance
  // 117 after 127. It is left there, so the next car_at_z takes it.
  while (traffic->free_count > 0 && b != a - 10) {
    b = traffic->free_cars[traffic->free_count - 1];
    if (b != a - 10) --traffic->free_count;
  }
  ASSERT_EQ(b, a - 10);
  car_at_z(-8000.0f);
  car(a).blinker_left = car(b).blinker_left = true;
  int together = 0;
  for (int k = 0; k < 100; ++k) {
    // A hundred samples cover the period of 1 s. The added 0.005 keeps them off the exact moments
    // of switching.
    traffic->blink_timer = 0.01f * static_cast<float>(k) + 0.005f;
    traffic->draw();
    // Exactly one of the two shows its pair of left lamps at any time.
    together += traffic->draw_stats.blinkers == 2 ? 1 : 0;
  }
  EXPECT_EQ(together, 100);
}

TEST_F(traffic_draw_test, a_driving_pass_over_warm_cars_allocates_nothing) {
  ASSERT_TRUE(start());
  road->keep_marks = false;
  road->viewer[2] = -20000.0f;
  for (float z : {-5000.0f, -9000.0f, -15000.0f, -22000.0f, -30000.0f}) car_at_z(z);
  bridge->timer.delta = 0.05f;
  traffic->dark = true;
  // Warm-up passes, so that buffers which grow on first use have done so before the counting
  // starts.
  for (int k = 0; k < 20; ++k) traffic->drive();
  alloc_counter_t::start();
  for (int k = 0; k < 50; ++k) {
    traffic->drive();
    traffic->post_physics_step();
  }
  EXPECT_EQ(alloc_counter_t::stop(), 0);
}

TEST_F(traffic_draw_test, g_colbox_draws_each_cars_state_line_and_a_near_cars_box) {
  ASSERT_TRUE(start());
  const int32_t i = car_at_z(-5000.0f);
  // Marks the car as near, which is what adds the box to its state line.
  car(i).detail = 2;
  const size_t before = debug_lines_used();
  traffic->draw();
  EXPECT_EQ(debug_lines_used(), before);
  set_var("g_colbox", "1");
  traffic->draw();
  // The state line and the box's twelve edges, two points of three floats each.
  EXPECT_GE(debug_lines_used() - before, 13 * 2 * 3 * sizeof(float));
}

}  // namespace

namespace {

TEST_F(traffic_draw_test, a_car_on_a_built_segment_out_of_view_is_not_drawn) {
  ASSERT_TRUE(start());
  const int32_t i = car_at_z(-5000.0f);
  ASSERT_NE(road->segments, nullptr);
  const int32_t e = car(i).edge;
  // Links the segment and the edge in both directions, then hides the segment. The car itself is
  // in front of the camera, so only the segment's flag can keep it from being drawn.
  segment_t& s = road->segments[0];
  s.edge = e;
  road->map.edge_array[e].segment = 0;
  s.flags = static_cast<uint8_t>(s.flags & ~SEGMENT_VISIBLE);
  traffic->draw();
  EXPECT_EQ(traffic->draw_stats.parts, 0);
  s.flags |= SEGMENT_VISIBLE;
  traffic->draw();
  EXPECT_GT(traffic->draw_stats.parts, 0);
  // Takes the link apart again; -1 stands for none on both sides.
  s.edge = -1;
  road->map.edge_array[e].segment = -1;
}

}  // namespace
