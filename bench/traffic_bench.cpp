// The traffic's driving pass (traffic_t::drive, then post_physics_step) on a
// generated network of four two-lane roads of the straight-road double, for
// 20 and for 127 active cars in one run. Prints the time a car takes in each
// and their ratio: the cost should be about linear in the cars.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "actors/traffic/traffic.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "bench_engine.h"
#include "doubles/straight_road_double.h"
#include "summary_reporter.h"
#include "vx/entity.h"
#include "vx/host.h"
#include "vx/vfs.h"

namespace {

const entity_reg_t road_record = class_record<straight_road_double_t>("bench.road_world", 0);

constexpr int roads = 4, edges_per_road = 20;
constexpr float edge_length = 10000.0f;
constexpr int steps_between_resets = 2000;

struct traffic_rig_t {
  traffic_rig_t() {
    world = static_cast<straight_road_double_t*>(entity_create("bench.road_world"));
    // Only the physics and the map storage of the controller: outside a bridge its registration fails.
    world->init(-10);
    world->keep_marks = false;
    for (int r = 0; r < roads; ++r) edges.push_back(world->add_straight(3000.0f * r, 0, edge_length, edges_per_road, 2));
    traffic = static_cast<traffic_t*>(entity_create("traffic"));
    traffic->set_controller(world->get_item());
    traffic->init(0);
    for (int r = 0; r < roads; ++r)
      for (int32_t e : edges[static_cast<size_t>(r)]) traffic->register_road(r + 1, e, edge_length);
    // The player in the middle of the network.
    world->viewer[0] = 4500.0f;
    world->viewer[2] = -0.5f * edge_length * edges_per_road;
  }
  ~traffic_rig_t() {
    traffic->remove_all_cars();
    traffic->destroy(0);
    entity_delete(traffic);
    entity_delete(world);
  }
  // n cars spread over the roads and lanes, every one driving.
  void place(int n) {
    traffic->remove_all_cars();
    traffic->dark = true;
    for (int k = 0; k < n && traffic->free_count > 0; ++k) {
      const int r = k % roads;
      const int32_t lane = (k / roads) % 2 + 1;
      const int32_t side = (k / (2 * roads)) % 2 ? -1 : 1;
      const int32_t e = edges[static_cast<size_t>(r)][static_cast<size_t>(4 + (k * 7) % 12)];
      const int32_t i = traffic->free_cars[--traffic->free_count];
      traffic_car_t& c = traffic->cars[static_cast<size_t>(i)];
      c.model = static_cast<uint8_t>(k % (traffic->model_count > 0 ? traffic->model_count : 1));
      world->place_car_on_edge(c, e, 1500.0f, lane * side, 0.1f + 0.03f * static_cast<float>(k % 25));
      c.state = CAR_DRIVE;
      traffic->active_cars[traffic->active_count++] = i;
      traffic->place_car(e, r, i, lane * side);
    }
  }
  straight_road_double_t* world;
  traffic_t* traffic;
  std::vector<std::vector<int32_t>> edges;
};

traffic_rig_t* rig = nullptr;

void drive_cars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  rig->place(n);
  int steps = 0;
  for (auto _ : state) {
    rig->traffic->drive();
    rig->traffic->post_physics_step();
    if (++steps == steps_between_resets) {
      state.PauseTiming();
      steps = 0;
      rig->place(n);
      state.ResumeTiming();
    }
  }
  state.counters["cars"] = rig->traffic->active_count;
}
BENCHMARK(drive_cars)->Arg(20)->Arg(127)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_start_on_data("traffic_bench")) return 1;
  entity_register(&road_record);
  entity_register(&traffic_record);
  rig = new traffic_rig_t;
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.has("drive_cars/20") && rep.has("drive_cars/127")) {
    const double a = rep.seconds["drive_cars/20"] / 20.0, b = rep.seconds["drive_cars/127"] / 127.0;
    std::printf("traffic pass: %.2f us a car with 20 cars, %.2f us a car with 127, ratio %.2f (goal at most 1.5)\n",
                a * 1e6, b * 1e6, b / a);
  }
  delete rig;
  benchmark::Shutdown();
  vx_processes_shutdown();
  return 0;
}
