// The engine's per-frame overhead: process dispatch and console line parsing.
#include <benchmark/benchmark.h>

#include "vx/api.h"
#include "vx/host.h"
#include "vx/process.h"

namespace {

// Times sys_frame with 4 and with 64 processes whose handlers do no work, and cmd_execute on a
// line of two commands with a quoted argument.
class idle_proc : public vprocess_t {
 public:
  explicit idle_proc(int order) : vprocess_t(order) {}
  void handler() override { benchmark::DoNotOptimize(this); }
};

void frame_dispatch(benchmark::State& state) {
  vx_clock_set_fixed_dt(0.033);
  for (int i = 0; i < state.range(0); ++i) process_add(new idle_proc(i), 0);
  for (auto _ : state) sys_frame();
  // Clears the processes before returning, so the next run does not dispatch them on top of its
  // own.
  vx_processes_shutdown();
}
BENCHMARK(frame_dispatch)->Arg(4)->Arg(64);

void noop() {}

void console_line(benchmark::State& state) {
  static cmd_t c{"bench_cmd", noop, nullptr};
  cmd_register_command(&c);
  for (auto _ : state) cmd_execute("bench_cmd \"a quoted word\" 1 2 3; bench_cmd again");
  vx_console_reset();
}
BENCHMARK(console_line);

}  // namespace
