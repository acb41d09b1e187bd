// A generated world map of 64 meshes: segment casts through the map's
// collision object against a loop over every triangle, and the visibility
// walk of a draw against queuing every part. Each pair prints as a ratio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "summary_reporter.h"
#include "vx/gfx.h"
#include "vx/log.h"
#include "vx/render.h"
#include "world/geo_query.h"
#include "world/map_collision_geo.h"
#include "world/map_entity.h"
#include "world/world_types.h"
#include "world_text.h"

namespace {

// Must agree with size=32000 in the text given to world_text_build, since the cast positions are
// drawn from this range.
constexpr float map_size = 32000.0f;
constexpr int cast_count = 256;

// Counts the protos instead of queuing them.
class bench_map_t : public map_e {
 public:
  size_t queued = 0;
  // The baseline for draw_visible(): it hands each part of each mesh it can acquire to queue_part
  // with no visibility test. A mesh that cannot be acquired is skipped before the release, so
  // acquires and releases stay paired.
  void queue_all() {
    for (uint32_t m = 0; m < mesh_count(); ++m) {
      gdata_table_t* t = acquire_mesh(m);
      if (!t) continue;
      for (uint32_t p = 0; p < t->part_count; ++p)
        queue_part(p, t->parts[p], t->parts[p]->material, slot(m).vpackets.data(), slot(m).ipackets.data());
      release_mesh(m);
    }
  }

 protected:
  // Takes the place of real queuing, so both draw benchmarks time how parts are reached. The count
  // only grows here; each benchmark zeroes it first.
  void insert_proto(r_proto_t*) override { ++queued; }
};

// entity_create in start() finds bench_map_t by this name, so the two strings must match.
const entity_reg_t bench_record = class_record<bench_map_t>("bench.world.map", ENT_REG_WORLD);

struct scene_t {
  bench_map_t* map = nullptr;
  std::string home;
  std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> casts;

  // Stops with false at the first step that fails. The order matters: the engine is bound before
  // its file system is used, the files are written before init(), and the class is registered
  // before entity_create.
  bool start() {
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW);
    if (!engine || !bind_engine_api(engine)) return false;
    if (auto set_level = reinterpret_cast<void (*)(int)>(dlsym(engine, "vx_log_set_print_level")))
      set_level(VX_LOG_ERROR);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // string literal.
    char folder[] = "/tmp/kv_map_bench_XXXXXX";
    if (!mkdtemp(folder) || !vxapi::vfs_set_fallback_device(folder)) return false;
    home = folder;
    world_files_t files;
    std::string error;
    // 32000 / 4000 gives 8 by 8 sectors, the 64 meshes. The fixed seed makes the same map on each
    // run.
    if (!world_text_build("material a\ngenerate size=32000 step=250 seed=3 tile=16\nvtree grid=4\nsectors size=4000\n",
                          &files, &error))
      return false;
    std::filesystem::create_directories(home + "/maps/bench");
    for (auto& [name, bytes] : files) {
      std::ofstream out(home + "/maps/bench/" + name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    register_world_types();
    entity_register(&bench_record);
    map = dynamic_cast<bench_map_t*>(entity_create("bench.world.map"));
    if (!map) return false;
    // The path is relative to the fallback device, so it names the folder written above under
    // home. It has to be set before init().
    std::snprintf(map->path, sizeof map->path, "/maps/bench");
    if (map->init(-10) != 0) return false;
    // Vertical casts over the whole map, from high above to far below.
    std::mt19937 rng(7);
    // The margin of 10 keeps casts off the map's border: x and z fall between 10 and 31990. With
    // the generator's fixed seed the casts repeat from run to run.
    std::uniform_real_distribution<float> pos(10.0f, map_size - 10.0f);
    for (int i = 0; i < cast_count; ++i) {
      const float x = pos(rng), z = pos(rng);
      casts.push_back({{x, 5000.0f, z}, {x, -5000.0f, z}});
    }
    gfx_camera_identity();
    // Static because the view is pushed by address and not popped here, so it must outlive
    // start().
    static gfx_view_t v{};
    v.z_near = 1.0f;
    // The map's diagonal is about 45,255, well inside the far plane.
    v.z_far = 100000.0f;
    v.fov = 90.0f;
    v.viewport[1] = 640;
    v.viewport[2] = 480;
    gfx_view_push(&v);
    // Every mesh resident before timing.
    for (uint32_t m = 0; m < map->mesh_count(); ++m) map->load_mesh(m);
    return true;
  }
  // Also runs after a start() that stopped halfway, when map may still be null and home empty. The
  // map goes before the folder its files are in.
  ~scene_t() {
    if (map) entity_delete(map);
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

// Made once; null when the map could not be built.
scene_t* the_scene() {
  // The first benchmark that asks pays for the build, outside its timed loop. A failure is kept as
  // null, so later benchmarks skip too instead of trying again.
  static scene_t* s = [] {
    auto* made = new scene_t;
    if (made->start()) return made;
    delete made;
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // needs.
    return static_cast<scene_t*>(nullptr);
  }();
  return s;
}

void casts_through_the_tree(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no map");
  cd_geo_t* geo = sc->map->collision();
  size_t hits = 0;
  cd_query_t q;
  for (auto _ : state)
    for (const auto& [a, b] : sc->casts) {
      cd_item_rec_t rec{};
      rec.requests = 0;
      float t = 0.0f;
      // Drains every hit the query reports instead of stopping at the first, because the baseline
      // also tests all triangles.
      if (q.begin_segment(geo, a.data(), b.data(), nullptr, 0))
        while (q.next(&rec, &t)) ++hits;
      q.reset();
    }
  benchmark::DoNotOptimize(hits);
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(casts_through_the_tree)->Unit(benchmark::kMicrosecond);

// Tests each cast against all triangles of the acquired meshes, with no bounds check to skip any.
void casts_over_every_triangle(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no map");
  bench_map_t* map = sc->map;
  size_t hits = 0;
  for (auto _ : state)
    for (const auto& [a, b] : sc->casts) {
      // The test takes a start and a full-length vector, here (0, -10000, 0).
      const float delta[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      for (uint32_t m = 0; m < map->mesh_count(); ++m) {
        // Acquired once per cast and mesh, so one iteration includes up to 256 * 64 = 16,384
        // acquire and release pairs.
        gdata_table_t* t = map->acquire_mesh(m);
        if (!t) continue;
        for (uint32_t p = 0; p < t->part_count; ++p) {
          const gdata_part_t* part = t->parts[p];
          // The bound drops an incomplete last triangle: with 7 indices, i takes 0 and 3, and 6
          // fails as 8 < 7 is false.
          for (uint32_t i = 0; i + 2 < part->index_count; i += 3) {
            float tt;
            // Positions are three floats a vertex, so index 5 starts at float 15. Only the hit is
            // counted; the distance in tt goes unused.
            hits += segment_triangle_test(part->positions + 3 * part->indices[i],
                                          part->positions + 3 * part->indices[i + 1],
                                          part->positions + 3 * part->indices[i + 2], a.data(), delta, &tt);
          }
        }
        map->release_mesh(m);
      }
    }
  benchmark::DoNotOptimize(hits);
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(casts_over_every_triangle)->Unit(benchmark::kMicrosecond);

void draw_visible_walk(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no map");
  // The library may call this function several times with different iteration counts on the one
  // shared map, so a leftover count would spoil the average.
  sc->map->queued = 0;
  for (auto _ : state) sc->map->draw_visible();
  state.counters["protos"] = static_cast<double>(sc->map->queued) / static_cast<double>(state.iterations());
}
BENCHMARK(draw_visible_walk)->Unit(benchmark::kMicrosecond);

void queue_every_part(benchmark::State& state) {
  scene_t* sc = the_scene();
  if (!sc) return state.SkipWithError("no map");
  sc->map->queued = 0;
  for (auto _ : state) sc->map->queue_all();
  state.counters["protos"] = static_cast<double>(sc->map->queued) / static_cast<double>(state.iterations());
}
BENCHMARK(queue_every_part)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  // A command-line filter can leave either benchmark out, and at() throws on a missing name. Both
  // sides run the same 256 casts, so a ratio above 1 means the tree is faster.
  if (s.count("casts_through_the_tree") && s.count("casts_over_every_triangle"))
    std::printf("casts: every triangle / the map's collision tree = %.1f\n",
                s.at("casts_over_every_triangle") / s.at("casts_through_the_tree"));
  if (s.count("draw_visible_walk") && s.count("queue_every_part"))
    std::printf("draw: queuing every part / draw_visible = %.1f\n", s.at("queue_every_part") / s.at("draw_visible_walk"));
  benchmark::Shutdown();
  return 0;
}
