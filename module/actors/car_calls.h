// What the player's truck asks of its neighbours that are reached through
// the bridge registry: the economy's job target (the police car's calls are
// the game's police_calls_t).
#pragma once

#include <cstdint>

#include "game/actor_calls.h"  // police_calls_t

class job_target_calls_t {
 public:
  // The job's target is set and the position lies within 700 of it.
  virtual bool near_target(const float position[3]) = 0;

 protected:
  ~job_target_calls_t() = default;
};
