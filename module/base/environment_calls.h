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

// What the environment asks of the game controller: the area type around the
// player's truck (0 normal, 1 snow area, 2 dry area), previous where the road
// under the truck does not tell. The game controller implements it; a base
// controller without it keeps the area type.
class player_area_source_t {
 public:
  virtual int32_t get_player_area_type(int32_t previous) const = 0;
  // The game's clock at that minute of the next day.
  virtual void set_clock_next_day(uint32_t minutes) = 0;

 protected:
  ~player_area_source_t() = default;
};
