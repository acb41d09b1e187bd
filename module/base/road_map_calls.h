// What the road map view reads of the world's economy and environment. The
// economy controller and the environment implement them; a world without
// one, or an entity without them, shows no such icons.
#pragma once

#include <cstdint>

enum : int { ROAD_MAP_DRIVER_NAME_SIZE = 32 };

// One of the player's hired drivers as the map shows him.
struct road_map_driver_t {
  char name[ROAD_MAP_DRIVER_NAME_SIZE] = {};
  float position[3] = {0, 0, 0};
  bool on_job = false;  // on the road with a job (else standing at his dock)
};

class road_map_economy_calls_t {
 public:
  // The target point of the job under way; false when none is.
  virtual bool road_map_job_target(float out[3]) const = 0;
  // 1 employee, 2 owner-operator, 3 boss (0 none).
  virtual int32_t road_map_career_mode() const = 0;
  // The edge of the current job's pickup, or -1.
  virtual int32_t road_map_pickup_edge() const = 0;
  // The map item of the headquarters, or -1.
  virtual int32_t road_map_headquarters_item() const = 0;
  // The hired drivers to show, in driver order: each one standing at his
  // dock, or on a job before the end of his route. False past the last.
  virtual bool road_map_driver(int index, road_map_driver_t* out) const = 0;

 protected:
  ~road_map_economy_calls_t() = default;
};

// The weather regions: the centre of region i and its classification
// (0 clouds, 1 rain, 2 snow, 3 a dry rectangle); false past the last.
class road_map_weather_calls_t {
 public:
  virtual bool road_map_weather_region(int index, float* x, float* z, int* classification) const = 0;

 protected:
  ~road_map_weather_calls_t() = default;
};
