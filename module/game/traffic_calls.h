// What the lane paths ask of the traffic controller, which owns the cars and
// their lanes. Each call names the car by its path.
#pragma once

#include <cstdint>

struct car_path_t;

class traffic_calls_t {
 public:
  // Starts a forced change to that lane; a lane of 0 or beyond -2 .. 2 is refused.
  virtual void force_lane(car_path_t& car, int32_t lane) = 0;
  // Off the stopped list, stop flags cleared: a lane change has ended.
  virtual void resume_car(car_path_t& car) = 0;
  // Off its lane, as it leaves a road for a junction curve.
  virtual void pop_lane_leader(car_path_t& car) = 0;
  // At the end of that lane of the registered road; the car's road and lane
  // follow. An unregistered road removes the car (its edge becomes -1).
  virtual void append_to_lane(car_path_t& car, int32_t road, int32_t lane) = 0;

 protected:
  ~traffic_calls_t() = default;
};
