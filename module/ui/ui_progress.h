// A horizontal progress bar: one textured quad from the left edge of the
// view whose width and texture span follow a fraction.
#pragma once

#include "ui/ui_geometry.h"

class ui_progress_t : public ui_view_t {
 public:
  ui_progress_t();
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;
  void changed(uint32_t what) override;

  // The quad for the fraction f (above 1 the full bar); the fraction is not kept.
  void set_value(float f);

  const float* positions() const { return drawn_; }
  const float* texcoords() const { return texcoords_; }
  const uint32_t* color() const { return &color_; }
  const view_proto_t& piece() const { return proto_; }

 private:
  float positions_[12] = {};
  float texcoords_[8] = {};
  uint32_t color_ = 0xFFFFFFFFu;
  view_proto_t proto_;
  float drawn_[12] = {};
};
