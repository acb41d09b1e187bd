/*
 * Tests the base behaviour of collision geoms through a synthetic triangle geom, and the segment
 * test against a single triangle. A geom starts with one reference, lives in the engine allocator
 * and is destroyed by its last release, so a test that makes one ends by releasing it. The node
 * bounds tests then check that a tree's boxes can be refitted after its triangles have moved.
 */
#include "support/log_capture.h"
#include "vx/text.h"
#include "world_fixture.h"

namespace {

using cd_geo_test = world_test;

tri_geo_t* make_geo() {
  tri_geo_t* g = new tri_geo_t;
  EXPECT_NE(g, nullptr);
  return g;
}

TEST_F(cd_geo_test, a_new_geom_has_one_reference_and_the_last_release_destroys_it) {
  // The counter is static and outlives a test, so it is set to zero before the counting starts.
  tri_geo_t::destroyed = 0;
  tri_geo_t* g = make_geo();
  EXPECT_STREQ(g->name, "cd_geo_t");
  for (float p : g->position) EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(g->orientation[0], 1.0f);
  EXPECT_EQ(g->orientation[1] + g->orientation[2] + g->orientation[3], 0.0f);
  EXPECT_EQ(g->refs, 1u);
  EXPECT_EQ(g->reserved_zero(), 0);
  EXPECT_EQ(mem_counter_t::live, 1) << "geoms live in the engine allocator";

  g->add_ref();  // a second holder
  g->release();  // the creator lets go
  EXPECT_EQ(tri_geo_t::destroyed, 0);
  EXPECT_EQ(g->refs, 1u);
  g->release();
  EXPECT_EQ(tri_geo_t::destroyed, 1);
}

TEST_F(cd_geo_test, a_geom_that_cannot_be_allocated_is_null) {
  // The class allocation reports failure by returning null instead of throwing, so the new
  // expression skips the constructor and there is nothing to release.
  mem_counter_t::fail_next = true;
  tri_geo_t* g = new tri_geo_t;
  EXPECT_EQ(g, nullptr);
}

TEST_F(cd_geo_test, log_lines_carry_the_name_and_the_error_tag) {
  log_capture_t log;
  tri_geo_t* g = make_geo();
  g->log_message("loaded %d sectors", 3);
  g->log_error("bad %s", "thing");
  // The prefix is taken from the name at the time of each call, so only the third line carries the
  // new one.
  v_stpncpy(g->name, "map_geo", sizeof g->name);
  EXPECT_FALSE(g->pri_collide(nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], "<cd_geo_t> loaded 3 sectors");
  EXPECT_EQ(log.lines()[1], "<cd_geo_t> \\r*** ERROR ***  bad thing");
  EXPECT_EQ(log.lines()[2], "<map_geo> pri_collide NOT IMPLEMENTED!");
  g->release();
}

TEST_F(cd_geo_test, an_over_long_log_line_is_cut_at_the_buffer) {
  log_capture_t log;
  tri_geo_t* g = make_geo();
  const std::string long_text(20000, 'x');
  g->log_message("%s", long_text.c_str());
  ASSERT_EQ(log.lines().size(), 1u);
  // The prefix with its space takes 11 characters, which leaves 10228 of the 20000 x's.
  EXPECT_EQ(log.lines()[0].size(), 10239u);
  EXPECT_EQ(log.lines()[0].rfind("<cd_geo_t> x", 0), 0u);
  g->release();
}

TEST_F(cd_geo_test, node_bounds_follow_the_items_bottom_up) {
  tri_geo_t* g = make_geo();
  g->add_floor(0, 0, 10);
  g->add_floor(50, 100, 110);
  g->build(1);
  ASSERT_NE(g->root, nullptr);
  // Move the geometry; the tree still holds the old boxes (with margins).
  for (auto& t : g->tris)
    for (auto& v : t.v) v[1] += 5.0f;
  // Null stands for the whole tree: the root is asked for once and given back once.
  g->update_node_bounds(nullptr);
  EXPECT_EQ(g->root_requests, 1);
  EXPECT_EQ(g->releases, 1);
  // Leaves now carry their items' exact boxes, the root their union.
  EXPECT_EQ(g->root->box.min[1], 5.0f);
  // The floors at y = 0 and y = 50 both rose by 5, so the root runs from 5 to 55 with no margin
  // left.
  EXPECT_EQ(g->root->box.max[1], 55.0f);
  EXPECT_EQ(g->root->box.min[0], 0.0f);
  EXPECT_EQ(g->root->box.max[0], 110.0f);
  // Axis 3 is half the sum of x and z: corner (0, 0) gives 0 and corner (110, 110) gives 110.
  EXPECT_EQ(g->root->box.min[3], 0.0f);
  EXPECT_EQ(g->root->box.max[3], 110.0f);
  g->release();
}

TEST_F(cd_geo_test, node_bounds_of_an_empty_leaf_or_a_missing_root) {
  tri_geo_t* g = make_geo();
  g->update_node_bounds(nullptr);  // no root: nothing asked back
  EXPECT_EQ(g->root_requests, 1);
  EXPECT_EQ(g->releases, 0);

  alignas(4) uint8_t leaf[52] = {};
  auto* n = reinterpret_cast<aabb_node_t*>(leaf);
  // A value other than zero in the box shows that the old bounds are overwritten, not merged with
  // the empty ones.
  n->box.min[0] = 1.0f;
  g->update_node_bounds(n);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(n->box.min[i], bounds5_empty_min);
    EXPECT_EQ(n->box.max[i], bounds5_empty_max);
  }
  g->release();
}

TEST(segment_triangle, two_sided_with_edges_and_ends_counting) {
  // The triangle lies in y = 0.
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 10};
  // The hit lies at origin + t * delta with t from 0 to 1, both ends included. From y = 5 with a
  // delta of -10 the plane is met at t = 0.5; with -4.9 it would take t above 1, so that segment
  // misses. The hypotenuse is x + z = 10: (5, 5) is on it and counts, (6, 6) is outside. A segment
  // parallel to the plane misses even when it lies in the triangle.
  struct case_t {
    const char* what;
    float origin[3];
    float delta[3];
    bool hit;
    float t;
  } cases[] = {
      {"down through the inside", {2, 5, 2}, {0, -10, 0}, true, 0.5f},
      {"up through the inside", {2, -5, 2}, {0, 10, 0}, true, 0.5f},
      {"slanted from above", {0, 4, 0}, {4, -8, 4}, true, 0.5f},
      {"on the edge a-b", {5, 5, 0}, {0, -10, 0}, true, 0.5f},
      {"on the edge a-c, from below", {0, -5, 5}, {0, 10, 0}, true, 0.5f},
      {"on the hypotenuse", {5, 5, 5}, {0, -10, 0}, true, 0.5f},
      {"through corner a", {0, 5, 0}, {0, -10, 0}, true, 0.5f},
      {"ends on the triangle", {2, 5, 2}, {0, -5, 0}, true, 1.0f},
      {"starts on the triangle", {2, 0, 2}, {0, -1, 0}, true, 0.0f},
      {"stops short", {2, 5, 2}, {0, -4.9f, 0}, false, 0},
      {"points away", {2, 5, 2}, {0, 10, 0}, false, 0},
      {"outside the hypotenuse", {6, 5, 6}, {0, -10, 0}, false, 0},
      {"outside an edge", {-0.01f, 5, 2}, {0, -10, 0}, false, 0},
      {"parallel, in the plane", {-5, 0, 2}, {20, 0, 0}, false, 0},
      {"parallel, above", {-5, 1, 2}, {20, 0, 0}, false, 0},
  };
  for (const case_t& k : cases) {
    // No hit can give -1, so a t that was never written fails the comparison below.
    float t = -1.0f;
    EXPECT_EQ(segment_triangle_test(a, b, c, k.origin, k.delta, &t), k.hit) << k.what;
    if (k.hit) {
      EXPECT_FLOAT_EQ(t, k.t) << k.what;
    }
  }
}

}  // namespace
