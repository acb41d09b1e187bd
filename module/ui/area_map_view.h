// What the map windows set on an area-map view (component 1000 of
// "/ui/gmap.esc") and how they make it redraw; the view class implements it.
#pragma once

#include <cstdint>

#include "base/bounds5.h"
#include "vx/math.h"

class area_map_view_t {
 public:
  // Redraws the roads and labels inside the five-axis box.
  virtual void rebuild(const bounds5_t& box) = 0;

  float camera_height = 0.0f;
  int32_t city_index = -1;  // -1: the whole area
  float road_line_width = 0.0f;
  uint8_t follow_viewer = 0;
  uint8_t labels_dirty = 0;
  orvex::vec_t viewer_position;
  orvex::quat_t viewer_orientation;

 protected:
  ~area_map_view_t() = default;
};
