// The road map view: a rebuild over a generated map of 50,000 road edges
// (with 500 road signs and 200 gas stations) against one plain pass over its
// edge array reading each edge's box and nodes; and a frame in city mode
// (its labels rendered again) against a whole-map frame (labels kept). Prints
// both ratios, the blocks built and the markup renders per frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "road/base_ctrl.h"
#include "road/map/map_data.h"
#include "road/resources/resource_records.h"
#include "summary_reporter.h"
#include "ui/ui_area_map.h"
#include "ui/ui_classes.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/host.h"
#include "vx/log.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/ui.h"
#include "vx/vfs.h"
#include "vx/zml.h"

namespace {

// Times rebuilds and frames of the road map view over a map built in memory. main() first starts
// the one shared map_scene_t, which binds the engine, opens a UI window from a small script, fills
// the controller's map and gives it to the view through a world source. The benchmarks all work on
// that scene, so those that use the view set city_index themselves and do not rely on what the
// last one left. The reporter collects the times by benchmark name, and main() turns them into two
// ratios.
constexpr int edge_count = 50000;
constexpr int row = 250;  // edges per row of the grid

class bench_map_ctrl_t : public base_ctrl_t {
 public:
  bench_map_ctrl_t() : base_ctrl_t(game_segment_count) {}
  int32_t get_day_minutes() const override { return 480; }
};
const entity_reg_t bench_map_record = class_record<bench_map_ctrl_t>("bench.map_ctrl", 0);

// Given to the ui shader instance as its draw function: it returns true and draws nothing, which
// keeps drawing out of the frame times.
bool no_draw(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) { return true; }
r_shader_t bench_shader = {"ui", "the benchmark's ui pass", nullptr, nullptr, nullptr, nullptr};

struct map_scene_t {
  gfx_fbuffer_t* fb = nullptr;
  std::string home;
  bench_map_ctrl_t* ctrl = nullptr;
  ui_area_map_t* view = nullptr;
  std::vector<road_look_t> looks{2};
  std::vector<road_prop_t> signs{1};
  std::vector<city_def_t> cities{1};
  bounds5_t all{};

  area_map_world_t world() const {
    area_map_world_t w;
    w.map = &ctrl->map;
    w.edge_tree = ctrl->edge_tree;
    w.item_tree = ctrl->item_tree;
    w.road_looks = looks;
    w.signs = signs;
    w.cities = cities;
    return w;
  }

  // Roads in rows 20 km long, 3 km apart; every hundredth node carries a sign.
  void build_map() {
    map_data_t& m = ctrl->map;
    for (int i = 0; i < edge_count; ++i) {
      const int r = i / row, c = i % row;
      for (int k = 0; k < 2; ++k) {
        const int32_t n = m.node_array.count();
        // A row is a chain: its first edge appends two nodes, a later one just its end node,
        // starting where the edge before it ended. Edge 0 gets nodes 0 and 1, edge 1 appends node
        // 2 and joins 1 to 2, and edge 250 opens the next row with nodes 251 and 252.
        if (k == 0 && c != 0) continue;
        if (m.node_array.append(1) < 0) return;
        node_t& nd = m.node_array[n];
        nd = node_t{};
        nd.position[0] = -1000000.0f + 8000.0f * static_cast<float>(c + k);
        nd.position[2] = -600000.0f + 3000.0f * static_cast<float>(r);
        nd.direction[0] = 1.0f;
        nd.backward_edge = nd.forward_edge = nd.road_name = -1;
        // Counted over the whole array, not within a row: 200 rows of 251 nodes make 50,200, so
        // 502 nodes carry the sign.
        if (n % 100 == 0) {
          nd.flags = NODE_SHOW_ROAD_NAME;
          nd.road_name = 0;
        }
      }
      const int32_t e = m.alloc_edge();
      if (e < 0) return;
      edge_t& ed = m.edge_array[e];
      ed.type = EDGE_ROAD;
      ed.look = i % 2;
      ed.nodes[0] = m.node_array.count() - 2;
      ed.nodes[1] = m.node_array.count() - 1;
      for (int k = 2; k < 6; ++k) ed.nodes[k] = -1;
      bounds5_reset(ed.bounds);
      for (int k = 0; k < 2; ++k) bounds5_extend(ed.bounds, m.node_array[ed.nodes[k]].position);
    }
    for (int i = 0; i < 200; ++i) {
      const int32_t it = m.alloc_misc_item();
      if (it < 0) return;
      misc_item_t& item = m.item_array[it];
      // Item 0 is the city, at x -1,000,000 and z 0, where city_mode_frame later centres the view;
      // the other 199 are gas stations, 10,000 apart along x.
      item.type = i == 0 ? ITEM_CITY : ITEM_GAS_STATION;
      item.points[0][0] = -1000000.0f + 10000.0f * static_cast<float>(i);
      item.points[0][2] = 0.0f;
      bounds5_reset(item.bounds);
      bounds5_extend(item.bounds, item.points[0]);
    }
    ctrl->rebuild_item_trees();
  }

  bool start() {
    // RTLD_NOLOAD loads nothing: it yields a handle when the library is already in the process and
    // null otherwise, so the engine has to be there before this call.
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_NOLOAD);
    if (!engine || !bind_engine_api(engine)) return false;
    vx_log_set_print_level(2);
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    char folder[] = "/tmp/kv_map_bench_XXXXXX";
    // mkdtemp writes the real name over the X's, so home is copied after it; main() removes that
    // folder at the end.
    if (!mkdtemp(folder) || !vfs_set_fallback_device(folder)) return false;
    home = folder;
    vx_clock_set_fixed_dt(0.033);
    entity_register(&ui_area_map_record);
    entity_register(&bench_map_record);
    zml_init();
    ui_init();
    if (!gfx_init_devices()) return false;
    gfx_device_t* device = gfx_device_get(gfx_driver_get(0), 0);
    if (!device || !gfx_device_init(device) || !gfx_mode_init(device, -1, 0, false)) return false;
    oswindow_t* os = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 800, 600, false);
    fb = gfx_fbuffer_create(device, os, gfx_pixelformat_word(32, 24));
    gfx_shader_register(&bench_shader);
    gfx_shader_inst_register("ui", "ui", "ui", nullptr, no_draw);
    // The id:1 here is what find_view(1) looks up below; the two must change together.
    const std::string script = "def ui.window {\n def ui.comp.area_map { id:1 rect:\"0 800 600 0\" }\n}\n";
    vfs_file_t* f = _vfs_open("/bench_map.esc", VFS_O_REPLACE, 0666);
    if (!f) return false;
    vfs_write(f, script.data(), static_cast<int>(script.size()));
    vfs_close(f);
    c_item_t* window = ui_winsert("bench", "map", 0, "/bench_map.esc", true);
    if (!window) return false;
    ui_wshow(window, 0);
    ui_window_t* w = ui_window_of(window);
    view = w ? dynamic_cast<ui_area_map_t*>(w->find_view(1)) : nullptr;
    ctrl = static_cast<bench_map_ctrl_t*>(entity_create("bench.map_ctrl"));
    if (!view || !ctrl) return false;
    looks[0].lane_count = 1;
    looks[1].lane_count = 2;
    snprintf(signs[0].name, sizeof signs[0].name, "I-95");
    snprintf(cities[0].name, sizeof cities[0].name, "Bench City");
    build_map();
    // Set before the first rebuild below, which is given no world of its own. The callback
    // captures this, which stays valid because the scene is a function-local static.
    view->set_world_source([this](const std::function<void(const area_map_world_t&)>& fn) { fn(world()); });
    view->zoom = 2280000.0f;
    view->road_half_width = 7000.0f;
    view->follow = 0;
    for (int k = 0; k < 5; ++k) {
      all.min[k] = -1e12f;
      all.max[k] = 1e12f;
    }
    view->rebuild(all);
    frame();
    // build_map returns nothing and stops early when an append or alloc_edge fails, so the edge
    // count tells whether the roads are complete.
    return ctrl->map.edge_array.count() == edge_count;
  }
  void frame() const {
    sys_frame();
    ui_process(fb);
  }
};

map_scene_t& scene() {
  static map_scene_t s;
  return s;
}

void rebuild_whole_map(benchmark::State& state) {
  map_scene_t& s = scene();
  s.view->city_index = -1;
  // The world is gathered once and passed to rebuild_from directly, so the loop times the rebuild
  // without the world source's call.
  const area_map_world_t w = s.world();
  for (auto _ : state) s.view->rebuild_from(w, s.all);
  state.counters["blocks"] = static_cast<double>(s.view->blocks().size());
  state.counters["icons"] = static_cast<double>(s.view->icons().size());
}
BENCHMARK(rebuild_whole_map)->Unit(benchmark::kMillisecond);

void plain_edge_pass(benchmark::State& state) {
  const map_data_t& m = scene().ctrl->map;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int32_t e = 0; e < m.edge_array.count(); ++e) {
      const edge_t& ed = m.edge_array[e];
      // Every generated edge has a filled box, so nothing is skipped here; the test makes the pass
      // read the box as well as the nodes.
      if (ed.bounds.min[0] > ed.bounds.max[0]) continue;
      sum += m.node_array[ed.nodes[0]].position[0] + m.node_array[ed.nodes[1]].position[2];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(plain_edge_pass)->Unit(benchmark::kMillisecond);

void per_frame_renders(benchmark::State& state, uint64_t before) {
  state.counters["renders/frame"] = static_cast<double>(vx_zml_render_count() - before) / state.iterations();
}

void whole_map_frame(benchmark::State& state) {
  map_scene_t& s = scene();
  s.view->city_index = -1;
  s.view->rebuild(s.all);
  // One frame before the count is taken, so renders that follow the rebuild once are not charged
  // to the timed frames.
  s.frame();
  const uint64_t before = vx_zml_render_count();
  for (auto _ : state) s.frame();
  per_frame_renders(state, before);
}
BENCHMARK(whole_map_frame)->Unit(benchmark::kMicrosecond);

void city_mode_frame(benchmark::State& state) {
  map_scene_t& s = scene();
  s.view->city_index = 0;
  s.view->centre = orvex::vec_t(-1000000.0f, 0.0f, 0.0f);
  s.view->follow = 1;
  s.view->zoom = 120000.0f;
  // Narrows x and z to 100,000 either side of the city and leaves the other axes open; of the
  // items, 0 to 10 fall inside.
  bounds5_t near = s.all;
  near.min[0] = -1100000.0f;
  near.max[0] = -900000.0f;
  near.min[2] = -100000.0f;
  near.max[2] = 100000.0f;
  s.view->rebuild(near);
  s.frame();
  const uint64_t before = vx_zml_render_count();
  for (auto _ : state) s.frame();
  per_frame_renders(state, before);
  // Puts follow and zoom back to what start() set, since the whole-map benchmarks do not set them.
  s.view->follow = 0;
  s.view->zoom = 2280000.0f;
}
BENCHMARK(city_mode_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!scene().start()) {
    std::fprintf(stderr, "area_map_bench: the map view did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  // A benchmark filter can leave out either half of a pair, and a zero time cannot be divided by.
  if (s.count("rebuild_whole_map") && s.count("plain_edge_pass") && s.at("plain_edge_pass") > 0)
    std::printf("%d edges: rebuild / plain pass = %.2f\n", edge_count,
                s.at("rebuild_whole_map") / s.at("plain_edge_pass"));
  if (s.count("city_mode_frame") && s.count("whole_map_frame") && s.at("whole_map_frame") > 0)
    std::printf("city-mode frame (labels again) / whole-map frame (labels kept) = %.2f\n",
                s.at("city_mode_frame") / s.at("whole_map_frame"));
  benchmark::Shutdown();
  std::filesystem::remove_all(scene().home);
  return 0;
}
