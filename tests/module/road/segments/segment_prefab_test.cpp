// Prefab edges from prefabs built in code: the parts and terrain strips,
// boundary walls, traffic lights, targets and the no-edge mode; and the roads
// that meet them: weld seams, zero noise bits, speed and weigh-station signs.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/geom_category.h"
#include "base/light_values.h"
#include "collision_rays.h"
#include "segment_fixture.h"
#include "vx/render.h"

namespace {

// A prefab of Nc nodes on a circle of 1000 about its origin, each facing
// out, with three boundary points across its mouth; part 0 drawn, part 1
// collision only; points of the types given.
struct prefab_fixture_t {
  std::vector<prefab_node_t> nodes;
  std::vector<std::vector<float>> boundary;
  std::vector<prefab_part_t> parts;
  std::vector<prefab_point_t> points;
  part_arrays_t quad;
  prefab_def_t def{};
  char block = 0;

  prefab_fixture_t(int nc, const std::vector<uint32_t>& point_types) {
    quad.vertex(-100, 0, -100, 0, 0, 0);
    quad.vertex(100, 0, -100, 1, 0, 0);
    quad.vertex(-100, 0, 100, 0, 1, 0);
    quad.vertex(100, 0, 100, 1, 1, 0);
    quad.quad(0, 1, 2, 3);
    for (int k = 0; k < 2; ++k) {
      prefab_part_t p{};
      const model_part_t m = quad.part();
      p.positions = m.positions;
      p.normals = m.normals;
      p.uvs = m.uvs;
      p.indices = m.indices;
      p.vertex_count = m.vertex_count;
      p.index_count = m.index_count;
      p.flags = k == 1 ? uint32_t{PREFAB_PART_COLLISION_ONLY} : 0u;
      p.radius = 150;
      parts.push_back(p);
    }
    nodes.resize(static_cast<size_t>(nc));
    boundary.resize(static_cast<size_t>(nc));
    // Node j + 1 lies to the right of node j (seen looking out of it).
    auto at = [&](int j, float out[3], float dir[3]) {
      const float a = -6.2831853f * static_cast<float>(j) / static_cast<float>(nc);
      dir[0] = std::sin(a), dir[1] = 0, dir[2] = std::cos(a);
      for (int k = 0; k < 3; ++k) out[k] = 1000 * dir[k];
    };
    for (int j = 0; j < nc; ++j) {
      prefab_node_t& n = nodes[static_cast<size_t>(j)];
      n = prefab_node_t{};
      at(j, n.position, n.direction);
      for (int t = 0; t < 4; ++t)
        for (int m = 0; m < 32; ++m) n.tables[t][m] = t % 2 ? 300.0f : 25.0f * t;
      // The outline from this node's left side round to the right side of
      // the node on its left (node j - 1).
      float p1[3], d1[3];
      at((j + nc - 1) % nc, p1, d1);
      const float first[3] = {n.position[0] + 500 * n.direction[2], 0, n.position[2] - 500 * n.direction[0]};
      const float last[3] = {p1[0] - 500 * d1[2], 0, p1[2] + 500 * d1[0]};
      std::vector<float>& b = boundary[static_cast<size_t>(j)];
      b = {first[0], 0, first[2], (first[0] + last[0]) / 2, 0, (first[2] + last[2]) / 2, last[0], 0, last[2]};
      n.boundary_count = 3;
      n.boundary = reinterpret_cast<float(*)[3]>(b.data());
    }
    for (uint32_t t : point_types) {
      prefab_point_t p{};
      p.type = t;
      p.position[0] = 10.0f * static_cast<float>(points.size());
      points.push_back(p);
    }
    def.block = &block;
    def.part_count = 2;
    def.parts = parts.data();
    def.node_count = nc;
    def.nodes = nodes.data();
    def.point_count = static_cast<int32_t>(points.size());
    def.points = points.data();
  }
};

class prefab_test : public segment_test {
 protected:
  resource_server_t& prefab_world(prefab_fixture_t& f, int32_t prefab_index = 1) {
    forget_prefabs();
    server = std::make_unique<resource_server_t>();
    resource_server_t& s = *server;
    s.counts[RS_PREFABS] = 36;
    s.counts[RS_PREFAB_LOOKS] = 1;
    s.counts[RS_PREFAB_MATERIALS] = 1;
    s.counts[RS_TERRAIN_PROFILES] = 1;
    s.counts[RS_TERRAIN_MATERIALS] = 1;
    s.counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    s.counts[RS_ROAD_LOOKS] = 1;
    s.counts[RS_ROAD_MATERIALS] = 1;
    s.counts[RS_SIGNS] = 50;
    s.counts[RS_SIGN_MODELS] = 1;
    s.counts[RS_VEGETATION_LOOKS] = 1;
    EXPECT_TRUE(s.carve_tables(0));
    vegetation_look_t& v = s.vegetation_looks[0];
    v.across_start = 100;
    v.across_end = 1e6f;
    v.across_spacing = 700;
    v.along_spacing = 300;
    v.variants = 1;
    v.flags = 0x04;
    s.traffic_light_pools.resize(1);
    s.prefabs[prefab_index] = f.def;
    s.prefab_looks[0].prefab = prefab_index;
    for (int32_t& m : s.prefab_looks[0].materials) m = 0;
    // A profile of 500 steps reaching 3500 in seven, rising by 50 a step.
    for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
      s.terrain_profiles[0].steps[m] = 500;
      s.terrain_profiles[0].heights[m] = 50.0f * (m + 1);
    }
    road_look_t& l = s.road_looks[0];
    l.dims[0] = 350;
    l.dims[3] = 1;
    l.flags = ROAD_LOOK_EDGE_LINES;
    l.lane_count = 1;
    for (int k = 0; k < 50; ++k) s.signs[k].model = 0;
    s.sign_models[0].flare = -1;
    ctrl->resource_server = server.get();
    prefab = &f;
    return s;
  }
  void TearDown() override {
    forget_prefabs();
    segment_test::TearDown();
  }
  // The prefab's arrays are the fixture's: nothing for the server to free.
  void forget_prefabs() {
    if (server && server->prefabs)
      for (int k = 0; k < server->count(RS_PREFABS); ++k) server->prefabs[k] = prefab_def_t{};
  }
  // A prefab edge at the origin, its slots on map nodes at its prefab nodes.
  int32_t prefab_edge(int32_t steps = 7, uint16_t lights = 0) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_PREFAB;
    e.look = 0;
    e.segment = -1;
    e.prefab_word = -1;
    for (int32_t& n : e.nodes) n = -1;
    e.prefab.company = -1;
    e.prefab.traffic_lights = lights;
    for (int16_t& m : e.prefab.traffic_light_models) m = 0;
    for (int k = 0; k < prefab->def.node_count && k < 6; ++k) {
      const prefab_node_t& pn = prefab->nodes[static_cast<size_t>(k)];
      e.nodes[k] = node(pn.position[0], 0, pn.position[2], pn.direction[0], pn.direction[2]);
      e.prefab.slot_terrain[k] = static_cast<uint32_t>(steps);
      e.prefab.slot_profile_coef[k] = 1;
      e.prefab.slot_vegetation[k] = -1;
    }
    return i;
  }
  // A road leaving prefab node 0 (at (0, 0, 1000), heading +z) for L.
  int32_t road_from(int32_t pe, float L, uint32_t flags = 0) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_ROAD;
    e.look = 0;
    e.material = 0;
    e.flags = flags;
    e.segment = -1;
    e.nodes[0] = edge(pe).nodes[0];
    e.nodes[1] = node(0, 0, 1000 + L);
    e.road.length = L;
    e.road.right = {-1, 0, -1, 0, 0, 0, 4, 0, 1.0f, -1, 0, 0};
    e.road.left = e.road.right;
    e.road.first_sign = e.road.first_stamp = -1;
    ctrl->map.node_array[e.nodes[0]].forward_edge = i;
    ctrl->map.node_array[e.nodes[0]].backward_edge = pe;
    ctrl->map.node_array[e.nodes[1]].backward_edge = i;
    return i;
  }
  edge_t& edge(int32_t i) { return ctrl->map.edge_array[i]; }
  prefab_fixture_t* prefab = nullptr;
};

TEST_F(prefab_test, parts_and_strips_by_slot_with_walls_800_out_of_a_3500_profile) {
  prefab_fixture_t f(4, {});
  prefab_world(f);
  const int32_t pe = prefab_edge(7);
  edge(pe).prefab.slot_terrain[1] = 0;  // no terrain at slot 1
  edge(pe).prefab.slot_vegetation[0] = 0;
  edge(pe).prefab.slot_vegetation[1] = 0;
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
  EXPECT_EQ(s.kind, SEGMENT_PREFAB);
  EXPECT_EQ(s.gen_count, 2);
  EXPECT_EQ(s.part_count, 6);
  EXPECT_EQ(s.piece_count, 6);
  ASSERT_NE(s.part_protos[0], nullptr);
  EXPECT_EQ(s.part_protos[1], nullptr) << "collision only: not drawn";
  EXPECT_EQ(s.part_vertex_counts[2], 3 * 8);
  EXPECT_EQ(s.piece_index_counts[2], 2 * 7 * 6);
  EXPECT_EQ(s.part_vertex_counts[3], 0) << "a slot of no steps";
  EXPECT_EQ(s.part_protos[3], nullptr);
  EXPECT_EQ(s.gen_words[0], 8);
  EXPECT_EQ(s.gen_words[1], 0);
  for (int32_t k = 0; k < s.piece_index_counts[2]; ++k) ASSERT_LT(s.piece_indices[2][k], s.part_vertex_counts[2]);
  // Node 0's strip starts at (500, 0, 1000), its first column heading +x
  // away from the node: row 7 at 3500 out, 350 up.
  const float* row7 = s.part_positions[2] + 7 * 3;
  EXPECT_NEAR(row7[0], 500 + 3500, 1.0);
  EXPECT_NEAR(row7[1], 350, 1e-3);
  // Walls at max(3500 - 3200, 800) = 800 out, 3200 down and up.
  const float* wall = s.part_positions[s.part_count];
  ASSERT_NE(wall, nullptr);
  EXPECT_NEAR(wall[0], 500 + 800, 1.0);
  EXPECT_FLOAT_EQ(wall[1], -3200.0f);
  EXPECT_FLOAT_EQ(wall[3 + 1], 3200.0f);
  EXPECT_GT(s.part_normals[2][1], 0.0f) << "the strip's normal at the boundary points up";
  // Vegetation on slot 0's strip only (slot 1 has no steps), each sprite on
  // its strip vertex's normal.
  EXPECT_GT(s.sprites.count(), 0);
  for (sprite_instance_t* sp : s.sprites) {
    EXPECT_EQ(sp->word, vegetation_light_colour);
    const orvex::vec_t n(sp->normal);
    EXPECT_GT(n.length(), 0.0f) << "the ground normal of its vertex";
    EXPECT_GT(sp->position[0], 0.0f) << "in node 0's corner";
  }
  s.release(ctrl.get());
  ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), true));
  EXPECT_EQ(s.sprites.count(), 0) << "no vegetation in the no-edge mode";
}

TEST_F(prefab_test, traffic_lights_stand_opposite_their_nodes_with_the_groups_of_a_junction) {
  struct row_t {
    int nc;
    std::vector<int> group_b, same;
  } rows[] = {{4, {0, 1, 0, 1}, {0, 0, 0, 0}}, {3, {1, 1, 0}, {1, 0, 0}}};
  for (const row_t& r : rows) {
    prefab_fixture_t f(r.nc, {});
    prefab_world(f);
    ctrl->map.clear_records();
    const int32_t pe = prefab_edge(0, 1);
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
    ASSERT_EQ(s.traffic_light_count, r.nc);
    for (int j = 0; j < r.nc; ++j) {
      traffic_light_instance_t* l = s.traffic_lights[j];
      ASSERT_NE(l, nullptr);
      EXPECT_EQ((l->flags & LIGHT_GROUP_B) != 0, r.group_b[static_cast<size_t>(j)] != 0) << r.nc << " node " << j;
      EXPECT_EQ((l->flags & LIGHT_SAME_SIGNAL) != 0, r.same[static_cast<size_t>(j)] != 0) << r.nc << " node " << j;
      // Opposite the node through the prefab's origin.
      EXPECT_NEAR(l->position[0], -f.nodes[static_cast<size_t>(j)].position[0], 1e-1);
      EXPECT_NEAR(l->position[2], -f.nodes[static_cast<size_t>(j)].position[2], 1e-1);
    }
    // A slot without a light leaves no hole in the list.
    edge(pe).prefab.traffic_light_models[1] = -1;
    ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
    EXPECT_EQ(s.traffic_light_count, r.nc - 1);
    s.set_visible(ctrl.get(), true);
    s.release(ctrl.get());
    segment.reset();
  }
}

TEST_F(prefab_test, targets_by_point_type_and_none_in_the_no_edge_mode) {
  prefab_fixture_t f(3, {1, 2, 3, 6, 13});
  prefab_world(f);
  const int32_t pe = prefab_edge(2, 1);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
  // -1 after load: the weigh station's target stands.
  ASSERT_EQ(s.object_count, 3);
  EXPECT_EQ(s.objects[0]->index, 0);
  EXPECT_EQ(s.objects[1]->index, 3);
  EXPECT_EQ(s.objects[2]->index, 8);
  edge(pe).prefab_word = 0;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
  EXPECT_EQ(s.object_count, 2) << "a closed weigh station has no target";
  s.release(ctrl.get());
  ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), true));
  EXPECT_EQ(s.object_count, 0);
  EXPECT_EQ(s.sign_count, 0);
  EXPECT_GT(s.part_vertex_counts[2], 0) << "the geometry is built";
  // A prefab whose data is not loaded builds nothing.
  server->prefabs[1].block = nullptr;
  EXPECT_FALSE(s.build(ctrl.get(), &edge(pe), false));
  server->prefabs[1].block = &f.block;
}

TEST_F(prefab_test, a_road_leaving_a_prefab_welds_to_its_strips_whichever_is_built_first) {
  prefab_fixture_t f(3, {});
  prefab_world(f);
  const int32_t pe = prefab_edge(6);
  const int32_t road = road_from(pe, 8000, EDGE_NO_SPEED_SIGNS);
  for (bool prefab_first : {true, false}) {
    segment_t slots[2];
    ctrl->segments = slots;
    ctrl->segment_count = 2;
    const int32_t order[2] = {prefab_first ? pe : road, prefab_first ? road : pe};
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(slots[k].build(ctrl.get(), &edge(order[k]), false));
      edge(order[k]).segment = k;
    }
    EXPECT_EQ(edge(pe).flags & 0xAu, 0xAu) << "the prefab's noise bits set";
    const segment_t& sp = slots[prefab_first ? 0 : 1];
    const segment_t& sr = slots[prefab_first ? 1 : 0];
    // The road's left grid starts on slot 0's strip (its first column), its
    // right grid on slot 1's (its last column).
    const int32_t rows = 7, qR = 4;
    for (int32_t c = 0; c <= 4; ++c) {
      const float* left = sr.part_positions[13] + ((qR + 1) * (sr.gen_count + 1) + c) * 3;
      const float* strip0 = sp.part_positions[2] + c * 3;
      const float* right = sr.part_positions[13] + c * 3;
      const float* strip1 = sp.part_positions[3] + (2 * rows + c) * 3;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(left[k], strip0[k], 1e-2) << prefab_first << " left column " << c;
        EXPECT_NEAR(right[k], strip1[k], 1e-2) << prefab_first << " right column " << c;
      }
    }
    for (segment_t& sl : slots) sl.release(ctrl.get());
    edge(pe).segment = edge(road).segment = -1;
    ctrl->segments = nullptr;
    ctrl->segment_count = 0;
  }
}

TEST_F(prefab_test, speed_signs_stand_in_the_middle_of_a_road_leaving_a_prefab_and_the_weigh_sign_before_it) {
  prefab_fixture_t f(3, {});
  prefab_world(f, 35);
  const int32_t pe = prefab_edge(0);
  const int32_t road = road_from(pe, 8000);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &edge(road), false));
  ASSERT_EQ(s.sign_count, 3);
  EXPECT_EQ(s.signs[0]->sign_def, 45) << "open until the game says otherwise";
  // After the weigh station, on the left facing back at 0.9.
  EXPECT_NEAR(s.signs[0]->position[2], 1000 + 0.9f * 8000, 1.0);
  EXPECT_NEAR(s.signs[0]->position[0], 350 + 600, 1e-1);
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(s.signs[k]->sign_def, 36);
    const float along = (s.signs[k]->position[2] - 1000) / 8000;
    EXPECT_GE(along, 0.35f - 1e-4f);
    EXPECT_LE(along, 0.65f + 1e-4f);
    const float out = std::fabs(s.signs[k]->position[0]) - 350;
    EXPECT_GE(out, 130.0f);
    EXPECT_LE(out, 210.0f);
  }
  EXPECT_LT(s.signs[1]->position[0], 0) << "the first on the right";
  EXPECT_GT(s.signs[2]->position[0], 0) << "the second on the left";
  // No speed signs: the weigh sign stays, closed now.
  edge(road).flags |= EDGE_NO_SPEED_SIGNS;
  edge(pe).prefab_word = 0;
  ASSERT_TRUE(s.build(ctrl.get(), &edge(road), false));
  ASSERT_EQ(s.sign_count, 1);
  EXPECT_EQ(s.signs[0]->sign_def, 38);
}

TEST_F(prefab_test, prefab_collision_takes_its_parts_by_flag_its_boxes_through_its_matrix_and_its_walls) {
  const struct {
    uint32_t part0_flags;
    uint32_t edge_flags;
    int surfaces;  // trimeshes of surface kind 0: part 0 and the three strips
    int walls;
  } cases[] = {{0, 0, 4, 1}, {PREFAB_PART_NO_COLLISION, 0, 3, 1}, {0, EDGE_NO_BOUNDARY, 4, 0}};
  for (const auto& c : cases) {
    prefab_fixture_t f(4, {});
    f.parts[0].flags = c.part0_flags;
    // A box 200 x 100 x 300 standing 100 along the prefab's x.
    prefab_box_t box{{200, 100, 300}, {100, 50, 0}, {}};
    box.orientation.set_identity();
    f.def.box_count = 1;
    f.def.boxes = &box;
    resource_server_t& rs = prefab_world(f);
    rs.vegetation_looks[0].flags = VEGETATION_SOLID;
    ctrl->map.clear_records();
    const int32_t pe = prefab_edge(7);
    edge(pe).flags |= c.edge_flags;
    edge(pe).prefab.slot_terrain[1] = 0;
    edge(pe).prefab.slot_vegetation[0] = 0;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &edge(pe), false));
    // The prefab turned by 90 degrees about y and moved: x goes to -z.
    const float placed[16] = {0, 0, 1, 1000, 0, 1, 0, 0, -1, 0, 0, 2000, 0, 0, 0, 1};
    std::memcpy(s.prefab_matrix, placed, sizeof placed);
    dSpaceID space = dHashSpaceCreate(nullptr);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &edge(pe), space));
    int surfaces = 0, statics = 0, walls = 0, trees = 0, prefab_boxes = 0;
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
      dGeomID g = dSpaceGetGeom(space, i);
      const auto category = static_cast<uint32_t>(dGeomGetCategoryBits(g));
      if (dGeomGetClass(g) == dTriMeshClass) {
        EXPECT_EQ(dGeomGetData(g), &edge(pe));
        surfaces += category == 0;
        statics += category == GEOM_STATIC;
        walls += category == GEOM_OBSTACLE;
        continue;
      }
      ASSERT_EQ(dGeomGetClass(g), dBoxClass);
      EXPECT_EQ(dGeomGetData(g), nullptr);
      if (category == GEOM_OBSTACLE) {
        ++trees;
        continue;
      }
      ++prefab_boxes;
      EXPECT_EQ(category, static_cast<uint32_t>(GEOM_STATIC));
      const dReal* at = dGeomGetPosition(g);
      EXPECT_NEAR(at[0], 1000, 1e-3);
      EXPECT_NEAR(at[1], 50, 1e-3);
      EXPECT_NEAR(at[2], 1900, 1e-3);
      // The box's own x axis lies along the matrix's image of x.
      const dReal* r = dGeomGetRotation(g);
      EXPECT_NEAR(r[0], 0, 1e-4);
      EXPECT_NEAR(r[8], -1, 1e-4);
      dVector3 size;
      dGeomBoxGetLengths(g, size);
      EXPECT_NEAR(size[0], 200, 1e-3);
      EXPECT_NEAR(size[2], 300, 1e-3);
    }
    EXPECT_EQ(surfaces, c.surfaces) << c.part0_flags;
    EXPECT_EQ(statics, 1) << "the collision-only part";
    EXPECT_EQ(walls, c.walls) << c.edge_flags;
    EXPECT_EQ(prefab_boxes, 1);
    EXPECT_EQ(trees, s.sprites.count());
    EXPECT_GT(trees, 0);
    // Straight down onto the prefab's middle: the drawn part where it collides.
    const ray_hit_t middle = cast_down(space, 0, 0, GEOM_STATIC);
    EXPECT_EQ(middle.hit, c.part0_flags == 0) << c.part0_flags;
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    EXPECT_EQ(s.flags & (SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE), 0);
    segment.reset();
    dSpaceDestroy(space);
  }
}

}  // namespace

TEST_F(prefab_test, a_template_edge_builds_on_the_guard_node_only_for_the_preview) {
  prefab_fixture_t f(3, {});
  prefab_world(f);
  prefab_edge();
  // The editor's template: no record of the map, no nodes; the guard
  // record before node 0 stands at the cursor.
  edge_t t = edge(0);
  for (int32_t& n : t.nodes) n = -1;
  node_t& guard = ctrl->map.node_array[-1];
  const float at[3] = {-3000, 0, 2000};
  std::memcpy(guard.position, at, sizeof at);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &t, true));
  EXPECT_EQ(s.edge, -1);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.centre[k], at[k]) << k;
  EXPECT_GT(s.part_vertex_counts[2], 0) << "the geometry is built";
  s.release(ctrl.get());
  EXPECT_FALSE(s.build(ctrl.get(), &t, false)) << "a map edge without a first node";
  std::memset(guard.position, 0, sizeof guard.position);
}
