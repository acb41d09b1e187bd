// The economy's frame in a large career: 129 docks of four rows (1548
// offered jobs) and 100 drivers, each hired driver planning a job, in a
// steady frame and in the frame after the clock jumped a game day (every
// event due at once, offers expiring and refilled), against an empty
// economy's frame in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/engine_api.h"
#include "bench_engine.h"
#include "game/economy_ctrl.h"
#include "road/map/map_sections.h"
#include "summary_reporter.h"
#include "support/economy_test_access.h"
#include "vx/entity.h"
#include "vx/host.h"
#include "vx/log.h"
#include "vx/vfs.h"

namespace {

constexpr int docks = 129, drivers = 100, cities = 10, cargos = 4, route_entries = 12;


// A career of its own tables: no world around it, so the frame runs its
// steps alone.
economy_ctrl_t* make_career() {
  auto* e = new economy_ctrl_t;
  fields_of(e).cargo_count = cargos;
  fields_of(e).cargos = new cargo_t[cargos];
  for (int c = 0; c < cargos; ++c) {
    std::snprintf(fields_of(e).cargos[c].name, sizeof fields_of(e).cargos[c].name, "cargo%d", c);
    fields_of(e).cargos[c].flags = 2;
    for (uint32_t d = 0; d < docks; ++d) fields_of(e).cargos[c].accepting_docks.append(d);
  }
  fields_of(e).dock_count = docks;
  fields_of(e).docks = new loading_dock_t[docks];
  for (int d = 0; d < docks; ++d) {
    loading_dock_t& dock = fields_of(e).docks[d];
    dock.row_count = 4;
    for (uint32_t c = 0; c < cargos; ++c) dock.produced.append(c), dock.chances.push_back(1.0f);
  }
  const int pairs = docks * (docks - 1) / 2;
  fields_of(e).route_plans = new route_plan_t[pairs];
  for (int k = 0; k < pairs; ++k) {
    route_plan_t& r = fields_of(e).route_plans[k];
    r.length = 60 * route_entries;
    for (int n = 0; n < route_entries; ++n) {
      r.edges.push_back(static_cast<uint16_t>(n));
      r.metres.push_back(static_cast<uint32_t>(60 * (n + 1)));
    }
  }
  fields_of(e).city_count = cities;
  fields_of(e).city_docks = new index_list_t[cities];
  for (uint32_t d = 0; d < docks; ++d) fields_of(e).city_docks[d % cities].append(d);
  fields_of(e).driver_count = drivers;
  fields_of(e).drivers = new driver_t[drivers];
  for (int i = 0; i < drivers; ++i) {
    driver_t& d = fields_of(e).drivers[i];
    std::snprintf(d.name, sizeof d.name, "driver%03d", i);
    d.salary = 500;
    d.flags = i == 0 ? DRIVER_PLAYER : DRIVER_HIRED;
    fields_of(e).profile.drivers.append(&d);
  }
  fields_of(e).mode = CAREER_BOSS;
  e->fill_initial_jobs();
  for (int i = 1; i < drivers; ++i) e->assign_city_job(&fields_of(e).drivers[i], i % cities);
  return e;
}

economy_ctrl_t* career = nullptr;
economy_ctrl_t* empty = nullptr;
uint32_t clock_now = 600;

void empty_frame(benchmark::State& state) {
  for (auto _ : state) empty->run_frame(600);
}
BENCHMARK(empty_frame)->Unit(benchmark::kMicrosecond);

void steady_frame(benchmark::State& state) {
  for (auto _ : state) career->run_frame(clock_now);
  state.counters["offered"] = static_cast<double>(fields_of(career).offered_jobs.count());
}
BENCHMARK(steady_frame)->Unit(benchmark::kMicrosecond);

// Each frame finds the clock a day on: the events, trips and offers of the day all come due.
void day_jump_frame(benchmark::State& state) {
  for (auto _ : state) {
    clock_now += 1440;
    career->run_frame(clock_now);
  }
  state.counters["offered"] = static_cast<double>(fields_of(career).offered_jobs.count());
  state.counters["events"] = static_cast<double>(fields_of(career).events.count());
}
BENCHMARK(day_jump_frame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_start_on_data("economy_frame_bench")) return 1;
  vx_log_set_print_level(VX_LOG_ERROR + 1);
  career = make_career();
  empty = new economy_ctrl_t;
  std::printf("career: %d docks, %d offered jobs, %d drivers, %d events\n", docks,
              fields_of(career).offered_jobs.count(), drivers, fields_of(career).events.count());
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double frame = 1.0 / 60.0;
  if (rep.has("empty_frame") && rep.has("steady_frame") && rep.has("day_jump_frame")) {
    const double e = rep.seconds["empty_frame"], s = rep.seconds["steady_frame"], j = rep.seconds["day_jump_frame"];
    std::printf("economy frame: empty %.2f us; steady %.2f us (%.4f of a 60 Hz frame, %.1f x empty); "
                "after a day's jump %.2f us (%.4f of a frame, %.1f x empty)\n",
                e * 1e6, s * 1e6, s / frame, s / e, j * 1e6, j / frame, j / e);
  }
  delete career;
  delete empty;
  benchmark::Shutdown();
  vx_processes_shutdown();
  return 0;
}
