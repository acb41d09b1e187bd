// An arrow between two screen points: a shaft quad, an arrowhead quad at
// the end and, optionally, an upright truck icon placed along the arrow.
#pragma once

#include "ui/ui_geometry.h"

class ui_arrow_t : public ui_view_t {
 public:
  enum : int { SHAFT = 0, HEAD = 1, TRUCK = 2, QUADS = 3 };

  ui_arrow_t();
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;

  // From (x1, y1) to (x2, y2), the shaft width on each side of the line,
  // tinted by colour; the truck at the fraction t along it, none when t < 0.
  // Two points that coincide give no arrow.
  void set_arrow(int x1, int y1, int x2, int y2, int width, uint32_t colour, float t);

  const float* quad_positions(int quad) const { return drawn_ + 12 * quad; }
  const uint32_t* color() const { return &color_; }
  bool truck_shown() const { return truck_; }
  bool has_arrow() const { return shaft_; }

 private:
  float positions_[36] = {};
  uint32_t color_ = 0xFFFFFFFFu;
  bool truck_ = false;
  bool shaft_ = false;
  view_proto_t protos_[QUADS];
  float drawn_[36] = {};
};
