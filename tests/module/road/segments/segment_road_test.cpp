// Road edges on straight curves built in code: step counts, the cross-section
// layout of carriageways, verges, kerbs and markings, the neighbours' ramps,
// transitions, railings and seams, city-crossing signs and turn arrows.
#include <ode/ode.h>

#include <cmath>
#include <vector>

#include "collision_rays.h"
#include "segment_fixture.h"
#include "game/geom_category.h"
#include "vx/render.h"

namespace {

// These values index road_looks, and road_world() fills one entry for each, so a new look here
// also needs a larger RS_ROAD_LOOKS count and a look() call there.
enum : int32_t { LOOK_COUNTRY = 0, LOOK_DIVIDED = 1, LOOK_CITY = 2, LOOK_DIVIDED_WIDE = 3, LOOK_DIVIDED_600 = 4 };

// Each test first calls road_world() to make the resource tables, then lays edges with road_edge()
// and builds them into segments. The neighbour cases change an edge record between builds and
// build again, so what a segment takes from the edges beside it shows up as changed vertex counts
// or positions. Edges meet only through their nodes' forward_edge and backward_edge.
class road_test : public segment_test {
 protected:
  resource_server_t& road_world() {
    // The fixture owns the server and ctrl gets only a raw pointer to it at the end, so it has to
    // stay alive while anything is built or released.
    server = std::make_unique<resource_server_t>();
    resource_server_t& s = *server;
    // The counts go in before carve_tables(), and table entries are written only after it. Several
    // tests depend on the sizes: material 12 and prefab 30 have to exist, while look 99 and
    // material 40 must fall outside.
    s.counts[RS_ROAD_LOOKS] = 5;
    s.counts[RS_ROAD_MATERIALS] = 13;
    s.counts[RS_SIDEWALK_MATERIALS] = 1;
    s.counts[RS_TERRAIN_MATERIALS] = 2;
    s.counts[RS_TERRAIN_PROFILES] = 1;
    s.counts[RS_RAILING_LOOKS] = 1;
    s.counts[RS_RAILING_MODELS] = 1;
    s.counts[RS_SIGNS] = 50;
    s.counts[RS_SIGN_MODELS] = 1;
    s.counts[RS_PREFABS] = 31;
    s.counts[RS_PREFAB_LOOKS] = 2;
    s.counts[RS_ROAD_PROPS] = 2;
    s.counts[RS_VEGETATION_LOOKS] = 1;
    s.counts[RS_ROAD_MODELS] = 1;
    EXPECT_TRUE(s.carve_tables(0));
    vegetation_look_t& v = s.vegetation_looks[0];
    v.across_start = 100;
    v.across_end = 1e6f;
    v.across_spacing = 700;
    v.along_spacing = 300;
    v.variants = 1;
    // dims[1] is the distance from the centre to a carriageway's inner edge and dims[0] its width
    // from there. LOOK_DIVIDED with 750 and 400 gives 400 .. 1150 on either side; LOOK_COUNTRY
    // with 350 and 0 gives one surface from -350 to 350.
    auto look = [&](int k, float d0, float d1, uint8_t flags, int32_t lanes) {
      road_look_t& l = s.road_looks[k];
      l.dims[0] = d0;
      l.dims[1] = d1;
      l.dims[2] = 0;
      l.dims[3] = 1;
      l.flags = flags;
      l.lane_count = lanes;
    };
    look(LOOK_COUNTRY, 350, 0, ROAD_LOOK_EDGE_LINES | ROAD_LOOK_CENTRE_LINES, 1);
    look(LOOK_DIVIDED, 750, 400, ROAD_LOOK_DIVIDED | ROAD_LOOK_EDGE_LINES | ROAD_LOOK_LANE_LINES, 2);
    look(LOOK_CITY, 400, 0, ROAD_LOOK_EDGE_LINES | ROAD_LOOK_CENTRE_LINES, 2);
    look(LOOK_DIVIDED_WIDE, 1200, 300,
         ROAD_LOOK_DIVIDED | ROAD_LOOK_WIDE | ROAD_LOOK_EDGE_LINES | ROAD_LOOK_LANE_LINES, 3);
    look(LOOK_DIVIDED_600, 750, 600, ROAD_LOOK_DIVIDED | ROAD_LOOK_EDGE_LINES, 2);
    for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
      s.terrain_profiles[0].steps[m] = 500;
      s.terrain_profiles[0].heights[m] = 50.0f * m;
    }
    // Railing pieces told apart by their vertex counts: start 8, centre 4, end 12.
    ends.emplace_back(2, 400, 10, 50);
    // Both parts are in the vector before part() is called on either, so growth cannot move an
    // element that a railing piece already refers to. Piece 1 keeps what the railing fixture gave
    // it.
    ends.emplace_back(3, 400, 10, 50);
    railing.model.pieces[0].visible = ends[0].part();
    railing.model.pieces[2].visible = ends[1].part();
    s.railing_models[0] = railing.model;
    s.railing_looks[0].model = 0;
    s.railing_looks[0].flags = 0x01;
    for (int k = 0; k < 50; ++k) s.signs[k].model = 0;
    s.sign_models[0].flare = -1;
    // An edge names a prefab look, not a prefab, so the arrow test reaches prefab 30 through look
    // 1. The three nodes counted here match the three it links.
    s.prefab_looks[0].prefab = 1;
    s.prefab_looks[1].prefab = 30;
    s.prefabs[1].node_count = 3;
    s.prefabs[30].node_count = 3;
    // A node's road_name selects one of these two: in the city-crossing test, index 0 goes with
    // sign 37 and index 1 with sign 47.
    std::snprintf(s.road_props[0].name, sizeof s.road_props[0].name, "US-1");
    std::snprintf(s.road_props[1].name, sizeof s.road_props[1].name, "M-15");
    // Three masks, told apart by their items.
    for (c_item_t*& t : s.transition_textures) t = generate_surface_transition_material(nullptr, nullptr);
    ctrl->resource_server = server.get();
    return s;
  }
  // The masks hold references taken in road_world(), dropped here before the base class tears
  // down. A test that made no server has nothing to undo, hence the check.
  void TearDown() override {
    if (server) {
      server->railing_models[0] = railing_model_t{};
      for (c_item_t*& t : server->transition_textures) {
        if (t) vxapi::ci_dec_refs(t);
        t = nullptr;
      }
    }
    segment_test::TearDown();
  }
  // A road edge along +z from z0, linked to its nodes.
  int32_t road_edge(float z0, float L, int32_t look = LOOK_COUNTRY, uint32_t flags = 0, int16_t q = 2) {
    // The neighbour tests rely on node() giving back the same node for the same position: an edge
    // ending at 4000 and another starting there then see each other through that node's
    // backward_edge and forward_edge.
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_ROAD;
    e.look = look;
    e.material = 1;
    e.flags = flags;
    e.segment = -1;
    e.nodes[0] = node(0, 0, z0);
    e.nodes[1] = node(0, 0, z0 + L);
    e.road.length = L;
    // The initialiser follows the declaration order of the side's fields, the seventh being the
    // quad count, so a field added or moved there silently shifts these values. Railing,
    // vegetation and model are switched on in single tests by giving them index 0.
    e.road.right = {-1, 0, -1, 0, 0, 0, q, 0, 1.0f, -1, 0, 0};
    e.road.left = e.road.right;
    e.road.first_sign = -1;
    e.road.first_stamp = -1;
    // The first node leads forward into this edge and the second leads back to it. Building looks
    // up the previous and next edge this way, so an edge without these links builds as if it stood
    // alone.
    ctrl->map.node_array[e.nodes[0]].forward_edge = i;
    ctrl->map.node_array[e.nodes[1]].backward_edge = i;
    return i;
  }
  edge_t& edge(int32_t i) { return ctrl->map.edge_array[i]; }
  node_t& node_of(int32_t e, int k) { return ctrl->map.node_array[edge(e).nodes[k]]; }
  // Positions are packed as three floats a vertex and texture coordinates as two, so v counts
  // vertices, not floats.
  static orvex::vec_t at(const segment_t& s, int part, int32_t v) { return orvex::vec_t(s.part_positions[part] + v * 3); }
  static float u(const segment_t& s, int part, int32_t v) { return s.part_uvs[part][v * 2]; }
  // Builds e in slot k of a two-slot cache, as the streaming would.
  void build_in_slot(segment_t* slots, int k, int32_t e) {
    ASSERT_TRUE(slots[k].build(ctrl.get(), &edge(e), false));
    // The slot number is stored after the build. It is how a neighbour built later finds this
    // segment in ctrl->segments.
    edge(e).segment = k;
  }
  railing_fixture_t railing;
  // Holds the start and end pieces' geometry for the whole test, since the railing model in the
  // server refers to it.
  std::vector<test_part_t> ends;
};

// The lengths sit on the limits: just under 200 is refused and 200 gives one step. 4000 gives five
// steps of 800, and with EDGE_HALF_ROAD_STEP a length of 800 gives two steps of 400.
TEST_F(road_test, step_counts_by_length_and_half_step) {
  road_world();
  const struct {
    float length;
    uint32_t flags;
    bool builds;
    int32_t steps;
  } cases[] = {{199.9f, 0, false, 0}, {200, 0, true, 1}, {800, EDGE_HALF_ROAD_STEP, true, 2}, {4000, 0, true, 5}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t e = road_edge(0, c.length, LOOK_COUNTRY, c.flags);
    segment_t& s = fresh();
    EXPECT_EQ(s.build(ctrl.get(), &edge(e), false), c.builds) << c.length;
    // The kind is expected even from a refused build, so it has to be set before the length is
    // judged.
    EXPECT_EQ(s.kind, SEGMENT_ROAD);
    if (!c.builds) {
      EXPECT_EQ(s.geometry, nullptr);
      continue;
    }
    EXPECT_EQ(s.gen_count, c.steps) << c.length;
    // Part 3 of an undivided road has a left and a right vertex at each cross-section, and there
    // is one cross-section more than steps: 5 steps make 12 vertices.
    EXPECT_EQ(s.part_vertex_counts[3], 2 * c.steps + 2);
    // The last cross-section stands exactly on the second node, v by the texture step.
    EXPECT_FLOAT_EQ(at(s, 3, 2 * c.steps).z, c.length);
    // v grows by 1 a step, or by 0.5 with half steps, so the texture keeps its scale along the
    // road: 800 in two half steps ends at v 1, as one full step would.
    EXPECT_FLOAT_EQ(s.part_uvs[3][(2 * c.steps) * 2 + 1], c.steps * (c.flags ? 0.5f : 1.0f));
    segment.reset();
  }
}

// Records the map reader refuses, built anyway (an editor's own edge, a
// reader that let one through): nothing is written past the arrays, no value
// that is not finite reaches an integer cast.
TEST_F(road_test, a_record_past_what_the_reader_accepts_builds_inside_its_arrays_or_not_at_all) {
  road_world();
  const float nan = std::nanf("");
  const struct {
    const char* name;
    int16_t quads;
    float length, z0;
    bool builds;
    const char* log;
  } cases[] = {
      {"side quad count 16392", 16392, 4000, 0, true, nullptr},
      {"side quad count -5", -5, 4000, 0, true, nullptr},
      {"nodes 3e9 out", 2, 4000, 3.0e9f, true, nullptr},
      {"length nan", 2, nan, 0, false, nullptr},
      {"length 1e30", 2, 1.0e30f, 0, false, "longer than a map may hold"},
      {"length 2e7", 2, 2.0e7f, 0, false, "longer than a map may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctrl->map.clear_records();
    log.clear();
    const int32_t e = road_edge(c.z0, 4000, LOOK_COUNTRY, 0, c.quads);
    // Only the stored length is spoilt. The nodes were placed with 4000 and stay finite, so a
    // refusal can come from the length alone.
    edge(e).road.length = c.length;
    segment_t& s = fresh();
    EXPECT_EQ(s.build(ctrl.get(), &edge(e), false), c.builds) << log.text();
    if (c.log) {
      EXPECT_TRUE(log.contains(c.log)) << log.text();
    }
    if (!c.builds) {
      segment.reset();
      continue;
    }
    // At most 32 quads a side; none for a count below zero.
    const int32_t q = c.quads > 32 ? 32 : c.quads < 0 ? 0 : c.quads;
    // gen_words[0] is the number of grid vertices across the right side, one more than its quads:
    // 16392 is cut to 32 quads and gives 33. A side with no quads has 0 here, not 1.
    EXPECT_EQ(s.gen_words[0], q ? q + 1 : 0);
    // Both sides' grids share part 13. With 32 quads and 5 steps that is 2 * 33 * 6 = 396
    // vertices.
    EXPECT_EQ(s.part_vertex_counts[13], q ? 2 * (q + 1) * (s.gen_count + 1) : 0);
    for (int32_t v = 0; v < s.part_vertex_counts[13] * 3; ++v)
      ASSERT_TRUE(std::isfinite(s.part_positions[13][v])) << v;
    segment.reset();
  }
}

TEST_F(road_test, a_country_road_lays_its_carriageway_verges_and_counts_as_the_parts_say) {
  road_world();
  const int32_t e = road_edge(0, 4000);
  // With the left grid gone, part 13 holds the right grid alone and its count can be checked by
  // itself: 3 columns by 6 cross-sections, 18 vertices.
  edge(e).road.left.quad_count = 0;
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  const int32_t S = 5;
  // A count of 4 * S + 6 is two runs of 2 * S + 2 vertices in one strip plus two repeated vertices
  // to join them: 12 + 12 + 2 = 26. The 4 * S + 4 of part 14 is a pair of wall vertices per
  // cross-section for both sides.
  const int32_t want[15] = {2 * S + 2, 2 * S + 2, 0, 2 * S + 2, 4 * S + 6, 0, 4 * S + 6, 0, 0, 0, 0, 0, 0,
                            3 * (S + 1), 4 * S + 4};
  for (int p = 0; p < 15; ++p) EXPECT_EQ(s.part_vertex_counts[p], want[p]) << "part " << p;
  // The right of travel along +z is -x: carriageway -350 .. 350 with u 1 on the right.
  const int32_t i = 2;
  // Cross-section i of a simple strip is the vertex pair 2i and 2i + 1, running from right to left
  // as seen in the direction of travel.
  EXPECT_NEAR(at(s, 3, 2 * i).x, -350, 1e-2);
  EXPECT_FLOAT_EQ(u(s, 3, 2 * i), 1.0f);
  EXPECT_NEAR(at(s, 3, 2 * i + 1).x, 350, 1e-2);
  EXPECT_FLOAT_EQ(u(s, 3, 2 * i + 1), 0.0f);
  // Verges to 450, clear at the carriageway, opaque outside.
  EXPECT_NEAR(at(s, 0, 2 * i).x, -450, 1e-2);
  EXPECT_EQ(s.part_colours[0][2 * i], 0xFFFFFFFFu);
  EXPECT_EQ(s.part_colours[0][2 * i + 1], 0x00FFFFFFu);
  EXPECT_NEAR(at(s, 1, 2 * i).x, 350, 1e-2);
  EXPECT_EQ(s.part_colours[1][2 * i], 0x00FFFFFFu);
  EXPECT_NEAR(at(s, 1, 2 * i + 1).x, 450, 1e-2);
  EXPECT_FLOAT_EQ(u(s, 1, 2 * i + 1), 0.75f);
  // Centre lines 4 .. 24 from the centre, left half backwards, the joining vertices repeated.
  EXPECT_NEAR(at(s, 4, 2 * i).x, -24, 1e-2);
  EXPECT_NEAR(at(s, 4, 2 * i + 1).x, -4, 1e-2);
  // The second run goes back from the far end, so its pairs count down from the last vertex:
  // cross-section 0 is 24 and 25, cross-section 2 is 20 and 21. The strip can then turn round at
  // the far end without a long jump.
  EXPECT_NEAR(at(s, 4, 4 * S + 5 - 2 * i).x, 4, 1e-2);
  EXPECT_NEAR(at(s, 4, 4 * S + 4 - 2 * i).x, 24, 1e-2);
  EXPECT_NEAR(at(s, 4, 4 * S + 5).y, 1, 1e-3) << "one above the road";
  // Vertices 12 and 13 repeat 11 and 14, the last of one run and the first of the next. The
  // triangles between the runs get no area and draw nothing.
  EXPECT_EQ(at(s, 4, 2 * S + 2).x, at(s, 4, 2 * S + 1).x);
  EXPECT_EQ(at(s, 4, 2 * S + 3).x, at(s, 4, 2 * S + 4).x);
  EXPECT_NEAR(at(s, 6, 2 * i).x, -784, 1e-2);
  // The right grid starts at the verge's outer edge; the left side has none.
  EXPECT_EQ(s.gen_words[0], 3);
  EXPECT_EQ(s.gen_words[1], 0);
  // Grid vertices go row by row, one row a cross-section. Row 2 of a grid 3 wide starts at vertex
  // 6, which is float 18.
  EXPECT_NEAR(s.part_positions[13][(i * 3) * 3], -450, 1e-2);
  // The verge's outer normal is the grid's first column's.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.part_normals[0][(2 * i) * 3 + k], s.part_normals[13][(i * 3) * 3 + k]);
  for (int32_t k = 0; k < s.piece_index_counts[0]; ++k) ASSERT_LT(s.piece_indices[0][k], s.part_vertex_counts[13]);
  // Two triangles, six indices, for each of 2 quads across and 5 steps along: 60.
  EXPECT_EQ(s.piece_index_counts[0], 6 * 2 * S);
  // Wall pairs of the right grid; the left's stay empty.
  EXPECT_FLOAT_EQ(s.part_positions[14][1], -3200.0f);
  // The left wall pairs start at vertex 2 * S + 2, behind the right ones. The side without a grid
  // still keeps its place in the array, so the layout does not depend on which sides exist.
  EXPECT_FLOAT_EQ(s.part_positions[14][(2 * S + 2) * 3 + 1], 0.0f);
}

// Outwards from the centre the section is carriageway to 400, gutter to 450, kerb to 500 and
// sidewalk to 900.
TEST_F(road_test, a_city_road_has_kerbs_and_sidewalks_20_above_the_gutter) {
  road_world();
  const int32_t e = road_edge(0, 4000, LOOK_CITY, EDGE_CITY_ROAD);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  const int32_t S = 5, i = 3;
  // Six runs of 12 vertices with five joins of 2 between them: 72 + 10 = 82 for 5 steps.
  EXPECT_EQ(s.part_vertex_counts[10], 12 * S + 22);
  // Sidewalk 400 wide from 500 out, raised by 20.
  EXPECT_NEAR(at(s, 0, 2 * i).x, -900, 1e-2);
  EXPECT_NEAR(at(s, 0, 2 * i + 1).x, -500, 1e-2);
  EXPECT_NEAR(at(s, 0, 2 * i).y, 20, 1e-3);
  EXPECT_FLOAT_EQ(u(s, 0, 2 * i), 1.0f);
  // Kerb: gutter at 450 on the road, kerb top 20 above it, carriageway edge at 400.
  EXPECT_NEAR(at(s, 10, 4 * S + 4 - 2 * i).x, -450, 1e-2);
  // The second run lies backwards in the strip, so its pairs count down from 4 * S + 5. The even
  // vertex is the gutter's edge and the odd one the kerb's top.
  EXPECT_NEAR(at(s, 10, 4 * S + 4 - 2 * i).y, 0, 1e-3);
  EXPECT_NEAR(at(s, 10, 4 * S + 5 - 2 * i).y, 20, 1e-3);
  EXPECT_NEAR(at(s, 10, 4 * S + 9 + 2 * i).x, -400, 1e-2);
  EXPECT_NEAR(at(s, 10, 12 * S + 20 - 2 * i).x, 500, 1e-2);
  EXPECT_NEAR(at(s, 10, 12 * S + 20 - 2 * i).y, 20, 1e-3);
  // The runs join: each repeated vertex equals its neighbour.
  for (auto [a, b] : {std::pair{2 * S + 2, 2 * S + 1}, {4 * S + 6, 4 * S + 4}, {8 * S + 14, 8 * S + 13},
                      {10 * S + 19, 10 * S + 20}})
    EXPECT_EQ(at(s, 10, a).x, at(s, 10, b).x) << a;
}

TEST_F(road_test, a_wide_look_lays_two_lane_lines_and_its_edge_lines_further_out) {
  road_world();
  const int32_t e = road_edge(0, 4000, LOOK_DIVIDED_WIDE);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  const int32_t S = 5, i = 1;
  const float d1 = 300;
  // Two lane lines on each side make four runs of 12 with three joins of 2, 54 vertices. In strip
  // order they are right outer, left inner, right inner and left outer; the left ones run
  // backwards.
  EXPECT_EQ(s.part_vertex_counts[5], 8 * S + 14);
  EXPECT_NEAR(at(s, 5, 2 * i).x, -(d1 + 800), 1e-2);
  EXPECT_NEAR(at(s, 5, 2 * i + 1).x, -(d1 + 784), 1e-2);
  EXPECT_NEAR(at(s, 5, 8 * S + 13 - 2 * i).x, d1 + 784, 1e-2);
  EXPECT_NEAR(at(s, 5, 4 * S + 8 + 2 * i).x, -(d1 + 400), 1e-2) << "outer edge first, as the other bands";
  EXPECT_NEAR(at(s, 5, 4 * S + 9 + 2 * i).x, -(d1 + 384), 1e-2);
  EXPECT_NEAR(at(s, 5, 4 * S + 5 - 2 * i).x, d1 + 384, 1e-2);
  EXPECT_FLOAT_EQ(s.part_uvs[5][(2 * i) * 2 + 1], 0.5f) << "lane lines run at half the v";
  // The third lane moves the edge line out by one lane width of 400, from 784 to 1184.
  EXPECT_NEAR(at(s, 6, 2 * i).x, -(d1 + 1184), 1e-2);
  EXPECT_NEAR(at(s, 6, 2 * i + 1).x, -(d1 + 1168), 1e-2);
}

// The same edge is built twice, first after an edge of the same material and then after a
// different one, so the differences between the results come from the transition alone.
TEST_F(road_test, a_divided_road_has_two_carriageways_and_draws_four_fewer_with_a_transition) {
  resource_server_t& rs = road_world();
  const int32_t a = road_edge(0, 4000, LOOK_DIVIDED);
  const int32_t b = road_edge(4000, 4000, LOOK_DIVIDED);
  const int32_t S = 5;
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
  EXPECT_EQ(s.part_vertex_counts[3], 4 * S + 6);
  EXPECT_EQ(s.part_vertex_counts[2], 4 * S + 6);
  EXPECT_EQ(s.part_vertex_counts[7], 2 * S + 2);
  // Equal materials on both edges need no transition, which leaves slot 3 of the materials empty.
  EXPECT_EQ(s.materials[3], nullptr);
  // Right carriageway 400 .. 1150, the left from the strip's end.
  EXPECT_NEAR(at(s, 3, 0).x, -1150, 1e-2);
  EXPECT_NEAR(at(s, 3, 1).x, -400, 1e-2);
  EXPECT_NEAR(at(s, 3, 4 * S + 5).x, 400, 1e-2);
  EXPECT_NEAR(at(s, 3, 4 * S + 4).x, 1150, 1e-2);
  EXPECT_NEAR(at(s, 7, 0).x, -300, 1e-2);
  edge(a).material = 2;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
  ASSERT_NE(s.materials[3], nullptr);
  // The transition takes over the first step, so each of the two carriageway runs loses its first
  // pair of vertices: 26 becomes 22. The ordinary strip now starts one step of 800 in, at 4000 +
  // 800.
  EXPECT_EQ(s.part_vertex_counts[3], 4 * S + 2);
  EXPECT_NEAR(s.part_positions[3][0], -1150, 1e-2);
  EXPECT_NEAR(s.part_positions[3][2], 4800, 1e-2) << "the first band is the transition's";
  EXPECT_EQ(s.materials[3]->user_word, 2u);
  EXPECT_NE(rs.transition_textures[1], nullptr);
}

// Materials 1, 2 and 3 among themselves take mask 0 on an undivided look and mask 1 on a divided
// one. The rows with material 0, 9 or 12 on either edge take mask 2 whatever the look. Equal
// materials take none, written as -1.
TEST_F(road_test, the_road_transition_takes_its_mask_and_repeat_code_from_the_materials) {
  resource_server_t& rs = road_world();
  const struct {
    int32_t mine, before, look;
    int mask;
    uint32_t repeat;
  } cases[] = {{1, 0, LOOK_COUNTRY, 2, 0},  {9, 1, LOOK_COUNTRY, 2, 0}, {1, 12, LOOK_DIVIDED, 2, 0},
               {1, 2, LOOK_COUNTRY, 0, 2},  {1, 2, LOOK_DIVIDED, 1, 2}, {3, 2, LOOK_DIVIDED_WIDE, 1, 2},
               {1, 1, LOOK_COUNTRY, -1, 0}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t a = road_edge(0, 4000, c.look);
    const int32_t b = road_edge(4000, 4000, c.look);
    edge(a).material = c.before;
    edge(b).material = c.mine;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
    if (c.mask < 0) {
      EXPECT_EQ(s.materials[3], nullptr);
      continue;
    }
    ASSERT_NE(s.materials[3], nullptr) << c.mine << " after " << c.before;
    EXPECT_EQ(s.materials[3]->user_word, c.repeat) << c.mine << " after " << c.before;
    auto* m = static_cast<material_t*>(s.materials[3]->data);
    ASSERT_NE(m, nullptr);
    // The mask sits in the third texture slot of the transition's material. Comparing pointers is
    // enough because the three masks are separate items.
    EXPECT_EQ(m->textures[2], rs.transition_textures[c.mask]) << c.mine << " after " << c.before;
    segment.reset();
  }
}

// The inner edge moves in a straight line from the previous edge's reservation to its own over the
// whole length. An undivided edge before it has 0 in dims[1]; ramping from that would start both
// carriageways on the centre line, so the road keeps its own 400.
TEST_F(road_test, a_divided_road_ramps_from_another_reservation_and_keeps_its_own_after_an_undivided_one) {
  road_world();
  const int32_t S = 5;
  for (int32_t before : {LOOK_COUNTRY, LOOK_DIVIDED_600}) {
    ctrl->map.clear_records();
    road_edge(0, 4000, before);
    const int32_t b = road_edge(4000, 4000, LOOK_DIVIDED);
    edge(b).road.right.height_offset = 100;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
    // Part 3's [2i + 1] is the right carriageway's inner edge at d1.
    const float start = before == LOOK_COUNTRY ? 400.0f : 600.0f;
    EXPECT_NEAR(at(s, 3, 1).x, -start, 1e-2) << before;
    // At cross-section 2 of 5 the ramp is two fifths done: from 600 to 400 it stands at 520.
    EXPECT_NEAR(at(s, 3, 2 * 2 + 1).x, -(start + (400 - start) * 2 / S), 1e-2) << before;
    EXPECT_FLOAT_EQ(at(s, 3, 2 * S + 1).x, -400.0f) << before;
    EXPECT_FLOAT_EQ(at(s, 3, 2 * S + 1).y, 100.0f) << "the height offset reached";
    EXPECT_FLOAT_EQ(at(s, 3, 1).y, 0.0f) << "the previous edge's height offset first";
    // The height offset uses the same fraction: two fifths of 100 is 40.
    EXPECT_NEAR(at(s, 3, 2 * 2 + 1).y, 100.0f * 2 / S, 1e-3);
    segment.reset();
  }
}

// One piece fills each step, so five steps make five pieces in every case. Where a railing goes on
// into the next edge a centre piece replaces the end piece, and likewise the start piece after a
// matching edge; the vertex sums show which were used.
TEST_F(road_test, one_railing_runs_across_two_matching_edges_and_its_pieces_come_back_when_the_offset_differs) {
  road_world();
  const int32_t a = road_edge(0, 4000);
  const int32_t b = road_edge(4000, 4000);
  for (int32_t e : {a, b}) {
    edge(e).road.right.railing = 0;
    edge(e).road.right.railing_offset = 500;
  }
  const int32_t S = 5;
  // start 8, centre 4, end 12.
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(a), false));
  EXPECT_EQ(s.part_vertex_counts[8], 8 + 4 * (S - 1)) << "no end piece before the next edge";
  EXPECT_EQ(s.part_vertex_counts[9], 0);
  EXPECT_EQ(s.gen_words[2], 3 * S);
  EXPECT_NEAR(s.part_positions[8][0], -500, 1e-2);
  // The railing's index list is stored one past the last of the piece_count grid pieces, and its
  // indices must stay within part 8.
  for (int32_t k = 0; k < s.piece_index_counts[s.piece_count]; ++k)
    ASSERT_LT(s.piece_indices[s.piece_count][k], s.part_vertex_counts[8]);
  ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
  EXPECT_EQ(s.part_vertex_counts[8], 4 * (S - 1) + 12) << "no start piece after the previous edge";
  edge(b).road.right.railing_offset = 600;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(b), false));
  // Different offsets break the railing, so start and end pieces both return: 8 + 4 * 3 + 12 = 32.
  EXPECT_EQ(s.part_vertex_counts[8], 8 + 4 * (S - 2) + 12);
  // Only edge b was changed, yet a has to be built again: its end piece depends on the next edge's
  // record.
  ASSERT_TRUE(s.build(ctrl.get(), &edge(a), false));
  EXPECT_EQ(s.part_vertex_counts[8], 8 + 4 * (S - 2) + 12);
  // A railing needs two cross-sections.
  const int32_t shorter = road_edge(20000, 300);
  edge(shorter).road.right.railing = 0;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(shorter), false));
  EXPECT_EQ(s.part_vertex_counts[8], 0);
}

// The speed sign stands at the node inside the city and the other sign at the node outside. Going
// in, these are z 4000 and z 0; going out, they change places and both signs turn round.
TEST_F(road_test, crossing_into_a_city_puts_its_signs_on_the_right_and_out_of_it_on_the_left_facing_back) {
  road_world();
  const struct {
    bool n0_in, n1_in;
    int16_t road_name;
    uint32_t flags;
    std::vector<int32_t> defs;
    // Positions of the two signs, and the z part of their facing direction: 1 along travel from
    // node 0 to node 1, -1 against it. The rows with no signs do not use them.
    float speed_x, speed_z, welcome_x, welcome_z, facing_z;
  } cases[] = {{false, true, 0, 0, {37, 38}, -450, 4000, -950, 0, 1},
               {true, false, 0, 0, {37, 38}, 450, 0, 950, 4000, -1},
               {false, true, 1, 0, {47, 38}, -450, 4000, -950, 0, 1},
               {false, true, 0, EDGE_NO_SPEED_SIGNS, {}, 0, 0, 0, 0, 0},
               {true, true, 0, 0, {}, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t e = road_edge(0, 4000, LOOK_COUNTRY, c.flags);
    node_of(e, 0).flags = c.n0_in ? uint32_t{NODE_IN_CITY} : 0u;
    node_of(e, 1).flags = c.n1_in ? uint32_t{NODE_IN_CITY} : 0u;
    node_of(e, 0).road_name = c.road_name;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    ASSERT_EQ(s.sign_count, static_cast<int32_t>(c.defs.size())) << c.n0_in << c.n1_in << " " << c.flags;
    for (size_t k = 0; k < c.defs.size(); ++k) {
      EXPECT_EQ(s.signs[k]->sign_def, c.defs[k]);
      // These signs come from the crossing itself, not from a sign record of the map, and -1 marks
      // that.
      EXPECT_EQ(s.signs[k]->sign_record, -1);
      EXPECT_NEAR(s.signs[k]->orientation.get_cartes().z, c.facing_z, 1e-4);
    }
    if (c.defs.empty()) continue;
    EXPECT_NEAR(s.signs[0]->position[0], c.speed_x, 1e-1);
    EXPECT_NEAR(s.signs[0]->position[2], c.speed_z, 1e-1);
    EXPECT_NEAR(s.signs[1]->position[0], c.welcome_x, 1e-1);
    EXPECT_NEAR(s.signs[1]->position[2], c.welcome_z, 1e-1);
    // Release hands the signs back to the server's pool, so the count of 0 shows that none is left
    // over before the preview build.
    s.release(ctrl.get());
    EXPECT_EQ(server->sign_pool.count(), 0);
    // No signs in the editor's preview.
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), true));
    EXPECT_EQ(s.sign_count, 0);
    segment.reset();
  }
}

// The second segment built must take its border from the one already in the cache, whichever of
// the two it is. The edges differ on purpose: a has terrain noise, b has one more quad, so borders
// worked out separately would not meet.
TEST_F(road_test, two_road_edges_share_their_seam_whichever_is_built_last) {
  road_world();
  const int32_t a = road_edge(0, 4000, LOOK_COUNTRY, EDGE_NOISE_RIGHT_50);
  const int32_t b = road_edge(4000, 4000, LOOK_COUNTRY, 0, 3);
  for (bool a_first : {true, false}) {
    segment_t slots[2];
    ctrl->segments = slots;
    ctrl->segment_count = 2;
    build_in_slot(slots, 0, a_first ? a : b);
    build_in_slot(slots, 1, a_first ? b : a);
    const segment_t& sa = slots[a_first ? 0 : 1];
    const segment_t& sb = slots[a_first ? 1 : 0];
    const int32_t Sa = sa.gen_count;
    for (int side = 0; side < 2; ++side) {
      const int32_t wa = sa.gen_words[side];
      // The left grid starts behind all rows of the right one: after 3 * 6 = 18 vertices for a and
      // 4 * 6 = 24 for b.
      const int32_t fa = side ? sa.gen_words[0] * (Sa + 1) : 0, fb = side ? sb.gen_words[0] * (sb.gen_count + 1) : 0;
      for (int32_t c = 0; c < 3; ++c) {
        // The last row of a is compared with the first row of b, over the three columns that both
        // have.
        const float* pa = sa.part_positions[13] + (fa + Sa * wa + c) * 3;
        const float* pb = sb.part_positions[13] + (fb + c) * 3;
        const float* na = sa.part_normals[13] + (fa + Sa * wa + c) * 3;
        const float* nb = sb.part_normals[13] + (fb + c) * 3;
        for (int k = 0; k < 3; ++k) {
          EXPECT_FLOAT_EQ(pa[k], pb[k]) << a_first << " side " << side << " column " << c;
          EXPECT_FLOAT_EQ(na[k], nb[k]) << a_first << " side " << side << " column " << c;
        }
      }
    }
    // The verges' outer vertices at the seam meet too.
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(sa.part_positions[0][(2 * Sa) * 3 + k], sb.part_positions[0][k]);
      EXPECT_FLOAT_EQ(sa.part_positions[1][(2 * Sa + 1) * 3 + k], sb.part_positions[1][3 + k]);
    }
    for (segment_t& sl : slots) sl.release(ctrl.get());
    // The slots are local to this pass. The edges must forget them and ctrl must drop its pointer,
    // or the next pass would look for a neighbour in an array that is gone.
    edge(a).segment = edge(b).segment = -1;
    ctrl->segments = nullptr;
    ctrl->segment_count = 0;
  }
}

// A prefab edge is put behind the road's first node by hand, and each row changes one condition
// from the first, which is the only one to get arrows.
TEST_F(road_test, a_two_lane_city_road_gets_arrows_off_a_junction_but_not_at_prefab_30_a_no_arrows_node_or_divided) {
  road_world();
  const struct {
    int32_t look;
    int32_t prefab_look;
    uint32_t node_flags;
    int32_t arrows;
  } cases[] = {{LOOK_CITY, 0, 0, 8},
               {LOOK_CITY, 1, 0, 0},
               {LOOK_CITY, 0, NODE_NO_CITY_ARROW, 0},
               {LOOK_DIVIDED, 0, 0, 0},
               {LOOK_COUNTRY, 0, 0, 0}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t e = road_edge(0, 2000, c.look, EDGE_CITY_ROAD | EDGE_IN_CITY);
    const int32_t j = ctrl->alloc_edge();
    edge_t& pe = edge(j);
    pe.type = EDGE_PREFAB;
    pe.look = c.prefab_look;
    pe.segment = -1;
    // The node list is emptied first, so that only the three nodes set next count as linked.
    for (int32_t& n : pe.nodes) n = -1;
    pe.nodes[0] = edge(e).nodes[0];
    pe.nodes[1] = node(-2000, 0, -1000);
    pe.nodes[2] = node(2000, 0, -1000);
    node_of(e, 0).backward_edge = j;
    node_of(e, 0).flags = c.node_flags;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    EXPECT_EQ(s.arrow_vertex_count, c.arrows) << c.look << " " << c.prefab_look << " " << c.node_flags;
    // Eight vertices are two quads of four, each drawn as two triangles, so 12 indices.
    EXPECT_EQ(s.arrow_index_count, c.arrows / 8 * 12);
    segment.reset();
  }
}

// A bad look refuses the build, as it gives the road its dimensions. A bad material falls back,
// and a bad railing is left out while the rest is built.
TEST_F(road_test, table_indices_outside_the_tables_are_range_checked_and_logged_once) {
  resource_server_t& rs = road_world();
  const int32_t e = road_edge(0, 4000);
  edge(e).look = 99;
  segment_t& s = fresh();
  EXPECT_FALSE(s.build(ctrl.get(), &edge(e), false));
  EXPECT_TRUE(log.contains("road look 99")) << log.text();
  log.clear();
  edge(e).look = LOOK_COUNTRY;
  edge(e).material = 40;
  edge(e).road.right.railing = 7;
  edge(e).road.left.terrain_profile = 9;
  edge(e).road.left.vegetation = 3;
  // The second build repeats the same bad record, and must not log it again.
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    EXPECT_EQ(s.part_protos[3]->material, rs.road_materials[-1]) << "the not-found material";
    EXPECT_EQ(s.part_vertex_counts[8], 0);
  }
  int lines = 0;
  // A line is counted by its opening words, because one line names all the bad indices of an edge
  // together. Edge 0 is the first one allocated.
  for (const std::string& l : log.lines()) lines += l.find("road edge 0 names") != std::string::npos;
  EXPECT_EQ(lines, 1) << log.text();
  EXPECT_TRUE(log.contains("road material 40")) << log.text();
  EXPECT_TRUE(log.contains("right railing 7")) << log.text();
}

}  // namespace

TEST_F(road_test, road_collision_gives_the_carriageway_terrain_and_walls_their_categories_unless_no_boundary) {
  road_world();
  ode_hold_t ode;
  const struct {
    uint32_t flags;
    int walls;
  } cases[] = {{0, 1}, {EDGE_NO_BOUNDARY, 0}};
  for (const auto& c : cases) {
    ctrl->map.clear_records();
    const int32_t e = road_edge(0, 4000, LOOK_COUNTRY, c.flags);
    // Only the right side keeps a terrain grid, so exactly one terrain mesh is expected in the
    // space.
    edge(e).road.left.quad_count = 0;
    dSpaceID space = dHashSpaceCreate(nullptr);
    ctrl->road_collision_world = space;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    ASSERT_TRUE(s.build_collision(ctrl.get(), &edge(e), space));
    EXPECT_EQ(s.flags & (SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE), SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE);
    for (dxGeom* g : s.geoms)
      if (dGeomGetClass(g) == dTriMeshClass) {
        EXPECT_EQ(dGeomGetData(g), &edge(e));
      }
    // The carriageway and verges are the surface; the right grid lies beyond the verge.
    for (float x : {-400.0f, 0.0f, 300.0f}) {
      const ray_hit_t h = cast_down(space, x, 2000);
      ASSERT_TRUE(h.hit) << x;
      // The ray falls at z 2000, halfway between cross-sections 2 and 3 at 1600 and 2400, and is
      // compared with the height at cross-section 2 to within 1.
      EXPECT_NEAR(h.y, s.part_positions[3][(2 * 2) * 3 + 1], 1.0f) << x;
      EXPECT_EQ(h.category, static_cast<uint32_t>(GEOM_ROAD_SURFACE)) << x;
    }
    const ray_hit_t grid = cast_down(space, -700, 2000);
    ASSERT_TRUE(grid.hit);
    EXPECT_EQ(grid.category, static_cast<uint32_t>(GEOM_TERRAIN));
    EXPECT_EQ(count_category(space, GEOM_OBSTACLE), c.walls) << c.flags;
    EXPECT_EQ(count_category(space, GEOM_TERRAIN), 1) << c.flags;
    // The segment's geoms go before the space does. ODE destroys the geoms still in a space along
    // with it, which would leave the segment holding dead handles.
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    EXPECT_EQ(s.collision_indices, nullptr);
    segment.reset();
    ctrl->road_collision_world = nullptr;
    dSpaceDestroy(space);
  }
}

TEST_F(road_test, a_mesh_indexing_past_its_vertices_is_left_out_with_a_line_naming_the_edge) {
  road_world();
  ode_hold_t ode;
  const int32_t e = road_edge(0, 4000);
  edge(e).road.left.quad_count = 0;
  dSpaceID space = dHashSpaceCreate(nullptr);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
  // The right grid has 3 * 6 = 18 vertices, so the last index, 17, now lies just outside a count
  // of 17.
  s.part_vertex_counts[13] -= 1;  // the grid's last row short of a vertex
  ASSERT_TRUE(s.build_collision(ctrl.get(), &edge(e), space));
  EXPECT_EQ(count_category(space, GEOM_TERRAIN), 0);
  EXPECT_EQ(count_category(space, GEOM_ROAD_SURFACE), 1) << "the other meshes stay";
  EXPECT_TRUE(log.contains("right terrain collision indexes past its 17 vertices")) << log.text();
  // The count is put back before the segment is torn down, so release sees it as it was built.
  s.part_vertex_counts[13] += 1;
  s.destroy_collision(ctrl.get());
  segment.reset();
  dSpaceDestroy(space);
}

// Trees stand on the right side and road models on the left, so the vegetation flag and the model
// width can be judged apart. In the table -1 means as many boxes as the build placed sprites or
// objects.
TEST_F(road_test, solid_trees_and_road_models_of_one_unit_or_more_stand_as_tall_boxes) {
  resource_server_t& rs = road_world();
  const struct {
    uint8_t vegetation_flags;
    float model_width;
    int trees, models;
  } cases[] = {{0x04, 0.5f, 0, 0}, {VEGETATION_SOLID, 1.0f, -1, -1}, {VEGETATION_SOLID | 0x04, 0.99f, -1, 0}};
  for (const auto& c : cases) {
    rs.vegetation_looks[0].flags = c.vegetation_flags;
    rs.road_models[0].box_width = c.model_width;
    // The depth stays far above one unit, so the width alone decides whether a model gets a box:
    // 1.0 does, 0.99 does not.
    rs.road_models[0].box_depth = 200;
    ctrl->map.clear_records();
    const int32_t e = road_edge(0, 4000, LOOK_COUNTRY, 0, 8);
    edge(e).road.right.vegetation = 0;
    edge(e).road.left.model = 0;
    edge(e).road.left.model_distance = 1000;
    edge(e).road.left.model_offset = 900;
    dSpaceID space = dHashSpaceCreate(nullptr);
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(e), false));
    // Without these two checks, a build that placed no trees or models would pass the comparisons
    // below with nothing tested.
    ASSERT_GT(s.sprites.count(), 0);
    ASSERT_GT(s.object_count, 0);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &edge(e), space));
    const int trees = c.trees < 0 ? s.sprites.count() : c.trees;
    const int models = c.models < 0 ? s.object_count : c.models;
    int boxes = 0, tree_boxes = 0, model_boxes = 0;
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
      dGeomID g = dSpaceGetGeom(space, i);
      if (dGeomGetClass(g) != dBoxClass) continue;
      ++boxes;
      EXPECT_EQ(dGeomGetCategoryBits(g), GEOM_OBSTACLE);
      dVector3 size;
      dGeomBoxGetLengths(g, size);
      const dReal* at = dGeomGetPosition(g);
      if (dGeomGetData(g) == nullptr) {
        // A tree: 100 x 1000 x 100 raised by 450 over its sprite.
        ++tree_boxes;
        EXPECT_NEAR(size[0], 100, 1e-3);
        EXPECT_NEAR(size[1], 1000, 1e-3);
        EXPECT_NEAR(size[2], 100, 1e-3);
        bool on_sprite = false;
        // The space's order of geoms need not be that of the sprites, so each tree box is matched
        // against all of them.
        for (sprite_instance_t* sp : s.sprites)
          on_sprite |= std::fabs(at[0] - sp->position[0]) < 1e-2 && std::fabs(at[1] - sp->position[1] - 450) < 1e-2 &&
                       std::fabs(at[2] - sp->position[2]) < 1e-2;
        EXPECT_TRUE(on_sprite) << at[0] << " " << at[1] << " " << at[2];
      } else {
        // A road model: its x and z sizes, 1000 high, turned as it stands.
        ++model_boxes;
        EXPECT_EQ(dGeomGetData(g), &edge(e));
        EXPECT_NEAR(size[0], c.model_width, 1e-3);
        EXPECT_NEAR(size[1], 1000, 1e-3);
        EXPECT_NEAR(size[2], 200, 1e-3);
        dQuaternion q;
        dGeomGetQuaternion(g, q);
        const orvex::quat_t& o = s.objects[0]->orientation;
        // q and -q are the same turn, so the absolute value of their dot product is compared with
        // 1. ODE stores w first. One object serves for all models because the road is straight and
        // they are turned alike.
        EXPECT_NEAR(std::fabs(q[0] * o.w + q[1] * o.x + q[2] * o.y + q[3] * o.z), 1.0, 1e-4);
        // A centre 450 above the base with a half height of 500 makes the box reach from 50 below
        // the ground to 950 above it.
        EXPECT_NEAR(at[1], s.objects[0]->position[1] + 450, 1e-2);
      }
    }
    EXPECT_EQ(tree_boxes, trees) << int(c.vegetation_flags);
    EXPECT_EQ(model_boxes, models) << c.model_width;
    EXPECT_EQ(boxes, trees + models);
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    segment.reset();
    dSpaceDestroy(space);
  }
}

// Every strip the road draws must face the sky from above: the GL front face is counter-clockwise and
// the passes cull back faces, so a strip wound the other way is not drawn at all.
TEST_F(road_test, every_surface_strip_faces_up_whatever_the_heading_and_look) {
  road_world();
  struct case_t {
    const char* name;
    int32_t look;
    float dx, dz;    // the heading
    float turn;      // the end node's heading turned by this much (radians)
  } cases[] = {
      {"country north", LOOK_COUNTRY, 0, 1, 0},      {"country west", LOOK_COUNTRY, -1, 0, 0},
      {"country south-east", LOOK_COUNTRY, 0.7071f, -0.7071f, 0},
      {"country bend", LOOK_COUNTRY, 1, 0, 0.6f},    {"divided north", LOOK_DIVIDED, 0, 1, 0},
      {"divided bend", LOOK_DIVIDED, 0, -1, -0.5f},  {"city east", LOOK_CITY, 1, 0, 0},
      {"wide divided", LOOK_DIVIDED_WIDE, -0.6f, 0.8f, 0.3f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const float L = 6000;
    // The end heading is the start heading turned by c.turn, and the end node lies along the
    // average of the two. For a bend of 0.6 radians the chord is 6000 * cos(0.3), about 5732, a
    // little shorter than the road's length.
    const float ex = c.dx * std::cos(c.turn) - c.dz * std::sin(c.turn);
    const float ez = c.dx * std::sin(c.turn) + c.dz * std::cos(c.turn);
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_ROAD;
    e.look = c.look;
    e.material = 1;
    e.segment = -1;
    // The records are not cleared between cases, so each edge starts 20000 further off and shares
    // no node with the earlier ones.
    const float x0 = 20000.0f * static_cast<float>(i), z0 = -20000.0f * static_cast<float>(i);
    e.nodes[0] = node(x0, 0, z0, c.dx, c.dz);
    e.nodes[1] = node(x0 + L * (c.dx + ex) * 0.5f, 0, z0 + L * (c.dz + ez) * 0.5f, ex, ez);
    e.road.length = L;
    e.road.right = {-1, 0, -1, 0, 0, 0, 2, 0, 1.0f, -1, 0, 0};
    e.road.left = e.road.right;
    e.road.first_sign = -1;
    e.road.first_stamp = -1;
    ctrl->map.node_array[e.nodes[0]].forward_edge = i;
    ctrl->map.node_array[e.nodes[1]].backward_edge = i;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &e, false));
    int32_t strips = 0;
    for (int32_t p = 0; p < s.part_count; ++p) {
      const r_proto_t* proto = s.part_protos ? s.part_protos[p] : nullptr;
      if (!proto || proto->draw != GFX_DRAW_TRIANGLE_STRIP || proto->ipacket) continue;
      ++strips;
      // A part flagged clockwise is meant to be wound the other way, so the sign expected of its
      // normals is reversed.
      const bool turned = proto->flags & GFX_PROTO_CLOCKWISE;
      int32_t up = 0, down = 0;
      for (int32_t k = 0; k + 2 < s.part_vertex_counts[p]; ++k) {
        // A strip's odd triangles are wound from their second vertex.
        const orvex::vec_t a = at(s, p, (k & 1) ? k + 1 : k), b = at(s, p, (k & 1) ? k : k + 1),
                           d = at(s, p, k + 2);
        const orvex::vec_t u = b - a, v = d - a;
        // Positive means the triangle faces up: with u along +z and v along +x it is 1.
        const float ny = u.z * v.x - u.x * v.z;  // (u x v).y
        const float area = std::sqrt(u.dot(u) * v.dot(v));
        // Here area is the product of the two side lengths, so the limit is relative to the
        // triangle's size. A join with a zero side gives 0 on both sides, which is why the
        // comparison includes equality.
        if (std::fabs(ny) <= 1e-3f * area) continue;  // a join's degenerate or a kerb's upright face
        ((ny > 0) != turned ? up : down) += 1;
      }
      EXPECT_EQ(down, 0) << "part " << p << ": " << down << " triangles face down, " << up << " up";
      // If all triangles of a part were skipped as flat or upright, the check for none facing down
      // would pass on its own; one facing up is needed to prove something was measured.
      EXPECT_GT(up, 0) << "part " << p;
    }
    EXPECT_GE(strips, 4);
  }
}
