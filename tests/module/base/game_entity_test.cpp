/*
 * Checks how a game entity turns its position and orientation into placements and matrices, and
 * how it takes part in the engine's init levels and named fields. Each test makes its own entity,
 * so no state is shared. The position feeds the placement, the camera placement, the matrices and
 * the initial position saved at init, and can itself be written by name through the field records.
 * A pending transform is used up by the matrix call, so the order of calls matters there.
 */
#include "base/game_entity.h"

#include <gtest/gtest.h>

#include <string>

#include "vx/math.h"

namespace {

void expect_matrix(const float* got, const float* want) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(game_entity_test, a_new_entity_is_at_the_origin_with_identity_matrices) {
  game_entity_t e;
  placement_t p;
  // Starts at a wrong value, so the 1 expected below proves that get_placement writes the scale.
  p.scale = 0.0f;
  e.get_placement(&p);
  EXPECT_EQ(p.position, orvex::vec_t(0, 0, 0));
  EXPECT_EQ(p.scale, 1.0f);
  EXPECT_EQ(p.rotation.w, 1.0f);
  EXPECT_EQ(p.rotation.x + p.rotation.y + p.rotation.z, 0.0f);
  float m[16], inv[16];
  e.get_matrices(m, inv);
  expect_matrix(m, identity);
  expect_matrix(inv, identity);
  EXPECT_EQ(e.volume, 1.0f);
  EXPECT_FALSE(e.useable);
  EXPECT_TRUE(e.draw_flags & ENT_DRAW);
  EXPECT_TRUE(e.flags & ENT_F_GAME);
  EXPECT_EQ(e.words[0], 1);
  EXPECT_STREQ(e.get_name(), "object_e");
}

TEST(game_entity_test, placement_and_camera_placement_follow_position_and_orientation) {
  game_entity_t e;
  e.position = {100, 20, -300};
  e.orientation = {10, 90, 0};
  placement_t p, c;
  e.get_placement(&p);
  e.get_camera_placement(&c);
  orvex::quat_t q;
  q.set_ypr(e.orientation);
  EXPECT_EQ(p.position, e.position);
  EXPECT_FLOAT_EQ(p.rotation.w, q.w);
  EXPECT_FLOAT_EQ(p.rotation.y, q.y);
  EXPECT_EQ(c.position, p.position);
  EXPECT_FLOAT_EQ(c.rotation.x, p.rotation.x);
}

TEST(game_entity_test, init_minus_ten_takes_the_initial_position_and_ten_does_not) {
  game_entity_t e;
  e.position = {1, 2, 3};
  EXPECT_EQ(e.init(-10), 0);
  EXPECT_EQ(e.initial_position, orvex::vec_t(1, 2, 3));
  // Moving the entity between the two init calls is what tells them apart: if level 10 also took
  // the position, the initial one would change to 4 5 6 too early.
  e.position = {4, 5, 6};
  EXPECT_EQ(e.init(10), 0);
  EXPECT_EQ(e.initial_position, orvex::vec_t(1, 2, 3));
  EXPECT_EQ(e.init(-10), 0);
  EXPECT_EQ(e.initial_position, orvex::vec_t(4, 5, 6));
  const level_list_t* l = e.get_init_list();
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->codes[0], -10);
  EXPECT_EQ(l->codes[1], 10);
  EXPECT_EQ(l->base, &entity_t::init_list);
}

TEST(game_entity_test, a_pending_transform_is_applied_by_the_first_matrices_only) {
  game_entity_t e;
  e.position = {10, 0, 5};
  e.orientation = {0, 30, 0};
  float plain[16], plain_inv[16];
  e.get_matrices(plain, plain_inv);

  axial_t t;
  t.identity();
  const float shift[3] = {0, 7, 0};
  t.translate(shift);
  e.set_pending_transform(t);
  // The expected order is translate, rotate, then the pending transform, which therefore acts in
  // the entity's own axes. Another order would put the shift of 7 elsewhere once a rotation tilts
  // the axes.
  axial_t want;
  want.identity();
  want.translate(e.position.data());
  want.rotate(e.orientation.data());
  want.mult(t);

  float m[16], inv[16];
  e.get_matrices(m, inv);
  expect_matrix(m, want.matrix);
  expect_matrix(inv, want.inverse);
  EXPECT_FALSE(e.pending_transform_set);
  // The second call must match the plain matrices again, since the first one used up the transform
  // without touching the position.
  e.get_matrices(m, inv);
  expect_matrix(m, plain);
  expect_matrix(inv, plain_inv);
  EXPECT_EQ(e.position, orvex::vec_t(10, 0, 5));
}

TEST(game_entity_test, the_three_fields_are_set_by_name_and_chain_to_the_engine_records) {
  game_entity_t e;
  EXPECT_TRUE(e.set_field("volume", "0.25"));
  EXPECT_TRUE(e.set_field("position", "1 -2 3"));
  EXPECT_TRUE(e.set_field("useable", "true"));
  EXPECT_TRUE(e.set_field("name", "crate"));
  // Two numbers are too few for a vector: the call fails and the position set before stays whole.
  EXPECT_FALSE(e.set_field("position", "1 2"));
  EXPECT_EQ(e.volume, 0.25f);
  EXPECT_EQ(e.position, orvex::vec_t(1, -2, 3));
  EXPECT_TRUE(e.useable);
  EXPECT_STREQ(e.get_name(), "crate");
  // The records are linked from the last to the first, with the entity's own three ahead of the
  // inherited id and name.
  const char* chain[] = {"useable", "position", "volume", "id", "name"};
  const evalue_def_t* d = e.get_evalue_root();
  for (const char* name : chain) {
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, name);
    d = d->prev;
  }
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(game_entity_t::evd_volume.me->diff_orig(&game_entity_t::evd_volume, &e, -1));
}

}  // namespace
