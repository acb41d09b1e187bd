// A vehicle's frame: the interpolated placement, overturning, the marks the
// physics-world double records, the wheels' rolling, and what its draw
// queues on the recording driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/light_values.h"
#include "frame/render_frame.h"
#include "render/render_queues.h"
#include "world/particle_system.h"
#include "vehicle_fixture.h"

namespace {

// Runs a driven truck through single frames on the physics-world double and checks what its
// handler computes and its draw queues. SetUp settles the truck on the ground; a test then writes
// the two step placements, the switches or the light by hand and calls frame(), which runs the
// handler without stepping the world, so those values stand. The handler derives the drawn
// placement, wheel angle, place flags and marks; draw() follows it and leaves counters and text
// lines in ctrl->draws. The heading test builds its own truck, because the heading must be given
// at creation.
class vehicle_draw_test : public vehicle_test {
 protected:
  void SetUp() override {
    vehicle_test::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(make_kt2000(driven, {0, 500, -3000}));
    ASSERT_TRUE(driven->place_on_ground());
    ctrl->vehicles = {driven};
    run(10);
  }
  void frame(float dt, float into_step) {
    bridge->timer.delta = dt;
    ctrl->into_step = into_step;
    driven->handler();
  }
  int count_draws(const std::string& prefix) const {
    return static_cast<int>(std::count_if(ctrl->draws.begin(), ctrl->draws.end(),
                                          [&](const std::string& d) { return d.rfind(prefix, 0) == 0; }));
  }
};

// One step lasts 0.033 s, so 0.0165 is half of it: z lies midway at -3016.5 and the point's x at
// 2. Time past the step's end is held at its end, so 0.5 gives the same placement as 0.033 and the
// truck is not drawn beyond its last known place.
TEST_F(vehicle_draw_test, the_drawn_placement_follows_the_time_into_the_step) {
  driven->previous = {{0, 190, -3000}, {}};
  driven->current = {{0, 190, -3033}, yaw(10)};
  driven->previous_points[2] = {1, 2, 3};
  driven->current_points[2] = {3, 2, 1};
  const struct {
    float into;
    float z;
    float point_x;
  } cases[] = {{0.0f, -3000.0f, 1.0f}, {0.0165f, -3016.5f, 2.0f}, {0.033f, -3033.0f, 3.0f}, {0.5f, -3033.0f, 3.0f}};
  for (const auto& c : cases) {
    frame(0.02f, c.into);
    EXPECT_NEAR(driven->drawn.position.z, c.z, 1e-2) << c.into;
    EXPECT_NEAR(driven->drawn_points[2].x, c.point_x, 1e-4) << c.into;
  }
  // With no time into the step the drawn rotation must equal the previous one exactly, hence a
  // comparison without tolerance.
  frame(0.02f, 0.0f);
  EXPECT_EQ(driven->drawn.orientation.dot(driven->previous.orientation), 1.0f);
}

// The measure is the height of the truck's own up axis: 1 is upright, and the limit lies between
// 0.349 and 0.36, a lean of about 69 to 70 degrees. The drive force must be exactly zero while
// overturned and non-zero otherwise, so a running engine, a gear and full throttle are set first.
TEST_F(vehicle_draw_test, lying_on_its_side_it_is_overturned_and_gets_no_drive) {
  const struct {
    float up_y;
    bool overturned;
  } cases[] = {{0.2f, true}, {0.349f, true}, {0.36f, false}, {1.0f, false}};
  driven->engine_state = ENGINE_RUNNING;
  driven->gear = 1;
  driven->gear_ratio = driven->model->gear_ratio(1);
  driven->throttle_input = 1.0f;
  for (const auto& c : cases) {
    orvex::quat_t roll;
    roll.set_ypr(0.0f, 0.0f, std::acos(c.up_y) * 180.0f / static_cast<float>(M_PI));
    driven->drawn.orientation = roll;
    // Both ends of the step get the same roll, so the interpolation inside frame() cannot bring
    // back another attitude.
    driven->previous.orientation = driven->current.orientation = roll;
    driven->engine_speed = 1000.0f;
    frame(0.02f, 0.0f);
    EXPECT_EQ(driven->is_overturned(), c.overturned) << c.up_y;
    // Set by hand because no world step runs here to find the wheels on the road; without it a
    // missing force would prove nothing about overturning.
    driven->drive_contact = true;
    driven->drivetrain_tick();
    EXPECT_EQ(driven->drive_force.length() == 0.0f, c.overturned) << c.up_y;
  }
}

// Driving forward lowers the angle. The first frame has no duration and keeps 42 although the
// truck moved 100; the second moves 94.24778, a quarter of the 376.99 circumference, and turns the
// wheel by 90 degrees. The still frame must nevertheless record the new position, or the second
// would count 194.24778 of travel and turn it by about 185.5 degrees.
TEST_F(vehicle_draw_test, the_wheels_roll_with_the_distance_and_a_still_frame_keeps_them) {
  driven->front_wheel_heading = {0, 0, -1};
  driven->wheel_rolling_angle = 42.0f;
  driven->last_drawn_position = driven->current.position;
  driven->previous.position = driven->current.position = driven->current.position - orvex::vec_t(0, 0, 100);
  frame(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(driven->wheel_rolling_angle, 42.0f);
  // 2 pi 60 of travel is one turn.
  driven->previous.position = driven->current.position = driven->current.position - orvex::vec_t(0, 0, 94.24778f);
  frame(0.05f, 0.0f);
  EXPECT_NEAR(driven->wheel_rolling_angle, 42.0f - 90.0f, 0.05f);
}

// Level 0 gives neither marks nor particles, level 1 adds the marks and level 2 the particles as
// well. Wheels and parts are drawn at each level.
TEST_F(vehicle_draw_test, game_details_choose_marks_and_particles) {
  const struct {
    const char* details;
    bool marks;
    bool particles;
  } cases[] = {{"0", false, false}, {"1", true, false}, {"2", true, true}};
  for (const auto& c : cases) {
    set_var("g_game_details", c.details);
    driven->tyre_marks[0] = nullptr;
    // The mark of the case before is given back and forgotten, so a non-null pointer after frame()
    // means that this very frame made one.
    if (driven->shadow_mark) ctrl->release_decal(driven->shadow_mark);
    driven->shadow_mark = nullptr;
    ctrl->draws.clear();
    frame(0.02f, 0.0f);
    EXPECT_EQ(driven->shadow_mark != nullptr, c.marks) << c.details;
    driven->draw();
    EXPECT_EQ(count_draws("tinted") > 0, c.marks) << c.details;
    EXPECT_EQ(driven->particles_drawn > 0, c.particles) << c.details;
    EXPECT_GT(driven->wheels_drawn, 0);
    EXPECT_GT(driven->parts_drawn, 0);
  }
}

// The expected scale fits ambient plus diffuse, held at 1, in each colour byte with alpha left
// full: 0.4 + 0.8 is capped to FF, while 0.1 + 0.1 = 0.2 gives 0.2 * 255 = 51, or 33 in hex.
TEST_F(vehicle_draw_test, the_wheel_particles_take_the_scene_light) {
  set_var("g_game_details", "2");
  const struct {
    float ambient, diffuse;
    uint32_t scale;
  } cases[] = {{0.4f, 0.8f, 0xFFFFFFFFu}, {0.1f, 0.1f, 0xFF333333u}, {0.0f, 0.0f, 0xFF000000u}};
  for (const auto& c : cases) {
    for (float& a : env_sun_ambient) a = c.ambient;
    for (float& d : env_sun_diffuse) d = c.diffuse;
    frame(0.02f, 0.0f);
    driven->draw();
    ASSERT_GT(driven->particles_drawn, 0);
    for (particle_system_t* p : driven->spray_particles) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->rgb_scale, c.scale) << c.ambient;
    }
  }
}

// The squared distance from the last projection is what counts: 3.16 gives 9.9856 and keeps the
// mark, 3.17 gives 10.0489 and makes a new one. The list of marks grows with a projection while
// one stays live, so the old shadow has to be released when the new one is made.
TEST_F(vehicle_draw_test, the_shadow_moves_only_after_more_than_the_root_of_10) {
  frame(0.02f, 0.0f);
  const int made = static_cast<int>(ctrl->marks.size());
  const struct {
    float dx;
    bool again;
  } cases[] = {{3.16f, false}, {3.17f, true}};
  for (const auto& c : cases) {
    // Offsets start from the place of the last shadow, not from the truck, so the first case's
    // move does not add to the second's.
    const orvex::vec_t at = driven->last_shadow_position + orvex::vec_t(c.dx, 0, 0);
    driven->previous.position = driven->current.position = at;
    const size_t before = ctrl->marks.size();
    frame(0.02f, 0.0f);
    EXPECT_EQ(ctrl->marks.size() > before, c.again) << c.dx;
  }
  EXPECT_GE(static_cast<int>(ctrl->marks.size()), made);
  EXPECT_EQ(ctrl->live_marks(), 1);
}

// The pool is strongest in the dark, 1.000, weakens to 0.543 at half ambient and does not fall
// under 0.200 in the bright cases. The mark's index is part of the searched text, so the shadow's
// own line cannot satisfy it.
TEST_F(vehicle_draw_test, the_headlight_pool_follows_the_ambient_light) {
  driven->set_light_bits(LIGHT_HEAD);
  const struct {
    float ambient;
    const char* factor;
  } cases[] = {{1.0f, "0.200"}, {0.85f, "0.200"}, {0.5f, "0.543"}, {0.0f, "1.000"}};
  for (const auto& c : cases) {
    for (float& a : env_sun_ambient) a = c.ambient;
    ctrl->draws.clear();
    frame(0.02f, 0.0f);
    ASSERT_NE(driven->light_mark, nullptr);
    driven->draw();
    const std::string want = "faded " + std::to_string(ctrl->mark_index(driven->light_mark)) + " " + c.factor;
    EXPECT_EQ(count_draws(want), 1) << c.ambient;
    EXPECT_EQ(count_draws("fade 6.25e+08 2.25e+08"), 1);
    EXPECT_GT(driven->flares_drawn, 0);
  }
  // Re-projected every frame: one live light mark.
  EXPECT_EQ(ctrl->live_marks(), 2);
  // The two live marks are the shadow and the light pool. No handler runs after the lights go out,
  // so draw() must heed the light bits itself instead of relying on a light mark from the last
  // frame.
  driven->set_light_bits(0);
  ctrl->draws.clear();
  driven->draw();
  EXPECT_EQ(count_draws("faded"), 0);
  EXPECT_EQ(driven->flares_drawn, 0);
}

// The headlight pool's centre lies ahead of the truck, along the heading its
// chassis body and its drawn model share, at every heading.
class vehicle_heading_test : public vehicle_test, public ::testing::WithParamInterface<float> {};

// A dot product above 0.999 allows about 2.5 degrees between the pool and either forward
// direction. Testing several headings catches a swapped sign or axis that would go unnoticed at 0.
TEST_P(vehicle_heading_test, the_headlight_pool_lies_ahead) {
  const float heading = GetParam();
  ASSERT_TRUE(start());
  ASSERT_TRUE(make_kt2000(driven, {0, 500, -3000}, yaw(heading)));
  ASSERT_TRUE(driven->place_on_ground());
  ctrl->vehicles = {driven};
  run(3);
  driven->set_light_bits(LIGHT_HEAD);
  driven->handler();
  ASSERT_NE(driven->light_mark, nullptr);
  // This cast holds only because the double hands out its own recorded marks as decal handles.
  const auto* mark = reinterpret_cast<const recorded_mark_t*>(driven->light_mark);
  // Height is dropped, as the pool lies on the ground and only the direction and distance along it
  // matter.
  orvex::vec_t to_mark(mark->centre[0] - driven->drawn.position.x, 0.0f, mark->centre[2] - driven->drawn.position.z);
  const float d = to_mark.length();
  EXPECT_NEAR(d, driven->light_distance, 0.02f * driven->light_distance);
  to_mark *= 1.0f / d;
  // The chassis body's forward is minus its z axis.
  const dReal* r = dBodyGetRotation(driven->get_chassis_body());
  // ODE stores a rotation as three rows of four numbers, so the z axis is the column at 2, 6 and
  // 10; 6 is its height and is left out.
  orvex::vec_t body_forward(-static_cast<float>(r[2]), 0.0f, -static_cast<float>(r[10]));
  body_forward.normalize();
  EXPECT_GT(to_mark.dot(body_forward), 0.999f);
  driven->draw();
  // The fourth component is 0, which makes this a direction: the matrix turns it but its
  // translation has no effect.
  const float ahead[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  float drawn_ahead[4];
  _mult_vector_matrix(drawn_ahead, ahead, driven->body_matrix);
  orvex::vec_t model_forward(drawn_ahead[0], 0.0f, drawn_ahead[2]);
  model_forward.normalize();
  EXPECT_GT(to_mark.dot(model_forward), 0.999f);
}

INSTANTIATE_TEST_SUITE_P(headings, vehicle_heading_test, ::testing::Values(0.0f, 35.0f, 90.0f, -120.0f, 180.0f));

// Being in a place decides first, so a service place gives 1 even at night. Outside, night needs a
// roadside to give 2 and ignores the city shadow, while by day the shadow gives -1 and the
// roadside has no say.
TEST_F(vehicle_draw_test, the_lighting_queue_follows_place_time_and_shadow) {
  int road = 0;
  const struct {
    const char* what;
    bool place, service, night, roadside, shadow;
    int queue;
  } cases[] = {
      {"service place", true, true, true, true, true, 1},
      {"plain place by day", true, false, false, false, false, 0},
      {"night by a roadside", false, false, true, true, false, 2},
      {"night without roadside", false, false, true, false, true, 0},
      {"day in the city shadow", false, false, false, true, true, -1},
      {"day in the open", false, false, false, true, false, 0},
  };
  driven->last_road_data = &road;
  for (const auto& c : cases) {
    driven->in_place = c.place;
    driven->in_service_place = c.service;
    ctrl->night = c.night;
    ctrl->roadside = c.roadside;
    ctrl->city_shadow = c.shadow;
    EXPECT_EQ(driven->lighting_queue(), c.queue) << c.what;
  }
}

TEST_F(vehicle_draw_test, the_parts_go_to_the_queue_of_their_lighting) {
  const struct {
    bool place, night, roadside;
    int queue;
  } cases[] = {{true, false, false, RQ_SOLID_NSL}, {false, true, true, RQ_SOLID_SUN_150}};
  int road = 0;
  driven->last_road_data = &road;
  for (const auto& c : cases) {
    driven->in_place = driven->in_service_place = c.place;
    ctrl->night = c.night;
    ctrl->roadside = c.roadside;
    r_queue_t* q = render_queues[c.queue];
    ASSERT_NE(q, nullptr);
    // Emptied before the draw so the count is this draw's own, and again afterwards so nothing
    // stays queued for the next case.
    gfx_queue_flush(q);
    driven->draw();
    EXPECT_GE(q->get_count(), static_cast<uint32_t>(driven->parts_drawn)) << c.queue;
    EXPECT_GT(driven->parts_drawn, 0);
    gfx_queue_flush(q);
  }
}

// Eight corners make 28 pairs a box. The counter is in bytes, so 56 segments of two points with
// three 4-byte floats take at least 1344.
TEST_F(vehicle_draw_test, g_colbox_draws_both_boxes_as_debug_lines) {
  const size_t before = debug_lines_used();
  driven->draw();
  EXPECT_EQ(debug_lines_used(), before);
  set_var("g_colbox", "1");
  driven->draw();
  set_var("g_colbox", "0");
  // Two boxes, every corner joined to every other: 56 segments.
  EXPECT_GE(debug_lines_used() - before, 56 * 2 * 3 * sizeof(float));
}

// The box reaches 300 each way and its edge belongs to it: 300 is inside, 300.5 is not. The far
// point is 4e6 away, 1.6e13 squared, and so finds no place.
TEST_F(vehicle_draw_test, a_place_box_sets_the_place_flags) {
  const int32_t i = ctrl->alloc_misc_item();
  ASSERT_GE(i, 0);
  misc_item_t& gas = ctrl->map.item_array[i];
  gas.type = 2;  // a gas station
  const orvex::vec_t at = driven->current.position;
  for (int k = 0; k < 3; ++k) gas.points[0][k] = at[k] + 100.0f;
  // The reset comes before the two opposite corners are added, so the bounds hold nothing but
  // them.
  bounds5_reset(gas.bounds);
  for (float d : {-300.0f, 300.0f}) {
    const float p[3] = {at.x + d, at.y + d, at.z + d};
    bounds5_extend(gas.bounds, p);
  }
  EXPECT_EQ(ctrl->nearest_place(at.data()), &gas);
  const float far[3] = {at.x + 4e6f, at.y, at.z};
  EXPECT_EQ(ctrl->nearest_place(far), nullptr) << "beyond 1e13 squared";
  const struct {
    float dx;
    bool inside;
  } cases[] = {{0.0f, true}, {300.0f, true}, {300.5f, false}};
  for (const auto& c : cases) {
    driven->previous.position = driven->current.position = at + orvex::vec_t(c.dx, 0, 0);
    frame(0.02f, 0.0f);
    EXPECT_EQ(driven->in_place, c.inside) << c.dx;
    EXPECT_EQ(driven->in_service_place, c.inside) << c.dx;
  }
}

TEST_F(vehicle_draw_test, nothing_is_drawn_while_g_draw_truck_is_0) {
  set_var("g_draw_truck", "0");
  ctrl->draws.clear();
  driven->draw();
  EXPECT_EQ(driven->parts_drawn + driven->wheels_drawn, 0);
  EXPECT_TRUE(ctrl->draws.empty());
  // SetUp does not set this switch, and console variables outlive a test, so it has to be put back
  // here. The checks above are EXPECTs, so a failure still reaches this line.
  set_var("g_draw_truck", "1");
}

}  // namespace
