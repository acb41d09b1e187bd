// Decal entities over a synthetic geom: the projected rectangle and its clip
// box, the capacity of a piece, the two frames of the wrap types, the plain
// decal's plane test, and the removal of pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/vec_math.h"
#include "support/log_capture.h"
#include "world/decal_entity.h"
#include "world/decal_placement.h"
#include "world/physproc.h"
#include "world/world_types.h"
#include "world_fixture.h"

namespace {

// Fixture that owns one geom and the decals made on it. A test adds triangles, calls build, makes
// a decal and wraps it around a contact; the pieces laid are then read through pieces_of and span.
class decal_entity_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    // Decals are created by type name, so both classes are registered before the test body runs.
    entity_register(&decal_wrap_record);
    entity_register(&decal_plain_record);
    geo = new tri_geo_t;
  }
  void TearDown() override {
    // The decals go before the geom, because their pieces hold references to it. After that the
    // count of placement users must be back at zero, which shows that each successful init was
    // matched by a destroy.
    for (decal_wrap_t* d : made) {
      d->destroy(0);
      entity_delete(d);
    }
    geo->release();
    EXPECT_EQ(decal_placement_users(), 0);
    vx_entity_classes_reset();
    world_test::TearDown();
  }
  decal_wrap_t* make(const char* type, float xs, float ys, uint32_t wrap_type = 0, uint32_t max_points = 72) {
    // Gives null for an entity that is not a decal_wrap_t; the plain decal passes, as it derives
    // from that class.
    auto* d = dynamic_cast<decal_wrap_t*>(entity_create(type));
    if (!d) return nullptr;
    // Recorded before init, so that TearDown also cleans up a decal whose init failed.
    made.push_back(d);
    d->x_scale = xs;
    d->y_scale = ys;
    d->wrap_type = wrap_type;
    // The fields are set before init because init already checks max_points.
    d->max_points = max_points;
    EXPECT_EQ(d->init(0), 0);
    return d;
  }
  // A downward contact at p on the geom (item: the triangle hit, for the plain decal).
  cd_contact_t contact_at(float x, float y, float z, uint32_t item = 0) {
    cd_contact_t c;
    // The reset comes first: it gives the fields not set below their values.
    contact_reset(c);
    c.geom = geo;
    c.point[0] = x, c.point[1] = y, c.point[2] = z;
    c.direction[0] = 0, c.direction[1] = -1, c.direction[2] = 0;
    c.item = item;
    return c;
  }
  // Keeps the order of the list, so comparing two results also compares the order. The pointers
  // refer to the decal's own pieces and are of use only until those are removed.
  static std::vector<decal_piece_t*> pieces_of(const decal_wrap_t* d) {
    std::vector<decal_piece_t*> out;
    for (decal_piece_t& p : d->piece_list()) out.push_back(&p);
    return out;
  }
  // The extent of a piece's vertices along an axis.
  static std::pair<float, float> span(const decal_piece_t* p, int axis) {
    // The limits start inverted so that the first vertex sets both; a piece without vertices would
    // return them inverted.
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (uint32_t i = 0; i < p->vertex_count; ++i) {
      lo = std::min(lo, p->vertices[3 * i + axis]);
      hi = std::max(hi, p->vertices[3 * i + axis]);
    }
    return {lo, hi};
  }

  tri_geo_t* geo = nullptr;
  std::vector<decal_wrap_t*> made;
};

TEST_F(decal_entity_test, without_params_the_rectangle_is_x_by_y_scale_and_the_depth_the_larger) {
  geo->add_floor(0.0f, -1000.0f, 1000.0f);
  geo->add_floor(-150.0f, -1000.0f, 1000.0f);  // within a depth of 200, not of 100
  geo->build();
  // The box reaches 100 along x and 200 along z to either side of the contact. The depth comes
  // from the larger scale, 400, so it reaches 200 up and down.
  decal_wrap_t* d = make("decals.wrap", 200.0f, 400.0f);
  ASSERT_TRUE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  const auto pieces = pieces_of(d);
  ASSERT_EQ(pieces.size(), 1u);
  const decal_piece_t* p = pieces[0];
  EXPECT_EQ(span(p, 0), std::make_pair(-100.0f, 100.0f));
  EXPECT_EQ(span(p, 2), std::make_pair(-200.0f, 200.0f));
  EXPECT_EQ(span(p, 1), std::make_pair(-150.0f, 0.0f)) << "the lower floor lies within the depth of 200";
  EXPECT_EQ(p->geom, geo);
  EXPECT_EQ(geo->refs, 2u) << "the piece holds the geom";
  EXPECT_EQ(p->index_count % 3, 0u);
  for (uint32_t i = 0; i < p->vertex_count; ++i) {
    const float* uv = p->uvs + 2 * i;
    // Clipped vertices lie right on the border of the rectangle, where rounding can push u
    // slightly past 0 or 1.
    EXPECT_GE(uv[0], -1e-5f);
    EXPECT_LE(uv[0], 1.0f + 1e-5f);
    EXPECT_EQ(p->colours[i], 0xFFFFFFFFu);
  }
  // The life stays at -1 while the decal has pieces; remove_pieces changes it when the last one
  // goes.
  EXPECT_FLOAT_EQ(d->life, -1.0f);
}

TEST_F(decal_entity_test, nothing_within_reach_or_within_the_box_lays_no_piece) {
  geo->add({{5000, 0, 5000}, {5000, 0, 5100}, {5100, 0, 5000}});  // far from the contact
  geo->add({{120, 0, 0}, {120, 0, 30}, {140, 0, 0}});            // in the query box, outside the clip box
  geo->build();
  decal_wrap_t* d = make("decals.wrap", 200.0f, 200.0f);
  EXPECT_FALSE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_TRUE(d->piece_list().empty());
  // Only the fixture's own reference is left: a wrap that lays nothing must not keep one.
  EXPECT_EQ(geo->refs, 1u);
}

TEST_F(decal_entity_test, a_triangle_cut_by_two_box_planes_adds_a_fan_of_five_points) {
  // The box cuts at x = 100 and z = 100 while the long side is x + z = 160. That leaves (0, 0),
  // (0, 100), (60, 100), (100, 60) and (100, 0) in x and z.
  geo->add({{0, 0, 0}, {0, 0, 160}, {160, 0, 0}});
  geo->build();
  decal_wrap_t* d = make("decals.wrap", 200.0f, 200.0f);
  ASSERT_TRUE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  const decal_piece_t* p = pieces_of(d)[0];
  EXPECT_EQ(p->vertex_count, 5u);
  EXPECT_EQ(p->index_count, 9u);
  // Each triangle of the fan starts at point 0, so five points give three triangles and nine
  // indices.
  EXPECT_EQ(std::vector<uint16_t>(p->indices, p->indices + 9), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(span(p, 0).second, 100.0f);
  EXPECT_EQ(span(p, 2).second, 100.0f);
}

TEST_F(decal_entity_test, a_piece_grows_to_two_points_short_of_max_points) {
  // Each triangle clips to five points: fourteen fill a piece of 72 to 70.
  for (int i = 0; i < 20; ++i) geo->add({{0, -float(i), 0}, {0, -float(i), 160}, {160, -float(i), 0}});
  geo->build();
  decal_wrap_t* wide = make("decals.wrap", 200.0f, 200.0f);
  // Twenty triangles of five points would need 100, more than the piece can take, and wrap still
  // reports success.
  ASSERT_TRUE(wide->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_EQ(pieces_of(wide)[0]->vertex_count, 70u);
  // At a scale of 400 the box reaches 200, past the triangles' 160, so they stay whole with three
  // points each. A capacity of 8 leaves room for 6.
  decal_wrap_t* small = make("decals.wrap", 400.0f, 400.0f, 0, 8);
  ASSERT_TRUE(small->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_EQ(pieces_of(small)[0]->vertex_count, 6u) << "two whole triangles, then no room";
}

TEST_F(decal_entity_test, wrap_type_one_follows_a_fold_and_zero_projects_straight) {
  // Flat ground for x < 0. It shares the edge at x = 0 with the slope, which is the fold the decal
  // has to follow.
  geo->add({{-500, 0, -500}, {-500, 0, 500}, {0, 0, -500}});
  geo->add({{0, 0, -500}, {-500, 0, 500}, {0, 0, 500}});
  // Down at 45 degrees for x > 0, facing up and out.
  geo->add({{0, 0, -500}, {0, 0, 500}, {500, -500, -500}});
  geo->add({{500, -500, -500}, {0, 0, 500}, {500, -500, 500}});
  geo->build();
  decal_wrap_t* straight = make("decals.wrap", 200.0f, 200.0f, 0);
  decal_wrap_t* follow = make("decals.wrap", 200.0f, 200.0f, 1);
  ASSERT_TRUE(straight->wrap(contact_at(0, 0, 0), nullptr, false));
  ASSERT_TRUE(follow->wrap(contact_at(0, 0, 0), nullptr, false));
  const decal_piece_t* s = pieces_of(straight)[0];
  const decal_piece_t* f = pieces_of(follow)[0];
  // At x = 100 the slope has dropped by 100, so a straight projection stretches the decal along
  // it.
  EXPECT_NEAR(span(s, 0).second, 100.0f, 1e-3f) << "the box's x, straight down";
  EXPECT_NEAR(span(s, 1).first, -100.0f, 1e-3f);
  // Here the 100 units are measured on the surface: at 45 degrees they cover about 70.7 in x and
  // 70.7 down.
  EXPECT_NEAR(span(f, 0).second, 100.0f / std::sqrt(2.0f), 1e-2f) << "100 along the slope";
  EXPECT_NEAR(span(f, 1).first, -100.0f / std::sqrt(2.0f), 1e-2f);
  EXPECT_NEAR(span(f, 0).first, -100.0f, 1e-3f);
}

TEST_F(decal_entity_test, the_plain_decal_keeps_the_triangles_of_the_plane_hit) {
  geo->add_floor(0.0f, -1000.0f, 1000.0f);   // items 0, 1: the plane hit
  // Faces the same way and lies within the depth of 100, so only its distance from the plane can
  // rule it out. The slope added next touches the plane but faces another way.
  geo->add_floor(-20.0f, -1000.0f, 1000.0f);  // parallel, lower
  geo->add({{0, 0, -500}, {0, 0, 500}, {500, -500, -500}});
  geo->build();
  decal_wrap_t* d = make("decals.plain", 200.0f, 200.0f);
  ASSERT_TRUE(d->wrap(contact_at(0, 0, 0, 0), nullptr, false));
  const decal_piece_t* p = pieces_of(d)[0];
  // No height but 0 shows that neither the lower floor nor the slope got in.
  EXPECT_EQ(span(p, 1), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(span(p, 0), std::make_pair(-100.0f, 100.0f));
}

TEST_F(decal_entity_test, remove_pieces_takes_the_oldest_not_kept_and_the_last_expires) {
  geo->add_floor(0.0f, -1000.0f, 1000.0f);
  geo->build();
  decal_wrap_t* kept = make("decals.wrap", 100.0f, 100.0f);
  ASSERT_TRUE(kept->wrap(contact_at(0, 0, 0), nullptr, true));
  ASSERT_TRUE(kept->wrap(contact_at(300, 0, 0), nullptr, true));
  const auto before = pieces_of(kept);
  // False means that nothing was removed; kept pieces are skipped even when no other piece is left
  // to take.
  EXPECT_FALSE(kept->remove_pieces(1));
  EXPECT_EQ(pieces_of(kept), before) << "all kept: nothing changes, not even the order";
  EXPECT_FLOAT_EQ(kept->life, -1.0f);

  decal_wrap_t* d = make("decals.wrap", 100.0f, 100.0f);
  ASSERT_TRUE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  ASSERT_TRUE(d->wrap(contact_at(300, 0, 0), nullptr, true));
  ASSERT_TRUE(d->wrap(contact_at(-300, 0, 0), nullptr, false));
  // Takes the first and the third piece and passes over the kept one between them.
  EXPECT_TRUE(d->remove_pieces(2));
  ASSERT_EQ(pieces_of(d).size(), 1u);
  EXPECT_TRUE(pieces_of(d)[0]->keep);
  EXPECT_FALSE(d->remove_pieces(1));
  EXPECT_FLOAT_EQ(d->life, -1.0f);
  // The flag is read at each removal, so clearing it makes a piece that was laid as kept
  // removable.
  pieces_of(d)[0]->keep = false;
  EXPECT_TRUE(d->remove_pieces(1));
  EXPECT_FLOAT_EQ(d->life, 3.0f) << "the last piece gone: the decal expires";
  // The fixture's reference and the two pieces of the first decal make 3.
  EXPECT_EQ(geo->refs, 3u) << "only the kept decal's pieces hold the geom";
}

TEST_F(decal_entity_test, zero_or_infinite_scales_and_bad_max_points_are_refused_with_a_line) {
  geo->add_floor(0.0f, -1000.0f, 1000.0f);
  geo->build();
  // Init accepts a zero scale, since make expects it to succeed; the refusal comes from wrap.
  decal_wrap_t* d = make("decals.wrap", 0.0f, 100.0f);
  log_capture_t log;
  EXPECT_FALSE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_FALSE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_EQ(log.lines().size(), 1u) << "once per decal\n" << log.text();
  // Wrap looks at the scales on each call, so a decal that was already set up can still be
  // refused.
  d->x_scale = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(d->wrap(contact_at(0, 0, 0), nullptr, false));
  EXPECT_TRUE(d->piece_list().empty());

  // Two points cannot hold even one triangle.
  for (uint32_t bad : {2u, 21846u}) {
    // Not created through make, which expects init to succeed and would leave the clean-up to
    // TearDown. The loop destroys and deletes the entity itself.
    auto* e = dynamic_cast<decal_wrap_t*>(entity_create("decals.wrap"));
    ASSERT_NE(e, nullptr);
    e->max_points = bad;
    log.clear();
    EXPECT_NE(e->init(0), 0) << bad;
    EXPECT_TRUE(log.contains("\"max_points\"")) << log.text();
    e->destroy(0);
    // The one user is the first decal, whose init succeeded. Destroy must not lower the count for
    // an init that failed.
    EXPECT_EQ(decal_placement_users(), 1) << "a refused decal gives back no use it did not take";
    entity_delete(e);
  }
}

TEST_F(decal_entity_test, clipping_checks_the_capacity_while_it_writes) {
  // A square cut by a plane through two corners' middle makes five points.
  float square[7 * 3] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1};
  float copy[7 * 3];
  std::copy(std::begin(square), std::end(square), copy);
  bool clipped = false;
  // The cut at x = 0 keeps two corners and adds two points on the plane, so the count stays 4 and
  // only the flag tells that something was cut.
  EXPECT_EQ(clip_polygon_at_plane(0, 0.0f, false, 4, copy, 7, &clipped), 4);
  EXPECT_TRUE(clipped);
  std::copy(std::begin(square), std::end(square), copy);
  clipped = false;
  // With false as the third argument the side of larger x is kept: the square is inside a plane at
  // -5 and outside one at 5.
  EXPECT_EQ(clip_polygon_at_plane(0, -5.0f, false, 4, copy, 6, &clipped), 4) << "wholly inside";
  EXPECT_FALSE(clipped);
  std::copy(std::begin(square), std::end(square), copy);
  // Zero is returned for lack of room as well as for a polygon wholly outside, so the count alone
  // does not tell them apart. The last argument may be null.
  EXPECT_EQ(clip_polygon_at_plane(0, -5.0f, false, 4, copy, 5, nullptr), 0) << "four need a capacity of six";
  EXPECT_EQ(std::vector<float>(copy, copy + 12), std::vector<float>(square, square + 12)) << "nothing written";
  EXPECT_EQ(clip_polygon_at_plane(0, 5.0f, false, 4, copy, 7, nullptr), 0) << "wholly outside";
  // Cuts the diagonal from (-1, 0, -1) to (1, 0, 1) from both ends. The points must be exactly
  // equal, or polygons that share an edge in opposite directions could come apart at the cut.
  const orvex::vec_t a = clip_segment_at_plane(square, square + 6, 0, 0.0f);
  const orvex::vec_t b = clip_segment_at_plane(square + 6, square, 0, 0.0f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, orvex::vec_t(0, 0, 0));
}

}  // namespace
