// The computer-driven truck as the traffic asks it, until that truck is
// built: a stopped flag the test sets.
#pragma once

#include "actors/traffic/traffic_world.h"
#include "base/class_record.h"
#include "base/game_entity.h"

class ai_truck_double_t : public game_entity_t, public ai_truck_calls_t {
 public:
  bool is_stopped() const override { return stopped; }
  bool stopped = false;
};

inline const entity_reg_t ai_truck_double_record = class_record<ai_truck_double_t>("test.ai_truck", 0);
