// One frame of rain (the drops' move and wrap, for 1,000 and 2,667 drops)
// and of snow (the flakes' move and their view-space squares, for 2,000 and
// 10,000 flakes), each beside a plain loop that writes the same vertices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actors/environment/precipitation.h"
#include "base/engine_api.h"
#include "bench_engine.h"
#include "summary_reporter.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/mem.h"

namespace {

// Rain and snow are each stepped with a fixed drift and frame time, and a plain loop over the same
// number of elements gives the floor to compare them with. Each benchmark builds its own
// precipitation object, sets it up outside the timed loop and destroys it at the end. Main then
// pairs the runs by name and count and prints one ratio for each pair.
constexpr float frame = 0.033f;
const float drift[3] = {3.0f, 0.0f, -2.0f};  // the camera's walk in a frame

void rain_frame(benchmark::State& state) {
  env_rain_t rain;
  // The count is set before init, so that init already sees the size under test.
  rain.item_count = static_cast<int32_t>(state.range(0));
  rain.init(0);
  rain.set_intensity(1.0f);
  // Taken after the set-up, so only allocations made by the frames count. There is no warm-up
  // frame here: whatever the first one allocates is spread over all the iterations.
  const uint64_t allocs = vx_mem_alloc_count();
  for (auto _ : state) {
    rain.advance_drops(drift, frame, nullptr);
    benchmark::DoNotOptimize(rain_positions);
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = rain_vertex_count;
  state.counters["allocs_per_frame"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
  rain.destroy(0);
}
BENCHMARK(rain_frame)->Arg(1000)->Arg(2667)->Unit(benchmark::kMicrosecond);

void snow_frame(benchmark::State& state) {
  env_snow_t snow;
  snow.flakes_count = static_cast<uint32_t>(state.range(0));
  snow.init(0);
  snow.set_intensity(1.0f);
  float view[16];
  matrix_set_identity(view);
  const uint64_t allocs = vx_mem_alloc_count();
  // Move and squares are timed together, so the snow figure is the sum of both.
  for (auto _ : state) {
    snow.advance_flakes(drift, frame, nullptr);
    snow.build_squares(view);
    benchmark::DoNotOptimize(snow.positions);
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
  snow.destroy(0);
}
BENCHMARK(snow_frame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each element moved by one step and its vertices written: three of a drop, six of a flake.
void plain_loop(benchmark::State& state, int vertices_each) {
  const auto count = static_cast<size_t>(state.range(0));
  // Three floats for each vertex: 1000 drops of three vertices need 9000 floats in out.
  std::vector<float> centres(count * 3, 1.0f), out(count * 3 * static_cast<size_t>(vertices_each));
  for (auto _ : state) {
    // Writing starts again at the front each frame and ends exactly at the end of out, so the
    // buffer never grows inside the timed loop.
    float* v = out.data();
    for (size_t i = 0; i < count; ++i) {
      float* c = &centres[3 * i];
      for (int a = 0; a < 3; ++a) c[a] += drift[a];
      // The commas make all three writes the loop's body. After the first move a centre is (4, 1,
      // -1), so its vertex k = 2 is written as (6, 1, -3).
      for (int k = 0; k < vertices_each; ++k) *v++ = c[0] + float(k), *v++ = c[1], *v++ = c[2] - float(k);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
void plain_drops(benchmark::State& state) { plain_loop(state, 3); }
void plain_flakes(benchmark::State& state) { plain_loop(state, 6); }
BENCHMARK(plain_drops)->Arg(1000)->Arg(2667)->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_flakes)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_bind_engine("weather_bench")) return 1;
  gfx_camera_identity();
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // The counts are text because they complete the library's run names, such as "rain_frame/1000".
  // They must match the Arg values registered above, or the row is left out without a message.
  const struct {
    const char* what;
    const char* bench;
    const char* plain;
    const char* n;
  } rows[] = {{"rain drops", "rain_frame", "plain_drops", "1000"},
              {"rain drops", "rain_frame", "plain_drops", "2667"},
              {"snow flakes", "snow_frame", "plain_flakes", "2000"},
              {"snow flakes", "snow_frame", "plain_flakes", "10000"}};
  for (const auto& r : rows) {
    const std::string a = std::string(r.bench) + "/" + r.n, b = std::string(r.plain) + "/" + r.n;
    if (rep.has(a) && rep.has(b))
      std::printf("%s %s: %.1f us a frame, plain loop %.1f us, ratio %.1f\n", r.n, r.what, rep.seconds[a] * 1e6,
                  rep.seconds[b] * 1e6, rep.seconds[a] / rep.seconds[b]);
  }
  benchmark::Shutdown();
  return 0;
}
