// The sample map's every edge built and given its collision over the sample
// data: no mesh indexes past its vertices, and rays from above meet each
// carriageway and each road's terrain grid at their own height with the
// categories of their materials.
#include <ode/ode.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/geom_category.h"
#include "base/item_lock.h"
#include "collision_rays.h"
#include "segment_fixture.h"
#include "vx/render.h"
#include "vx/vfs.h"

namespace {

class sample_map_collision_test : public segment_test {
 protected:
  void SetUp() override {
    segment_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(tree.home().c_str()));
  }
  void TearDown() override {
    for (auto& s : built) s->release(ctrl.get());
    built.clear();
    if (space) dSpaceDestroy(space);
    segment_test::TearDown();
  }
  static uint32_t surface_of(c_item_t* item) {
    const auto* m = static_cast<const material_t*>(citem_acquire(item));
    const uint32_t s = m ? m->surface & GEOM_SURFACE_MASK : 0;
    if (m) citem_release(item);
    return s;
  }
  std::vector<std::unique_ptr<segment_t>> built;
  dSpaceID space = nullptr;
};

// The middle of the quad between cross-sections i and i + 1 of a strip of
// pairs, with its corners' lowest and highest heights.
struct cell_t {
  float x = 0, z = 0, lo = 1e9f, hi = -1e9f;
};
cell_t cell(const float* v, int32_t a, int32_t b, int32_t c, int32_t d) {
  cell_t out;
  for (int32_t k : {a, b, c, d}) {
    out.x += v[k * 3] / 4;
    out.z += v[k * 3 + 2] / 4;
    out.lo = std::min(out.lo, v[k * 3 + 1]);
    out.hi = std::max(out.hi, v[k * 3 + 1]);
  }
  return out;
}

TEST_F(sample_map_collision_test, every_edge_collides_within_its_vertices_and_roads_answer_rays_by_material) {
  resource_server_t& rs = *(server = std::make_unique<resource_server_t>());
  ASSERT_GT(rs.load(), 0);
  ctrl->resource_server = &rs;
  ASSERT_GT(ctrl->load_map("/maps/usa.mbd", nullptr), 0) << log.text();
  space = dHashSpaceCreate(nullptr);
  ctrl->road_collision_world = space;
  const int32_t edges = ctrl->map.edge_array.count();
  ASSERT_GT(edges, 20);
  int roads = 0, grids = 0;
  for (int32_t i = 0; i < edges; ++i) {
    edge_t& e = ctrl->map.edge_array[i];
    built.push_back(std::make_unique<segment_t>());
    segment_t& s = *built.back();
    ASSERT_TRUE(s.build(ctrl.get(), &e, false)) << "edge " << i;
    const int before = dSpaceGetNumGeoms(space);
    ASSERT_TRUE(s.build_collision(ctrl.get(), &e, space)) << "edge " << i;
    EXPECT_GT(dSpaceGetNumGeoms(space), before) << "edge " << i << " gives no geom";
  }
  EXPECT_FALSE(log.contains("collision indexes past")) << log.text();
  for (int32_t i = 0; i < edges; ++i) {
    const edge_t& e = ctrl->map.edge_array[i];
    const segment_t& s = *built[static_cast<size_t>(i)];
    if (e.type != EDGE_ROAD || (e.flags & EDGE_TERRAIN)) continue;
    // A carriageway's pairs: the quad half way along.
    const int32_t S = s.gen_count, m = S / 2;
    const cell_t road = cell(s.part_positions[3], 2 * m, 2 * m + 1, 2 * m + 2, 2 * m + 3);
    const uint32_t want = e.flags & EDGE_CITY_ROAD ? uint32_t{GEOM_ROAD_SURFACE}
                                                   : GEOM_ROAD_SURFACE + surface_of(rs.road_materials[e.material]);
    const ray_hit_t h = cast_down(space, road.x, road.z, GEOM_OBSTACLE);
    ASSERT_TRUE(h.hit) << "edge " << i;
    EXPECT_GE(h.y, road.lo - 1.0f) << "edge " << i;
    EXPECT_LE(h.y, road.hi + 1.0f) << "edge " << i;
    EXPECT_EQ(h.category, want) << "edge " << i;
    ++roads;
    // The right grid one column out, half way along.
    const int32_t W = s.gen_words[0];
    if (W < 3) continue;
    const cell_t g = cell(s.part_positions[13], m * W + 1, m * W + 2, (m + 1) * W + 1, (m + 1) * W + 2);
    const ray_hit_t t = cast_down(space, g.x, g.z, GEOM_OBSTACLE | GEOM_STATIC);
    ASSERT_TRUE(t.hit) << "edge " << i;
    EXPECT_GE(t.y, g.lo - 1.0f) << "edge " << i;
    EXPECT_LE(t.y, g.hi + 1.0f) << "edge " << i;
    EXPECT_EQ(t.category & ~uint32_t{GEOM_SURFACE_MASK}, uint32_t{GEOM_TERRAIN}) << "edge " << i;
    ++grids;
  }
  EXPECT_GE(roads, 10);
  EXPECT_GE(grids, 4);
  // The first route road is a dirt road (surface kind 2).
  const segment_t& e1 = *built[1];
  const cell_t first = cell(e1.part_positions[3], 0, 1, 2, 3);
  EXPECT_EQ(cast_down(space, first.x, first.z, GEOM_OBSTACLE).category, uint32_t{GEOM_ROAD_SURFACE + 2});
  // Each edge's stored bounds hold what it builds: the collision walk around
  // a truck asks only for the edges whose bounds it meets.
  for (int32_t i = 0; i < edges; ++i) {
    edge_t built_bounds = ctrl->map.edge_array[i];
    built[static_cast<size_t>(i)]->compute_edge_bounds(ctrl.get(), &built_bounds);
    const bounds5_t& stored = ctrl->map.edge_array[i].bounds;
    for (int k = 0; k < 5; ++k) {
      EXPECT_LE(stored.min[k], built_bounds.bounds.min[k]) << "edge " << i << " axis " << k;
      EXPECT_GE(stored.max[k], built_bounds.bounds.max[k]) << "edge " << i << " axis " << k;
    }
  }
  // Dock A's yard lies west of its node, its mouth onto the road east.
  const ray_hit_t yard = cast_down(space, -1500, -1000, GEOM_OBSTACLE);
  ASSERT_TRUE(yard.hit);
  EXPECT_NEAR(yard.y, 0, 1);
  // A wheel-sized sphere sinking 10 into either dock's yard is pushed up:
  // the yards face up to what rests on them, as the roads do.
  const float yards[][2] = {{-1500, -1000}, {-2500, 1200}, {17500, 1000}, {4000, 0}};
  for (const auto& at : yards) {
    dGeomID wheel = dCreateSphere(nullptr, 50);
    dGeomSetPosition(wheel, at[0], 40, at[1]);
    bool pushed_up = false;
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
      dContactGeom c[4];
      const int n = dCollide(wheel, dSpaceGetGeom(space, i), 4, c, sizeof(dContactGeom));
      for (int j = 0; j < n; ++j) pushed_up |= c[j].normal[1] > 0.9 && c[j].depth > 9;
    }
    EXPECT_TRUE(pushed_up) << at[0] << " " << at[1];
    dGeomDestroy(wheel);
  }
  for (auto& s : built) s->destroy_collision(ctrl.get());
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  ctrl->road_collision_world = nullptr;
}

}  // namespace

namespace {

// Along every road of each sample map, no terrain (the grids of every edge,
// prefab strips and terrain edges) rises above the carriageway: across each
// cross-section of its strip, the highest terrain met by a ray from above is
// no higher than the road surface there.
class sample_map_terrain_test : public sample_map_collision_test, public ::testing::WithParamInterface<const char*> {};

TEST_P(sample_map_terrain_test, no_terrain_rises_above_the_roads) {
  resource_server_t& rs = *(server = std::make_unique<resource_server_t>());
  ASSERT_GT(rs.load(), 0);
  ctrl->resource_server = &rs;
  ASSERT_GT(ctrl->load_map((std::string("/maps/") + GetParam() + ".mbd").c_str(), nullptr), 0) << log.text();
  space = dHashSpaceCreate(nullptr);
  ctrl->road_collision_world = space;
  const int32_t edges = ctrl->map.edge_array.count();
  for (int32_t i = 0; i < edges; ++i) {
    built.push_back(std::make_unique<segment_t>());
    ASSERT_TRUE(built.back()->build(ctrl.get(), &ctrl->map.edge_array[i], false)) << "edge " << i;
    ASSERT_TRUE(built.back()->build_collision(ctrl.get(), &ctrl->map.edge_array[i], space)) << "edge " << i;
  }
  // The terrain geoms alone: a ray meets only them.
  dSpaceID terrain = dHashSpaceCreate(nullptr);
  dSpaceSetCleanup(terrain, 0);
  for (int g = dSpaceGetNumGeoms(space) - 1; g >= 0; --g) {
    dGeomID geom = dSpaceGetGeom(space, g);
    if (dGeomGetCategoryBits(geom) & GEOM_TERRAIN) {
      dSpaceRemove(space, geom);
      dSpaceAdd(terrain, geom);
    }
  }
  int samples = 0;
  for (int32_t i = 0; i < edges; ++i) {
    const edge_t& e = ctrl->map.edge_array[i];
    const segment_t& s = *built[static_cast<size_t>(i)];
    if (e.type != EDGE_ROAD || (e.flags & EDGE_TERRAIN) || !s.part_positions[3]) continue;
    const float* v = s.part_positions[3];
    for (int32_t k = 0; k < s.gen_count; ++k)
      for (float across : {0.05f, 0.5f, 0.95f}) {
        // Half way between cross-sections k and k + 1, across the strip.
        float p[3];
        for (int a = 0; a < 3; ++a) {
          const float near_side = (v[(2 * k) * 3 + a] + v[(2 * k + 2) * 3 + a]) / 2;
          const float far_side = (v[(2 * k + 1) * 3 + a] + v[(2 * k + 3) * 3 + a]) / 2;
          p[a] = near_side + (far_side - near_side) * across;
        }
        const ray_hit_t ground = cast_down(terrain, p[0], p[2]);
        ++samples;
        if (!ground.hit) continue;
        EXPECT_LE(ground.y, p[1] + 1.0f) << GetParam() << " edge " << i << " cross-section " << k << " at " << p[0]
                                         << " " << p[2] << ": terrain " << ground.y - p[1] << " above the road";
      }
  }
  EXPECT_GT(samples, 50) << GetParam();
  // Back where the segments made them, for their own teardown.
  while (dSpaceGetNumGeoms(terrain) > 0) {
    dGeomID geom = dSpaceGetGeom(terrain, 0);
    dSpaceRemove(terrain, geom);
    dSpaceAdd(space, geom);
  }
  dSpaceDestroy(terrain);
  for (auto& s : built) s->destroy_collision(ctrl.get());
  ctrl->road_collision_world = nullptr;
}

INSTANTIATE_TEST_SUITE_P(maps, sample_map_terrain_test, ::testing::Values("usa", "america"));

}  // namespace
