// Doubles of what the road map view reads of the economy and the
// environment: a job target, a career mode, a pickup edge, a headquarters
// item and hired drivers; weather regions with their classes.
#pragma once

#include <cstring>
#include <vector>

#include "base/road_map_calls.h"

class road_map_economy_double_t : public road_map_economy_calls_t {
 public:
  bool road_map_job_target(float out[3]) const override {
    if (!has_target) return false;
    std::memcpy(out, target, sizeof target);
    return true;
  }
  int32_t road_map_career_mode() const override { return mode; }
  int32_t road_map_pickup_edge() const override { return pickup_edge; }
  int32_t road_map_headquarters_item() const override { return headquarters_item; }
  bool road_map_driver(int index, road_map_driver_t* out) const override {
    if (index < 0 || index >= static_cast<int>(drivers.size())) return false;
    *out = drivers[index];
    return true;
  }

  bool has_target = false;
  float target[3] = {0, 0, 0};
  int32_t mode = 2;
  int32_t pickup_edge = -1;
  int32_t headquarters_item = -1;
  std::vector<road_map_driver_t> drivers;
};

class road_map_weather_double_t : public road_map_weather_calls_t {
 public:
  struct region_t {
    float x, z;
    int classification;
  };
  bool road_map_weather_region(int index, float* x, float* z, int* classification) const override {
    if (index < 0 || index >= static_cast<int>(regions.size())) return false;
    *x = regions[index].x;
    *z = regions[index].z;
    *classification = regions[index].classification;
    return true;
  }
  std::vector<region_t> regions;
};
