// What the player sees from the truck: the camera of each mode with its
// heading smoothing, pull-in and roadside spot; the cabin's camera switch,
// needles and wipers; and the windshield drop layers.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/car_glass.h"
#include "actors/environment/environment.h"
#include "base/truck_model.h"
#include "module/actors/car_fixture.h"

namespace {

// The physics world with a roadside spot to offer, on a road.
class roadside_world_t : public physics_world_double_t {
 public:
  // Constant, as no test here needs an edge off the road.
  bool edge_is_road(const void*) const override { return true; }
  // Hands out the test's current spot and counts the request, so that a test can tell a kept spot
  // from a newly chosen one by reading asked.
  bool roadside_spot(const void*, float position[3]) override {
    for (int k = 0; k < 3; ++k) position[k] = spot[k];
    ++asked;
    return true;
  }
  float spot[3] = {0.0f, 0.0f, 0.0f};
  int asked = 0;
};

// Runs the truck in a world whose roadside spot the test controls, and puts the camera state at a
// known start before the test body runs.
class camera_test : public car_test {
 protected:
  // car_test::SetUp calls this before it starts the world. The script names this class, so its
  // record has to be registered by then.
  void add_classes() override {
    static const entity_reg_t record = class_record<roadside_world_t>("test.roadside_world", 0);
    entity_register(&record);
  }
  // Swaps the first mention of the world's class. If the base script stopped naming
  // test.physics_world, find would return npos and replace would throw std::out_of_range.
  std::string world_script() override {
    std::string s = car_world_script();
    s.replace(s.find("test.physics_world"), std::strlen("test.physics_world"), "test.roadside_world");
    return s;
  }
  void SetUp() override {
    car_test::SetUp();
    // The cast gives null when the world was built from another class, so a failed swap in the
    // script stops here instead of in a test.
    world = dynamic_cast<roadside_world_t*>(ctrl);
    ASSERT_NE(world, nullptr);
    bridge->timer.delta = 0.033f;
    car->drawn.orientation = {};
    car->camera_reset = true;
    car->pull_in = 0.0f;
    car->view_clear = true;
  }
  // Not a plain read: get_camera_placement also moves the heading, the pull-in and the pass count,
  // may choose a new roadside spot and may change the mode. How often a test calls this is
  // therefore part of what it checks.
  placement_t camera() {
    placement_t p;
    car->get_camera_placement(&p);
    return p;
  }
  roadside_world_t* world = nullptr;
};

// With the truck unturned, yaw 0 puts the camera 1500 along +z and looking to -z, while yaw 180
// puts it on the other side and 225 lower.
TEST_F(camera_test, the_chase_camera_stands_by_the_orbit_yaw) {
  const struct {
    float yaw;
    float x, y, z;  // from the truck
    float look_z;   // the sign of the view's z
  } cases[] = {
      {0.0f, 0.0f, 419.99997f, 1500.0f, -1.0f},
      {180.0f, 0.0f, 419.99997f - 225.0f, -1500.0f, 1.0f},
  };
  for (const auto& c : cases) {
    car->camera_mode = 3;
    car->orbit.y = c.yaw;
    car->camera_reset = true;
    const placement_t p = camera();
    const orvex::vec_t d = p.position - car->drawn.position;
    EXPECT_NEAR(d.x, c.x, 0.01f) << c.yaw;
    EXPECT_NEAR(d.y, c.y, 0.01f) << c.yaw;
    EXPECT_NEAR(d.z, c.z, 0.01f) << c.yaw;
    // Multiplying by the expected sign lets one comparison serve both directions: a view z of
    // about -0.98 times -1 passes, and so does +0.98 times 1.
    EXPECT_GT(p.rotation.get_cartes().z * c.look_z, 0.9f) << "looking at the truck, " << c.yaw;
    // The sine of 12 degrees is about 0.21, so a view that is level or tilted up fails.
    EXPECT_LT(p.rotation.get_cartes().y, -0.15f) << "12 degrees down";
    EXPECT_EQ(p.scale, 1.0f);
  }
  // No reset here: the new orbit yaw has to show in the very next placement. The hypotenuse checks
  // the distance without fixing which side the camera is on.
  car->orbit.y = 90.0f;
  const orvex::vec_t d = camera().position - car->drawn.position;
  EXPECT_NEAR(std::hypot(d.x, d.z), 1200.0f, 0.05f);
  EXPECT_NEAR(d.y, 419.99997f - 75.0f, 0.01f);
}

// One call may run several passes. At 0.033 s a pass adds 6.6, so the 12 passes of a call add
// 79.2.
TEST_F(camera_test, a_hidden_truck_pulls_the_camera_in_200_dt_a_pass_for_12_passes_at_most) {
  car->camera_mode = 3;
  // The truck above the road, its camera below it: the road is always between.
  car->current.position = car->drawn.position + orvex::vec_t{0.0f, 500.0f, 0.0f};
  // Lowered after current.position was taken from it. The other way round both would go down
  // together and the road would no longer lie between them.
  car->drawn.position.y = -1000.0f;
  camera();
  EXPECT_FALSE(car->view_clear);
  EXPECT_EQ(car->camera_passes, 12);
  EXPECT_NEAR(car->pull_in, 12 * 0.033f * 200.0f, 0.01f);
  // At 79.2 a call the limit of 1500 is reached in 19 calls, so 40 more leave plenty of calls that
  // must not push past it.
  for (int i = 0; i < 40; ++i) camera();
  EXPECT_FLOAT_EQ(car->pull_in, car->pull_in_max) << "never past the truck";
  EXPECT_FLOAT_EQ(car->pull_in_max, 1500.0f);
}

TEST_F(camera_test, a_heading_change_of_a_tenth_of_a_degree_is_not_followed) {
  car->camera_mode = 6;
  camera();
  for (auto [yaw, follows] : {std::pair{0.09f, false}, {0.5f, true}}) {
    // Zeroed before both cases, so the difference the camera sees is the truck's yaw itself: 0.09
    // stays inside the dead band and 0.5 leaves it.
    car->camera_heading.y = 0.0f;
    car->drawn.orientation.set_ypr(0.0f, yaw, 0.0f);
    camera();
    EXPECT_EQ(car->camera_heading.y != 0.0f, follows) << yaw;
  }
}

TEST_F(camera_test, the_fly_and_mirror_cameras_never_test_the_line_of_sight) {
  for (int mode : {1, 12, 13, 14}) {
    car->camera_mode = mode;
    // The world double's prepared counter goes up when a line of sight is tested, so an unchanged
    // value means no test was made.
    const int before = world->prepared;
    camera();
    EXPECT_EQ(world->prepared, before) << mode;
  }
  // The counter-check: the chase camera does raise the counter, so the equalities above do not
  // hold merely because it never moves.
  car->camera_mode = 3;
  const int before = world->prepared;
  camera();
  EXPECT_GT(world->prepared, before);
}

TEST_F(camera_test, the_roadside_spot_is_kept_until_7000_away_and_its_height_for_a_spot_within_15000) {
  car->camera_mode = 15;
  const orvex::vec_t at = car->drawn.position;
  // Both spots start 100000 away, beyond the 7000 and the 15000 limits, so the first placement has
  // to take a new spot and a new height.
  car->kept_roadside_spot = car->roadside_spot = at + orvex::vec_t{0.0f, 0.0f, 100000.0f};
  world->spot[0] = at.x + 500.0f, world->spot[1] = at.y, world->spot[2] = at.z;
  camera();
  EXPECT_EQ(world->asked, 1);
  // Read back instead of predicted: the test needs to know that it stays, not what it is.
  const float height = car->roadside_height;
  // The truck moves and the spot stays. With 6000 along z and 500 along x the distance is still
  // under 7000.
  car->drawn.position = at + orvex::vec_t{0.0f, 0.0f, -6000.0f};
  camera();
  EXPECT_EQ(world->asked, 1) << "6500 away: kept";
  // Set before the placement that asks for it. The truck is now 8000 away along z, so the spot is
  // replaced, but the new one lies 10000 from the old, within 15000, so the height is kept.
  world->spot[2] = at.z - 10000.0f;
  car->drawn.position = at + orvex::vec_t{0.0f, 0.0f, -8000.0f};
  const placement_t p = camera();
  EXPECT_EQ(world->asked, 2);
  EXPECT_EQ(car->roadside_height, height) << "10000 from the last chosen spot: its height stays";
  EXPECT_NEAR(p.position.y, at.y + height + 150.0f + 300.0f, 0.01f);
  // A dot product of unit vectors above 0.999 means the view points at the truck to within about
  // 2.6 degrees.
  EXPECT_GT(p.rotation.get_cartes().dot((car->drawn.position - p.position).normalized()), 0.999f);
}

// The camera is in mode 3 throughout the loop, so 4, 15 and 1 show the block, while 3 shows that
// asking for the current mode does no harm.
TEST_F(camera_test, a_ticket_blocks_every_camera_change) {
  car->ticket_message = 2;
  for (int mode : {4, 15, 3, 1}) {
    car->set_camera_mode(mode);
    EXPECT_EQ(car->camera_mode, 3) << mode;
  }
  // With -1 no ticket is up, and the same call changes the mode again.
  car->ticket_message = -1;
  car->set_camera_mode(5);
  EXPECT_EQ(car->get_camera_mode(), 5);
}

// Entering the cabin puts the needles in place at once; after that update_needles moves them at a
// limited rate.
TEST_F(camera_test, entering_the_cabin_standing_with_the_engine_off_sets_the_needles) {
  ASSERT_NE(car->interior_model(), nullptr) << "the sample truck has a cabin";
  car->engine_state = ENGINE_OFF;
  car->engine_speed = 0.0f;
  car->speed = 0.0f;
  car->set_camera_mode(4);
  EXPECT_FLOAT_EQ(car->speed_needle, 0.0f);
  EXPECT_FLOAT_EQ(car->rpm_needle, 21.6f);
  EXPECT_FLOAT_EQ(car->extra_light_distance, 1000.0f);
  bridge->timer.delta = 0.1f;
  // 150 degrees a second for 0.1 s is 15, so the needle goes from 21.6 to 6.6. The next step would
  // reach -8.4 and has to stop at 0.
  car->update_needles();
  EXPECT_NEAR(car->rpm_needle, 6.6f, 1e-4f) << "150 degrees a second down to the engine's 0";
  car->update_needles();
  EXPECT_FLOAT_EQ(car->rpm_needle, 0.0f);
  car->set_camera_mode(3);
  EXPECT_FLOAT_EQ(car->extra_light_distance, 0.0f);
}

// Twenty updates of 0.1 s cover two seconds, enough to see both phases of the blinker more than
// three times. The right lamp must stay dark throughout.
TEST_F(camera_test, the_cabins_blinker_lamp_lights_and_darkens_with_the_blinker) {
  c_item_t* cabin = car->interior_model();
  ASSERT_NE(cabin, nullptr);
  ASSERT_GE(car->model->interior_part_dl, 0);
  ASSERT_GE(car->model->interior_part_dr, 0);
  car->set_camera_mode(4);
  EXPECT_FALSE(vxapi::zsm_part_get_visible(cabin, car->model->interior_part_dl)) << "dark on entering";
  car->left_blinker = true;
  bridge->timer.delta = 0.1f;
  int lit = 0, dark = 0;
  for (int i = 0; i < 20; ++i) {
    car->update_lamps();
    // The lamp is compared with the light bit after the same update, so the test does not depend
    // on the blinking period.
    const bool on = (car->light_bits & LIGHT_LEFT_BLINKER) != 0;
    (on ? lit : dark)++;
    EXPECT_EQ(vxapi::zsm_part_get_visible(cabin, car->model->interior_part_dl), on) << i;
    EXPECT_FALSE(vxapi::zsm_part_get_visible(cabin, car->model->interior_part_dr)) << i;
  }
  EXPECT_GT(lit, 3);
  EXPECT_GT(dark, 3);
  // Switched off as its key does: the lamp goes dark with the bit.
  car->left_blinker = false;
  // Forced on, so that the result does not depend on the phase in which the loop ended. Clearing
  // the bit must then darken the lamp at the next update.
  car->light_bits |= LIGHT_LEFT_BLINKER;
  car->update_lamps();
  car->light_bits &= static_cast<uint8_t>(~LIGHT_LEFT_BLINKER);
  car->update_lamps();
  EXPECT_FALSE(vxapi::zsm_part_get_visible(cabin, car->model->interior_part_dl));
  car->set_camera_mode(3);
}

TEST_F(camera_test, the_cabin_interior_rides_with_the_moving_truck) {
  ASSERT_NE(car->interior_model(), nullptr);
  car->set_camera_mode(4);
  const orvex::vec_t start = car->drawn.position;
  for (int frame = 1; frame <= 3; ++frame) {
    car->drawn.position = start + orvex::vec_t(0.0f, 0.0f, -700.0f * static_cast<float>(frame));
    // Cleared before drawing, so the count belongs to this frame alone.
    car->parts_drawn = 0;
    car->draw();
    EXPECT_EQ(car->parts_drawn, 1) << "the interior alone, frame " << frame;
    // Where the interior stands: the eye sits in it, so it must move with the truck.
    EXPECT_NEAR(car->body_matrix[3], car->drawn.position.x, 0.01f) << frame;
    // Elements 3 and 11 hold the x and z of the translation. A matrix kept from an earlier frame
    // would be at least 700 off in z.
    EXPECT_NEAR(car->body_matrix[11], car->drawn.position.z, 0.01f) << frame;
  }
  car->set_camera_mode(3);
}

TEST_F(camera_test, a_truck_without_a_cabin_falls_back_to_the_chase_camera) {
  // The change is made to the model, not to the car, so the index is saved here and put back at
  // the end.
  const int interior = car->model->interior_part;
  car->model->interior_part = -1;
  car->set_camera_mode(4);
  EXPECT_EQ(car->get_camera_mode(), 3);
  // Written straight to the field, past the check in set_camera_mode, so get_camera_placement has
  // to notice the missing cabin by itself.
  car->camera_mode = 4;  // as a truck replaced while in the cabin view
  const placement_t p = camera();
  EXPECT_EQ(car->get_camera_mode(), 3);
  EXPECT_NEAR((p.position - car->drawn.position).z, 1500.0f, 0.01f);
  EXPECT_FLOAT_EQ(car->extra_light_distance, 0.0f);
  car->model->interior_part = interior;
}

TEST_F(camera_test, a_mirror_sets_its_mode_quietly_and_gets_the_eye_point_view) {
  // Used through the base type, as a caller would that knows no more than the mode holder.
  camera_mode_holder_t& holder = *car;
  holder.set_camera_mode_quiet(12);
  const placement_t p = camera();
  EXPECT_EQ(holder.get_camera_mode(), 12);
  EXPECT_GT(p.rotation.get_cartes().z, 0.99f) << "the rear view looks back";
  holder.set_camera_mode_quiet(3);
}

// The fuel needle is checked at its two ends: a full tank stands at 0 and an empty one at -70.
TEST_F(camera_test, the_wheel_turns_nine_times_the_steering_and_the_fuel_needle_spans_70_degrees) {
  for (auto [steering, wheel] : {std::pair{30.0f, 270.0f}, {-30.0f, -270.0f}}) {
    car->steering_angle = steering;
    EXPECT_FLOAT_EQ(car->steering_wheel_angle(), wheel);
  }
  const float tank = car->model->fuel_tank;
  for (auto [fuel, needle] : {std::pair{tank, 0.0f}, {0.0f, -70.0f}}) {
    car->fuel = fuel;
    EXPECT_FLOAT_EQ(car->fuel_needle(), needle);
  }
}

// The states run from 1, parked, to 2, wiping, and through 3, the last stroke, back to 1. Rain of
// exactly 0.1 already starts them, and 0.05 s at 180 degrees a second gives 9 degrees.
TEST_F(camera_test, automatic_wipers_start_at_rain_0_1_and_park_at_0_below_it) {
  set("g_wipers_auto", "1");
  environment()->rain_intensity = 0.1f;
  car->wiper_state = 1;
  bridge->timer.delta = 0.05f;
  car->update_wipers();
  EXPECT_EQ(car->wiper_state, 2);
  EXPECT_NEAR(car->wiper_angle, 9.0f, 1e-4f) << "180 degrees a second";
  environment()->rain_intensity = 0.05f;
  car->update_wipers();
  EXPECT_EQ(car->wiper_state, 3) << "the stroke finishes";
  // Bounded, so that a stroke that never ends fails the check below instead of hanging the test.
  for (int i = 0; i < 100 && car->wiper_state != 1; ++i) car->update_wipers();
  EXPECT_EQ(car->wiper_state, 1);
  EXPECT_EQ(car->wiper_angle, 0.0f);
  car->update_wipers();
  EXPECT_EQ(car->wiper_angle, 0.0f) << "parked";
}

// The same call with the same 0.8 is made inside and outside the box, so in_place alone makes the
// difference.
TEST_F(camera_test, no_drops_inside_a_place_box) {
  car->in_place = true;
  car->set_glass_weather(0.8f);
  for (const auto& g : car->glass) EXPECT_EQ(g->intensity, 0.0f);
  car->in_place = false;
  car->set_glass_weather(0.8f);
  for (const auto& g : car->glass) EXPECT_EQ(g->intensity, 0.8f);
}

// ---- the drop layer ----

class glass_test : public camera_test {
 protected:
  void SetUp() override {
    camera_test::SetUp();
    // A layer of the test's own, which moves when the test updates it. It is 60 by 60, so a drop's
    // angle on the glass is its true angle.
    ASSERT_TRUE(glass.build_packets({0.0f, 0.0f, 0.0f}, 60.0f, 60.0f, 0.5f, 0.05f, 300));
  }
  void TearDown() override {
    glass.release();  // before the engine's items go
    camera_test::TearDown();
  }
  // Every drop dead with its respawn due: the next update brings all back.
  void respawn_all(float intensity, bool wiped) {
    // Set before the update, because the new respawn timers depend on the intensity. GLASS_WIPED
    // is set here but not cleared, and the table that uses both settings has its unwiped rows
    // first.
    glass.intensity = intensity;
    for (int i = 0; i < glass.drop_count; ++i) {
      glass.drops[i].alive = 0;
      glass.drops[i].respawn_timer = 0.0f;
    }
    if (wiped) glass.flags |= GLASS_WIPED;
    glass.update(0.001f);
  }
  // The longest timer of all the drops stands for the upper end of the range they are drawn from.
  float longest_timer() const {
    float m = 0.0f;
    for (int i = 0; i < glass.drop_count; ++i) m = std::max(m, glass.drops[i].respawn_timer);
    return m;
  }
  car_glass_t glass;
};

TEST_F(glass_test, intensity_0_never_draws) {
  for (int i = 0; i < 200; ++i) glass.update(0.05f);
  EXPECT_FALSE(glass.flags & GLASS_SHOWN);
}

// The longest wait falls from 8.6 s at intensity 0.1 to 2.3 s at 0.98. Wiping multiplies both by
// four, to 34.4 and 9.2.
TEST_F(glass_test, a_dead_drop_comes_back_sooner_in_heavy_rain_and_four_times_later_with_the_wipers) {
  const struct {
    float intensity;
    bool wiped;
    float most;
  } cases[] = {{0.1f, false, 2.3f + 6.3f}, {0.98f, false, 2.3f}, {0.1f, true, 4.0f * 8.6f}, {0.98f, true, 9.2f}};
  for (const auto& c : cases) {
    respawn_all(c.intensity, c.wiped);
    EXPECT_LE(longest_timer(), c.most + 1e-3f) << c.intensity << c.wiped;
    // The lower bound catches timers that are scaled too short, which the upper bound alone would
    // let through.
    EXPECT_GT(longest_timer(), 0.7f * c.most) << c.intensity << c.wiped;
    EXPECT_TRUE(glass.flags & GLASS_SHOWN);
  }
}

// The drops age together from one respawn: four steps of 0.5 s bring them to about 2, three more
// of 0.4 s to about 3.2.
TEST_F(glass_test, drops_do_not_drift_at_20_mph_and_die_by_3_s_invisible_from_2_s) {
  respawn_all(0.5f, false);
  glass.speed = 20.0f;
  const float y = glass.drops[0].y;
  glass.update(0.5f);
  EXPECT_EQ(glass.drops[0].y, y);
  for (int i = 0; i < 3; ++i) glass.update(0.5f);
  EXPECT_EQ(glass.colours[0] >> 24, 0u) << "age 2: transparent";
  EXPECT_TRUE(glass.drops[0].alive);
  // At intensity 0 dead drops do not come back, so the layer can run empty and drop its shown
  // flag.
  glass.intensity = 0.0f;
  for (int i = 0; i < 3; ++i) glass.update(0.4f);
  EXPECT_FALSE(glass.drops[0].alive) << "age 3.2";
  EXPECT_FALSE(glass.flags & GLASS_SHOWN) << "none left to draw";
  glass.speed = 50.0f;
  respawn_all(0.5f, false);
  const float before = glass.drops[1].y;
  glass.update(0.05f);
  if (glass.drops[1].alive) {
    EXPECT_GT(glass.drops[1].y, before) << "above 20 mph drops move up";
  }
}

// A wipe takes its angle in radians and kills the drops between the previous line and the new one,
// whichever way the blade moves.
TEST_F(glass_test, a_back_and_forth_wipe_sweeps_only_between_its_last_two_lines) {
  glass.wipe(0.0f);  // a horizontal first line: bounds stay finite
  for (int i = 0; i < glass.drop_count; ++i) glass.drops[i].alive = 1;
  // Drops at 20, 45 and 70 degrees on a unit-aspect glass.
  const float angles[3] = {20.0f, 45.0f, 70.0f};
  for (int i = 0; i < 3; ++i) {
    glass.drops[i].x = 30.0f * std::cos(angles[i] * 0.017453292f);
    glass.drops[i].y = 30.0f * std::sin(angles[i] * 0.017453292f);
  }
  for (int i = 0; i < 3; ++i) glass.drops[i].alive = 1;
  glass.wipe(30.0f * 0.017453292f);
  EXPECT_FALSE(glass.drops[0].alive);
  EXPECT_TRUE(glass.drops[1].alive);
  glass.wipe(60.0f * 0.017453292f);
  EXPECT_FALSE(glass.drops[1].alive);
  EXPECT_TRUE(glass.drops[2].alive);
  // Revived for the stroke back. The last line was 60, so the wipe to 50 sweeps 50 to 60, where no
  // drop stands.
  glass.drops[0].alive = glass.drops[1].alive = 1;
  glass.wipe(50.0f * 0.017453292f);
  EXPECT_TRUE(glass.drops[0].alive) << "below both lines";
  EXPECT_TRUE(glass.drops[1].alive) << "45 lies below 50";
  EXPECT_TRUE(glass.drops[2].alive);
  glass.wipe(40.0f * 0.017453292f);
  EXPECT_FALSE(glass.drops[1].alive) << "between 50 and 40";
  EXPECT_TRUE(glass.drops[0].alive);
}

TEST_F(glass_test, one_block_per_layer_kept_through_the_frames) {
  void* block = glass.block;
  respawn_all(0.7f, false);
  for (int i = 0; i < 100; ++i) {
    glass.update(0.033f);
    // The angle climbs to 0.49 and jumps back to 0, so the wipes run both forwards and backwards.
    glass.wipe(0.01f * static_cast<float>(i % 50));
  }
  EXPECT_EQ(glass.block, block);
  // The indices come last in the block: 12 bytes a drop, ending exactly at 128 bytes a drop, so
  // they start at 116 a drop.
  EXPECT_EQ(reinterpret_cast<char*>(glass.indices) + 12 * glass.drop_count,
            static_cast<char*>(block) + 128 * glass.drop_count);
}

}  // namespace
