// The sample map's every edge built and given its collision over the sample
// data: no mesh indexes past its vertices, and rays from above meet each
// carriageway and each road's terrain grid at their own height with the
// categories of their materials.
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geom_category.h"
#include "base/item_lock.h"
#include "collision_rays.h"
#include "segment_fixture.h"
#include "vx/render.h"
#include "vx/vfs.h"
#include "zsm/gdata_file.h"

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
// no higher than the road surface there. The game world's land lies under
// every road and reaches between them: a point every 250 m over the map and
// a kilometre beyond its nodes has land under it; under a bridge it falls
// more than 5 m below the deck.
// The game world's land: the triangles of its ground material (the first of
// its list) facing up, bucketed by 100 m, from data/maps/game_world.
class land_t {
 public:
  // The parts of one material of a world map's meshes (0: its land).
  bool load(const std::string& dir, uint32_t material = 0) {
    for (int m = 0;; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "/mesh%04x.gdt", m);
      std::ifstream f(dir + name, std::ios::binary);
      if (!f) return m > 0;
      const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      zsmf::gdata_mesh_src_t mesh;
      if (!zsmf::gdata_decode(b.data(), b.size(), &mesh, nullptr)) return false;
      for (const auto& part : mesh.parts) {
        if (part.material != material) continue;
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
          std::array<float, 9> tri;
          for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) tri[3 * k + a] = part.positions[3 * size_t(part.indices[t + k]) + a];
          add(tri);
        }
      }
    }
  }
  // The highest land over (x, z), or false where there is none.
  bool height(float x, float z, float* y) const {
    auto c = cells_.find(key(x, z));
    bool found = false;
    if (c == cells_.end()) return false;
    for (uint32_t i : c->second) {
      const std::array<float, 9>& t = tris_[i];
      const float d = (t[5] - t[8]) * (t[0] - t[6]) + (t[6] - t[3]) * (t[2] - t[8]);
      if (std::fabs(d) < 1e-6f) continue;
      const float a = ((t[5] - t[8]) * (x - t[6]) + (t[6] - t[3]) * (z - t[8])) / d;
      const float b = ((t[8] - t[2]) * (x - t[6]) + (t[0] - t[6]) * (z - t[8])) / d;
      if (a < -1e-4f || b < -1e-4f || a + b > 1 + 1e-4f) continue;
      const float h = a * t[1] + b * t[4] + (1 - a - b) * t[7];
      *y = found ? std::max(*y, h) : h;
      found = true;
    }
    return found;
  }

 private:
  static std::pair<int, int> key(float x, float z) {
    return {static_cast<int>(std::floor(x / 10000)), static_cast<int>(std::floor(z / 10000))};
  }
  void add(const std::array<float, 9>& t) {
    const float ux = t[3] - t[0], uy = t[4] - t[1], uz = t[5] - t[2], vx = t[6] - t[0], vy = t[7] - t[1],
                vz = t[8] - t[2];
    const float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    if (std::fabs(n[1]) < 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])) return;
    const auto i = static_cast<uint32_t>(tris_.size());
    tris_.push_back(t);
    const auto lo = key(std::min({t[0], t[3], t[6]}), std::min({t[2], t[5], t[8]}));
    const auto hi = key(std::max({t[0], t[3], t[6]}), std::max({t[2], t[5], t[8]}));
    for (int cx = lo.first; cx <= hi.first; ++cx)
      for (int cz = lo.second; cz <= hi.second; ++cz) cells_[{cx, cz}].push_back(i);
  }
  std::vector<std::array<float, 9>> tris_;
  std::map<std::pair<int, int>, std::vector<uint32_t>> cells_;
};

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
  land_t land, water;
  ASSERT_TRUE(land.load(KV_SOURCE_DIR "/data/maps/game_world"));
  // The game world's water in the gully (its material 7, the sliding water).
  ASSERT_TRUE(water.load(KV_SOURCE_DIR "/data/maps/game_world", 7));
  // Under the middle of a road in the bridge material the land falls away
  // under water, which stays clear of the deck.
  constexpr int32_t bridge_material = 6;
  int samples = 0, landless = 0, land_above = 0, bridges = 0;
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
        float under = 0;
        if (!land.height(p[0], p[2], &under)) {
          if (!landless++) ADD_FAILURE() << GetParam() << " edge " << i << " at " << p[0] << " " << p[2] << ": no land";
        } else if (under >= p[1] && !land_above++) {
          ADD_FAILURE() << GetParam() << " edge " << i << " at " << p[0] << " " << p[2] << ": land " << under - p[1]
                        << " above the road";
        } else if (e.material == bridge_material && k == s.gen_count / 2 && across == 0.5f) {
          ++bridges;
          EXPECT_GT(p[1] - under, 500) << GetParam() << " edge " << i << ": the land under a bridge's middle";
          float surface = 0;
          ASSERT_TRUE(water.height(p[0], p[2], &surface)) << GetParam() << " edge " << i << " at " << p[0] << " " << p[2] << ": no water under the bridge";
          EXPECT_GT(surface - under, 150) << GetParam() << " edge " << i << ": the water's depth";
          EXPECT_GT(p[1] - surface, 300) << GetParam() << " edge " << i << ": the deck over the water";
        }
        if (!ground.hit) continue;
        EXPECT_LE(ground.y, p[1] + 1.0f) << GetParam() << " edge " << i << " cross-section " << k << " at " << p[0]
                                         << " " << p[2] << ": terrain " << ground.y - p[1] << " above the road";
      }
  }
  EXPECT_GT(samples, 50) << GetParam();
  EXPECT_EQ(landless, 0) << GetParam() << ": road samples with no land under them";
  EXPECT_EQ(land_above, 0) << GetParam() << ": road samples with land above them";
  if (std::string(GetParam()) == "region") {
    EXPECT_EQ(bridges, 1) << "the highway's bridge east of Springfield";
    // Its piers stand in the water, their tops just under the deck.
    int piers = 0;
    for (int32_t i = 0; i < edges; ++i) {
      const edge_t& e = ctrl->map.edge_array[i];
      if (e.type != EDGE_MODEL || e.look != 3) continue;
      const float* at = ctrl->map.node_array[e.nodes[0]].position;
      float surface = 0, under = 0;
      ++piers;
      EXPECT_TRUE(water.height(at[0], at[2], &surface)) << "pier edge " << i;
      EXPECT_TRUE(land.height(at[0], at[2], &under) && under < surface) << "pier edge " << i;
      EXPECT_TRUE(at[1] < 0 && at[1] > -100) << "pier edge " << i << " at " << at[1];
    }
    EXPECT_EQ(piers, 3);
  }
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (int32_t n = 0; n < ctrl->map.node_array.count(); ++n) {
    const float* at = ctrl->map.node_array[n].position;
    lo[0] = std::min(lo[0], at[0]), hi[0] = std::max(hi[0], at[0]);
    lo[1] = std::min(lo[1], at[2]), hi[1] = std::max(hi[1], at[2]);
  }
  int points = 0, open = 0;
  for (float x = lo[0] - 100000; x <= hi[0] + 100000; x += 25000)
    for (float z = lo[1] - 100000; z <= hi[1] + 100000; z += 25000) {
      float y = 0;
      ++points;
      if (!land.height(x, z, &y) && !open++) ADD_FAILURE() << GetParam() << ": no land at " << x << " " << z;
    }
  EXPECT_EQ(open, 0) << GetParam() << " of " << points << " points between the roads";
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

INSTANTIATE_TEST_SUITE_P(maps, sample_map_terrain_test, ::testing::Values("usa", "america", "region"));

}  // namespace
