// The weather regions as the road map shows them.
#include "actors/environment/environment.h"

bool environment_t::road_map_weather_region(int index, float* x, float* z, int* classification) const {
  if (index < 0 || index >= WEATHER_REGION_COUNT) return false;
  const weather_region_t& r = regions[index];
  *x = r.x;
  *z = r.z;
  *classification = classify_weather_region(r);
  return true;
}
