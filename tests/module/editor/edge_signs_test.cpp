// Signs of road edges: adding and removing keep every sign index right;
// dragging a sign follows the cursor along the curve.
#include <gtest/gtest.h>

#include "module/editor/network_fixture.h"

namespace {

// Two parallel roads, edges 0 and 1, so that a change to the signs of the first shows in the
// indices held by the second.
class edge_signs_test : public network_test {
 public:
  void SetUp() override {
    network_test::SetUp();
    r0 = road(node(0, 0, 0), node(10000, 0, 0));
    r1 = road(node(0, 0, 5000), node(10000, 0, 5000));
  }
  int32_t sign_of(int32_t edge) { return ctrl.add_edge_sign(&e(edge)); }
  int32_t r0 = -1, r1 = -1;
};

TEST_F(edge_signs_test, adding_in_the_middle_shifts_later_first_signs_and_board_instances) {
  sign_of(r0);
  sign_of(r0);
  sign_of(r1);
  segments.sign_instances = {0, 1, 2};
  // Signs of one road stay in one run, so the new one goes in at 2, after the two of r0. The sign
  // of r1 moves from 2 to 3, and its first_sign and board instance must follow.
  const int32_t s = sign_of(r0);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e(r0).road.first_sign, 0);
  EXPECT_EQ(e(r1).road.first_sign, 3);
  EXPECT_EQ(ctrl.map.sign_array[3].edge, r1);
  EXPECT_EQ(ctrl.map.sign_array[s].edge, r0);
  EXPECT_EQ(ctrl.map.sign_array[s].sign_def, -1);
  EXPECT_EQ(segments.sign_instances, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(faults(), "");
}

TEST_F(edge_signs_test, only_a_road_of_the_map_gets_a_sign) {
  // The template is a road record too, but it lies outside the map's edge array and has no index
  // for a sign to name.
  EXPECT_EQ(ctrl.add_edge_sign(ctrl.template_for(EDGE_ROAD)), -1);
  const int32_t j = prefab(PREFAB_BEND, node(0, 0, 9000));
  EXPECT_EQ(ctrl.add_edge_sign(&e(j)), -1);
  EXPECT_EQ(ctrl.map.sign_array.count(), 0);
}

TEST_F(edge_signs_test, removing_the_second_keeps_the_first_and_the_only_one_clears_it) {
  const int32_t a = sign_of(r0), b = sign_of(r0);
  const int32_t c = sign_of(r1);
  segments.sign_instances = {a, b, c};
  // Indices above the removed 1 drop by one: c goes from 2 to 1, while the instance that stood for
  // b keeps its 1. That is why 1 appears twice.
  ctrl.remove_edge_sign(&e(r0), b);
  EXPECT_EQ(e(r0).road.first_sign, a);
  EXPECT_EQ(e(r1).road.first_sign, 1);
  EXPECT_EQ(segments.sign_instances, (std::vector<int32_t>{0, 1, 1}));
  ctrl.remove_edge_sign(&e(r0), a);
  EXPECT_EQ(e(r0).road.first_sign, -1);
  EXPECT_EQ(e(r1).road.first_sign, 0);
  EXPECT_EQ(faults(), "");
}

TEST_F(edge_signs_test, removing_the_first_of_two_keeps_the_first_sign_on_the_other) {
  const int32_t a = sign_of(r0);
  sign_of(r0);
  // The second sign slides into the freed slot, so first_sign keeps its number but now means the
  // other sign.
  ctrl.remove_edge_sign(&e(r0), a);
  EXPECT_EQ(e(r0).road.first_sign, a);
  EXPECT_EQ(ctrl.map.sign_array.count(), 1);
  EXPECT_EQ(faults(), "");
}

TEST_F(edge_signs_test, a_sign_follows_the_cursor_along_the_road_and_to_its_side) {
  const int32_t s = sign_of(r0);
  ctrl.map.sign_array[s].curve_pos = 0.25f;
  // The road runs along +x: the side plane's normal, tangent x up, is +z.
  const float beside[3] = {7000, 0, 300};
  // 7000 of 10000 along the road gives 0.7, and the 300 along the side normal becomes the offset.
  ctrl.move_sign_to_cursor(s, beside);
  EXPECT_NEAR(ctrl.map.sign_array[s].curve_pos, 0.7f, 0.01f);
  EXPECT_EQ(ctrl.map.sign_array[s].offset, 300);
  // On the left side the offset counts the other way, so the same cursor point gives -300.
  ctrl.map.sign_array[s].selector |= SIGN_LEFT_SIDE;
  ctrl.move_sign_to_cursor(s, beside);
  EXPECT_EQ(ctrl.map.sign_array[s].offset, -300);
  // Past either end the sign keeps both values: an offset taken from z = 100 would be -100, not
  // -300.
  for (float x : {-50.0f, 10050.0f}) {
    const float off[3] = {x, 0, 100};
    ctrl.move_sign_to_cursor(s, off);
    EXPECT_NEAR(ctrl.map.sign_array[s].curve_pos, 0.7f, 0.01f) << x;
    EXPECT_EQ(ctrl.map.sign_array[s].offset, -300) << x;
  }
}

TEST_F(edge_signs_test, deleting_a_road_with_signs_keeps_the_others_indexed) {
  sign_of(r0);
  const int32_t c = sign_of(r1);
  sign_of(r0);
  // r0 holds signs 0 and 1 by now and r1 holds sign 2. Removing the road takes out both of its
  // signs and also renumbers the remaining road to edge 0.
  ctrl.delete_edge(r0);
  EXPECT_EQ(ctrl.map.sign_array.count(), 1);
  EXPECT_EQ(e(0).road.first_sign, 0);
  (void)c;
  EXPECT_EQ(faults(), "");
}

}  // namespace
