// Map items in the editor: creation with the per-type defaults through the
// Misc Item dialog, moving points with the derived data, raising, deleting.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/dialogs/editor_dialog.h"
#include "module/editor/network_fixture.h"

namespace {

using w32::dialog_script_t;

// Item tests go through create(), which queues the answer to dialog 109 and then calls
// create_misc_item, so a test gets an item carrying the defaults of its type. Tests keep the index
// and fetch the item again through item() after each operation. The map starts empty, so the first
// item made has index 0.
class misc_items_test : public network_test {
 public:
  // A new item of the type at p through the dialog; its index.
  int32_t create(int32_t type, const float p[3], int points_radio = 0) {
    // The answer has to be queued before create_misc_item runs, because the dialog opens inside
    // that call.
    dialog_script_t s(109);
    s.pick(1020, type);
    // With 0 no radio button is clicked and the dialog keeps its own choice.
    if (points_radio) s.click(points_radio);
    w32::answer_dialog(s.ok());
    // The count taken beforehand becomes the index of the new item. If the count has not grown,
    // nothing was made and the result is -1.
    const int32_t before = ctrl.map.item_array.count();
    ctrl.create_misc_item(p);
    return ctrl.map.item_array.count() > before ? before : -1;
  }
  misc_item_t& item(int32_t i) { return ctrl.map.item_array[i]; }
  float span(int32_t i, int axis) { return item(i).bounds.max[axis] - item(i).bounds.min[axis]; }
  // The item on the headquarters live list, as the stream lists it.
  void list(live_list_t& l, int32_t i) {
    int32_t* rec = l.append();
    *rec = i;
    // The link runs both ways: the record holds the item's index and the item points at the
    // record. A deletion has to clear both.
    item(i).list_node = rec;
  }
};

const float origin[3] = {1000, 50, 2000};

TEST_F(misc_items_test, a_four_point_mover_gets_points_1000_apart_and_rates_of_100000) {
  const int32_t m = create(ITEM_MOVER, origin, 1092);
  ASSERT_EQ(m, 0);
  // The masked flags hold the number of segments, one fewer than the points: 3 for four points.
  EXPECT_EQ(item(m).flags & MOVER_SEGMENTS_MASK, 3u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(item(m).points[k][0], 1000.0f + 1000.0f * k);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(item(m).params[k], 100000u) << k;
  EXPECT_EQ(item(m).params[3], 100u);
  // The outer points lie at x 1000 and 4000, so 3000 of the width is their distance and 600 is
  // margin.
  EXPECT_EQ(span(m, 0), 3600.0f);
  // A segment of length 0 gets 0, not a division by zero.
  ctrl.update_misc_item_bounds(m, 1, item(m).points[0], false);
  EXPECT_EQ(item(m).params[0], 0u);
  // Point 1 now lies on point 0, so the second segment runs from 1000 to 3000. Twice the length
  // halves the rate from 100000 to 50000.
  EXPECT_EQ(item(m).params[1], 50000u);
}

TEST_F(misc_items_test, a_new_city_is_a_box_70000_wide_and_40000_high_then_20000_after_a_move) {
  const int32_t c = create(ITEM_CITY, origin);
  ASSERT_GE(c, 0);
  EXPECT_EQ(span(c, 0), 70000.0f);
  EXPECT_EQ(span(c, 1), 40000.0f);
  EXPECT_EQ(span(c, 2), 70000.0f);
  // Creation may already have raised the counter, so it is zeroed to count the move alone.
  ctrl.changed = 0;
  const float q[3] = {5000, 0, 5000};
  ctrl.update_misc_item_bounds(c, 0, q, false);
  EXPECT_EQ(span(c, 0), 70000.0f);
  EXPECT_EQ(span(c, 1), 20000.0f);
  EXPECT_EQ(ctrl.changed, 1);
}

TEST_F(misc_items_test, a_particle_emitter_moves_whole_by_point_0_and_turns_by_point_1) {
  const int32_t p = create(ITEM_PARTICLES, origin);
  ASSERT_GE(p, 0);
  const float q[3] = {2000, 50, 2000};
  ctrl.update_misc_item_bounds(p, 0, q, false);
  // Point 1 keeps its offset of 1000 from point 0: when point 0 goes to x 2000, it follows to
  // 3000.
  EXPECT_EQ(item(p).points[1][0], 3000.0f);
  EXPECT_EQ(span(p, 0), 2000.0f);
  const float r[3] = {2000, 50, 4000};
  ctrl.update_misc_item_bounds(p, 1, r, false);
  EXPECT_EQ(item(p).points[0][0], 2000.0f);
  EXPECT_NEAR(item(p).directions[0][2], 1.0f, 1e-6f);
  // The width is twice the distance between the points: 1000 gave 2000 above, and 2000 gives 4000
  // here.
  EXPECT_EQ(span(p, 0), 4000.0f);
  EXPECT_NE(std::find(segments.calls.begin(), segments.calls.end(), "place item 0"), segments.calls.end());
}

TEST_F(misc_items_test, a_service_place_moves_point_0_whichever_point_is_dragged) {
  const int32_t s = create(ITEM_GAS_STATION, origin);
  ASSERT_GE(s, 0);
  const float q[3] = {7000, 0, 7000};
  ctrl.update_misc_item_bounds(s, 1, q, false);
  EXPECT_EQ(item(s).points[0][0], 7000.0f);
  // Point 1 stays at zero although the call named it.
  EXPECT_EQ(item(s).points[1][0], 0.0f);
  EXPECT_EQ(span(s, 0), 600.0f);
  EXPECT_EQ(ctrl.raise_misc_item(s, 1, 25.6f), 25.6f);
  // The call returns the exact height, while the readout rounds 25.6 to 26.
  EXPECT_EQ(ctrl.item_height_readout, 26);
}

TEST_F(misc_items_test, deleting_an_item_releases_it_and_empties_every_live_list) {
  const int32_t a = create(ITEM_HEADQUARTERS, origin);
  const int32_t b = create(ITEM_HINGE, origin);
  list(ctrl.live_headquarters, a);
  list(ctrl.live_hinges, b);
  ctrl.delete_misc_item(a);
  ASSERT_EQ(ctrl.map.item_array.count(), 1);
  // The hinge had index 1 and moves down to 0, so an index kept in a live list would now name the
  // wrong item. That is why the lists are emptied, including the one the deleted item was not on.
  EXPECT_EQ(item(0).type, ITEM_HINGE);
  EXPECT_EQ(item(0).list_node, nullptr);
  for (int k = 0; k < base_ctrl_t::live_list_count; ++k) EXPECT_TRUE(ctrl.live_list(k)->empty()) << k;
  EXPECT_NE(std::find(segments.calls.begin(), segments.calls.end(), "release item 0"), segments.calls.end());
}

TEST_F(misc_items_test, a_cancelled_creation_makes_nothing) {
  // The type is picked before the cancel, so the pick alone must not create anything.
  w32::answer_dialog(dialog_script_t(109).pick(1020, ITEM_CITY).cancel());
  ctrl.create_misc_item(origin);
  EXPECT_EQ(ctrl.map.item_array.count(), 0);
}

TEST_F(misc_items_test, snapping_takes_the_height_of_the_nearest_cached_edge_plus_200) {
  const int32_t r = road(node(0, 300, 0), node(1000, 0, 0));
  e(r).segment = 1;
  segments.edges[1] = r;
  // The road's end at x 0 is 300 high, and 300 + 200 gives 500.
  EXPECT_EQ(ctrl.ground_height_at(100, 100), 500.0f);
  const int32_t w = create(ITEM_NO_WEATHER, origin);
  const float q[3] = {10, 9999, 10};
  // The last argument turns snapping on, so the height of 9999 passed in is replaced by the ground
  // height.
  ctrl.update_misc_item_bounds(w, 0, q, true);
  EXPECT_EQ(item(w).points[0][1], 500.0f);
  EXPECT_EQ(span(w, 0), 2000.0f);
  segments.edges[1] = -1;
  // With no cached edge left the result is plain 0, without the 200 added.
  EXPECT_EQ(ctrl.ground_height_at(100, 100), 0.0f);
}

TEST_F(misc_items_test, a_cut_plane_keeps_three_lines_through_its_points) {
  const int32_t c = create(ITEM_CUT_PLANE, origin);
  // Each direction holds a line as a, b, c with a * x + b * z + c = 0, so putting a point of the
  // line into it must give 0.
  const float* l = item(c).directions[0];
  // Along x: the line through both points is z = 2000.
  EXPECT_NEAR(l[0] * 5000.0f + l[1] * 2000.0f + l[2], 0.0f, 1e-3f);
  const float* s = item(c).directions[1];
  // The second line passes through point 0 at x 1000, the third through point 1 at x 11000.
  EXPECT_NEAR(s[0] * 1000.0f + s[1] * 2000.0f + s[2], 0.0f, 1e-3f);
  const float* t = item(c).directions[2];
  EXPECT_NEAR(t[0] * 11000.0f + t[1] * 2000.0f + t[2], 0.0f, 1e-3f);
}

}  // namespace

namespace {

TEST_F(misc_items_test, the_whole_map_refresh_measures_every_item_again) {
  const int32_t s = create(ITEM_SKY_SWITCH, origin);
  // The bounds are wiped first, so the 16000 can only come from the refresh.
  bounds5_reset(item(s).bounds);
  ctrl.refresh_whole_map();
  EXPECT_EQ(span(s, 0), 16000.0f);
}

}  // namespace

namespace {

TEST_F(misc_items_test, a_curved_mover_measures_its_segments_along_the_curve) {
  const int32_t m = create(ITEM_MOVER, origin, 1090);
  item(m).flags |= MOVER_CURVED;
  const float q[3] = {3000, 50, 2000};
  ctrl.update_misc_item_bounds(m, 1, q, false);
  EXPECT_NEAR(item(m).directions[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(item(m).directions[1][0], 1.0f, 1e-6f);
  // A curved mover stores the length itself and not a rate: 3000 - 1000 + 1 = 2001.
  EXPECT_EQ(item(m).params[0], 2001u);  // the curve's length starts at 1
}

TEST_F(misc_items_test, a_rate_beyond_its_word_is_clamped) {
  const int32_t m = create(ITEM_MOVER, origin, 1090);
  item(m).params[3] = 65535;
  // The segment must be tiny but not zero, since a length of 0 gives rate 0. At about 0.001 long
  // with params[3] at 65535, the rate lies far above the 32-bit maximum.
  const float q[3] = {origin[0] + 0.001f, origin[1], origin[2]};
  ctrl.update_misc_item_bounds(m, 1, q, false);
  EXPECT_EQ(item(m).params[0], 0xFFFFFFFFu);
}

}  // namespace
