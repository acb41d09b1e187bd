// Helper entities: their fields and the box helper's wire drawing.
#include "world/helper_entity.h"

#include <gtest/gtest.h>

#include <array>

#include "world/world_types.h"

namespace {

// Keeps the output record together with the arrays it writes into: room for 32 points and 2 prims,
// both counts starting at 0. Since out points into this same object, a copy would still write to
// the original's arrays.
struct drawing_t {
  float points[32][3] = {};
  edit_prim_t prims[2] = {};
  edit_draw_t out{points, 32, 0, prims, 2, 0};
};

}  // namespace

TEST(helper_entity, a_new_box_helper_is_a_dummy_box_of_a_metre) {
  box_helper_t b;
  EXPECT_STREQ(b.get_default_name(), "dummy_box");
  EXPECT_TRUE(b.flags & ENT_F_HELPER);
  EXPECT_FLOAT_EQ(b.size.x, 100.0f);
  EXPECT_FLOAT_EQ(b.size.y, 100.0f);
  EXPECT_FLOAT_EQ(b.size.z, 100.0f);
  EXPECT_TRUE(b.text.empty());
  EXPECT_FLOAT_EQ(b.draw_color.y, 128.0f);
  // The field list is walked backwards through prev, so the field declared last comes first. After
  // position the chain must run on into the base entity's evd_rid.
  const char* order[] = {"text", "draw_color", "size", "position"};
  const evalue_def_t* d = b.get_evalue_root();
  for (const char* name : order) {
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, name);
    d = d->prev;
  }
  EXPECT_EQ(d, &entity_t::evd_rid);
  ASSERT_TRUE(b.set_field("text", "a gate"));
  EXPECT_EQ(b.text, "a gate");
  helper_t h;
  EXPECT_STREQ(h.get_default_name(), "helper");
  EXPECT_FLOAT_EQ(h.size.x, 0.0f);
  int count = 0;
  const world_class_row_t* rows = world_class_table(&count);
  ASSERT_STREQ(rows[7].type_name, "helpers.box_helper");
  ASSERT_NE(rows[7].record, nullptr);
  EXPECT_EQ(rows[7].record->size1, 0u);
  EXPECT_EQ(rows[7].record->size2, sizeof(box_helper_t));
}

TEST(helper_entity, the_wire_box_runs_its_twelve_edges_between_the_corners) {
  box_helper_t b;
  b.size = {2.0f, 4.0f, 6.0f};
  drawing_t d;
  ASSERT_EQ(b.edit_draw(&d.out), 1);
  ASSERT_EQ(d.out.prim_count, 1);
  EXPECT_EQ(d.prims[0].kind, 1);
  EXPECT_EQ(d.prims[0].first, 0);
  EXPECT_EQ(d.prims[0].count, 12);
  // Twelve edges take two points apiece, 24 in all, because corners are repeated and not shared
  // between edges.
  ASSERT_EQ(d.out.point_count, 24);
  // Corner i is on the plus side of each axis whose bit is set.
  auto corner = [](int i) {
    // Half of the size 2, 4, 6 goes to either side of the centre. Corner 5 has bits 0 and 2 set,
    // which gives (1, -2, 3).
    return std::array<float, 3>{i & 1 ? 1.0f : -1.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 3.0f : -3.0f};
  };
  // The first four edges go round the minus z face, the next four round the plus z face, and the
  // last four join them. The direction counts too: the first joining edge runs from 4 to 0, the
  // others from minus to plus.
  const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                            {7, 6}, {6, 4}, {4, 0}, {1, 5}, {2, 6}, {3, 7}};
  for (int e = 0; e < 12; ++e)
    for (int end = 0; end < 2; ++end)
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(d.points[2 * e + end][axis], corner(edges[e][end])[axis]) << e << " " << end;
  // Moved, the box moves with its position.
  b.position = {10.0f, 0.0f, 0.0f};
  drawing_t moved;
  ASSERT_EQ(b.edit_draw(&moved.out), 1);
  // Corner 0 lies at x = -1 about the centre, so a position of 10 puts it at 9.
  EXPECT_FLOAT_EQ(moved.points[0][0], 9.0f);
  // No room: nothing drawn.
  drawing_t full;
  // One point short of the 24 needed. The draw has to refuse before it writes anything, leaving no
  // part of a box behind.
  full.out.max_points = 23;
  EXPECT_EQ(b.edit_draw(&full.out), 0);
  EXPECT_EQ(full.out.point_count, 0);
}

TEST(helper_entity, each_colour_channel_stays_within_its_byte) {
  struct row_t {
    float r, g, b;
    uint32_t word;
  };
  // Red sits in the lowest byte and the top byte stays 0. Channels are cut to 0..1 before scaling,
  // so 128 gives FF and -3 gives 00. 0.5 * 255 = 127.5 rounds up to 80 hex, and 0.2 * 255 = 51 is
  // 33 hex.
  for (const row_t& r : {row_t{128, 128, 128, 0xFFFFFF}, row_t{1, 0, 0, 0x0000FF}, row_t{0, 0.5f, 1, 0xFF8000},
                         row_t{-3, 0.2f, 0, 0x003300}}) {
    box_helper_t b;
    b.draw_color = {r.r, r.g, r.b};
    EXPECT_EQ(b.color_word(), r.word) << r.r << " " << r.g << " " << r.b;
    drawing_t d;
    ASSERT_EQ(b.edit_draw(&d.out), 1);
    EXPECT_EQ(d.prims[0].color, r.word);
  }
}
