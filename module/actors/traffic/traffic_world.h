// What the traffic asks of the game controller beside its physics world
// (vehicle_world_t): the edge queries and the placing of a car on an edge.
// The game controller implements it; under a base controller without it the
// traffic places no car.
#pragma once

#include <cstdint>

struct traffic_car_t;

class traffic_world_t {
 public:
  // The edge's no-traffic flag.
  virtual bool get_edge_traffic_bits(int32_t edge) const = 0;
  // Its start node's position; out unchanged for an edge outside the table.
  virtual void get_edge_start_pos(int32_t edge, float out[3]) const = 0;
  // Lanes per direction; 0 for what is not a road.
  virtual int32_t get_edge_lanes(int32_t edge) const = 0;
  // cm/s: 3000 off the roads, 1300 on slow roads, else lanes x 1500.
  virtual int32_t get_edge_speed_limit(int32_t edge) const = 0;
  // A road edge whose flag word is not 0 (city roads).
  virtual bool road_edge_flagged(int32_t edge) const = 0;
  virtual bool is_road_edge(int32_t edge) const = 0;
  // Puts the car on the edge at fraction x its length in the signed lane
  // with the speed and computes its path; false unless the edge is a road
  // that allows traffic.
  virtual bool place_car_on_edge(traffic_car_t& car, int32_t edge, float speed, int32_t lane, float fraction) = 0;
  // side: -1 when neighbour is attached to the edge's start node, else +1;
  // then place_car_on_edge in that lane.
  virtual bool place_car_from_edge(traffic_car_t& car, int32_t edge, int32_t neighbour, float speed, int32_t* side,
                                   float fraction) = 0;
  // Moves the car along its path by speed x dt (position, heading, path
  // rotation and distance), moving it on to the next edge through the
  // traffic's lane operations; edge -1 when there is no way on.
  virtual void update_car_path(traffic_car_t& car, float dt) = 0;
  // Fills the look-ahead list, light group and stop point of a car near
  // the end of its edge.
  virtual void look_ahead_junction(traffic_car_t& car) = 0;
  // Builds the lane-change curve and sets the car's lane-change flag.
  virtual void plan_lane_change(traffic_car_t& car) = 0;

 protected:
  ~traffic_world_t() = default;
};

// What the traffic asks of the computer-driven truck that follows car record 0.
class ai_truck_calls_t {
 public:
  // While set, record 0 is not moved along its path.
  virtual bool is_stopped() const = 0;

 protected:
  ~ai_truck_calls_t() = default;
};
