// A horizontal bar of a base fraction and a signed change next to it: the
// base in the normal colour, the change after it (or cut back from it, for
// a decrease) in the better or worse colour.
#pragma once

#include "ui/ui_geometry.h"

class ui_double_bar_t : public ui_view_t {
 public:
  ui_double_bar_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;
  void changed(uint32_t what) override;

  // The two quads for base and change; the values are not kept.
  void set_values(float base, float change, bool lower_is_better);

  const float* positions() const { return drawn_; }
  const uint32_t* colors() const { return colors_; }
  uint32_t vertex_count() const { return count_; }

  uint32_t normal_color = 0xFFFFFFFFu;
  uint32_t better_color = 0xFF20F020u;
  uint32_t worse_color = 0xFF2020F0u;

  static const evalue_def_t evd_normal_color, evd_better_color, evd_worse_color;

 private:
  void fill_colors(int quad, uint32_t color);

  uint8_t colors_change_ = 0;
  float positions_[24] = {};
  uint32_t colors_[8] = {};
  uint32_t count_ = 8;
  view_proto_t proto_;
  float drawn_[24] = {};
};
