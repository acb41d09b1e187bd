// The stamp brush: finding the cell under the cursor, and placing and
// clearing stamps in a road's block of four entries.
#include <gtest/gtest.h>

#include "module/editor/network_fixture.h"
#include "support/log_capture.h"

namespace {

// The terrain materials are 5 on the right and 6 on the left. The brush starts with 9, which
// differs from both, so a placement isn't refused for matching its background.
class edge_stamps_test : public network_test {
 public:
  void SetUp() override {
    network_test::SetUp();
    r = road(node(0, 0, 0), node(10000, 0, 0));
    e(r).road.right.terrain_material = 5;
    e(r).road.left.terrain_material = 6;
    ctrl.tool.brush_edge = r;
    ctrl.tool.brush_stamp = 0;
    ctrl.tool.brush_material = 9;
  }
  // Entries as given; -1 stamps are free.
  void entries(std::vector<stamp_t> list) {
    // Takes a block only once, so a table of cases reuses the same four entries instead of
    // allocating for every row.
    if (e(r).road.first_stamp < 0) e(r).road.first_stamp = ctrl.alloc_stamp_block();
    // Fills all four entries, freeing those the list doesn't name, so nothing is left over from
    // the case before.
    for (int k = 0; k < 4; ++k) entry(k) = k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)] : stamp_t{-1, -1, 0, 0};
  }
  stamp_t& entry(int k) { return ctrl.map.stamp_array[e(r).road.first_stamp + k]; }
  void at(int32_t x, int32_t z) {
    ctrl.tool.brush_cell_x = x;
    ctrl.tool.brush_cell_z = z;
  }
  int32_t r = -1;
};

TEST_F(edge_stamps_test, rectangles_apart_inside_or_overlapping) {
  // The first pair spans one axis and the second pair the other, larger bound first. a and cross
  // meet only at 2 on the first axis, and that touch already counts as overlap.
  const stamp_rect_t a{0, 2, 2, 0}, inner{1, 1, 1, 1}, far{5, 6, 2, 0}, cross{2, 4, 3, 1};
  // The result depends on the argument order: 1 means the first lies within the second, equal ones
  // included, 0 that they overlap otherwise, -1 that they are apart.
  EXPECT_EQ(rect_relation(inner, a), 1);
  EXPECT_EQ(rect_relation(a, a), 1);
  EXPECT_EQ(rect_relation(a, inner), 0);
  EXPECT_EQ(rect_relation(a, far), -1);
  EXPECT_EQ(rect_relation(a, cross), 0);
}

TEST_F(edge_stamps_test, placements_by_the_rules) {
  // after may list fewer than four entries, the rest being expected free. A null error means the
  // placement is accepted.
  struct case_t {
    const char* name;
    std::vector<stamp_t> before;
    int32_t x, z;
    bool clear;
    int32_t material;
    std::vector<stamp_t> after;
    const char* error;
  };
  // The sign of z picks the side: positive is right, negative left, and 0 belongs to neither. So
  // 11, 3 is too close to 10, 2, while 10, -2 and 10, 0 are not. The background check follows the
  // same split, refusing 5 at z = 2 and 6 at z = -2.
  const case_t cases[] = {
      {"too close on one side", {{0, 9, 10, 2}}, 11, 3, false, 9, {{0, 9, 10, 2}}, "Stamps are too close !"},
      {"other side", {{0, 9, 10, 2}}, 10, -2, false, 9, {{0, 9, 10, 2}, {0, 9, 10, -2}}, nullptr},
      {"column 0 never conflicts", {{0, 9, 10, 2}}, 10, 0, false, 9, {{0, 9, 10, 2}, {0, 9, 10, 0}}, nullptr},
      {"the same cell replaces", {{1, 7, 10, 2}}, 10, 2, false, 9, {{0, 9, 10, 2}}, nullptr},
      {"entries 0 to 2 taken elsewhere", {{1, 7, 0, 1}, {1, 7, 20, 1}, {1, 7, 40, 1}}, 60, 1, false, 9,
       {{1, 7, 0, 1}, {1, 7, 20, 1}, {1, 7, 40, 1}, {0, 9, 60, 1}}, nullptr},
      {"clearing takes the free entry 0", {{-1, -1, 0, 0}, {1, 7, 10, 2}}, 10, 2, true, 9,
       {{-1, -1, 0, 0}, {1, 7, 10, 2}}, nullptr},
      {"clearing the cell's entry", {{1, 7, 10, 2}}, 10, 2, true, 9, {}, nullptr},
      {"the right side's own material", {}, 10, 2, false, 5, {}, "This stamp has same material as background !"},
      {"the left side's own material", {}, 10, -2, false, 6, {}, "This stamp has same material as background !"},
  };
  for (const case_t& c : cases) {
    entries(c.before);
    at(c.x, c.z);
    ctrl.tool.brush_material = c.material;
    // A new capture for each case, so a message from an earlier row can't satisfy this one.
    log_capture_t log;
    ctrl.place_stamp(c.clear);
    for (int k = 0; k < 4; ++k) {
      const stamp_t want = k < static_cast<int>(c.after.size()) ? c.after[static_cast<size_t>(k)] : stamp_t{-1, -1, 0, 0};
      EXPECT_EQ(entry(k).stamp_def, want.stamp_def) << c.name << " entry " << k;
      EXPECT_EQ(entry(k).material, want.material) << c.name << " entry " << k;
      // Cells are compared only for used entries, since a freed entry may keep its old cell.
      if (want.stamp_def != -1) {
        EXPECT_EQ(entry(k).cell_x, want.cell_x) << c.name << " entry " << k;
        EXPECT_EQ(entry(k).cell_z, want.cell_z) << c.name << " entry " << k;
      }
    }
    // Checks both ways: the expected error must appear, and where none is expected the word that
    // opens the too-close message must be absent.
    EXPECT_EQ(log.contains(c.error ? c.error : "Stamps"), c.error != nullptr) << c.name << log.text();
  }
}

TEST_F(edge_stamps_test, a_road_without_a_block_gets_one_and_a_terrain_road_none) {
  at(3, 1);
  ctrl.changed = 0;
  ctrl.place_stamp(false);
  // The block is the first one in the map, so it starts at 0. Only its first entry is filled.
  ASSERT_EQ(e(r).road.first_stamp, 0);
  EXPECT_EQ(entry(0).stamp_def, 0);
  EXPECT_EQ(entry(1).stamp_def, -1);
  EXPECT_EQ(ctrl.changed, 1);
  const int32_t t = road(node(0, 0, 9000), node(1000, 0, 9000));
  // The terrain flag alone stops the brush: no block is allocated, and first_stamp stays -1.
  e(t).flags |= EDGE_TERRAIN;
  ctrl.tool.brush_edge = t;
  ctrl.place_stamp(false);
  EXPECT_EQ(e(t).road.first_stamp, -1);
  EXPECT_EQ(faults(), "");
}

TEST_F(edge_stamps_test, the_brush_finds_the_cell_under_the_cursor_and_marks_the_stamps_met) {
  e(r).segment = 2;
  segments.edges[2] = r;
  // Rows every 400 along x; right columns every 100 towards +z, left ones towards -z.
  const float origin[3] = {0, 0, 0};
  // 26 rows of 400 cover the full 10000 of the road, and 9 columns of 100 reach 800 out to each
  // side.
  segments.add_grid(2, 0, 26, 9, origin, 400.0f, 100.0f);
  segments.add_grid(2, 1, 26, 9, origin, 400.0f, -100.0f);
  entries({{1, 7, 0, 1}, {1, 7, 3, -2}});
  e(r).bounds.min[2] = -1000;
  e(r).bounds.max[2] = 1000;
  // 1250 / 400 falls in row 3. 150 to the left falls in the second column, and left columns count
  // negative, which gives cell 3, -2, where entry 1 lies.
  const float left[3] = {1250, 0, -150};
  std::memcpy(ctrl.tool.cursor_point, left, sizeof left);
  ctrl.pick_brush_target();
  ASSERT_EQ(ctrl.tool.brush_valid, 1);
  EXPECT_EQ(ctrl.tool.brush_edge, r);
  EXPECT_EQ(ctrl.tool.brush_cell_x, 3);
  EXPECT_EQ(ctrl.tool.brush_cell_z, -2);
  EXPECT_EQ(ctrl.stamp_marks[0], 1);  // the whole right side was scanned first
  EXPECT_EQ(ctrl.stamp_marks[1], 1);
  // The marked entry also gets its outline: its first corner is at row 3, 3 * 400 = 1200.
  EXPECT_EQ(ctrl.stamp_quads[1][0][0], 1200.0f);
  const float away[3] = {50000, 0, 50000};
  std::memcpy(ctrl.tool.cursor_point, away, sizeof away);
  // A miss must clear the earlier hit, the edge as well as the valid flag, or a click would still
  // act on the old road.
  ctrl.pick_brush_target();
  EXPECT_EQ(ctrl.tool.brush_valid, 0);
  EXPECT_EQ(ctrl.tool.brush_edge, -1);
}

}  // namespace
