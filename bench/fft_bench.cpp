// The engine's 2D FFT (FFTW behind fft2d) against FFTW called directly with a
// measured plan, and against the project's own planar transform, on the same
// grids, inverse transform in place; prints the ratios.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "planar_fft.h"
#include "summary_reporter.h"
#include "vx/math.h"

namespace {

using cf = std::complex<float>;

std::vector<cf> random_grid(int log2_side) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<cf> g(size_t(1) << (2 * log2_side));
  for (cf& c : g) c = {u(rng), u(rng)};
  return g;
}

// Times transform() on grid (its values set from start), in place. An
// unscaled transform grows the values: the grid starts over every few
// transforms, long before a float could overflow.
template <class F>
void time_transform(benchmark::State& state, const std::vector<cf>& start, cf* grid, F transform) {
  constexpr int restart_every = 8;
  std::memcpy(grid, start.data(), start.size() * sizeof(cf));
  int i = 0;
  for (auto _ : state) {
    transform();
    if (++i % restart_every == 0) std::memcpy(grid, start.data(), start.size() * sizeof(cf));
    benchmark::ClobberMemory();
  }
}

void engine_fft(benchmark::State& state) {
  const int l = static_cast<int>(state.range(0));
  const std::vector<cf> start = random_grid(l);
  std::vector<cf> g(start.size());
  time_transform(state, start, g.data(), [&] { fft2d(g.data(), l, l, 1); });
}
BENCHMARK(engine_fft)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

void planar_fft_ref(benchmark::State& state) {
  const int l = static_cast<int>(state.range(0));
  const std::vector<cf> start = random_grid(l);
  std::vector<cf> g(start.size());
  time_transform(state, start, g.data(), [&] { planar_fft::fft2d(g.data(), l, l, 1.0f); });
}
BENCHMARK(planar_fft_ref)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

void fftw_fft(benchmark::State& state) {
  const int l = static_cast<int>(state.range(0)), n = 1 << l;
  const std::vector<cf> start = random_grid(l);
  auto* g = static_cast<fftwf_complex*>(fftwf_malloc(start.size() * sizeof(cf)));
  // Measuring overwrites the array: the plan first, then the data.
  fftwf_plan plan = fftwf_plan_dft_2d(n, n, g, g, FFTW_BACKWARD, FFTW_MEASURE);
  time_transform(state, start, reinterpret_cast<cf*>(g), [&] { fftwf_execute(plan); });
  fftwf_destroy_plan(plan);
  fftwf_free(g);
}
BENCHMARK(fftw_fft)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (int l : {6, 8}) {
    // Names by snprintf: GCC 12 at -O3 warns falsely on string concatenation.
    char e[32], f[32], p[32];
    std::snprintf(e, sizeof e, "engine_fft/%d", l);
    std::snprintf(f, sizeof f, "fftw_fft/%d", l);
    std::snprintf(p, sizeof p, "planar_fft_ref/%d", l);
    if (rep.has(e) && rep.has(f) && rep.has(p))
      std::printf(
          "fft2d %dx%d: engine %.1f us, FFTW measured plan %.1f us, own planar %.1f us; ratio engine/FFTW %.2f, "
          "own/engine %.2f\n",
          1 << l, 1 << l, rep.seconds[e] * 1e6, rep.seconds[f] * 1e6, rep.seconds[p] * 1e6,
          rep.seconds[e] / rep.seconds[f], rep.seconds[p] / rep.seconds[e]);
  }
  benchmark::Shutdown();
  fftwf_cleanup();
  return 0;
}
