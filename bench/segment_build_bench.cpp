// Segment builds per kind (a row of ten buildings, a model edge, terrain
// edges of 8 and 32 quads with vegetation, a country road, a divided road
// with railings and lamps and a city road, each road 8000 long, a crossing
// of four nodes with terrain strips and traffic lights and a dock) beside a
// memcpy of the same vertex bytes; the ratio is what placing, shading and
// carving cost over moving the data. Allocations per build are counted too.
// Each kind's collision (built into a hash space and destroyed again) is
// timed against the render build of the same edge.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "bench_engine.h"
#include "base/ode_runtime.h"
#include "road/base_ctrl.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "summary_reporter.h"
#include "support/model_parts.h"
#include "support/prefab_parts.h"
#include "vx/gfx.h"
#include "vx/mem.h"

namespace {

// Fills a resource server and a map by hand, then times segment work on the edges it made. The
// controller holds the map and points at the resource server; world_t owns both, along with the
// vertex and index arrays that the resources point into. main makes the one world_t and stores its
// address before it runs the benchmarks, which pick an edge by a number from 0 to 8. edge_of turns
// that number into an edge, and main looks the timings up under the same numbers to print the
// ratios.
class bench_ctrl_t : public base_ctrl_t {
 public:
  bench_ctrl_t() : base_ctrl_t(0) {}
  // A constant, so no build can differ from another through the time of day.
  int32_t get_day_minutes() const override { return 0; }
};

// Members are destroyed in reverse order: the part arrays and collision vectors go first, then rs,
// then ctrl. The constructor hands out raw pointers into these members, so the object must not be
// copied or moved, and the arrays must not grow once their addresses have been given away.
struct world_t {
  bench_ctrl_t ctrl;
  resource_server_t rs;
  grid_part_t building{16, 16, 1000, 800};
  grid_part_t model{32, 32, 2000, 2000};
  int32_t buildings_edge = -1, model_edge = -1, terrain8_edge = -1, terrain32_edge = -1;
  int32_t country_edge = -1, divided_edge = -1, city_edge = -1, crossing_edge = -1, dock_edge = -1;
  bench_prefabs_t prefabs;
  part_arrays_t rail;
  // One triangle as three x, y, z corners. rail_coll_z has one value for each corner: 0 for the
  // two at z = 0 and 1 for the one at z = 400.
  std::vector<float> rail_coll{0, 0, 0, 0, 100, 0, 0, 0, 400};
  std::vector<float> rail_coll_z{0, 0, 1};
  std::vector<uint32_t> rail_coll_idx{0, 1, 2};
  // Collision of the building (its bone pair) and of the model (its own grid).
  std::vector<float> building_bones{0, 0, 0, 800, 600, 1000}, building_bones_z{0, 1};
  // Filled from the model's grid indices in the constructor, because the collision mesh takes its
  // address and needs the copy to live as long as the world.
  std::vector<uint32_t> model_triangles;

  world_t() {
    acquire_noise_tables();
    // The counts are set before carve_tables runs, and the table entries are filled only after it.
    // A new entry below needs its count raised here first, as the three road looks and the two
    // prefabs show.
    rs.counts[RS_BUILDING_MODELS] = rs.counts[RS_BUILDING_LOOKS] = rs.counts[RS_BUILDING_SCHEMES] = 1;
    rs.counts[RS_BUILDING_MATERIALS] = 1;
    rs.counts[RS_MODELS] = rs.counts[RS_MODEL_LOOKS] = rs.counts[RS_MODEL_MATERIALS] = 1;
    rs.counts[RS_TERRAIN_PROFILES] = rs.counts[RS_TERRAIN_MATERIALS] = rs.counts[RS_VEGETATION_LOOKS] = 1;
    rs.counts[RS_ROAD_LOOKS] = 3;
    rs.counts[RS_ROAD_MATERIALS] = rs.counts[RS_SIDEWALK_MATERIALS] = 1;
    rs.counts[RS_RAILING_LOOKS] = rs.counts[RS_RAILING_MODELS] = rs.counts[RS_ROAD_MODELS] = 1;
    rs.counts[RS_PREFABS] = rs.counts[RS_PREFAB_LOOKS] = 2;
    rs.counts[RS_PREFAB_MATERIALS] = rs.counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    rs.carve_tables(0);
    rs.traffic_light_pools.resize(1);
    rs.road_model_pools.resize(1);
    // Looks: country, divided (lane lines), city; a railing of one bent quad a piece.
    const float dims[3][2] = {{350, 0}, {750, 400}, {400, 0}};
    const uint8_t flags[3] = {ROAD_LOOK_EDGE_LINES | ROAD_LOOK_CENTRE_LINES,
                              ROAD_LOOK_DIVIDED | ROAD_LOOK_EDGE_LINES | ROAD_LOOK_LANE_LINES,
                              ROAD_LOOK_EDGE_LINES | ROAD_LOOK_CENTRE_LINES};
    // The index k is the look number the road edges ask for later: 0 country, 1 divided, 2 city.
    // The rows of dims and flags and the loop over looks further down must keep this order.
    for (int k = 0; k < 3; ++k) {
      road_look_t& l = rs.road_looks[k];
      l.dims[0] = dims[k][0];
      l.dims[1] = dims[k][1];
      l.dims[3] = 1;
      l.flags = flags[k];
      l.lane_count = k == 0 ? 1 : 2;
    }
    rail.vertex(0, 0, 0, 0, 0, 0);
    rail.vertex(10, 0, 0, 1, 0, 0);
    rail.vertex(0, 50, 0, 0, 1, 1);
    rail.vertex(10, 50, 0, 1, 1, 1);
    rail.quad(0, 1, 2, 3);
    // Every piece shares the same visible quad and the same collision triangle, so the arrays are
    // stored once however many pieces a railing has.
    for (railing_piece_t& pc : rs.railing_models[0].pieces) {
      pc.visible = rail.part();
      pc.coll_vertex_count = pc.coll_index_count = 3;
      pc.coll_vertices = rail_coll.data();
      pc.coll_z_params = rail_coll_z.data();
      pc.coll_indices = rail_coll_idx.data();
    }
    rs.railing_looks[0].flags = 0x01;
    fill_building_model(rs.building_models[0], building, 1000, 800);
    rs.building_looks[0].model = 0;
    rs.building_looks[0].materials[0] = 0;
    rs.building_schemes[0].look_count = 1;
    rs.building_schemes[0].looks[0] = 0;
    fill_model(rs.models[0], model);
    rs.building_models[0].coll_vertex_count = 2;
    rs.building_models[0].coll_vertices = building_bones.data();
    rs.building_models[0].coll_z_params = building_bones_z.data();
    model_triangles.assign(model.indices.begin(), model.indices.end());
    // The first figure counts vertices, three floats each; the second counts indices, not
    // triangles. The positions are the visible grid's own, so collision and render use the same
    // surface.
    rs.models[0].meshes[COLL_MESH] = {static_cast<int32_t>(model.positions.size() / 3),
                                      static_cast<int32_t>(model_triangles.size()), model.positions.data(),
                                      model_triangles.data()};
    rs.model_looks[0].model = 0;
    rs.model_looks[0].materials[0] = 0;
    rs.model_looks[0].flare = -1;
    // An even slope: each entry steps 400 and stands 50 higher than the one before, so entry 0 is
    // at 0, entry 1 at 50 and entry 2 at 100.
    for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
      rs.terrain_profiles[0].steps[m] = 400;
      rs.terrain_profiles[0].heights[m] = 50.0f * static_cast<float>(m);
    }
    vegetation_look_t& v = rs.vegetation_looks[0];
    v.across_start = 200;
    v.across_end = 8000;
    v.across_spacing = 600;
    v.along_spacing = 800;
    v.variants = 4;
    v.flags = 0x07;
    ctrl.resource_server = &rs;
    ctrl.map.init_storage();
    const float a[3] = {0, 0, 0}, z[3] = {0, 0, 10000}, f[3] = {500, 0, 500};
    const int32_t n0 = ctrl.find_or_add_node(a), n1 = ctrl.find_or_add_node(z), n2 = ctrl.find_or_add_node(f);
    // Both end nodes point along +z, the way from n0 to n1. The buildings edge and the two terrain
    // edges all run between these same nodes, so their length of 10000 equals the distance between
    // them.
    for (int32_t n : {n0, n1}) ctrl.map.node_array[n].direction[2] = 1;
    buildings_edge = ctrl.alloc_edge();
    edge_t& e = ctrl.map.edge_array[buildings_edge];
    e.type = EDGE_BUILDINGS;
    e.look = 0;
    e.nodes[0] = n0;
    e.nodes[1] = n1;
    e.nodes[2] = e.nodes[3] = -1;
    e.buildings.length = 10000;  // ten buildings of 1000
    e.buildings.first_look = -1;
    for (int32_t q : {8, 32}) {
      const int32_t t = ctrl.alloc_edge();
      edge_t& te = ctrl.map.edge_array[t];
      te.type = EDGE_ROAD;
      te.flags = EDGE_TERRAIN;
      te.segment = -1;
      te.nodes[0] = n0;
      te.nodes[1] = n1;
      te.road.length = 10000;
      te.road.right = {-1, 0, -1, 0, 0, 0, static_cast<int16_t>(q), 0, 1.0f, 0, 0, 0};
      te.road.left = te.road.right;
      // The left side is a copy with no quads, so q is the quad count of the whole edge and not of
      // each side.
      te.road.left.quad_count = 0;
      (q == 8 ? terrain8_edge : terrain32_edge) = t;
    }
    // A second pair of nodes, 20000 to the side of the first, so the roads get nodes of their own.
    // They lie 8000 apart, which is the length given to each road.
    const float r0[3] = {20000, 0, 0}, r1[3] = {20000, 0, 8000};
    const int32_t m0 = ctrl.find_or_add_node(r0), m1 = ctrl.find_or_add_node(r1);
    for (int32_t n : {m0, m1}) ctrl.map.node_array[n].direction[2] = 1;
    for (int32_t look : {0, 1, 2}) {
      const int32_t r = ctrl.alloc_edge();
      edge_t& re = ctrl.map.edge_array[r];
      re.type = EDGE_ROAD;
      re.look = look;
      re.flags = look == 2 ? uint32_t{EDGE_CITY_ROAD} : 0u;
      re.segment = -1;
      re.nodes[0] = m0;
      re.nodes[1] = m1;
      re.road.length = 8000;
      re.road.first_sign = re.road.first_stamp = -1;
      // Only the divided road gets index 0 for its railing and lamp; -1 stands for none on the
      // other two. Both sides receive the same values, so the divided road has them left and
      // right.
      const int16_t railing = look == 1 ? 0 : -1, lamp = look == 1 ? 0 : -1;
      re.road.right = {railing, 800, lamp, 1500, 3000, 0, 8, 0, 1.0f, 0, 0, 0};
      re.road.left = re.road.right;
      (look == 0 ? country_edge : look == 1 ? divided_edge : city_edge) = r;
    }
    // The roads' nodes carry one of them as a map would, so a build finds
    // them linked rather than logging a node-indexing error every time.
    ctrl.map.node_array[m0].forward_edge = country_edge;
    ctrl.map.node_array[m1].backward_edge = country_edge;
    build_prefabs();
    model_edge = ctrl.alloc_edge();
    edge_t& me = ctrl.map.edge_array[model_edge];
    me.type = EDGE_MODEL;
    me.look = 0;
    me.nodes[0] = n2;
    // Unit scale on each axis, so the model is built at the size of its grid.
    for (float& s : me.model.scale) s = 1;
  }
  // Makes edge 0 the crossing and edge 1 the dock, each with the prefab look of the same number.
  // It runs from the constructor after carve_tables, since prefabs.fill writes into rs.
  void build_prefabs() {
    prefabs.fill(rs, model);
    const float c0[3] = {40000, 0, 2000}, d0[3] = {60000, 0, 2000};
    for (int k = 0; k < 2; ++k) {
      const int32_t i = ctrl.alloc_edge();
      edge_t& pe = ctrl.map.edge_array[i];
      pe.type = EDGE_PREFAB;
      pe.look = k;
      pe.segment = -1;
      pe.prefab_word = -1;
      // Cleared first because the dock sets only node 0; its other three stay at -1, while the
      // crossing fills all four.
      for (int32_t& n : pe.nodes) n = -1;
      pe.prefab.company = -1;
      pe.nodes[0] = ctrl.find_or_add_node(k == 0 ? c0 : d0);
      if (k == 0) {
        for (int j = 1; j < 4; ++j) {
          // The prefab's node positions are moved by 40000 along x only, to match c0. For example,
          // a node at x = 500 lands at 40500 with its z unchanged.
          const float at[3] = {40000 + prefabs.nodes[j].position[0], 0, prefabs.nodes[j].position[2]};
          pe.nodes[j] = ctrl.find_or_add_node(at);
        }
        pe.prefab.traffic_lights = 1;
        for (int16_t& m : pe.prefab.traffic_light_models) m = 0;
      }
      for (int j = 0; j < 4; ++j) {
        pe.prefab.slot_terrain[j] = 8;
        pe.prefab.slot_profile_coef[j] = 1;
        pe.prefab.slot_vegetation[j] = 0;
      }
      (k == 0 ? crossing_edge : dock_edge) = i;
    }
  }
  // The railing model is emptied while the arrays its pieces point into still exist. The
  // controller's pointer is cleared because ctrl, declared before rs, is destroyed after it and
  // would otherwise be left pointing at a dead server.
  ~world_t() {
    bench_prefabs_t::clear(rs);
    rs.railing_models[0] = railing_model_t{};
    ctrl.resource_server = nullptr;
    release_noise_tables();
  }
  // Builds the edge once and adds up the bytes of its parts, for vertex_memcpy to copy. A part of
  // 100 vertices with uvs and colours has 6 + 2 + 1 = 9 floats a vertex, so it adds 3600 bytes.
  // Without a count array the loop does not run and the result is 0.
  size_t vertex_bytes(int32_t edge) {
    segment_t s;
    s.build(&ctrl, &ctrl.map.edge_array[edge], false);
    size_t bytes = 0;
    for (int32_t p = 0; p < s.part_count && s.part_vertex_counts; ++p) {
      // Positions and normals, with uvs or colours where the part has them.
      const size_t per = 6 + (s.part_uvs && s.part_uvs[p] ? 2 : 0) + (s.part_colours && s.part_colours[p] ? 1 : 0);
      bytes += static_cast<size_t>(s.part_vertex_counts[p]) * per * sizeof(float);
    }
    s.release(&ctrl);
    return bytes;
  }
};

// Set by main for the time the benchmarks run. They are registered before main starts but read
// this only when they are run.
world_t* world = nullptr;

// The order here is the meaning of the benchmark argument. It must agree with the names in main
// and with the ranges of 0 to 8 below; kind is not checked against the array.
int32_t edge_of(int64_t kind) {
  const int32_t edges[] = {world->buildings_edge, world->model_edge,   world->terrain8_edge, world->terrain32_edge,
                           world->country_edge,   world->divided_edge, world->city_edge,
                           world->crossing_edge,  world->dock_edge};
  return edges[kind];
}

void segment_build(benchmark::State& state) {
  const int32_t edge = edge_of(state.range(0));
  segment_t s;
  s.build(&world->ctrl, &world->ctrl.map.edge_array[edge], false);
  // Read after one untimed build, so the allocations of the first fill are left out. The loop then
  // rebuilds the same segment without releasing it, and the counter shows what such a rebuild
  // allocates: 30 allocations over 10 iterations give 3.
  const uint64_t allocs = vx_mem_alloc_count();
  for (auto _ : state) {
    s.build(&world->ctrl, &world->ctrl.map.edge_array[edge], false);
    benchmark::DoNotOptimize(s.geometry);
  }
  state.counters["allocs_per_build"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
  int32_t vertices = 0;
  for (int32_t p = 0; p < s.part_count && s.part_vertex_counts; ++p) vertices += s.part_vertex_counts[p];
  state.counters["vertices"] = vertices;
  s.release(&world->ctrl);
}
BENCHMARK(segment_build)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

void collision_build(benchmark::State& state) {
  const int32_t edge = edge_of(state.range(0));
  edge_t& e = world->ctrl.map.edge_array[edge];
  segment_t s;
  // The render build is done once and left out of the time, so the loop measures only making and
  // destroying the collision.
  s.build(&world->ctrl, &e, false);
  dSpaceID space = dHashSpaceCreate(nullptr);
  int geoms = 0;
  for (auto _ : state) {
    s.build_collision(&world->ctrl, &e, space);
    // Must be read between the two calls, while the geoms are still in the space.
    geoms = dSpaceGetNumGeoms(space);
    s.destroy_collision(&world->ctrl);
  }
  state.counters["geoms"] = geoms;
  dSpaceDestroy(space);
  s.release(&world->ctrl);
}
BENCHMARK(collision_build)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

void vertex_memcpy(benchmark::State& state) {
  const int32_t edge = edge_of(state.range(0));
  // The build that finds the size happens here, before the timed loop.
  const size_t bytes = world->vertex_bytes(edge);
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    // This and ClobberMemory make the compiler treat the copied bytes as used; without them it
    // could drop the memcpy.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(vertex_memcpy)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_bind_engine("segment_build_bench")) return 1;
  gfx_camera_identity();
  // Declared before the world, so it is destroyed after it.
  ode_hold_t ode;
  world_t w;
  world = &w;
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const char* kinds[] = {"10 buildings",        "model edge",  "terrain edge q = 8",
                         "terrain edge q = 32", "country road", "divided road with railings and lamps",
                         "city road",           "crossing",     "dock"};
  for (int k = 0; k < 9; ++k) {
    const std::string b = "segment_build/" + std::to_string(k), m = "vertex_memcpy/" + std::to_string(k);
    // A filter on the command line can leave benchmarks out, so a line is printed only when both
    // of its figures exist. Indexing seconds with a missing name would insert a zero and divide by
    // it. As an example, a build of 50 us and a memcpy of 2 us print a ratio of 25.
    if (rep.has(b) && rep.has(m))
      std::printf("%s: build %.1f us, memcpy of its vertex bytes %.2f us, ratio %.0f\n", kinds[k],
                  rep.seconds[b] * 1e6, rep.seconds[m] * 1e6, rep.seconds[b] / rep.seconds[m]);
    const std::string c = "collision_build/" + std::to_string(k);
    if (rep.has(b) && rep.has(c))
      std::printf("%s: collision %.1f us (built and destroyed), %.2f of its render build\n", kinds[k],
                  rep.seconds[c] * 1e6, rep.seconds[c] / rep.seconds[b]);
  }
  benchmark::Shutdown();
  // Cleared while w still exists; w itself is destroyed when main returns.
  world = nullptr;
  return 0;
}
