// Doubles of what the police car and the player's truck ask of their
// neighbours: the game controller's physics world with the road and ticket
// queries answering as a test sets them, a traffic of listed cars and one
// edge, and an economy that keeps the fines it takes. Tests only.
#pragma once

#include <cstdint>
#include <vector>

#include "actors/police_world.h"
#include "base/actor_calls.h"
#include "base/game_entity.h"
#include "doubles/physics_world_double.h"

class police_world_double_t : public physics_world_double_t, public police_world_t {
 public:
  bool edge_is_road(const void* e) const override { return e && road; }
  int32_t get_edge_lanes_of(const edge_t* e) const override { return e && road ? lanes : 0; }
  bool edge_side_indexed(const edge_t*) const override { return side_indexed; }
  bool edge_slow_road(const edge_t*) const override { return slow_road; }
  void get_roadside_spot(const edge_t*, float position[3], orvex::quat_t* orientation) const override {
    for (int i = 0; i < 3; ++i) position[i] = spot[i];
    *orientation = orvex::quat_t{};
    ++spots_asked;
  }
  bool heading_matches_side(const edge_t*, const float*, const float*) const override { return heading_matches; }
  void show_police_ticket(int32_t message, int32_t fine) override { tickets.push_back({message, fine}); }

  bool road = true, side_indexed = false, slow_road = false, heading_matches = true;
  int32_t lanes = 2;
  float spot[3] = {0.0f, 0.0f, 0.0f};
  mutable int spots_asked = 0;
  struct ticket_t {
    int32_t message, fine;
  };
  std::vector<ticket_t> tickets;
};

class police_traffic_double_t : public game_entity_t, public police_traffic_calls_t {
 public:
  edge_t* random_traffic_edge() override {
    ++edges_drawn;
    return edge;
  }
  int32_t get_active_count() const override { return static_cast<int32_t>(cars.size()); }
  bool get_active_car_position(int32_t i, float out[3]) const override {
    if (i < 0 || i >= get_active_count()) return false;
    for (int k = 0; k < 3; ++k) out[k] = cars[static_cast<size_t>(i)][k];
    return true;
  }
  edge_t* edge = nullptr;
  int edges_drawn = 0;
  std::vector<orvex::vec_t> cars;
};

class fine_economy_double_t : public game_entity_t, public police_fine_calls_t {
 public:
  void take_fine(int32_t money, int32_t prestige) override { fines.push_back({money, prestige}); }
  struct fine_t {
    int32_t money, prestige;
  };
  std::vector<fine_t> fines;
};
