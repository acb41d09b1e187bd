// Animation descriptors advance with the time they are given.
#include <cmath>

#include "zsm_fixture.h"

namespace {

// Creates descriptors for a steering animation on a model instance, changes their time, weight or
// stop frame, and reads back the relative time, the frame or the pose of the moved part. Time
// reaches a descriptor through zsm_add_time on its instance or directly through
// zsm_adesc_add_time. The pose is read straight from the instance's part data after a change, with
// no separate update call. An animation file has to be added to the model first, because its index
// is what a descriptor is created from.
TEST_F(zsm_test, descriptors_advance_stop_and_loop) {
  struct case_t {
    const char* name;
    void (*setup)(zsm_adesc_t*);
    std::vector<double> steps;
    float rtime;
    bool stopped;
    // Not held at the end or wrapped, unlike rtime. After 2.5 s "ends" has rtime 1 but frame 2.5,
    // and "loops" has 2.5 / 2 = 1.25, so rtime 0.25, and again frame 2.5. Stop frame 1 holds rtime
    // at 1 / 2 = 0.5 while this goes on to 1.5. In the last row the descriptor stands at frame 0.5
    // when told to stop, and comes to rest at frame 1.
    float nw_frame;  // 2 s over 3 frames: a frame a second
  } cases[] = {
      {"plays", [](zsm_adesc_t*) {}, {0.5, 0.5}, 0.5f, false, 1.0f},
      {"ends", [](zsm_adesc_t*) {}, {1.0, 1.5}, 1.0f, true, 2.5f},
      {"loops", [](zsm_adesc_t* d) { zsm_adesc_loop_forever(d); }, {2.5}, 0.25f, false, 2.5f},
      {"stop frame", [](zsm_adesc_t* d) { zsm_adesc_set_stop_frame(d, 1); }, {0.75, 0.75}, 0.5f, true, 1.5f},
      {"stopped", [](zsm_adesc_t* d) { zsm_adesc_stop(d); }, {1.0}, 0.0f, true, 0.0f},
      {"broken", [](zsm_adesc_t* d) { zsm_adesc_break(d); }, {1.0}, 0.0f, false, 0.0f},
      {"broken, continued",
       [](zsm_adesc_t* d) { zsm_adesc_break(d), zsm_adesc_continue(d); },
       {1.0},
       0.5f,
       false,
       1.0f},
      {"set relative time", [](zsm_adesc_t* d) { _zsm_adesc_set_rtime(d, 0.75f); }, {0.25}, 0.875f, false, 1.75f},
      {"stop at the current frame",
       [](zsm_adesc_t* d) { zsm_adesc_add_time(d, 0.5), zsm_adesc_set_stop_current(d); },
       {1.0},
       0.5f,
       true,
       1.5f},
  };
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  const int steer = _zsm_anim_add_file(zsm_get_info(inst), "/anims/steer.zsa");
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // A new descriptor for each row, removed at its end, since zsm_add_time works on the instance
    // and would advance one left over from an earlier row.
    zsm_adesc_t* d = _zsm_adesc_create(inst, steer, 0, 0, -1);
    ASSERT_NE(d, nullptr);
    c.setup(d);
    for (double dt : c.steps) zsm_add_time(inst, dt);
    EXPECT_NEAR(zsm_adesc_get_rtime(d), c.rtime, 1e-5f);
    EXPECT_EQ(zsm_adesc_stopped(d), c.stopped);
    EXPECT_NEAR(zsm_adesc_get_nw_frame(d), c.nw_frame, 1e-5f);
    zsm_adesc_remove(d);
  }
}

TEST_F(zsm_test, the_pose_follows_the_animation) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  const int steer = _zsm_anim_add_file(zsm_get_info(inst), "/anims/steer.zsa");
  // The steering wheel as the truck sets it: reset, play to the end, advance.
  zsm_adesc_t* d = _zsm_adesc_create(inst, steer, 0, 0, -1);
  _zsm_adesc_reset_anim(d, steer);
  zsm_adesc_set_stop_frame(d, -1);
  zsm_adesc_add_time(d, zsm_anim_get_length(zsm_get_info(inst), steer) * 0.5);
  EXPECT_TRUE(in->part_flags[1] & ZSM_PART_UPDATE);
  orvex::vec_t p, q(30, 150, 85);
  _mult_point_matrix_fast(p.data(), q.data(), in->part_data[1].pose);
  // Seen from the hub at (0, 120) the point lies at (30, 30), a distance of 30 * sqrt(2) and 45
  // degrees up. Turning it 45 degrees more puts it straight above the hub, so x is 0.
  const float h = 30.0f * std::sqrt(2.0f);  // 45 degrees about the hub
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 120.0f + h, 1e-3f);

  // Faded out once stopped, the pose is the rest pose again.
  zsm_adesc_set_wspeeds(d, 2.0f, -2.0f);
  EXPECT_FLOAT_EQ(zsm_adesc_get_wspeed(d, 1), -2.0f);
  zsm_adesc_stop(d);
  zsm_add_time(inst, 0.25);
  EXPECT_FLOAT_EQ(zsm_adesc_get_cur_weight(d), 0.5f);
  zsm_add_time(inst, 0.25);
  EXPECT_FLOAT_EQ(zsm_adesc_get_cur_weight(d), 0.0f);
  _mult_point_matrix_fast(p.data(), q.data(), in->part_data[1].pose);
  EXPECT_NEAR(p.x, 30.0f, 1e-3f);
  EXPECT_NEAR(p.y, 150.0f, 1e-3f);

  // Freed with its instance; the handle is refused afterwards.
  log_capture_t log;
  zsm_free(inst);
  forget(inst);
  // The false comes from the refusal and says nothing about the animation's state; the log line
  // tells the two apart.
  EXPECT_FALSE(zsm_adesc_stopped(d));
  EXPECT_TRUE(log.contains("[zsm] an animation descriptor that is not live"));
}

TEST_F(zsm_test, a_descriptor_value_set_as_it_was_keeps_the_pose_and_each_change_moves_it) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  const int steer = _zsm_anim_add_file(zsm_get_info(inst), "/anims/steer.zsa");
  zsm_adesc_t* d = _zsm_adesc_create(inst, steer, 0, 0, -1);
  const double length = zsm_anim_get_length(zsm_get_info(inst), steer);
  const orvex::vec_t hub(30, 150, 85);
  auto wheel_x = [&] {
    orvex::vec_t p;
    _mult_point_matrix_fast(p.data(), hub.data(), in->part_data[1].pose);
    return p.x;
  };
  // Half way is 45 degrees about the hub at (0, 120); at half weight, 22.5.
  const float eighth = static_cast<float>(M_PI) / 8.0f;
  // Turning (30, 30) by 22.5 degrees gives x = 30 * (cos - sin), about 16.24. h is the distance
  // from the rest position at 30, so the rows expect 30 - h.
  const float h = 30.0f - 30.0f * (std::cos(eighth) - std::sin(eighth));
  struct {
    const char* what;
    // The length is used by the last row alone, which moves on by half of it.
    void (*set)(zsm_adesc_t*, double length);
    float x;  // where the steering wheel's point is after the call
  } steps[] = {
      {"half way", [](zsm_adesc_t* d, double) { _zsm_adesc_set_rtime(d, 0.5f); }, 0.0f},
      {"half way again", [](zsm_adesc_t* d, double) { _zsm_adesc_set_rtime(d, 0.5f); }, 0.0f},
      {"half weight", [](zsm_adesc_t* d, double) { zsm_adesc_set_cur_weight(d, 0.5f); }, 30.0f - h},
      {"half weight again", [](zsm_adesc_t* d, double) { zsm_adesc_set_cur_weight(d, 0.5f); }, 30.0f - h},
      {"no time", [](zsm_adesc_t* d, double) { zsm_adesc_add_time(d, 0.0); }, 30.0f - h},
      {"full weight", [](zsm_adesc_t* d, double) { zsm_adesc_set_cur_weight(d, 1.0f); }, 0.0f},
      {"reset", [](zsm_adesc_t* d, double) { _zsm_adesc_reset_anim(d, zsm_adesc_get_anim_index(d)); }, 30.0f},
      {"reset again", [](zsm_adesc_t* d, double) { _zsm_adesc_reset_anim(d, zsm_adesc_get_anim_index(d)); }, 30.0f},
      {"a quarter on", [](zsm_adesc_t* d, double l) { zsm_adesc_add_time(d, l * 0.5); }, 0.0f},
  };
  // The rows share one descriptor and build on each other, so their order matters: "half weight"
  // needs the time set by "half way", and the last row starts from the reset.
  for (const auto& s : steps) {
    s.set(d, length);
    EXPECT_NEAR(wheel_x(), s.x, 1e-3f) << s.what;
  }
  // Stopped, the instance's time changes nothing; faded out, the rest pose is back.
  zsm_adesc_stop(d);
  zsm_add_time(inst, 0.25);
  EXPECT_NEAR(wheel_x(), 0.0f, 1e-3f);
  // Until here no fading was set, so the stopped pose stayed. At -4 a second, 0.25 s takes the
  // whole weight of 1 away in one step.
  zsm_adesc_set_wspeeds(d, 2.0f, -4.0f);
  zsm_add_time(inst, 0.25);
  EXPECT_NEAR(wheel_x(), 30.0f, 1e-3f);
}

TEST_F(zsm_test, an_unknown_animation_makes_no_descriptor) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  log_capture_t log;
  // No animation file was added to this model, so not even index 0 exists.
  EXPECT_EQ(_zsm_adesc_create(inst, 0, 0, 0, -1), nullptr);
  EXPECT_TRUE(log.contains("[zsm] '/models/truck.zsm' has no animation 0"));
  // A file that cannot be opened gives a negative index, which keeps 0 free as a valid one.
  EXPECT_LT(_zsm_anim_add_file(zsm_get_info(inst), "/anims/none.zsa"), 0);
  EXPECT_TRUE(log.contains("[zsm] Cannot open '/anims/none.zsa'"));
}

}  // namespace
