// The water-noise texture's whole update for one frame (spectrum turned to
// the time, FFT, every level encoded) beside a plain pass that reads one
// complex value and writes one texel for each of the 64 x 64 texels.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdio>
#include <vector>

#include "base/engine_api.h"
#include "bench_engine.h"
#include "render/water_noise.h"
#include "summary_reporter.h"
#include "vx/mem.h"

namespace {

// The file runs two benchmarks in one process, and main divides their times, so the texture's
// update is stated as a multiple of a pass whose work is plain to see. The summary reporter
// carries the times from the library's run to main, keyed by function name. The engine must be
// bound before the first benchmark, because the texture's memory comes from its allocator.
constexpr uint32_t side = 64;

void water_noise_update(benchmark::State& state) {
  auto* t = create_water_noise_texture(vxapi::mem_sys_alloc(sizeof(water_noise_texture_t)), side, side,
                                       "/procedural/water_noise_bench.tobj");
  if (!t->texture) {
    state.SkipWithError("no texture");
    return;
  }
  float time = 0.0f;
  t->update(time);  // plans the FFT
  // Read after the first update, so that what planning allocates stays out of allocs_per_frame.
  const uint64_t allocs = vx_mem_alloc_count();
  for (auto _ : state) {
    time += 0.033f;
    t->update(time);
  }
  state.counters["allocs_per_frame"] = double(vx_mem_alloc_count() - allocs) / double(state.iterations());
  state.counters["rates"] = t->rate_count;
  delete t;
}
BENCHMARK(water_noise_update)->Unit(benchmark::kMicrosecond);

void plain_texel_pass(benchmark::State& state) {
  std::vector<std::complex<float>> field(side * side, {0.25f, -0.5f});
  std::vector<uint8_t> texels(4 * side * side);
  for (auto _ : state) {
    for (size_t i = 0; i < field.size(); ++i) {
      // The field's values keep the casts within a byte: 0.25 gives 152 and -0.5 gives 77.
      texels[4 * i] = static_cast<uint8_t>(field[i].real() * 100.0f + 127.0f);
      texels[4 * i + 1] = 255;
      texels[4 * i + 2] = static_cast<uint8_t>(field[i].imag() * 100.0f + 127.0f);
      texels[4 * i + 3] = 255;
    }
    // Nothing reads the texels, so without these two calls the compiler could drop the writes.
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plain_texel_pass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_bind_engine("water_noise_bench")) return 1;
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // A filter on the command line can leave either benchmark out, and then no ratio is printed.
  if (rep.has("water_noise_update") && rep.has("plain_texel_pass"))
    std::printf("water noise %ux%u: update %.1f us a frame, plain texel pass %.2f us, ratio update/pass %.1f\n",
                side, side, rep.seconds["water_noise_update"] * 1e6, rep.seconds["plain_texel_pass"] * 1e6,
                rep.seconds["water_noise_update"] / rep.seconds["plain_texel_pass"]);
  benchmark::Shutdown();
  return 0;
}
