/*
 * Turns the packed flag words and type numbers of map records into values and display names. The
 * three road getters share one helper that picks a side's two bits, and nothing here keeps state
 * between calls.
 */
#include "road/map/map_records.h"

namespace {

// The two bits of a side's two-bit field: the right side's sit two above the left side's.
uint32_t side_bits(uint32_t flags, int left_shift, edge_side_t side) {
  // With left_shift 4 the left side reads bits 4-5 and the right side bits 6-7.
  return (flags >> (left_shift + (side == SIDE_RIGHT ? 2 : 0))) & 3;
}

}  // namespace

int road_noise_amplitude(uint32_t flags, edge_side_t side) {
  uint32_t b = side_bits(flags, 0, side);
  // The high bit wins: fields 2 and 3 both give 0, whatever the low bit holds.
  if (b & 2) return 0;
  return (b & 1) ? 85 : 150;
}

int road_transition_steps(uint32_t flags, edge_side_t side) {
  uint32_t b = side_bits(flags, 4, side);
  if (b & 2) return 4;
  return (b & 1) ? 8 : 16;
}

int road_sidewalk_size(uint32_t flags, edge_side_t side) {
  uint32_t b = side_bits(flags, 8, side);
  if (b & 2) return 200;
  return (b & 1) ? 800 : 400;
}

road_kind_t road_kind(uint32_t flags) {
  // Terrain is tested first, so it wins when both flags are set.
  if (flags & EDGE_TERRAIN) return ROAD_KIND_TERRAIN;
  if (flags & EDGE_CITY_ROAD) return ROAD_KIND_CITY;
  return ROAD_KIND_ROAD;
}

// Points 1 and 2 are taken unsorted: point 1 must be the lower corner on each axis, or contains()
// rejects ordinary points.
no_weather_box_t::no_weather_box_t(const misc_item_t& item) {
  for (int a = 0; a < 3; ++a) {
    min[a] = item.points[1][a];
    max[a] = item.points[2][a];
    centre[a] = 0.5f * (min[a] + max[a]);
  }
}

bool no_weather_box_t::contains(const float p[3]) const {
  for (int a = 0; a < 3; ++a)
    if (p[a] < min[a] || p[a] > max[a]) return false;
  return true;
}

int item_marker_kind(int32_t type) {
  switch (type) {
    case ITEM_GAS_STATION:
      return 0;
    case ITEM_SERVICE:
      return 1;
    case ITEM_TRUCK_STOP:
      return 2;
    case ITEM_SCALES:
      return 3;
    case ITEM_DEALER:
      return 4;
    case ITEM_HOTEL:
      return 5;
    // Kinds 6 and 7 are not returned here, so the results are not a dense range.
    case ITEM_CUSTOM_STOP:
      return 8;
    default:
      return -1;
  }
}

const char* edge_type_name(int32_t type) {
  static const char* const names[] = {"", "Buildings", "Road", "Prefab", "Model"};
  return type >= 0 && type <= EDGE_MODEL ? names[type] : "";
}

const char* item_type_name(int32_t type) {
  // Indexed by type; the empty slot 10 keeps later names in place.
  static const char* const names[ITEM_TYPE_COUNT] = {
      "!None",     "Sky switch", "Gas station", "Service",      "Truck stop", "Scales",
      "Cut plane", "Mover",      "Particles",   "Headquarters", "",           "No weather area",
      "City",      "Hinge",      "Hotel",       "Custom stop"};
  return type >= 0 && type < ITEM_TYPE_COUNT ? names[type] : "";
}
