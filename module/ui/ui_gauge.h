// A dial needle: one textured quad pivoting about the centre of the view,
// turned to an angle that follows a value between 0 and a range, swinging
// towards a new value at a fixed speed with smooth_move.
#pragma once

#include "ui/ui_geometry.h"

class ui_gauge_t : public ui_view_t {
 public:
  ui_gauge_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;

  // With UI_CHANGED_CONTENT the material is taken again; then the base changed.
  virtual void refresh(uint32_t what);
  // Each setter returns the previous value; angles are held in 0..360,
  // values in 0..range.
  virtual float set_min(float angle);
  virtual float set_max(float angle);
  virtual float set_value(float v);
  virtual float set_range(float r);
  virtual int set_user_word(int word);
  // As set_value, and the next draw shows the new angle at once.
  virtual float set_value_at_once(float v);

  // The angle the value points at; min when the range is 0.
  float target_angle() const;
  float current_angle() const { return angle_; }
  const float* positions() const { return drawn_; }
  const float* texcoords() const { return texcoords_; }
  const uint32_t* color() const { return &color_; }

  float min = -90.0f;
  float max = 90.0f;
  float value = 0.0f;
  float range = 100.0f;
  char material[64] = {};
  int32_t xref_pos = 0;
  int32_t yref_pos = 0;
  bool smooth_move = true;

  static const evalue_def_t evd_min, evd_max, evd_value, evd_range, evd_material, evd_xref_pos, evd_yref_pos,
      evd_smooth_move;

 private:
  uint8_t material_change_ = 0;
  float texcoords_[8] = {};
  uint32_t color_ = 0xFFFFFFFFu;
  int user_word_ = -1;
  float angle_ = -100.0f;
  float origin_[2] = {0, 0};
  int width_ = 0, height_ = 0;
  view_proto_t proto_;
  bool jump_ = false;
  float drawn_[12] = {};
};
