// The path of one traffic car through the road network: where it is on its
// lane or junction curve, the cubic curve it follows there, its lane offsets,
// what it saw at the junction ahead and its route. The traffic controller
// keeps one in each of its car records; the lane paths read and write only it.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/math.h"

// A route-following car's edges, driven from the first or, with from_end, from the last.
struct car_route_t {
  const uint16_t* edges = nullptr;
  int32_t count = 0;
  uint8_t from_end = 0;
  int32_t index = 0;
};

struct car_path_t {
  float speed = 0.0f;  // cm/s along the path
  // |lane| counts outward from the centre line (1 innermost); positive drives
  // from the edge's first node to its second. On a prefab: the prefab lane.
  int32_t lane = 1;
  orvex::vec_t position, direction;
  orvex::quat_t orientation;
  float distance = 0.0f;  // along the current edge curve or curve piece
  int32_t edge = -1;      // -1: off the network, no longer moved
  int32_t entry_node = -1;
  // Lane ids (road id x 256 + lane byte) whose cars may be in the way; 0 empty.
  std::vector<int32_t> lanes_ahead;
  bool path_ready = false;  // the curve below belongs to the current edge or piece
  orvex::vec_t start_point, start_tangent, end_point, end_tangent;
  float path_length = 0.0f;
  float height_start = 0.0f, height_change = 0.0f;
  float lateral_start = 0.0f, lateral_change = 0.0f;
  int32_t prefab_curve = -1;
  int32_t piece = -1;
  int16_t right_of_way = -1;
  orvex::vec_t stop_point;  // first point of the curve taken at the next junction
  uint32_t free_driving = 1;  // 0: follows its route
  uint32_t curve_flags = 0;   // of the prefab curve driven; 0 on roads
  bool lane_change = false;
  float lane_change_distance = 0.0f;
  bool junction_ahead = false;
  car_route_t route;
};
