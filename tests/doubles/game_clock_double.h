// Stands in for the game controller's clock until it is built: writes the
// night flag for a game time as the controller does each frame.
#pragma once

#include "base/light_values.h"

namespace game_clock_double {

// Night is game hours 21 to 5 inclusive.
inline void set_time(int hour, int minute) {
  (void)minute;
  game_night_flag = (hour >= 21 || hour <= 5) ? 1 : 0;
}

}  // namespace game_clock_double
