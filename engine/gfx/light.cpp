#include <cstring>

#include "vx/render.h"

// A white light from +z, no spot, no attenuation, no ambient.
r_light_t::r_light_t() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  ambient[3] = 1.0f;
  for (int i = 0; i < 4; ++i) diffuse[i] = specular[i] = 1.0f;
  position[2] = 1.0f;
  spot_direction[2] = -1.0f;
  spot_cutoff = 180.0f;
  attenuation[0] = 1.0f;
}
