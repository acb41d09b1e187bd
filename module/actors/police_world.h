// What the police car and the player's truck ask of the game controller and
// the traffic beyond the vehicles' physics world: roadside spots to post the
// police at, lane and side queries, and the ticket on the HUD. The game
// controller implements police_world_t, the traffic police_traffic_calls_t.
#pragma once

#include <cstdint>

#include "vx/math.h"

struct edge_t;

class police_world_t {
 public:
  // Lanes of a road edge; 0 for any other.
  virtual int32_t get_edge_lanes_of(const edge_t* edge) const = 0;
  // A road whose side blocks name a railing: no room to wait beside it.
  virtual bool edge_side_indexed(const edge_t* edge) const = 0;
  // A road where the police's lower speed limit holds.
  virtual bool edge_slow_road(const edge_t* edge) const = 0;
  virtual void get_roadside_spot(const edge_t* edge, float position[3], orvex::quat_t* orientation) const = 0;
  // The heading runs with the lanes of the side the position is on.
  virtual bool heading_matches_side(const edge_t* edge, const float position[3], const float heading[3]) const = 0;
  // The ticket of that offence and fine on the HUD; message -1 hides it.
  virtual void show_police_ticket(int32_t message, int32_t fine) = 0;

 protected:
  ~police_world_t() = default;
};

class police_traffic_calls_t {
 public:
  // A registered road's edge that traffic may use; null when none came up.
  virtual edge_t* random_traffic_edge() = 0;
  virtual int32_t get_active_count() const = 0;
  // False for an index without an active car.
  virtual bool get_active_car_position(int32_t index, float out[3]) const = 0;

 protected:
  ~police_traffic_calls_t() = default;
};
