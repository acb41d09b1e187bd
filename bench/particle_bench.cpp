// A particle system's update and draw of one frame at 1,000 and 10,000 live
// particles, beside a plain loop that moves the same count and writes six
// vertices each; the ratio is what the list, the ramp and the quads cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "bench_engine.h"
#include "summary_reporter.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/mem.h"
#include "vx/render.h"
#include "world/particle_system.h"

namespace {

// The step for both loops. The 200 warm-up updates cover 6.6 s, over three times the live_time of
// 2.
constexpr float frame = 0.033f;

void particle_frame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  particle_system_t s;
  def_pool_t pool;
  // The definition is built in memory so that max_count follows the benchmark's argument. The pool
  // files it under the name that apply_def then asks for, so both calls must use the same one.
  const std::string text = "def particle {\n max_count:\"" + std::to_string(count) +
                           "\"\n live_time:\"2\"\n size_x:\"10\"\n size_y:\"10\"\n size_var_x:\"0.3\"\n"
                           " rotation:\"90\"\n scale_acc:\"0.5\"\n blend_alpha:\"1\"\n alpha_blend_coef:\"0.5\"\n"
                           " base_alpha:\"1\"\n flow_speed:\"0 50 0\"\n flow_acc:\"5 5 0\"\n}\n";
  pool.read_from(text.c_str(), static_cast<uint32_t>(text.size()), "bench.def");
  s.apply_def(&pool, "bench.def");
  // Past one live time the system emits as many as end each frame.
  for (int i = 0; i < 200; ++i) s.update(frame);
  // Read after the warm-up, so allocations made while the system fills are left out of the
  // per-frame figure.
  const uint64_t allocs = vx_mem_alloc_count();
  for (auto _ : state) {
    s.update(frame);
    // The proto is freed inside the timed loop, so its release is part of the frame's cost. Null
    // means there is nothing to free.
    r_proto_t* p = s.draw();
    if (p) vxapi::gfx_free_proto(p);
    benchmark::DoNotOptimize(s.positions);
  }
  state.counters["live"] = s.live_count();
  state.counters["allocs_per_frame"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
}
BENCHMARK(particle_frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct plain_particle_t {
  float position[3], velocity[3];
  uint32_t colour;
};

// The buffers are sized once, outside the timing: six vertices of 3 position floats, 2 uv floats
// and 1 colour make 18, 12 and 6 per particle.
void plain_loop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<plain_particle_t> ps(count, plain_particle_t{{0, 0, 0}, {1, 2, 3}, 0xFFFFFFFFu});
  std::vector<float> positions(count * 18), uvs(count * 12);
  std::vector<uint32_t> colours(count * 6);
  for (auto _ : state) {
    float* v = positions.data();
    float* t = uvs.data();
    uint32_t* c = colours.data();
    for (plain_particle_t& p : ps) {
      for (int i = 0; i < 3; ++i) p.position[i] += frame * p.velocity[i];
      // For k from 0 to 5 the x offset runs 0, 1, 0, 1, 0, 1 and the y offset 0, 0, 1, 1, 2, 2.
      for (int k = 0; k < 6; ++k) {
        *v++ = p.position[0] + static_cast<float>(k & 1), *v++ = p.position[1] + static_cast<float>(k >> 1);
        *v++ = p.position[2];
        *t++ = static_cast<float>(k & 1), *t++ = static_cast<float>(k >> 1);
        *c++ = p.colour;
      }
    }
    benchmark::DoNotOptimize(positions.data());
    // Together with the line above, this makes the compiler assume the positions are read, so
    // their writes cannot be dropped.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plain_loop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Binding comes first because the benchmarks call engine functions; without it nothing runs and
  // the exit code is 1.
  if (!bench_bind_engine("particle_bench")) return 1;
  gfx_camera_identity();
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (const char* n : {"1000", "10000"}) {
    const std::string sys = std::string("particle_frame/") + n, plain = std::string("plain_loop/") + n;
    // The names carry the argument after a slash, as the library reports them. Without this check,
    // operator[] would insert a zero time for a filtered-out benchmark.
    if (rep.has(sys) && rep.has(plain))
      std::printf("%s particles: update and draw %.1f us a frame, plain loop %.1f us, ratio %.1f\n", n,
                  rep.seconds[sys] * 1e6, rep.seconds[plain] * 1e6, rep.seconds[sys] / rep.seconds[plain]);
  }
  benchmark::Shutdown();
  return 0;
}
