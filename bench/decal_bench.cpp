// Decals on the sample world's collision object: a placement (the wrap of
// one stain) against a plain box query over the same geom and box, and the
// draw of a decal of 1,000 pieces against a plain loop over their vertices.
// Each pair prints as a ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "summary_reporter.h"
#include "vx/gfx.h"
#include "vx/log.h"
#include "vx/render.h"
#include "world/cd_geo.h"
#include "world/decal_entity.h"
#include "world/geo_query.h"
#include "world/map_collision_geo.h"
#include "world/map_entity.h"
#include "world/physproc.h"
#include "world/world_types.h"

namespace {

// Measures laying and drawing decals on a loaded map's collision geometry. The first benchmark to
// run builds the shared scene_t through the_scene(): engine, map, two decal entities, 256 spots
// and a camera; if that fails, every benchmark skips with an error. The placer entity lays a piece
// and takes it back, while the drawn entity keeps what was laid at the start for the draw
// benchmark and the vertex loop. main() prints a pair's ratio when both halves have a time.
constexpr int spot_count = 256;
constexpr int piece_count = 1000;
constexpr float stain = 250.0f;

// Counts the protos instead of queuing them.
class bench_decal_t : public decal_wrap_t {
 public:
  size_t queued = 0;

 protected:
  void insert_proto(r_proto_t*) override { ++queued; }
};

const entity_reg_t bench_decal_record = class_record<bench_decal_t>("bench.decals.wrap", ENT_REG_WORLD);

struct scene_t {
  map_e* map = nullptr;
  bench_decal_t* placer = nullptr;  // lays and takes back one piece per placement
  bench_decal_t* drawn = nullptr;   // holds the 1,000 pieces
  std::vector<cd_contact_t> spots;

  bool start() {
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW);
    // Binding comes first, as the vxapi calls below go through the pointers it sets.
    if (!engine || !bind_engine_api(engine)) return false;
    if (auto set_level = reinterpret_cast<void (*)(int)>(dlsym(engine, "vx_log_set_print_level")))
      set_level(VX_LOG_ERROR);
    if (!vxapi::vfs_set_fallback_device(KV_SOURCE_DIR "/data")) return false;
    register_world_types();
    entity_register(&bench_decal_record);
    map = dynamic_cast<map_e*>(entity_create("world.map"));
    if (!map) return false;
    std::snprintf(map->path, sizeof map->path, "/maps/sample_world");
    if (map->init(-10) != 0 || !map->collision()) return false;
    for (bench_decal_t** d : {&placer, &drawn}) {
      *d = dynamic_cast<bench_decal_t*>(entity_create("bench.decals.wrap"));
      if (!*d) return false;
      (*d)->x_scale = (*d)->y_scale = stain;
      if ((*d)->init(0) != 0) return false;
    }
    // Spots on the flat west ground, stains cast straight down.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-3800.0f, -200.0f), z(-1800.0f, 1800.0f);
    for (int i = 0; i < spot_count; ++i) {
      cd_contact_t c;
      contact_reset(c);
      c.geom = map->collision();
      c.point[0] = x(rng), c.point[1] = 0.0f, c.point[2] = z(rng);
      c.direction[1] = -1.0f;
      spots.push_back(c);
    }
    // The spots are reused in turn: 1,000 is 3 times 256 plus 232, so spots 0 to 231 are wrapped
    // four times and the last 24 three times.
    for (int i = 0; i < piece_count; ++i) drawn->wrap(spots[static_cast<size_t>(i % spot_count)], nullptr, true);
    gfx_camera_identity();
    // Row by row, with the shift in the fourth column. A pure shift is undone by negating it, so a
    // change to one matrix needs the same change, with the sign turned, in the other.
    const float placement[16] = {1, 0, 0, -2000, 0, 1, 0, 3000, 0, 0, 1, 6000, 0, 0, 0, 1};
    const float inverse[16] = {1, 0, 0, 2000, 0, 1, 0, -3000, 0, 0, 1, -6000, 0, 0, 0, 1};
    gfx_camera_load(inverse, placement);
    // Static, so the pointer given to gfx_view_push still points at a live view after start()
    // returns.
    static gfx_view_t v{};
    v.z_near = 1.0f;
    v.z_far = 100000.0f;
    v.fov = 120.0f;
    v.viewport[1] = 640;
    v.viewport[2] = 480;
    gfx_view_push(&v);
    return true;
  }
  // Runs just for a scene whose start failed, so any of the pointers may still be null. The decals
  // go before the map whose geometry they were wrapped on.
  ~scene_t() {
    for (bench_decal_t* d : {placer, drawn})
      if (d) {
        d->destroy(0);
        entity_delete(d);
      }
    if (map) entity_delete(map);
  }
};

// Tries the start once and keeps the answer, null included. A started scene is never deleted, so
// the benchmarks share it until the process ends.
scene_t* the_scene() {
  static scene_t* s = [] {
    auto* made = new scene_t;
    if (made->start()) return made;
    delete made;
    return static_cast<scene_t*>(nullptr);
  }();
  return s;
}

void decal_placements(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no sample world");
  size_t laid = 0;
  for (auto _ : state)
    for (const cd_contact_t& c : sc->spots) {
      laid += sc->placer->wrap(c, nullptr, false);
      // Takes the piece back at once, so pieces do not pile up over the iterations; the removal is
      // part of the measured time.
      sc->placer->remove_pieces(1);
    }
  benchmark::DoNotOptimize(laid);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * spot_count);
  state.counters["laid"] = static_cast<double>(laid) / static_cast<double>(state.iterations());
}
BENCHMARK(decal_placements)->Unit(benchmark::kMicrosecond);

void plain_box_queries(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no sample world");
  // The box a stain's wrap asks for: the half-extents' length each way.
  const float d = std::sqrt(3.0f) * stain * 0.5f;
  size_t items = 0;
  cd_query_t q;
  for (auto _ : state)
    for (const cd_contact_t& c : sc->spots) {
      const float lo[3] = {c.point[0] - d, c.point[1] - d, c.point[2] - d};
      const float hi[3] = {c.point[0] + d, c.point[1] + d, c.point[2] + d};
      cd_item_rec_t rec{};
      if (q.begin_box(c.geom, lo, hi, nullptr)) {
        rec.requests = CD_REQ_VERTICES | CD_REQ_PLANE | CD_REQ_SURFACE;
        while (q.next(&rec, nullptr)) {
          ++items;
          // Set again before the next call, so every item is fetched with the same three requests
          // whatever the last call left in rec.
          rec.requests = CD_REQ_VERTICES | CD_REQ_PLANE | CD_REQ_SURFACE;
        }
      }
      q.reset();
    }
  benchmark::DoNotOptimize(items);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * spot_count);
  state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(plain_box_queries)->Unit(benchmark::kMicrosecond);

void draw_1000_pieces(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no sample world");
  // The library may call this function several times with more iterations; without the reset,
  // protos from earlier calls would be divided by the last call's iterations alone.
  sc->drawn->queued = 0;
  for (auto _ : state) {
    sc->drawn->draw();
    vxapi::gfx_cache_sweep();
  }
  state.counters["protos"] = static_cast<double>(sc->drawn->queued) / static_cast<double>(state.iterations());
}
BENCHMARK(draw_1000_pieces)->Unit(benchmark::kMicrosecond);

void loop_over_piece_vertices(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no sample world");
  float sum = 0.0f;
  size_t vertices = 0;
  for (auto _ : state)
    for (const decal_piece_t& p : sc->drawn->piece_list()) {
      // Three floats a vertex: a piece of 4 vertices adds 12 values.
      for (uint32_t i = 0; i < 3 * p.vertex_count; ++i) sum += p.vertices[i];
      vertices += p.vertex_count;
    }
  benchmark::DoNotOptimize(sum);
  state.counters["vertices"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}
BENCHMARK(loop_over_piece_vertices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  if (s.count("decal_placements") && s.count("plain_box_queries"))
    std::printf("placements: a stain's wrap / a plain box query over the same geom = %.1f\n",
                s.at("decal_placements") / s.at("plain_box_queries"));
  if (s.count("draw_1000_pieces") && s.count("loop_over_piece_vertices"))
    std::printf("draw: 1,000 pieces / a plain loop over their vertices = %.1f\n",
                s.at("draw_1000_pieces") / s.at("loop_over_piece_vertices"));
  benchmark::Shutdown();
  return 0;
}
