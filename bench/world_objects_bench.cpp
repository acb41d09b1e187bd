// One frame of the world objects: the per-frame updates and the resource
// server's draw over 5000 live instances (movers on their paths, signs,
// traffic lights, road models with night lamps, blinking flares) and 10000
// vegetation sprites, as a share of a 0.033 s frame; the sprite pass beside
// a memcpy of the bytes it writes; allocations per frame after warm-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "bench_engine.h"
#include "base/light_values.h"
#include "doubles/map_holder_double.h"
#include "road/map/map_records.h"
#include "road/resources/resource_draw.h"
#include "road/resources/resource_server.h"
#include "summary_reporter.h"
#include "support/counting_new.h"
#include "vx/gfx.h"
#include "vx/mem.h"
#include "vx/render.h"

namespace {

// One scene, built once by main, is shared by the frame benchmark and the sprite benchmark, and it
// keeps moving from one run to the next. Each frame updates the models, movers and particles and
// then draws into a target that only counts what it is given, so no rendering is timed. The frame
// benchmark leaves its allocation and proto figures in globals for main to print beside the times.
// The memcpy benchmark needs no scene and serves as the floor for the sprite pass.
constexpr float frame = 0.033f;
// Movers, signs, road models, traffic lights and flares make the five kinds, 5 x 1000 = 5000
// instances. The kinds value only feeds the printed total, so a kind added to the scene has to be
// added here too.
constexpr int kinds = 5, per_kind = 1000, sprite_count = 10000;

// What the world would queue, counted and let go at once.
struct counting_target_t final : resource_draw_target_t {
  void queue(r_proto_t*) override { ++protos; }
  void draw_model(c_item_t*, const float*) override { ++models; }
  void add_faded_flare(c_item_t*, const float*, const float*, const float*, const float*, uint32_t,
                       const float*) override {
    ++flares;
  }
  void draw_board(c_item_t*, const float*, const float*, const float*) override { ++boards; }
  float frame_time() const override { return frame; }
  float last_delta() const override { return frame; }
  void camera_position(float out[3]) const override { out[0] = 0, out[1] = 500, out[2] = 0; }
  // Every sphere counts as visible, so this test never shortens the draw.
  bool sphere_visible(const float*, float) const override { return true; }
  long protos = 0, models = 0, flares = 0, boards = 0;
};

struct scene_t {
  map_holder_double_t ctrl;
  resource_server_t rs;
  std::vector<misc_item_t> items;
  // Nothing is ever appended to particles, so their update runs over an empty list.
  live_list_t movers{64}, particles{64};
  counting_target_t to;

  scene_t() {
    rs.counts[RS_SIGNS] = 1;
    rs.counts[RS_SIGN_MODELS] = 1;
    rs.counts[RS_MOVER_LOOKS] = 1;
    rs.counts[RS_MODEL_FLARES] = 1;
    rs.counts[RS_ROAD_MODELS] = 1;
    rs.counts[RS_FLARES] = 2;
    rs.counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    rs.counts[RS_VEGETATION_LOOKS] = 2;
    // The counts are set before this call and the table rows are filled after it. The spawns below
    // use row 0, except for vegetation, which uses rows 0 and 1.
    rs.carve_tables(0);
    rs.mover_looks[0].attached_model = -1;
    rs.model_flares[0] = {nullptr, MODEL_FLARE_BLINK | MODEL_FLARE_DAY, 0.5f, 0.5f, 1.0f, {60, 60}, 0};
    rs.road_models[0].night_decal = -1;
    rs.road_models[0].flare = 0;
    rs.road_models[0].light_count = 2;
    rs.traffic_light_models[0].head_count = 3;
    for (int k = 0; k < 2; ++k) {
      vegetation_look_t& l = rs.vegetation_looks[k];
      l.half_width = 150.0f, l.height = 600.0f, l.variants = 4;
    }
    items.resize(per_kind);
    for (int i = 0; i < per_kind; ++i) {
      misc_item_t& m = items[static_cast<size_t>(i)];
      m.type = ITEM_MOVER;
      // A grid 40 wide with 2000 between neighbours: mover 45 stands at x 10000, z 2000.
      const float x = static_cast<float>(i % 40) * 2000.0f, z = static_cast<float>(i / 40) * 2000.0f;
      // Four points in a straight line along x, 500 apart, so a path is 1500 long.
      for (int k = 0; k < 4; ++k) m.points[k][0] = x + 500.0f * static_cast<float>(k), m.points[k][2] = z;
      for (int k = 0; k < 4; ++k) m.directions[k][0] = 1.0f;
      for (int k = 1; k <= 3; ++k) item_param(m, k) = 400000;
      // The shift binds tighter than the or, so the low 16 bits hold 200 and the bits above them
      // hold 2.
      item_param(m, 4) = 200 | 2u << 16;
      // Odd movers are curved, which gives 500 of each sort; the curved ones then have their
      // parameters 1 to 3 overwritten with 500.
      m.flags = 3 | MOVER_BOUNCE | MOVER_FOLLOW_DIR | (i % 2 ? MOVER_CURVED : 0u);
      if (m.flags & MOVER_CURVED)
        for (int k = 1; k <= 3; ++k) item_param(m, k) = 500;
      // The list holds indices into items, not pointers, so run_frame has to pass both together.
      movers.append(i);
    }
    for (int i = 0; i < per_kind; ++i) {
      // The sign, road model, traffic light and flare of one index share a point. With 50 to a
      // row, index 120 stands at x 30000, z 3000.
      const float p[3] = {static_cast<float>(i % 50) * 1500.0f, 0.0f, static_cast<float>(i / 50) * 1500.0f};
      rs.spawn_sign(0, p, orvex::quat_t());
      rs.spawn_road_model(0, p, orvex::quat_t());
      rs.spawn_traffic_light(0, p, orvex::quat_t(), static_cast<uint32_t>(i & 1), 0);
      orvex::mat_sq_t m;
      rs.spawn_flare(0, p, m.m);
    }
    for (int i = 0; i < sprite_count; ++i) {
      const float p[3] = {static_cast<float>(i % 100) * 300.0f, 0.0f, static_cast<float>(i / 100) * 300.0f};
      // The look changes after every eight sprites and the variant with each one, so 0 to 7 use
      // look 0 and 8 to 15 use look 1. The variant stays below the 4 set in both looks.
      rs.spawn_sprite((i / 8) % 2, p, 1.0f, i % 4, 0xFF808080u);
    }
    rs.sprite_sort_pending = 0;
    game_night_flag = 1;
  }
  // The updates come before the draw, so the draw works on this frame's state.
  void run_frame() {
    rs.update_animated_models(frame);
    rs.update_movers(frame, items.data(), static_cast<int32_t>(items.size()), movers);
    rs.update_particles(frame, items.data(), static_cast<int32_t>(items.size()), particles);
    const float viewer[3] = {0, 0, 0};
    rs.draw_resources(to, &ctrl, viewer, 0.5f);
  }
};

scene_t* scene = nullptr;
double allocs_per_frame = -1.0;
long protos_per_frame = 0;

void world_objects_frame(benchmark::State& state) {
  // Ten frames run before either counter is read, so first-use allocations there are not charged
  // to the measured frames.
  for (int i = 0; i < 10; ++i) scene->run_frame();
  const uint64_t mem = vx_mem_alloc_count();
  alloc_counter_t::start();
  long frames = 0;
  // The target's counters are never reset, so the frames' share is the difference from this value.
  const long protos = scene->to.protos;
  for (auto _ : state) {
    scene->run_frame();
    ++frames;
  }
  const long heap = alloc_counter_t::stop();
  // Two sources are added: the counted C++ allocations and those of the engine's own allocator.
  // The library may call this function several times with growing iteration counts, and the
  // globals keep the last call's figures.
  allocs_per_frame = double(heap + long(vx_mem_alloc_count() - mem)) / double(frames);
  protos_per_frame = (scene->to.protos - protos) / (frames ? frames : 1);
  state.counters["allocs_per_frame"] = allocs_per_frame;
}
BENCHMARK(world_objects_frame)->Unit(benchmark::kMicrosecond);

void sprite_pass(benchmark::State& state) {
  const float camera[3] = {0, 500, 0};
  for (auto _ : state) {
    scene->rs.draw_sprites(scene->to, camera);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(sprite_pass)->Unit(benchmark::kMicrosecond);

void sprite_memcpy(benchmark::State& state) {
  const size_t bytes = sprite_bytes * sprite_count;
  // Both buffers are filled here, so their memory is first touched outside the timed loop.
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(sprite_memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_bind_engine("world_objects_bench")) return 1;
  gfx_camera_identity();
  register_draw_switches();
  benchmark::Initialize(&argc, argv);
  // The benchmarks reach the scene through the global pointer, so it must exist before they run.
  scene = new scene_t;
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.has("world_objects_frame"))
    std::printf(
        "world objects frame (%d instances, %d sprites): %.1f us, %.4f of a 0.033 s frame, %ld protos, "
        "%.1f allocations a frame\n",
        kinds * per_kind, sprite_count, rep.seconds["world_objects_frame"] * 1e6,
        rep.seconds["world_objects_frame"] / frame, protos_per_frame, allocs_per_frame);
  if (rep.has("sprite_pass") && rep.has("sprite_memcpy"))
    std::printf("sprite pass %.1f us, memcpy of its %zu bytes %.1f us, ratio %.1f\n", rep.seconds["sprite_pass"] * 1e6,
                sprite_bytes * sprite_count, rep.seconds["sprite_memcpy"] * 1e6,
                rep.seconds["sprite_pass"] / rep.seconds["sprite_memcpy"]);
  delete scene;
  benchmark::Shutdown();
  return 0;
}
