// The one engine clock (private to the core).
#pragma once

#include <cstdint>

namespace vx::core {

// Advances the clock by one frame and returns the step in seconds.
double clock_step();
float clock_lastdelta();
bool clock_is_fixed();

}  // namespace vx::core
