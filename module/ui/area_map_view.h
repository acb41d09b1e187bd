// What the map windows set on an area-map view (component 1000 of
// "/ui/gmap.esc", the notebook's road-map page) and how they make it
// redraw; the view class ui_area_map_t implements it.
#pragma once

#include <cstdint>

#include "base/bounds5.h"
#include "vx/math.h"

// The layers of show_flags.
enum : uint32_t {
  MAP_SHOW_CITY_NAMES = 0x01,
  MAP_SHOW_ROAD_SIGNS = 0x02,
  MAP_SHOW_DEALERS = 0x04,
  MAP_SHOW_GAS = 0x08,
  MAP_SHOW_SERVICES = 0x10,
  MAP_SHOW_WEIGH = 0x20,
  MAP_SHOW_HOTELS = 0x40,
  MAP_SHOW_WEATHER = 0x80,
  MAP_SHOW_DRIVERS = 0x100,
  MAP_SHOW_DEFAULT = 0x5B,
};

// The five-axis box of the cube of half size `half` around a centre: what a
// map view rebuilds for a camera that high over the centre.
inline bounds5_t area_map_cube(const orvex::vec_t& c, float half) {
  const float mid[5] = {c.x, c.y, c.z, (c.x + c.z) * 0.5f, (c.x - c.z) * 0.5f};
  bounds5_t box{};
  for (int k = 0; k < 5; ++k) {
    box.min[k] = mid[k] - half;
    box.max[k] = mid[k] + half;
  }
  return box;
}

class area_map_view_t {
 public:
  // Collects the roads, junctions and icons inside the five-axis box.
  virtual void rebuild(const bounds5_t& box) = 0;

  uint32_t show_flags = MAP_SHOW_DEFAULT;
  uint32_t city_label_colour = 0xFFFFFFFFu;
  uint8_t labels_dirty = 1;
  uint8_t follow = 1;     // 1: the camera follows the centre; 0: it stands over the origin
  float zoom = 0.0f;      // camera height above the centre
  int32_t city_index = -1;  // -1: the whole map; else the city shown
  float road_half_width = 3500.0f;
  float arrow_size = 0.0f;  // half length of the player arrow; 0: by mode and zoom
  orvex::vec_t centre;    // where the camera looks
  orvex::quat_t heading;  // of the player arrow

 protected:
  ~area_map_view_t() = default;
};
