// Lane paths: update_car_path for 200 cars driving the lane-world double's
// network (roads, the junction prefab and its curves) at a frame of 1/30 s,
// against evaluating smooth_curve once per car. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "doubles/lane_world_double.h"
#include "game/lane_paths.h"
#include "summary_reporter.h"

namespace {

constexpr int car_count = 200;
constexpr float frame = 1.0f / 30.0f;

// Without the recording traffic: its calls would only grow its list.
class bench_network_t : public lane_network_t {
 public:
  traffic_calls_t* lane_traffic() override { return nullptr; }
};

struct fleet_t {
  bench_network_t net;
  std::vector<car_path_t> cars;
  int64_t replaced = 0;

  fleet_t() : cars(car_count) {
    for (int i = 0; i < car_count; ++i) place(i);
  }
  // Spread over the roads into the junction and beyond, each lane that has a way through.
  void place(int i) {
    struct start_t {
      int32_t edge, lane;
    };
    const start_t starts[] = {{net.e0, 1}, {net.e0, 2}, {net.e2, -1}, {net.e3, -1}, {net.e2, 1}, {net.e4, -1}};
    const start_t s = starts[i % 6];
    car_path_t& car = cars[static_cast<size_t>(i)];
    car = car_path_t{};
    car.lanes_ahead.reserve(16);
    place_car_on_edge(net, car, s.edge, 1000.0f + static_cast<float>(i % 7) * 300.0f, s.lane,
                      static_cast<float>(i % 10) / 10.0f);
  }
};

fleet_t& the_fleet() {
  static fleet_t f;
  return f;
}

void update_car_paths(benchmark::State& state) {
  fleet_t& f = the_fleet();
  for (auto _ : state)
    for (int i = 0; i < car_count; ++i) {
      car_path_t& car = f.cars[static_cast<size_t>(i)];
      update_car_path(f.net, car, frame);
      if (car.edge < 0) {
        f.place(i);
        ++f.replaced;
      }
    }
  benchmark::DoNotOptimize(f.cars.data());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * car_count);
  state.counters["replaced"] = static_cast<double>(f.replaced) / static_cast<double>(state.iterations());
}
BENCHMARK(update_car_paths)->Unit(benchmark::kMicrosecond);

void smooth_curve_per_car(benchmark::State& state) {
  fleet_t& f = the_fleet();
  float t = 0.0f;
  orvex::vec_t q, d;
  for (auto _ : state)
    for (const car_path_t& car : f.cars) {
      smooth_curve(car.start_point.data(), car.start_tangent.data(), car.end_point.data(), car.end_tangent.data(), t,
                   q.data(), d.data());
      t = t < 1.0f ? t + 0.001f : 0.0f;
      benchmark::DoNotOptimize(q);
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * car_count);
}
BENCHMARK(smooth_curve_per_car)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  if (s.count("update_car_paths") && s.count("smooth_curve_per_car")) {
    std::printf("cars moved per second: %.0f\n", car_count / s.at("update_car_paths"));
    std::printf("update_car_path for %d cars / smooth_curve once per car = %.1f\n", car_count,
                s.at("update_car_paths") / s.at("smooth_curve_per_car"));
  }
  benchmark::Shutdown();
  return 0;
}
