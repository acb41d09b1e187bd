// Streaming the map around fixed camera places: a full rebuild of the view
// from an empty segment cache, and a steady frame after it, on the sample
// map (its route, and its road showcase) and on a generated map of a few
// thousand edges (buildings, model edges, country roads, terrain edges and
// prefabs: crossings with traffic lights and docks). Each is printed as its
// time over one 0.033 s frame, with the builds a frame and the allocations of
// a steady frame after warm-up; one generated view is printed again with its
// builds by kind, every kind present together. The collision walk is timed
// around a truck-sized box moving 100 a 0.033 s step along a road (the
// walk, the builds it asks for and the hold's expiry), also as time / 0.033.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "bench_engine.h"
#include "base/ode_runtime.h"
#include "doubles/singletons.h"
#include "road/base_ctrl.h"
#include "road/map/map_file.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "summary_reporter.h"
#include "support/model_parts.h"
#include "support/prefab_parts.h"
#include "ui/ui_classes.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/ui.h"
#include "vx/mem.h"
#include "vx/vfs.h"

namespace {

constexpr double frame_seconds = 0.033;

class stream_ctrl_t : public base_ctrl_t {
 public:
  stream_ctrl_t() : base_ctrl_t(game_segment_count) {}
  int32_t get_day_minutes() const override { return 0; }
  void get_viewer_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = viewer[k];
  }
  segment_draw_t segment_draw_target() override {
    segment_draw_t to;
    to.context = this;
    to.queue = [](void* c, r_proto_t*) { ++static_cast<stream_ctrl_t*>(c)->queued; };
    to.ctrl = this;
    return to;
  }
  float viewer[3] = {0, 0, 0};
  size_t queued = 0;
};

struct world_t {
  stream_ctrl_t ctrl;
  grid_part_t building{8, 8, 1000, 800};
  grid_part_t model{16, 16, 2000, 2000};
  bench_prefabs_t prefabs;  // crossings (with traffic lights on the map) and docks

  bool fake_tables = false;

  // The sample map's own definitions, loaded as a game world loads them:
  // its edges name looks, profiles and signs that only those tables hold.
  bool start_sample() { return ctrl.init(-10) == 0 && ctrl.init(0) == 0; }

  bool start() {
    if (ctrl.init(-10) != 0 || !acquire_noise_tables()) return false;
    fake_tables = true;
    resource_server_t& rs = *ctrl.resource_server;
    rs.counts[RS_BUILDING_MODELS] = rs.counts[RS_BUILDING_LOOKS] = rs.counts[RS_BUILDING_SCHEMES] = 1;
    rs.counts[RS_BUILDING_MATERIALS] = 1;
    rs.counts[RS_MODELS] = rs.counts[RS_MODEL_MATERIALS] = 1;
    rs.counts[RS_MODEL_LOOKS] = 3;
    rs.counts[RS_ROAD_LOOKS] = rs.counts[RS_ROAD_MATERIALS] = 1;
    rs.counts[RS_TERRAIN_PROFILES] = rs.counts[RS_TERRAIN_MATERIALS] = 1;
    rs.counts[RS_PREFABS] = rs.counts[RS_PREFAB_LOOKS] = 2;
    rs.counts[RS_PREFAB_MATERIALS] = rs.counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    rs.load_stamps(0);  // the data's stamps, counted as the carving reads them
    rs.carve_tables(0);
    rs.traffic_light_pools.resize(1);
    road_look_t& road = rs.road_looks[0];
    road.dims[0] = 350;
    road.dims[3] = 1;
    road.flags = ROAD_LOOK_EDGE_LINES | ROAD_LOOK_CENTRE_LINES;
    road.lane_count = 1;
    for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
      rs.terrain_profiles[0].steps[m] = 400;
      rs.terrain_profiles[0].heights[m] = 40.0f * static_cast<float>(m);
    }
    fill_building_model(rs.building_models[0], building, 1000, 800);
    rs.building_looks[0].model = 0;
    rs.building_looks[0].materials[0] = 0;
    rs.building_schemes[0].look_count = 1;
    rs.building_schemes[0].looks[0] = 0;
    fill_model(rs.models[0], model);
    for (int32_t l = 0; l < 3; ++l) {
      rs.model_looks[l].model = 0;
      rs.model_looks[l].materials[0] = 0;
      rs.model_looks[l].flare = -1;
    }
    prefabs.fill(rs, model);
    return true;
  }
  // The sample map has prefab edges of its own: they stay unbuilt, as
  // before the generated map had prefabs, so its lines measure the same.
  void use_prefabs(bool on) {
    if (!fake_tables) return;
    for (int k = 0; k < 2; ++k) ctrl.resource_server->prefab_looks[k].prefab = on ? k : -1;
  }
  ~world_t() {
    if (fake_tables) bench_prefabs_t::clear(*ctrl.resource_server);
    ctrl.destroy(0);
    ctrl.destroy(10);
  }

  // Every slot empty again, as before the first frame.
  void empty_cache() {
    for (int32_t i = 0; i < ctrl.segment_count; ++i) {
      ctrl.segments[i].detach(&ctrl);
      ctrl.segments[i].flags = 0;
      ctrl.segments[i].lru_node = nullptr;
    }
    ctrl.segment_lru.remove_all();
    for (int32_t e = 0; e < ctrl.map.edge_array.count(); ++e) ctrl.map.edge_array[e].segment = -1;
  }

  // A prefab edge in the cell at a: a crossing (look 0) of four map nodes
  // round the cell's middle, or a dock (look 1) on the first of them.
  void add_prefab(edge_t& e, const float a[3], float spacing, int32_t look) {
    e.type = EDGE_PREFAB;
    e.look = look;
    e.prefab = prefab_area_t{};
    e.prefab.company = -1;
    e.prefab.dock_number = 65535;
    e.prefab_word = -1;
    const int32_t nodes = look == 0 ? 4 : 1;
    for (int32_t j = 0; j < nodes; ++j) {
      const float at[3] = {a[0] + spacing * 0.4f + prefabs.nodes[j].position[0], 0, a[2] + prefabs.nodes[j].position[2]};
      e.nodes[j] = ctrl.find_or_add_node(at);
      ctrl.map.node_array[e.nodes[j]].direction[0] = 1;
    }
    if (look == 0) {
      e.prefab.traffic_lights = 1;
      for (int16_t& m : e.prefab.traffic_light_models) m = 0;
    }
    for (int j = 0; j < 6; ++j) {
      e.prefab.slot_terrain[j] = j < 4 ? 8 : 0;
      e.prefab.slot_profile_coef[j] = 1;
      e.prefab.slot_vegetation[j] = -1;
    }
  }

  // A grid of edges: rows of buildings along x, a model edge between rows,
  // every fourth cell a country road; of the rest, every eighth a terrain
  // edge and every eighth a prefab, crossings and docks in turn.
  void generate(int rows, int cols, float spacing) {
    ctrl.clear_map();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const float x = c * spacing, z = r * spacing;
        const float a[3] = {x, 0, z}, b[3] = {x + spacing * 0.8f, 0, z};
        const int32_t n0 = ctrl.find_or_add_node(a), n1 = ctrl.find_or_add_node(b);
        for (int32_t n : {n0, n1}) ctrl.map.node_array[n].direction[0] = 1;
        const int32_t index = ctrl.alloc_edge();
        edge_t& e = ctrl.map.edge_array[index];
        e.segment = -1;
        e.look = 0;
        e.flags = 0;
        e.nodes[0] = n0;
        const int32_t cell = r * cols + c;
        const bool road = cell % 4 == 2, terrain = cell % 16 == 13, prefab = cell % 16 == 5;
        e.nodes[1] = (r + c) % 2 && !road && !terrain ? -1 : n1;
        for (int k = 2; k < 6; ++k) e.nodes[k] = -1;
        if (prefab) {
          add_prefab(e, a, spacing, cell % 32 == 5 ? 0 : 1);
        } else if (terrain) {
          e.type = EDGE_ROAD;
          e.flags = EDGE_TERRAIN;
          e.road.length = spacing * 0.8f;
          e.road.right = {-1, 0, -1, 0, 0, 0, 8, 0, 1.0f, -1, 0, 0};
          e.road.left = e.road.right;
          e.road.left.quad_count = 0;
          e.road.first_sign = e.road.first_stamp = -1;
        } else if (road) {
          e.type = EDGE_ROAD;
          ctrl.map.node_array[n0].forward_edge = index;
          ctrl.map.node_array[n1].backward_edge = index;
          e.road.length = spacing * 0.8f;
          e.road.right = {-1, 0, -1, 0, 0, 0, 4, 0, 1.0f, -1, 0, 0};
          e.road.left = e.road.right;
          e.road.first_sign = e.road.first_stamp = -1;
        } else if ((r + c) % 2) {
          e.type = EDGE_MODEL;
          for (float& s : e.model.scale) s = 1;
        } else {
          e.type = EDGE_BUILDINGS;
          e.buildings.length = spacing * 0.8f;
          e.buildings.first_look = -1;
        }
        bounds5_reset(e.bounds);
        for (const float* p : {a, b}) bounds5_extend(e.bounds, p);
        for (int32_t k = 0; prefab && k < 6 && e.nodes[k] >= 0; ++k)
          bounds5_extend(e.bounds, ctrl.map.node_array[e.nodes[k]].position);
        for (int k = 0; k < 5; ++k) e.bounds.min[k] -= 2000, e.bounds.max[k] += 2000;
      }
    ctrl.rebuild_item_trees();
  }
};

world_t* world = nullptr;

struct place_t {
  const char* map;
  float x, y, z, yaw;
};
std::vector<place_t> places;

bounds5_t view_of(const place_t& p) {
  placement_t cam;
  cam.position = orvex::vec_t(p.x, p.y, p.z);
  cam.rotation.set_ypr(-15.0f, p.yaw, 0.0f);
  float m[16];
  placement_matrix(m, cam);
  const float at[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) world->ctrl.viewer[k] = at[k];
  return double_view_bounds(at, m, 800, 600);
}

world_t* generated_world = nullptr;
world_t* sample_world = nullptr;

bool load_usa() {
  world = sample_world;
  world->ctrl.clear_map();
  return world->ctrl.load_map("/maps/usa.mbd", nullptr) >= 0;
}

void prepare(const place_t& p) {
  const bool usa = std::string(p.map) == "usa";
  world->use_prefabs(!usa);
  if (usa) {
    load_usa();
  } else {
    world = generated_world;
    world->generate(60, 60, 10000);  // 3600 edges over 600 km
  }
}

// The edges holding a segment, by kind; after a rebuild from an empty
// cache, the builds of that frame by kind.
enum { KIND_BUILDINGS, KIND_MODEL, KIND_ROAD, KIND_TERRAIN, KIND_PREFAB, kind_count };
const char* const kind_names[kind_count] = {"buildings", "model", "road", "terrain", "prefab"};

struct rebuild_counts_t {
  int32_t visible = 0, builds = 0;
  int32_t kinds[kind_count] = {};
};
std::map<int64_t, rebuild_counts_t> rebuilds;  // by place

rebuild_counts_t count_kinds() {
  rebuild_counts_t out;
  out.visible = world->ctrl.stream_stats.visible;
  out.builds = world->ctrl.stream_stats.built;
  for (int32_t i = 0; i < world->ctrl.map.edge_array.count(); ++i) {
    const edge_t& e = world->ctrl.map.edge_array[i];
    if (e.segment < 0) continue;
    switch (e.type) {
      case EDGE_BUILDINGS: ++out.kinds[KIND_BUILDINGS]; break;
      case EDGE_MODEL: ++out.kinds[KIND_MODEL]; break;
      case EDGE_ROAD: ++out.kinds[e.flags & EDGE_TERRAIN ? KIND_TERRAIN : KIND_ROAD]; break;
      case EDGE_PREFAB: ++out.kinds[KIND_PREFAB]; break;
      default: break;
    }
  }
  return out;
}

void full_rebuild(benchmark::State& state) {
  const place_t& p = places[static_cast<size_t>(state.range(0))];
  prepare(p);
  const bounds5_t view = view_of(p);
  int64_t builds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world->empty_cache();
    state.ResumeTiming();
    world->ctrl.update_visible_segments(view);
    builds += world->ctrl.stream_stats.built;
  }
  state.counters["builds_per_frame"] = double(builds) / double(state.iterations());
  state.counters["visible"] = world->ctrl.stream_stats.visible;
  rebuilds[state.range(0)] = count_kinds();
}

void steady_frame(benchmark::State& state) {
  const place_t& p = places[static_cast<size_t>(state.range(0))];
  prepare(p);
  const bounds5_t view = view_of(p);
  for (int i = 0; i < 3; ++i) world->ctrl.update_visible_segments(view);
  const uint64_t allocs = vx_mem_alloc_count();
  int64_t builds = 0;
  for (auto _ : state) {
    world->ctrl.update_visible_segments(view);
    builds += world->ctrl.stream_stats.built;
  }
  state.counters["builds_per_frame"] = double(builds) / double(state.iterations());
  state.counters["allocs_per_frame"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
  state.counters["visible"] = world->ctrl.stream_stats.visible;
}

// A box of 300 x 400 x 1200 stepping 100 along x at the road's z, back to
// the start after `length`; each step walks the edge tree under it and lets
// collision older than the hold leave the space, as the game's step does.
struct moving_box_t {
  const char* map;
  float x0, z, length;
};
std::vector<moving_box_t> boxes;

void collision_walk(benchmark::State& state) {
  const moving_box_t& m = boxes[static_cast<size_t>(state.range(0))];
  prepare({m.map, m.x0, 0, m.z, 0});
  world->empty_cache();
  dSpaceID space = dHashSpaceCreate(nullptr);
  dSpaceSetCleanup(space, 0);
  world->ctrl.road_collision_world = space;
  float x = m.x0;
  int64_t builds = 0, geoms = 0;
  for (auto _ : state) {
    x = x + 100 > m.x0 + m.length ? m.x0 : x + 100;
    const float lo[3] = {x - 150, 0, m.z - 600}, hi[3] = {x + 150, 400, m.z + 600};
    bounds5_t b;
    bounds5_of_box(b, lo, hi);
    world->ctrl.stream_stats.built = 0;
    world->ctrl.walk_collision_tree(world->ctrl.edge_tree, b);
    const uint64_t now = vxapi::tmr_read();
    for (int32_t i = 0; i < world->ctrl.segment_count; ++i) world->ctrl.segments[i].remove_collision(&world->ctrl, now);
    builds += world->ctrl.stream_stats.built;
    geoms += dSpaceGetNumGeoms(space);
  }
  state.counters["builds_per_step"] = double(builds) / double(state.iterations());
  state.counters["geoms"] = double(geoms) / double(state.iterations());
  world->empty_cache();
  world->ctrl.road_collision_world = nullptr;
  dSpaceDestroy(space);
}

}  // namespace

int main(int argc, char** argv) {
  void* engine = bench_bind_engine("road_stream_bench");
  if (!engine) return 1;
  if (auto set_level = reinterpret_cast<void (*)(int)>(dlsym(engine, "vx_log_set_print_level"))) set_level(3);
  if (!vxapi::vfs_set_fallback_device(KV_SOURCE_DIR "/data")) return 1;
  // The sample map's sign boards are windows of the game's text views.
  for (const entity_reg_t* r : {&ui_text_record, &ui_common_text_record}) entity_register(r);
  if (!ui_init()) {
    std::fprintf(stderr, "road_stream_bench: the user interface could not start\n");
    return 1;
  }
  gfx_camera_identity();
  ode_hold_t ode;
  world_t w, sample;
  world = generated_world = &w;
  sample_world = &sample;
  if (!w.start() || !sample.start_sample()) {
    std::fprintf(stderr, "road_stream_bench: the controller could not start\n");
    return 1;
  }
  places = {{"usa", 8000, 3000, -8000, 180},
            {"usa", 8000, 3000, 9000, 0},
            {"usa", 8000, 3000, 54000, 180},
            {"generated", 300000, 3000, 300000, 0},
            {"generated", 100000, 3000, 500000, 135}};
  const size_t every_kind_place = 3;
  for (size_t i = 0; i < places.size(); ++i) {
    benchmark::RegisterBenchmark("full_rebuild", full_rebuild)->Arg(static_cast<int>(i))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("steady_frame", steady_frame)->Arg(static_cast<int>(i))->Unit(benchmark::kMillisecond);
  }
  // Along the sample route (E1, E2) and along a row of the generated map's roads.
  boxes = {{"usa", 0, 0, 16000}, {"generated", 20000, 0, 500000}};
  for (size_t i = 0; i < boxes.size(); ++i)
    benchmark::RegisterBenchmark("collision_walk", collision_walk)->Arg(static_cast<int>(i))->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string arg = "/" + std::to_string(i);
    const place_t& p = places[i];
    if (rep.has("full_rebuild" + arg) && rep.has("steady_frame" + arg))
      std::printf("%s at %g %g: full rebuild %.3f frames, steady frame %.4f frames\n", p.map,
                  static_cast<double>(p.x), static_cast<double>(p.z), rep.seconds["full_rebuild" + arg] / frame_seconds,
                  rep.seconds["steady_frame" + arg] / frame_seconds);
  }
  const std::string every = "full_rebuild/" + std::to_string(every_kind_place);
  if (rep.has(every) && rebuilds.count(every_kind_place)) {
    const place_t& p = places[every_kind_place];
    const rebuild_counts_t& n = rebuilds[every_kind_place];
    std::string kinds;
    for (int k = 0; k < kind_count; ++k)
      kinds += std::string(k ? ", " : "") + kind_names[k] + " " + std::to_string(n.kinds[k]);
    std::printf("%s at %g %g, every kind together: full rebuild %.3f frames, visible %d, builds %d (%s)\n", p.map,
                static_cast<double>(p.x), static_cast<double>(p.z), rep.seconds[every] / frame_seconds, n.visible,
                n.builds, kinds.c_str());
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const std::string name = "collision_walk/" + std::to_string(i);
    if (rep.has(name))
      std::printf("%s: collision around a box moving 100 a step %.6f frames a step (builds amortised over its loop)\n",
                  boxes[i].map, rep.seconds[name] / frame_seconds);
  }
  benchmark::Shutdown();
  world = generated_world = sample_world = nullptr;
  return 0;
}
