// The traffic controller's lane calls, recorded in order as text ("force 2",
// "resume", "pop", "append 100001 1"). append_to_lane sets the car's lane as
// the traffic would; a road listed in unregistered removes the car.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/car_path.h"
#include "game/traffic_calls.h"

class traffic_calls_double_t : public traffic_calls_t {
 public:
  // The controller's own calls play no part in the lane paths.
  void register_road(int32_t, edge_t*, float) override {}
  void unregister_road(int32_t, edge_t*, float) override {}
  void post_physics_step() override {}
  void stop_car(int32_t) override {}
  void remove_ai_truck_car() override {}
  void force_lane(car_path_t&, int32_t lane) override { calls.push_back("force " + std::to_string(lane)); }
  void resume_car(car_path_t&) override { calls.push_back("resume"); }
  void pop_lane_leader(car_path_t&) override { calls.push_back("pop"); }
  void append_to_lane(car_path_t& car, int32_t road, int32_t lane) override {
    calls.push_back("append " + std::to_string(road) + " " + std::to_string(lane));
    car.lane = lane;
    if (std::find(unregistered.begin(), unregistered.end(), road) != unregistered.end()) car.edge = -1;
  }

  std::vector<std::string> calls;
  std::vector<int32_t> unregistered;
};
