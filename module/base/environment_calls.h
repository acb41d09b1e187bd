// What the editor asks of the world's environment entity: its editor light
// and the time of day. The environment class implements it; a world without
// one, or an environment without it, is left alone.
#pragma once

#include <cstdint>

class environment_editor_calls_t {
 public:
  virtual void set_editor_mode(bool on) = 0;
  // minutes since midnight; flag 0 sets the time at once.
  virtual void set_time_of_day(int32_t minutes, int flag) = 0;

 protected:
  ~environment_editor_calls_t() = default;
};
