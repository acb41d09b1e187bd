/*
 * Builds particle wrappers from definition files in a temporary tree and checks what init, drawing
 * and the editor calls make of their placement. The fixture writes puff.def and resets the
 * graphics state before each test. A test then fills in the wrapper's fields, calls init and steps
 * the particle system by hand, first by 0 and then by a real step, before it looks at live
 * particles or draws. The editor tests skip init, since the wire frame and the range come from the
 * wrapper's own fields.
 */
#include "world/particle_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

class particle_wrapper_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    // The tree has to be mounted before puff.def is put in it, and both before a test calls init
    // with that path.
    tree.mount();
    temp_tree_t::put(tree.base(), "defs/particles/puff.def",
                     "def particle {\n max_count:\"16\"\n live_time:\"2\"\n size_x:\"1\"\n size_y:\"1\"\n"
                     " base_alpha:\"1\"\n displacement:\"40 40 40\"\n flow_speed:\"0 0 0\"\n flow_acc:\"0 0 0\"\n}\n");
    gfx_view_reset();
    gfx_camera_identity();
    gfx_clear_stack();
  }
  void TearDown() override {
    vx_mm_reset();
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  // Call this before init. snprintf cuts the path to the size of def_name and still ends it with a
  // zero byte.
  static void name_def(particle_wrapper_t& w) { snprintf(w.def_name, sizeof w.def_name, "/defs/particles/puff.def"); }

  temp_tree_t tree;
};

TEST_F(particle_wrapper_test, without_its_own_displacement_of_0_every_particle_spawns_at_the_position) {
  particle_wrapper_t w;
  name_def(w);
  w.position = {5.0f, 6.0f, -7.0f};
  w.orientation = {30.0f, 20.0f, 10.0f};
  w.use_partlab_displacement = false;
  ASSERT_EQ(w.init(0), 0);
  ASSERT_NE(w.system, nullptr);
  w.system->update(0.0f);
  // The step of 1 stays below the live_time of 2 in puff.def, so particles are still alive for the
  // comparison.
  w.system->update(1.0f);
  ASSERT_GT(w.system->live_count(), 1);
  // puff.def has no flow, so a particle stays where it spawned. If the definition's displacement
  // of 40 per axis were used, it would show here as an offset.
  for (const particle_t& p : w.system->live)
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p.position[i], w.position[i]);
}

TEST_F(particle_wrapper_test, the_flow_turns_with_the_placement_when_asked) {
  temp_tree_t::put(tree.base(), "defs/particles/jet.def",
                   "def particle {\n max_count:\"4\"\n live_time:\"1\"\n flow_speed:\"0 0 -1\"\n"
                   " flow_acc:\"0 2 0\"\n}\n");
  for (bool turn : {true, false}) {
    particle_wrapper_t w;
    snprintf(w.def_name, sizeof w.def_name, "/defs/particles/jet.def");
    w.orientation = {90.0f, 30.0f, 0.0f};
    w.rotate_speed_acc = turn;
    ASSERT_EQ(w.init(0), 0);
    orvex::quat_t q;
    q.set_ypr(w.orientation);
    float speed[3] = {0, 0, -1}, acc[3] = {0, 2, 0};
    // The expected vectors start as the values in jet.def and are turned by a quaternion made from
    // the same angles the wrapper has. Without the turn they stay as written, though the matrix
    // below must match in both runs.
    if (turn) normal_rotate(speed, q), normal_rotate(acc, q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(w.system->flow_speed[i], speed[i], 1e-6f) << turn;
      EXPECT_NEAR(w.system->flow_acc[i], acc[i], 1e-6f) << turn;
    }
    float m[16];
    q.get_matrix(m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(w.system->orientation_matrix[i], m[i]);
  }
}

TEST_F(particle_wrapper_test, an_unseen_sphere_skips_the_draw_but_not_the_update) {
  struct sight_case {
    float z;
    bool seen;
  };
  // The identity camera looks down the negative z axis, so z = -100 lies in front of it and z =
  // 100 behind it.
  for (const sight_case c : {sight_case{-100.0f, true}, sight_case{100.0f, false}}) {
    particle_wrapper_t w;
    name_def(w);
    w.position = {0.0f, 0.0f, c.z};
    ASSERT_EQ(w.init(0), 0);
    w.system->update(0.0f);
    w.system->update(0.5f);
    const int live = w.system->live_count();
    ASSERT_GT(live, 1);
    w.draw();
    // Each live particle takes six vertices, so 5 particles give 30. The unseen case stays at 0
    // although its updates left particles alive.
    EXPECT_EQ(w.system->vertex_count, c.seen ? 6u * static_cast<uint32_t>(live) : 0u) << c.z;
    // A proto the draw gave back is released: only the system's own reference is left.
    EXPECT_EQ(w.system->proto->refs, 1);
  }
}

TEST_F(particle_wrapper_test, handler_and_draw_before_init_do_nothing) {
  particle_wrapper_t w;
  w.handler();
  w.draw();
  EXPECT_EQ(w.system, nullptr);
  w.destroy(0);
  EXPECT_EQ(w.system, nullptr);
}

TEST_F(particle_wrapper_test, the_default_wire_frame_collapses_the_box_and_shows_three_unit_circles) {
  particle_wrapper_t w;
  // The position is off the origin on each axis, so a point that missed the offset would fail the
  // checks.
  w.position = {1.0f, 2.0f, 3.0f};
  float points[particle_wrapper_t::EDIT_POINTS][3];
  edit_prim_t prims[particle_wrapper_t::EDIT_PRIMS];
  edit_draw_t out{points, particle_wrapper_t::EDIT_POINTS, 0, prims, particle_wrapper_t::EDIT_PRIMS, 0};
  ASSERT_EQ(w.edit_draw(&out), 6);
  EXPECT_EQ(out.point_count, 129);
  // The displacement is 0 by default, so all the box's corners fall on the position.
  for (int i = 0; i < 18; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(points[i][k], w.position[k]) << i;
  for (int c = 0; c < 3; ++c) {
    // A circle has 37 points for 36 segments; the last point repeats the first to close it.
    for (int s = 0; s <= 36; ++s) {
      const float* p = points[18 + 37 * c + s];
      const float dx = p[0] - 1.0f, dy = p[1] - 2.0f, dz = p[2] - 3.0f;
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f, 1e-5f);
      // Each circle lies in a plane through the position: x = 0, y = 0 or z = 0 offsets.
      EXPECT_FLOAT_EQ((c == 0 ? dz : c == 1 ? dy : dx), 0.0f);
    }
    EXPECT_NEAR(points[18 + 37 * c][0], points[18 + 37 * c + 36][0], 1e-5f) << "a closed circle";
  }
  // Kind 2 counts points and kind 1 counts lines of two points. The box takes 5 + 5 + 4 * 2 = 18
  // points, so the circles start at 18, 55 and 92, and 92 + 37 gives the total of 129.
  const edit_prim_t expected[6] = {{2, 0, 5, 0xFFFFFFFF},   {2, 5, 5, 0xFFFFFFFF},   {1, 10, 4, 0xFFFFFFFF},
                                   {2, 18, 37, 0xFFFF00FF}, {2, 55, 37, 0xFFFF00FF}, {2, 92, 37, 0xFFFF00FF}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(prims[i].kind, expected[i].kind);
    EXPECT_EQ(prims[i].first, expected[i].first);
    EXPECT_EQ(prims[i].count, expected[i].count);
    EXPECT_EQ(prims[i].color, expected[i].color);
  }
  // Too little room: nothing written.
  edit_draw_t small{points, 100, 0, prims, 6, 0};
  // The 6 primitives would fit, but 129 points do not fit in 100.
  EXPECT_EQ(w.edit_draw(&small), 0);
  EXPECT_EQ(small.point_count, 0);
}

TEST_F(particle_wrapper_test, the_range_is_the_two_rotated_corners) {
  particle_wrapper_t w;
  w.position = {10.0f, 0.0f, 0.0f};
  // The displacement is the full width of the box: half of 4 on each side of x = 10 gives 8 and
  // 12.
  w.displacement[0] = 4.0f;
  w.orientation = {0.0f, 0.0f, 0.0f};
  float lo[3], hi[3];
  ASSERT_TRUE(w.edit_get_range(lo, hi));
  EXPECT_FLOAT_EQ(lo[0], 8.0f);
  EXPECT_FLOAT_EQ(hi[0], 12.0f);
}

}  // namespace
