// The road probe and road-projected marks over an 80k-triangle road
// trimesh in the game controller's road space: probes per second of
// probe_road (rays of vehicles straight down) and of project_onto_road, each
// as a ratio to the bare ODE work under it (dSpaceCollide2 with a callback
// that only runs dCollide) on the same geoms in the same run.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "base/engine_api.h"
#include "base/geom_category.h"
#include "game/game_ctrl.h"
#include "game/road_marks.h"
#include "summary_reporter.h"
#include "vx/api.h"

namespace {

constexpr int grid = 200;  // 200 x 200 quads: 80000 triangles
constexpr float quad = 50.0f;
constexpr int probe_count = 256;

struct scene_t {
  std::unique_ptr<game_ctrl_t> ctrl;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  dTriMeshDataID data = nullptr;
  dGeomID road = nullptr;
  std::vector<dGeomID> rays;
  std::vector<std::array<float, 3>> spots;
};

scene_t& scene() {
  static scene_t* s = [] {
    auto* r = new scene_t;
    r->ctrl = std::make_unique<game_ctrl_t>();
    r->ctrl->create_physics_world();
    const float half = grid * quad * 0.5f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> bump(-3, 3), pos(-half * 0.9f, half * 0.9f);
    for (int j = 0; j <= grid; ++j)
      for (int i = 0; i <= grid; ++i) r->vertices.insert(r->vertices.end(), {i * quad - half, bump(rng), j * quad - half});
    for (int j = 0; j < grid; ++j)
      for (int i = 0; i < grid; ++i) {
        const uint32_t a = j * (grid + 1) + i, b = a + 1, c = a + (grid + 1), d = c + 1;
        r->indices.insert(r->indices.end(), {a, c, b, b, c, d});
      }
    r->data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(r->data, r->vertices.data(), 12, static_cast<int>(r->vertices.size() / 3),
                                r->indices.data(), static_cast<int>(r->indices.size()), 12);
    r->road = dCreateTriMesh(r->ctrl->road_collision_world, r->data, nullptr, collect_probe_triangles, nullptr);
    dGeomSetCategoryBits(r->road, GEOM_ROAD_SURFACE + 3);
    for (int i = 0; i < probe_count; ++i) {
      const float x = pos(rng), z = pos(rng);
      dGeomID ray = dCreateRay(nullptr, 200);
      dGeomSetCategoryBits(ray, GEOM_VEHICLE_RAY);
      dGeomRaySet(ray, x, 100, z, 0, -1, 0);
      r->rays.push_back(ray);
      r->spots.push_back({x, 0, z});
    }
    return r;
  }();
  return *s;
}

void bare_collide(void*, dGeomID g1, dGeomID g2) {
  dContactGeom c[5];
  benchmark::DoNotOptimize(dCollide(g1, g2, 1, c, sizeof(dContactGeom)));
}

void bare_box_collide(void*, dGeomID g1, dGeomID g2) {
  dContactGeom c[5];
  benchmark::DoNotOptimize(dCollide(g1, g2, 5, c, sizeof(dContactGeom)));
}

void ode_ray_baseline(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state)
    for (dGeomID ray : s.rays) dSpaceCollide2(ray, reinterpret_cast<dGeomID>(s.ctrl->road_collision_world), nullptr, bare_collide);
  state.SetItemsProcessed(state.iterations() * probe_count);
}
BENCHMARK(ode_ray_baseline)->Unit(benchmark::kMicrosecond);

void probe_road(benchmark::State& state) {
  scene_t& s = scene();
  road_probe_t hit;
  int found = 0;
  for (auto _ : state)
    for (dGeomID ray : s.rays) found += s.ctrl->probe_road(ray, &hit);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * probe_count);
}
BENCHMARK(probe_road)->Unit(benchmark::kMicrosecond);

// The probe box of a 2 x 1 x 4 m mark, shaped and placed as the projection does.
void ode_box_baseline(benchmark::State& state) {
  scene_t& s = scene();
  dGeomID box = dCreateBox(nullptr, 200, 250, 400);
  dGeomSetCategoryBits(box, GEOM_VEHICLE_RAY);  // not the probe: the triangle callback stays out
  for (auto _ : state)
    for (const auto& p : s.spots) {
      dGeomSetPosition(box, p[0], p[1], p[2]);
      dSpaceCollide2(box, reinterpret_cast<dGeomID>(s.ctrl->road_collision_world), nullptr, bare_box_collide);
    }
  dGeomDestroy(box);
  state.SetItemsProcessed(state.iterations() * probe_count);
}
BENCHMARK(ode_box_baseline)->Unit(benchmark::kMicrosecond);

void project_onto_road(benchmark::State& state) {
  scene_t& s = scene();
  const float h[3] = {100, 50, 200};
  orvex::quat_t q;
  int32_t vertices = 0;
  for (auto _ : state)
    for (const auto& p : s.spots) {
      projected_mark_t* m = s.ctrl->project_onto_road(p.data(), h, q, false);
      vertices += m->vertex_count;
      s.ctrl->release_decal(m);
    }
  benchmark::DoNotOptimize(vertices);
  state.SetItemsProcessed(state.iterations() * probe_count);
}
BENCHMARK(project_onto_road)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The module's code reaches the engine allocator through its bound pointers;
  // the benchmark links the engine and sets the two it needs.
  vxapi::mem_sys_alloc = ::mem_sys_alloc;
  vxapi::mem_sys_free = ::mem_sys_free;
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  auto per_second = [&](const char* name) { return probe_count / s.at(name); };
  if (s.count("probe_road") && s.count("ode_ray_baseline"))
    std::printf("probe_road: %.0f probes/s, %.2f x the bare ray collision\n", per_second("probe_road"),
                s.at("probe_road") / s.at("ode_ray_baseline"));
  if (s.count("project_onto_road") && s.count("ode_box_baseline"))
    std::printf("project_onto_road: %.0f marks/s, %.2f x the bare box collision\n", per_second("project_onto_road"),
                s.at("project_onto_road") / s.at("ode_box_baseline"));
  benchmark::Shutdown();
  return 0;
}
