// Terrain edges: the grid's profile, noise and transition, its indices,
// vegetation rows and the seam shared with a terrain neighbour.
#include <algorithm>
#include <cmath>

#include "base/geom_category.h"
#include "base/light_values.h"
#include "collision_rays.h"
#include "segment_fixture.h"

namespace {

// The tests build whole terrain segments from edges in the map and read the finished vertex
// arrays, sprites and collision geoms back. The tables hold round numbers, so a grid vertex can be
// worked out from its row and column. Edges are linked to their nodes, which lets a build take a
// neighbour's profile or seam into account. The tables must be made before the first build, and
// the railing model stays the fixture's property throughout.
class terrain_test : public segment_test {
 protected:
  // Two profiles (steps 500, heights 100 a column and 1000 a column), one
  // terrain material, two vegetation looks.
  resource_server_t& terrain_tables() {
    server = std::make_unique<resource_server_t>();
    resource_server_t& s = *server;
    s.counts[RS_TERRAIN_PROFILES] = 2;
    s.counts[RS_TERRAIN_MATERIALS] = 1;
    s.counts[RS_VEGETATION_LOOKS] = 1;
    s.counts[RS_RAILING_LOOKS] = 1;
    s.counts[RS_RAILING_MODELS] = 1;
    EXPECT_TRUE(s.carve_tables(0));
    for (int p = 0; p < 2; ++p)
      for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
        // Steps are widths that add up across the grid, while heights are absolute: column 3 of
        // profile 0 lies 1500 out and 300 up.
        s.terrain_profiles[p].steps[m] = 500;
        s.terrain_profiles[p].heights[m] = p == 0 ? 100.0f * (m + 1) : 1000.0f * (m + 1);
      }
    vegetation_look_t& v = s.vegetation_looks[0];
    v.across_start = 0;
    // Far wider than the grids built here, so it is the grid's own width that ends a row of
    // sprites.
    v.across_end = 1e6f;
    v.across_spacing = 400;
    v.along_spacing = 100;  // below one step: still one row a cross-section
    v.variants = 1;
    s.railing_models[0] = railing.model;
    s.railing_looks[0].model = 0;
    s.railing_looks[0].flags = 0x01;
    ctrl->resource_server = server.get();
    return s;
  }
  void TearDown() override {
    // The pieces are the fixture's: nothing for the unload to free.
    if (server) server->railing_models[0] = railing_model_t{};
    // This runs last, because the unload must already find the blanked model.
    segment_test::TearDown();
  }
  railing_fixture_t railing;
  // A terrain edge along +z from z0 of length L.
  int32_t terrain_edge(float z0, float L, int q, uint32_t flags = 0, int16_t profile = 0, int16_t veg = -1) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_ROAD;
    e.flags = EDGE_TERRAIN | flags;
    // -1 marks the edge as not built; the seam test stores a slot number here once a segment
    // exists.
    e.segment = -1;
    e.nodes[0] = node(0, 0, z0);
    e.nodes[1] = node(0, 0, z0 + L);
    e.road.length = L;
    e.road.right = {-1, 0, -1, 0, 0, 0, static_cast<int16_t>(q), profile, 1.0f, veg, 0, 0};
    e.road.left = e.road.right;
    // With no quads on the left, the right side alone makes a grid, which is why a single terrain
    // piece is expected below.
    e.road.left.quad_count = 0;
    // An edge is the forward one of its start node and the backward one of its end node, so a node
    // where two edges meet names both.
    ctrl->map.node_array[e.nodes[0]].forward_edge = i;
    ctrl->map.node_array[e.nodes[1]].backward_edge = i;
    return i;
  }
  edge_t& edge(int32_t i) { return ctrl->map.edge_array[i]; }
  // Vertex c across in cross-section i, three floats each. The first word is the vertices in a
  // row, so with 4 quads grid(s, 3, 1) is vertex 3 * 5 + 1 = 16, at float 48. It needs a built
  // segment and checks no range.
  static const float* grid(const segment_t& s, int32_t i, int32_t c) {
    return s.part_positions[13] + (i * (s.gen_words[0]) + c) * 3;
  }
};

TEST_F(terrain_test, a_terrain_edge_shorter_than_200_builds_nothing) {
  terrain_tables();
  const int32_t e = terrain_edge(0, 199, 4);
  segment_t& s = fresh();
  EXPECT_FALSE(s.build(ctrl.get(), &edge(e), false));
  EXPECT_EQ(s.geometry, nullptr);
  // The kind is set even though the build gives up.
  EXPECT_EQ(s.kind, SEGMENT_TERRAIN);
}

TEST_F(terrain_test, the_grid_follows_the_profile_with_noise_from_column_1_and_every_index_in_range) {
  terrain_tables();
  // The flag switches the noise off: the pass with 0 expects up to the full noise term, the other
  // the bare profile.
  for (uint32_t noise : {0u, uint32_t{EDGE_NOISE_RIGHT_0}}) {
    const int32_t e = terrain_edge(0, 4000, 4, noise);
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    // 4000 units make 10 steps of 400, hence 11 cross-sections; 4 quads across need 5 vertices in
    // each.
    EXPECT_EQ(s.gen_count, 10);
    EXPECT_EQ(s.gen_words[0], 5);
    EXPECT_EQ(s.part_vertex_counts[13], 5 * 11);
    EXPECT_EQ(s.piece_count, 1);
    EXPECT_EQ(s.piece_index_counts[0], 6 * 4 * 10);
    for (int32_t k = 0; k < s.piece_index_counts[0]; ++k) ASSERT_LT(s.piece_indices[0][k], s.part_vertex_counts[13]);
    // Column 0 is the curve, column c lies 500 c to the right (-x for +z) at height 100 c plus noise.
    EXPECT_FLOAT_EQ(grid(s, 3, 0)[1], 0.0f);
    const float* c1 = grid(s, 3, 1);
    EXPECT_NEAR(c1[0], -500.0f, 1e-2);
    // The table is 256 by 256 and indexed by x and z, rounded and cut to their low 8 bits. The
    // cast goes through a signed integer because converting a negative float straight to unsigned
    // is undefined. An x of -500 wraps to 12, since -500 + 512 = 12.
    const float n = value_noise_tables.table_a[(static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(c1[0]))) & 255) * 256 +
                                                (static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(c1[2]))) & 255)];
    EXPECT_NEAR(c1[1], 100.0f + (noise ? 0.0f : 150.0f * n), 1e-3) << noise;
    // Normals point up, their length the shade.
    EXPECT_GT(s.part_normals[13][3 * 12 + 1], 0.0f);
    segment.reset();
  }
}

TEST_F(terrain_test, a_16_step_start_transition_on_a_10_step_edge_ends_at_10_16) {
  terrain_tables();
  // This edge is never built, so the transition must take its profile from the edge record. Both
  // edges have their noise off to keep the heights exact.
  const int32_t first = terrain_edge(0, 4000, 2, EDGE_NOISE_RIGHT_0, 1);
  const int32_t second = terrain_edge(4000, 4000, 2, EDGE_NOISE_RIGHT_0, 0);
  (void)first;
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(second), false));
  // Column 1's height: from the previous profile (1000) towards the own (100).
  EXPECT_FLOAT_EQ(grid(s, 0, 1)[1], 1000.0f);
  // The edge runs out after 10 of the 16 steps, so the height stops at 1000 - 900 * 0.625 = 437.5
  // and does not reach 100.
  EXPECT_FLOAT_EQ(grid(s, 10, 1)[1], 1000.0f + (100.0f - 1000.0f) * 10.0f / 16.0f);
}

TEST_F(terrain_test, vegetation_makes_one_row_a_cross_section_and_none_with_a_spacing_of_0) {
  resource_server_t& rs = terrain_tables();
  const int32_t e = terrain_edge(0, 4000, 2, 0, 0, 0);
  segment_t& s = fresh();
  // A step is 400 long and the spacing 100, yet each step gets one row rather than four.
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  // Ten rows behind the ten cross-sections past the first; columns 500 wide,
  // sprites every 400 across: x = 0, 400, 800 below 1000.
  EXPECT_EQ(s.sprites.count(), 10 * 3);
  // A sprite is listed twice, by its segment and by the server; releasing the segment must empty
  // the server's store as well.
  EXPECT_EQ(rs.active_sprites.count(), 10 * 3);
  for (sprite_instance_t* sp : s.sprites) {
    EXPECT_EQ(sp->word, vegetation_light_colour);
    EXPECT_GT(sp->normal[1], 0.0f);
  }
  s.release(ctrl.get());
  EXPECT_EQ(rs.sprite_store.count(), 0);
  // A spacing of 0 means no rows; stepping by it would never get to the end.
  rs.vegetation_looks[0].along_spacing = 0;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  EXPECT_EQ(s.sprites.count(), 0);
  // A profile of no width: zero-width columns, no sprites, no division by zero.
  rs.vegetation_looks[0].along_spacing = 100;
  for (float& w : rs.terrain_profiles[0].steps) w = 0;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  EXPECT_EQ(s.sprites.count(), 0);
  // Zero-width quads have no area, so their normals have no length, and dividing by that length
  // would give NaN.
  for (int32_t v = 0; v < s.part_vertex_counts[13] * 3; ++v) ASSERT_TRUE(std::isfinite(s.part_normals[13][v]));
}

TEST_F(terrain_test, two_terrain_edges_share_their_seam_whichever_is_built_last) {
  terrain_tables();
  const int32_t a = terrain_edge(0, 4000, 3);
  const int32_t b = terrain_edge(4000, 4000, 3);
  for (bool a_first : {true, false}) {
    ctrl->segments = nullptr;
    // Two cache slots, as the streaming holds them.
    segment_t slots[2];
    // The controller points into a local array, so it is reset before the array ends with the
    // pass.
    ctrl->segments = slots;
    ctrl->segment_count = 2;
    const int32_t order[2] = {a_first ? a : b, a_first ? b : a};
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(slots[k].build(ctrl.get(), &edge(order[k]), false));
      // Stored after each build, so that the second build can find the first segment through its
      // edge and agree with it on the seam.
      edge(order[k]).segment = k;
    }
    // From here sa belongs to edge a and sb to edge b, whichever slot they were built in.
    const segment_t& sa = slots[a_first ? 0 : 1];
    const segment_t& sb = slots[a_first ? 1 : 0];
    for (int32_t c = 0; c <= 3; ++c) {
      const float* end_of_a = grid(sa, sa.gen_count, c);
      const float* start_of_b = grid(sb, 0, c);
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(end_of_a[k], start_of_b[k]) << a_first << " column " << c;
      // Three quads make 4 vertices a row, and row gen_count is the last. Noise is on, so the
      // slopes on the two sides of the seam differ and equal normals do not come by themselves.
      const float* na = sa.part_normals[13] + (sa.gen_count * 4 + c) * 3;
      const float* nb = sb.part_normals[13] + c * 3;
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(na[k], nb[k]) << a_first << " column " << c;
    }
    for (segment_t& sl : slots) sl.release(ctrl.get());
    // Back to unbuilt, or the next pass would look up slots that are gone.
    edge(a).segment = edge(b).segment = -1;
    ctrl->segments = nullptr;
    ctrl->segment_count = 0;
  }
}

TEST_F(terrain_test, a_railing_bends_one_piece_a_cross_section_into_parts_8_and_11) {
  terrain_tables();
  const int32_t e = terrain_edge(0, 4000, 2);
  edge(e).road.right.railing = 0;
  edge(e).road.right.railing_offset = 300;
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  // Each of the 10 steps gets one copy of the piece, with 4 vertices in part 8, 3 in part 11 and 6
  // indices.
  EXPECT_EQ(s.part_vertex_counts[8], 4 * 10);
  EXPECT_EQ(s.part_vertex_counts[11], 3 * 10);
  EXPECT_EQ(s.gen_words[2], 3 * 10);
  // The railing's indices sit just behind the terrain pieces, at index piece_count, and are not
  // counted in it.
  EXPECT_EQ(s.piece_index_counts[s.piece_count], 6 * 10);
  ASSERT_NE(s.part_protos[8], nullptr);
  EXPECT_EQ(s.part_protos[8]->ipacket, s.piece_index_packets[s.piece_count]);
  for (int32_t k = 0; k < s.piece_index_counts[s.piece_count]; ++k)
    ASSERT_LT(s.piece_indices[s.piece_count][k], s.part_vertex_counts[8]);
  // At the offset to the right of travel along +z; the rotated normals are shaded, not zero.
  EXPECT_NEAR(s.part_positions[8][0], -300, 1e-2);
  // Vertex 4 is the first of the second copy. The sum of the absolute components is 0 just when
  // the whole normal is.
  EXPECT_GT(std::fabs(s.part_normals[8][4 * 3 + 1]) + std::fabs(s.part_normals[8][4 * 3 + 0]) +
                std::fabs(s.part_normals[8][4 * 3 + 2]),
            0.0f);
  // Inverted: on the left of the curve.
  edge(e).flags |= EDGE_INVERT_RAILING_RIGHT;
  // Built again without a release in between; the flag moves the railing from x -300 to 300.
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  EXPECT_NEAR(s.part_positions[8][0], 300, 1e-2);
  s.release(ctrl.get());
}

TEST_F(terrain_test, terrain_collision_is_its_grid_and_only_with_the_third_word_its_railing_mesh) {
  terrain_tables();
  const struct {
    int16_t railing;
    int geoms;
  } cases[] = {{-1, 1}, {0, 2}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t e = terrain_edge(0, 4000, 4);
    edge(e).road.right.railing = c.railing;
    edge(e).road.right.railing_offset = 300;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    // The third word is the railing's vertex count in part 11, and it decides whether
    // build_collision adds a second mesh.
    EXPECT_EQ(s.gen_words[2] != 0, c.railing >= 0);
    dSpaceID space = dHashSpaceCreate(nullptr);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &edge(e), space));
    EXPECT_EQ(dSpaceGetNumGeoms(space), c.geoms) << c.railing;
    EXPECT_EQ(count_category(space, GEOM_TERRAIN), 1);
    EXPECT_EQ(count_category(space, GEOM_STATIC), c.geoms - 1);
    EXPECT_EQ(count_class(space, dTriMeshClass), c.geoms);
    // In a cell of the grid, to the right of travel along +z, within its corners' heights.
    const float* corners[4] = {grid(s, 4, 1), grid(s, 4, 2), grid(s, 5, 1), grid(s, 5, 2)};
    float x = 0, z = 0, lo = 1e9f, hi = -1e9f;
    for (const float* v : corners) {
      x += v[0] / 4, z += v[2] / 4;
      lo = std::min(lo, v[1]), hi = std::max(hi, v[1]);
    }
    const ray_hit_t h = cast_down(space, x, z);
    ASSERT_TRUE(h.hit);
    EXPECT_GE(h.y, lo - 0.5f);
    EXPECT_LE(h.y, hi + 0.5f);
    EXPECT_EQ(h.category, static_cast<uint32_t>(GEOM_TERRAIN));
    // The geoms go before the space does, and the count of 0 shows that none stays behind in it.
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    segment.reset();
    dSpaceDestroy(space);
  }
}

}  // namespace
