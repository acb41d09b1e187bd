// The game controller's traffic services, until the real ones land: the
// physics-world double plus a map of straight road edges built in code, the
// edge queries and the placing of a car on an edge (a straight lane path,
// lanes 400 apart to the right of the direction of travel), and a viewer
// position that tests move. Tests only; it goes when the game controller's
// edge queries and lane paths reach main.
#pragma once

#include <vector>

#include "actors/traffic/traffic_world.h"
#include "doubles/physics_world_double.h"

class straight_road_double_t : public physics_world_double_t, public traffic_world_t {
 public:
  // A road edge from one point to another (nodes shared with edges that
  // end or start there), with lanes per direction and flag bits; its index.
  int32_t add_road(const float from[3], const float to[3], int32_t lanes, uint32_t flags = 0);
  // A chain of n edges of the given length along -z from (x, 0, z0).
  std::vector<int32_t> add_straight(float x, float z0, float length, int n, int32_t lanes, uint32_t flags = 0);
  // An edge of another type (a prefab), for the edge tests.
  int32_t add_edge_of_type(int32_t type, const float from[3], const float to[3]);

  bool get_edge_traffic_bits(int32_t edge) const override;
  void get_edge_start_pos(int32_t edge, float out[3]) const override;
  int32_t get_edge_lanes(int32_t edge) const override;
  int32_t get_edge_speed_limit(int32_t edge) const override;
  bool road_edge_flagged(int32_t edge) const override;
  bool is_road_edge(int32_t edge) const override;
  bool place_car_on_edge(traffic_car_t& car, int32_t edge, float speed, int32_t lane, float fraction) override;
  bool place_car_from_edge(traffic_car_t& car, int32_t edge, int32_t neighbour, float speed, int32_t* side,
                           float fraction) override;

  // A car moves along its straight lane path and on to the next edge ahead
  // (through the traffic's lane lists when that edge is another road's); a
  // lane-change curve lasts curve_length, then the car takes its new lane.
  void update_car_path(traffic_car_t& car, float dt) override;
  // Within 4000 of its edge's end: the signal of that edge (fake light
  // phase: set light_mask through map.light_phase.mask) and its entries.
  void look_ahead_junction(traffic_car_t& car) override;
  void plan_lane_change(traffic_car_t& car) override;

  struct signal_t {
    int32_t edge;
    int16_t group;                 // 0 stop sign, 1..7 light group
    std::vector<int32_t> entries;  // look-ahead entries
  };
  std::vector<signal_t> signals;
  float curve_length = 2400.0f;
  int look_aheads = 0;

  void get_viewer_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = viewer[k];
  }

  float viewer[3] = {0, 0, 0};
  std::vector<int32_t> lanes_of;  // by edge index
  int placements = 0;
};
