// What the player's truck asks of its neighbours that are reached through
// the bridge registry: the police car and the economy's job target.
#pragma once

#include <cstdint>

class police_calls_t {
 public:
  // Nothing while a pursuit runs or the police option is off.
  virtual void begin_pursuit(uint8_t offence, int32_t fine, bool close, int32_t unused) = 0;

 protected:
  ~police_calls_t() = default;
};

class job_target_calls_t {
 public:
  // The job's target is set and the position lies within 700 of it.
  virtual bool near_target(const float position[3]) = 0;

 protected:
  ~job_target_calls_t() = default;
};
