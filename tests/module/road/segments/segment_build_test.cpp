// The build dispatch and the buildings and model generators.
#include <cmath>
#include <filesystem>

#include "base/geom_category.h"
#include "collision_rays.h"
#include "segment_fixture.h"
#include "vx/render.h"
#include "vx/snd.h"

namespace {

// Both models are 100 long, so the edge of 200 takes two buildings. The same segment serves both
// edges: the failed build leaves it with edge -1 and no geometry, and the next build works on it
// without a fresh one.
TEST_F(segment_test, buildings_of_length_199_fail_and_200_build) {
  tables();
  edge_t& short_edge = buildings_edge(199);
  segment_t& s = fresh();
  EXPECT_FALSE(s.build(ctrl.get(), &short_edge, false));
  EXPECT_EQ(s.edge, -1);
  EXPECT_EQ(s.geometry, nullptr);
  EXPECT_TRUE(log.contains("<0.000000 0.000000 1.000000>"));
  edge_t& ok_edge = buildings_edge(200);
  EXPECT_TRUE(s.build(ctrl.get(), &ok_edge, false));
  EXPECT_EQ(s.edge, 1);
  EXPECT_EQ(s.kind, SEGMENT_BUILDINGS);
  EXPECT_EQ(s.gen_count, 2);
  EXPECT_EQ(s.piece_count, 1);
  EXPECT_EQ(s.part_count, 14);
  ASSERT_NE(s.piece_protos[0], nullptr);
  // Compares pointers: the single piece draws the very packet of part 13, the part that holds the
  // whole row's mesh, and not a packet of its own.
  EXPECT_EQ(s.piece_protos[0]->vpackets[0], s.part_packets[13]);
  EXPECT_EQ(s.piece_protos[0]->vpackets[0]->driver, &segment_vpd_textured);
  EXPECT_GT(s.piece_radii[0], 0.0f);
  EXPECT_TRUE(ctrl->hooks.empty()) << "only roads and prefabs announce themselves";
}

TEST_F(segment_test, a_first_model_far_longer_than_the_edge_is_dropped_and_the_build_succeeds_empty) {
  // Against the edge of 300 the limit is 1.65 * 300 = 495, which 900 exceeds. The model also
  // overshoots the end by 900 - 300 = 600, more than 0.65 * 900 = 585.
  tables(900, 900);  // over 1.65 L, and past the 0.65-of-its-length overshoot
  edge_t& e = buildings_edge(300);
  segment_t& s = fresh();
  EXPECT_TRUE(s.build(ctrl.get(), &e, false));
  // No building is placed, yet this counts as success: the segment holds edge index 0, where a
  // failed build leaves -1.
  EXPECT_EQ(s.geometry, nullptr);
  EXPECT_EQ(s.edge, 0);
  // The back nodes stand 2000 behind the front line, against the side
  // vector (-1, 0, 0) of travel along +z.
  const node_t& n2 = ctrl->map.node_array[e.nodes[2]];
  const node_t& n3 = ctrl->map.node_array[e.nodes[3]];
  // buildings_edge put both back nodes at x = -1000 with a direction along +z, so these values
  // show that build itself moves and turns them, even when the row ends up empty.
  EXPECT_FLOAT_EQ(n2.position[0], 2000);
  EXPECT_FLOAT_EQ(n2.position[2], 0);
  EXPECT_FLOAT_EQ(n3.position[0], 2000);
  EXPECT_FLOAT_EQ(n3.position[2], 300);
  EXPECT_FLOAT_EQ(n3.direction[0], -1);
}

TEST_F(segment_test, the_first_look_then_the_table_from_seed_plus_one) {
  // Look 0 has 4 vertices, look 1 has 8; seed 0 picks 1, 0, 1 from the table.
  const struct {
    int32_t first_look;
    int32_t vertices;
  } cases[] = {{-1, 8 + 4 + 8}, {0, 4 + 4 + 8}, {1, 8 + 4 + 8}};
  // The first look replaces only the first pick. With 0, building 0 has 4 vertices, then the table
  // goes on with 0 and 1 for 4 and 8, 16 in all. With 1 the sum is 20, as with -1, because the
  // table's own first pick is 1 too.
  for (const auto& c : cases) {
    tables();
    edge_t& e = buildings_edge(300, c.first_look, 64);  // only the low 6 bits of the seed count
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &e, false));
    EXPECT_EQ(s.gen_count, 3);
    EXPECT_EQ(s.part_vertex_counts[13], c.vertices) << c.first_look;
    // The segment goes before the next tables() call, which replaces the server and the part
    // arrays it was built from.
    segment.reset();
  }
}

TEST_F(segment_test, buildings_stand_level_with_their_start_frame_on_a_slope) {
  tables();
  // First look 0, then the table's second pick, again 0, make the first two buildings one quad
  // each, so vertices 0 to 3 and 4 to 7 are one building apiece. The end node stands 900 up.
  edge_t& e = buildings_edge(300, 0, 0, 900);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &e, false));
  const float* p = s.part_positions[13];
  // Building 0: its four vertices at the start's height.
  for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(p[v * 3 + 1], 0.0f) << v;
  // Building 1 (also one quad): all four at one height above 0.
  const float h = p[4 * 3 + 1];
  EXPECT_GT(h, 0.0f);
  for (int v = 4; v < 8; ++v) EXPECT_FLOAT_EQ(p[v * 3 + 1], h) << v;
  // The quad's far end lies at the next frame along z.
  EXPECT_GT(p[2 * 3 + 2], p[0 * 3 + 2]);
}

TEST_F(segment_test, a_scheme_without_looks_fails_logged_with_its_edge) {
  resource_server_t& rs = tables();
  // Emptied after tables() has filled the scheme, so the models and looks are still in place and
  // only the choice among them is impossible.
  rs.building_schemes[0].look_count = 0;
  edge_t& e = buildings_edge(300);
  segment_t& s = fresh();
  EXPECT_FALSE(s.build(ctrl.get(), &e, false));
  EXPECT_TRUE(log.contains("buildings edge 0"));
  EXPECT_EQ(s.edge, -1);
}

TEST_F(segment_test, a_model_edge_places_its_model_flare_and_sound) {
  std::filesystem::create_directories(tree.base() + "/sounds");
  // The looks name their sound as /sounds/hum.wav, so the file has to stand under the test tree's
  // base before the first build.
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/sounds/world/hum.wav", tree.base() + "/sounds/hum.wav");
  const struct {
    int32_t look;
    uint8_t sound_flag;
    bool no_edge;
    uint32_t flags;  // 0: no sound
    bool flare;
  } cases[] = {{0, 0, false, 5, true}, {1, 1, false, 13, false}, {0, 0, true, 5, false}};
  // The sound flag raises the expected flags by 8, from 5 to 13. A flare needs both a look that
  // names one, which only look 0 does, and a build with an edge: the third case has look 0 but
  // no_edge, and gets none.
  for (const auto& c : cases) {
    resource_server_t& rs = tables();
    std::snprintf(rs.model_looks[c.look].sound, sizeof rs.model_looks[c.look].sound, "/sounds/hum.wav");
    rs.model_looks[c.look].sound_flag = c.sound_flag;
    rs.model_looks[c.look].flare_point[1] = 300;
    edge_t& e = model_edge(c.look);
    e.model.rotation[1] = 90;
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &e, c.no_edge));
    EXPECT_EQ(s.edge, c.no_edge ? -1 : 0);
    ASSERT_NE(s.sound, nullptr);
    vx_snd_info_t info{};
    ASSERT_TRUE(vx_snd_get_info(s.sound, &info));
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(s.object_count, c.flare ? 1 : 0);
    EXPECT_EQ(rs.flare_pool.count(), c.flare ? 1 : 0);
    if (c.flare) {
      EXPECT_FLOAT_EQ(s.objects[0]->matrix.m[3], 5000);  // the point matrix
      EXPECT_FLOAT_EQ(s.objects[0]->position[1], 300);
    }
    // Placed on the node, turned by 90 degrees: x runs along -z or +z.
    const float* p = s.part_positions[13];
    EXPECT_NEAR(p[0], 5000, 1e-3);
    // Vertex 1 is (200, 0, 0) in the model's frame, so a quarter turn leaves it 200 from the node
    // along z. The absolute value accepts either sense of rotation.
    EXPECT_NEAR(std::fabs(p[1 * 3 + 2] - 5000), 200, 1e-2);
    EXPECT_EQ(s.piece_count, 1);
    // Hidden, its flare stays visible.
    s.set_visible(ctrl.get(), false);
    if (c.flare) {
      EXPECT_EQ(s.objects[0]->visible, 1);
    }
    // The editor turns it into a road: release still takes the flare from the flare pool.
    e.type = EDGE_ROAD;
    s.release(ctrl.get());
    EXPECT_EQ(rs.flare_pool.count(), 0);
    EXPECT_EQ(s.sound, nullptr);
    // Same order as TearDown: the segment first, then the controller's borrowed pointer, then the
    // server it points to.
    segment.reset();
    ctrl->resource_server = nullptr;
    server.reset();
    // A new controller starts with an empty map, so the next case's edge is index 0 again, as the
    // check on s.edge expects.
    ctrl = std::make_unique<hook_ctrl_t>();
    ASSERT_TRUE(ctrl->map.init_storage());
  }
}

TEST_F(segment_test, a_model_look_naming_no_model_fails_logged_with_its_edge) {
  resource_server_t& rs = tables();
  // tables() carves a single model, so 0 is the only valid index and 4 lies past the end.
  rs.model_looks[1].model = 4;
  edge_t& e = model_edge(1);
  segment_t& s = fresh();
  EXPECT_FALSE(s.build(ctrl.get(), &e, false));
  EXPECT_TRUE(log.contains("model edge 0: model look 1 names no model"));
}

TEST_F(segment_test, edges_of_no_generator_and_of_generators_not_built_give_false_without_hooks) {
  tables();
  // tables() sets counts for buildings and models only, so the road and prefab edges have no
  // records of their own to build from. Hooks are checked once after the loop, and a call by any
  // of the four would show.
  for (int32_t type : {0, 5, int32_t{EDGE_ROAD}, int32_t{EDGE_PREFAB}}) {
    edge_t& e = ctrl->map.edge_array[ctrl->alloc_edge()];
    e.type = type;
    e.nodes[0] = node(0, 0, 0);
    e.nodes[1] = node(0, 0, 1000);
    segment_t& s = fresh();
    EXPECT_FALSE(s.build(ctrl.get(), &e, false)) << type;
    EXPECT_EQ(s.edge, -1) << type;
  }
  EXPECT_TRUE(ctrl->hooks.empty());
}

TEST_F(segment_test, a_rebuild_releases_the_previous_edge_first) {
  tables();
  edge_t& a = model_edge(0);
  segment_t& s = fresh();
  ASSERT_TRUE(s.build(ctrl.get(), &a, false));
  EXPECT_EQ(server->flare_pool.count(), 1);
  // Edge a brought one flare into the pool. Building b into the same segment must give it back, so
  // the pool count falls from 1 to 0 with no release call in between.
  edge_t& b = buildings_edge(300);
  ASSERT_TRUE(s.build(ctrl.get(), &b, false));
  EXPECT_EQ(server->flare_pool.count(), 0);
  EXPECT_EQ(s.edge, 1);
  EXPECT_EQ(s.object_count, 0);
}

TEST_F(segment_test, buildings_collide_as_one_hull_as_a_box_a_bone_pair_or_not_at_all) {
  // Per building: a hull triangle, or one bone pair spanning 400 x 500 x 100.
  std::vector<float> hull{0, 0, 0, 400, 0, 0, 0, 500, 0}, bones{0, 0, 0, 400, 500, 100};
  std::vector<float> z{0, 0, 1};
  std::vector<uint16_t> hull_indices{0, 1, 2};
  const struct {
    const char* what;
    std::vector<float>* vertices;
    int32_t indices;
    int trimeshes, boxes;  // -1: one a building
  } cases[] = {{"none", nullptr, 0, 0, 0}, {"bone boxes", &bones, 0, 0, -1}, {"hull", &hull, 3, 1, 0}};
  for (const auto& c : cases) {
    resource_server_t& rs = tables();
    // Both models get the same collision data because the row of three uses both: first look 0,
    // then 0 and 1 from the table.
    for (int m = 0; m < 2; ++m) {
      building_model_t& b = rs.building_models[m];
      b.coll_vertex_count = c.vertices ? static_cast<int32_t>(c.vertices->size() / 3) : 0;
      b.coll_vertices = c.vertices ? c.vertices->data() : nullptr;
      b.coll_z_params = z.data();
      b.coll_index_count = c.indices;
      b.coll_indices = c.indices ? hull_indices.data() : nullptr;
    }
    edge_t& e = buildings_edge(300, 0);
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &e, false));
    dSpaceID space = dHashSpaceCreate(nullptr);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &e, space));
    // The hulls of the whole row merge into one trimesh, while bone pairs stay apart: 300 / 100
    // gives three buildings and so three boxes.
    const int boxes = c.boxes < 0 ? s.gen_count : c.boxes;
    EXPECT_EQ(count_class(space, dTriMeshClass), c.trimeshes) << c.what;
    EXPECT_EQ(count_category(space, GEOM_STATIC), c.trimeshes) << c.what;
    EXPECT_EQ(count_class(space, dBoxClass), boxes) << c.what;
    EXPECT_EQ(count_category(space, GEOM_OBSTACLE), boxes) << c.what;
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
      dGeomID g = dSpaceGetGeom(space, i);
      if (dGeomGetClass(g) != dBoxClass) continue;
      EXPECT_EQ(dGeomGetData(g), nullptr);
      dVector3 size;
      dGeomBoxGetLengths(g, size);
      // The pair's corners are at heights 0 and 500, so the box is 500 tall and its centre lies at
      // 250.
      EXPECT_NEAR(size[1], 500, 1e-3) << "the pair's height apart";
      EXPECT_NEAR(dGeomGetPosition(g)[1], 250, 1e-3) << "at the pair's middle";
    }
    // The segment must take out its own geoms. The count is read before dSpaceDestroy, which would
    // by default destroy leftovers and hide them.
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    segment.reset();
    dSpaceDestroy(space);
  }
}

TEST_F(segment_test, a_model_edge_collides_by_its_coll_mesh_or_its_pairs_and_drives_on_its_wcoll_mesh) {
  // The model's own frame: a roof at 300 over 200 x 500, a ramp floor at 50.
  std::vector<float> roof{0, 300, 0, 200, 300, 0, 0, 300, 500, 200, 300, 500};
  std::vector<float> pair{0, 0, 0, 200, 300, 500};
  // Both triangles face up: for 0, 2, 1 the edges (0, 0, 500) and (200, 0, 0) have a cross product
  // along +y.
  std::vector<uint32_t> roof_triangles{0, 2, 1, 1, 2, 3};
  std::vector<float> floor{0, 50, 0, 200, 50, 0, 0, 50, 500, 200, 50, 500};
  const struct {
    bool coll_triangles;
    bool wcoll;
    uint32_t top;  // the category a ray from above meets first
    float height;
  } cases[] = {{true, false, GEOM_STATIC, 300}, {false, false, GEOM_TERRAIN, 300}, {true, true, GEOM_STATIC, 300}};
  for (const auto& c : cases) {
    resource_server_t& rs = tables();
    model_def_t& m = rs.models[0];
    collision_mesh_t& coll = m.meshes[COLL_MESH];
    std::vector<float>& cv = c.coll_triangles ? roof : pair;
    coll.vertex_count = static_cast<int32_t>(cv.size() / 3);
    coll.vertices = cv.data();
    coll.index_count = c.coll_triangles ? 6 : 0;
    coll.triangles = c.coll_triangles ? roof_triangles.data() : nullptr;
    // The floor has the roof's corner order, 250 lower, so it shares the roof's index list.
    if (c.wcoll) m.meshes[WCOLL_MESH] = {4, 6, floor.data(), roof_triangles.data()};
    edge_t& e = model_edge(1);
    segment_t& s = fresh();
    ASSERT_TRUE(s.build(ctrl.get(), &e, false));
    dSpaceID space = dHashSpaceCreate(nullptr);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &e, space));
    EXPECT_EQ(count_class(space, dTriMeshClass), (c.coll_triangles ? 1 : 0) + (c.wcoll ? 1 : 0));
    EXPECT_EQ(count_class(space, dBoxClass), c.coll_triangles ? 0 : 1);
    // The model stands on its node at (5000, 0, 5000).
    const ray_hit_t top = cast_down(space, 5100, 5250);
    ASSERT_TRUE(top.hit);
    EXPECT_NEAR(top.y, c.height, 1e-2);
    EXPECT_EQ(top.category, c.top);
    if (c.coll_triangles) {
      EXPECT_EQ(dGeomGetData(top.geom), &e);
    } else {
      EXPECT_EQ(dGeomGetData(top.geom), nullptr) << "pair boxes carry no edge";
    }
    // Skipping the first hit's category looks beneath it. In the third case the static roof is
    // passed over and the floor at 50 answers; in the others nothing else is there to hit.
    const ray_hit_t below = cast_down(space, 5100, 5250, c.top);
    EXPECT_EQ(below.hit, c.wcoll);
    if (c.wcoll) {
      EXPECT_NEAR(below.y, 50, 1e-2);
      EXPECT_EQ(below.category, static_cast<uint32_t>(GEOM_TERRAIN));
    }
    s.destroy_collision(ctrl.get());
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
    EXPECT_EQ(s.collision_indices, nullptr);
    segment.reset();
    dSpaceDestroy(space);
  }
}

}  // namespace
