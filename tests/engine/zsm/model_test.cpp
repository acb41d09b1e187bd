// Models read from the data: parts, bones, animations, instances and their
// materials, visibility and pose.
#include <cmath>

#include "zsm_fixture.h"

namespace {

using orvex::quat_t;
using orvex::vec_t;

// The tolerance is absolute, wide enough for float rounding on coordinates in the hundreds.
void expect_near(const vec_t& a, const vec_t& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// Moves a point by a matrix, translation included, so a pose can be checked by where it takes one
// known point.
vec_t through(const float* m, vec_t p) {
  vec_t out;
  _mult_point_matrix_fast(out.data(), p.data(), m);
  return out;
}

TEST_F(zsm_test, two_animations_report_lengths_and_parts_and_bones_are_found_by_name) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_model_t* m = zsm_get_info(inst);
  ASSERT_NE(m, nullptr);
  const int steer = _zsm_anim_add_file(m, "/anims/steer.zsa");
  const int spin = _zsm_anim_add_file(m, "/anims/spin.zsa");
  EXPECT_EQ(steer, 0);
  EXPECT_EQ(spin, 1);
  // The doubled slash is folded before names are compared, so this gives the first index again and
  // the count below stays at 2.
  EXPECT_EQ(_zsm_anim_add_file(m, "/anims//steer.zsa"), steer);  // the same file again
  EXPECT_EQ(zsm_get_num_anims(m), 2);
  EXPECT_FLOAT_EQ(zsm_anim_get_length(m, steer), 2.0f);
  EXPECT_FLOAT_EQ(zsm_anim_get_length(m, spin), 0.5f);
  EXPECT_EQ(zsm_anim_get_frames(m, steer), 3);
  EXPECT_EQ(zsm_anim_find(m, "spin"), spin);
  EXPECT_FALSE(zsm_anim_is_valid(m, 2));

  struct {
    const char* name;
    int part;
  } parts[] = {{"body", 0}, {"glass", 1}, {"wheel", 2}, {"Body", -1}, {"", -1}};
  // Names match by exact case, and an empty name finds nothing.
  for (const auto& p : parts) EXPECT_EQ(zsm_part_find(m, p.name), p.part) << p.name;
  struct {
    const char* name;
    int bone;
    vec_t at;
  } bones[] = {
      {"truck", 0, {0, 0, 0}}, {"sw", 1, {0, 120, 80}}, {"wheel0", 2, {100, -50, 200}}, {"ghost", -1, {0, 0, 0}}};
  for (const auto& b : bones) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(zsm_bone_find_global(m, b.name), b.bone);
    // The matrix applied to the origin gives the bone's place. The ghost row passes index -1 on,
    // so an unknown bone must still give a usable matrix, one that leaves the origin where it is.
    expect_near(mult_zero_matrix(zsm_bone_get_matrix(m, b.bone)), b.at);
  }
  EXPECT_EQ(zsm_get_num_parts(m), 3);
  EXPECT_TRUE(zsm_part_get_visible(inst, 0));
  EXPECT_FALSE(zsm_part_get_visible(inst, 1));  // starts hidden

  // The geometry item lists each part's arrays.
  auto* mesh = static_cast<zsm_mesh_t*>(vx_ci_pin(data(inst)->geometry));
  // The geometry is pinned while its arrays are read, and the pin must be given back at the end of
  // the test.
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->parts[0].name, "body");
  EXPECT_EQ(mesh->parts[0].vertex_count, 24u);
  EXPECT_EQ(mesh->parts[0].triangle_count, 12u);
  EXPECT_NEAR(mesh->parts[0].bs_centre[1], 100.0f, 1e-4f);
  vx_ci_unpin(data(inst)->geometry);
}

TEST_F(zsm_test, instances_share_the_model_but_not_their_state) {
  c_item_t* a = instance();
  c_item_t* b = instance();
  ASSERT_TRUE(a && b);
  // Both instances point to one model, while visibility and colours below are kept for each
  // instance.
  EXPECT_EQ(zsm_get_info(a), zsm_get_info(b));
  zsm_part_set_visible(a, 1, true);
  zsm_set_part_color(a, 0, 0xFF0000FFu);
  EXPECT_TRUE(zsm_part_get_visible(a, 1));
  EXPECT_FALSE(zsm_part_get_visible(b, 1));
  EXPECT_EQ(zsm_get_part_color(b, 0), 0xFFFFFFFFu);
  EXPECT_STREQ(zsm_get_model_file(a), "/models/truck.zsm");
  // An animation added through one instance's model serves the other.
  EXPECT_EQ(_zsm_anim_add_file(zsm_get_info(a), "/anims/spin.zsa"), 0);
  // Index 0 was added through the other instance and is valid here because animations belong to
  // the shared model.
  EXPECT_NE(_zsm_adesc_create_simple(b, 0), nullptr);
}

TEST_F(zsm_test, materials_are_referenced_by_the_instance) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  EXPECT_STREQ(ci_get_name(in->part_materials[0]), "/materials/body.mat");
  // The wheel has no material in the truck text, so its slot is null and code that walks the parts
  // must allow for that.
  EXPECT_EQ(in->part_materials[2], nullptr);
  c_item_t* red = mm_precache("/materials/red.mat");
  zsm_set_material(inst, 0, red);
  ci_dec_refs(red);  // as the game does after setting it
  // The one reference left is the instance's own, so setting a material must take a reference and
  // not borrow the caller's.
  EXPECT_EQ(red->refs, 1);
  EXPECT_EQ(in->part_materials[0], red);
  // A slot reaches every part drawn with it.
  c_item_t* zset = mm_precache("/materials/zset.mat");
  // The number here is a material slot, not a part as in zsm_set_material. The glass uses slot 1
  // and changes; the body does not and keeps red.
  zsm_set_material_item(inst, 1, zset);
  EXPECT_EQ(in->part_materials[1], zset);
  EXPECT_EQ(in->part_materials[0], red);
  ci_dec_refs(zset);
}

TEST_F(zsm_test, outside_rotation_moves_the_parts_on_the_bone_only) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  const int sw = zsm_bone_find_global(zsm_get_info(inst), "sw");
  quat_t q;
  q.set(vec_t(0, 0, 1), 90.0f);
  zsm_bone_set_ext_rot(inst, sw, &q);
  // The flag marks a part whose posed vertices are out of date. The body does not hang from this
  // bone, so it stays clear.
  EXPECT_TRUE(in->part_flags[1] & ZSM_PART_UPDATE);
  EXPECT_FALSE(in->part_flags[0] & ZSM_PART_UPDATE);
  // The glass turns about the wheel's hub at (0, 120, 80).
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-30, 150, 85});
  // Setting the rotation changed only the pose matrix. This call works out the vertices from it
  // and clears the flag.
  zsm_update_gdata(inst, 1);
  EXPECT_FALSE(in->part_flags[1] & ZSM_PART_UPDATE);
  auto* mesh = static_cast<zsm_mesh_t*>(in->geometry->data);
  // Each posed vertex must be the unposed one taken through the part's pose; the mesh's own
  // positions are shared and stay as loaded.
  for (uint32_t v = 0; v < mesh->parts[1].vertex_count; ++v)
    expect_near(vec_t(in->posed_positions[1] + 3 * v),
                through(in->part_data[1].pose, vec_t(mesh->parts[1].positions + 3 * v)));

  // A static part stays where it is.
  _zsm_set_static(inst, -1);
  // The new angle must have no effect, and the expected point is the one at rest, not the one the
  // earlier 90 degrees had given.
  q.set(vec_t(0, 0, 1), 45.0f);
  zsm_bone_set_ext_rot(inst, sw, &q);
  EXPECT_FALSE(in->part_flags[1] & ZSM_PART_UPDATE);
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {30, 150, 85});
}

TEST_F(zsm_test, an_outside_value_set_again_keeps_the_pose_and_each_change_moves_it) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  const int sw = zsm_bone_find_global(zsm_get_info(inst), "sw");
  const int wheel = zsm_bone_find_global(zsm_get_info(inst), "wheel0");
  quat_t q;
  q.set(vec_t(0, 0, 1), 90.0f);
  // The second round must leave the point where it is: an outside rotation replaces the last one
  // and does not add to it, which would give 180 degrees.
  for (int k = 0; k < 2; ++k) {  // set twice: the second changes nothing
    zsm_bone_set_ext_rot(inst, sw, &q);
    expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-30, 150, 85});
  }
  // Each later value, on this bone or another, moves the parts again.
  q.set(vec_t(0, 0, 1), 180.0f);
  zsm_bone_set_ext_rot(inst, sw, &q);
  // From the hub at (0, 120) the point lies at (30, 30). Half a turn makes that (-30, -30), which
  // is (-30, 90) in the model.
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-30, 90, 85});
  const vec_t up(100, 0, 200);
  // The position replaces the bone's own place. Added to it, the result would be (200, -50, 400).
  zsm_bone_set_ext_pos(inst, wheel, &up);
  expect_near(through(in->part_data[2].pose, {100, -50, 200}), {100, 0, 200});
  // Null takes the outside value away, and the part goes back to its place at rest.
  zsm_bone_set_ext_rot(inst, sw, nullptr);
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {30, 150, 85});
  zsm_bone_set_ext_pos(inst, wheel, nullptr);
  expect_near(through(in->part_data[2].pose, {100, -50, 200}), {100, -50, 200});
  // A parent's value moves every part below it; a child's, only its own.
  const int root = zsm_bone_find_global(zsm_get_info(inst), "truck");
  q.set(vec_t(0, 0, 1), 90.0f);
  zsm_bone_set_ext_rot(inst, root, &q);
  expect_near(through(in->part_data[0].pose, {0, 100, 0}), {-100, 0, 0});
  // The root turns about the origin, so x and y become -y and x: (30, 150) goes to (-150, 30).
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-150, 30, 85});
  expect_near(through(in->part_data[2].pose, {100, -50, 200}), {50, 100, 200});
  zsm_bone_set_ext_rot(inst, sw, &q);
  expect_near(through(in->part_data[0].pose, {0, 100, 0}), {-100, 0, 0});
  // The bone's own turn comes first and the parent's after it: (30, 150) goes to (-30, 150) about
  // the hub, then to (-150, -30) about the origin.
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-150, -30, 85});
  expect_near(through(in->part_data[2].pose, {100, -50, 200}), {50, 100, 200});
}

TEST_F(zsm_test, an_outside_value_keeps_what_the_animation_posed_and_turns_on_top_of_it) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  zsm_inst_t* in = data(inst);
  const int sw = zsm_bone_find_global(zsm_get_info(inst), "sw");
  const int wheel = zsm_bone_find_global(zsm_get_info(inst), "wheel0");
  const int steer = _zsm_anim_add_file(zsm_get_info(inst), "/anims/steer.zsa");
  zsm_adesc_t* d = _zsm_adesc_create(inst, steer, 0, 0, -1);
  // Half of the two seconds, where the steering animation has turned the wheel by 45 degrees.
  zsm_adesc_add_time(d, zsm_anim_get_length(zsm_get_info(inst), steer) * 0.5);
  const float h = 30.0f * std::sqrt(2.0f);  // 45 degrees about the hub
  // The point starts at (30, 30) from the hub, a distance of h and already at 45 degrees, so
  // another 45 put it straight above the hub.
  const vec_t steered(0, 120 + h, 85);
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), steered);
  // Another bone's value leaves the steering as the animation put it.
  const vec_t up(100, 0, 200);
  // Setting a value on one bone works out poses again, and that must not put the other bones back
  // to rest.
  zsm_bone_set_ext_pos(inst, wheel, &up);
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), steered);
  // The wheel's own turn adds to the animation's 45 degrees.
  quat_t q;
  q.set(vec_t(0, 0, 1), 45.0f);
  zsm_bone_set_ext_rot(inst, sw, &q);
  // 45 degrees from the animation and 45 from outside make 90, the same place as a plain outside
  // turn of 90.
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-30, 150, 85});
  // Time moves the animation on under the same outside values.
  zsm_adesc_add_time(d, zsm_anim_get_length(zsm_get_info(inst), steer) * 0.5);
  // The value is the same as before but the animation has moved on, so this call must not be
  // skipped as no change. The animation now gives 90 degrees, 135 with the outside turn.
  zsm_bone_set_ext_rot(inst, sw, &q);
  expect_near(through(in->part_data[1].pose, {30, 150, 85}), {-h, 120, 85});  // 135 degrees
}

TEST_F(zsm_test, segments_hit_visible_parts) {
  c_item_t* inst = instance();
  ASSERT_NE(inst, nullptr);
  const vec_t from(0, 100, -500), to(0, 100, 500), past(0, 1000, -500), past_to(0, 1000, 500);
  float t = -1;
  EXPECT_TRUE(_zsm_part_collide(inst, 0, &from, &to, &t));
  // The result is a fraction of the segment: it is 1000 long and meets the face after 300, so 0.3.
  EXPECT_NEAR(t, 0.3f, 1e-5f);  // the body's near face at z = -200
  // The hit at 0.3 lies beyond the limit of 0.25, so it counts as a miss.
  EXPECT_FALSE(_zsm_part_collide_max(inst, 0, &from, &to, 0.25f, &t));
  EXPECT_TRUE(zsm_collide_fast(inst, &from, &to));
  EXPECT_FALSE(zsm_collide_fast(inst, &past, &past_to));
  // The hidden glass is not there to hit, though the part itself can be tested.
  const vec_t g0(0, 120, 0), g1(0, 120, 200);
  // The body is hidden as well, so that it cannot be what the segment hits inside the model.
  zsm_part_set_visible(inst, 0, false);
  EXPECT_FALSE(zsm_collide_fast(inst, &g0, &g1));
  // Testing one part by number ignores visibility; only the test of the whole instance leaves
  // hidden parts out.
  EXPECT_TRUE(zsm_part_collide_fast(inst, 1, &g0, &g1));
}

}  // namespace
