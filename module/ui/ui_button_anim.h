// "ui.comp.button.anim": a button whose focused look plays a sprite sheet
// of 5 x 5 frames ("/defs/but_anim.def" sets the frame time), drawn live
// while it has the focus unchecked.
#pragma once

#include <memory>

#include "ui/ui_button.h"

class ui_button_anim_t : public ui_button_t {
 public:
  ui_button_anim_t();
  ~ui_button_anim_t() override;

  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void zml_precache() override;
  void draw(r_queue_t* queue) override;

  float speed() const { return speed_; }
  int hshift() const { return hshift_; }
  int vshift() const { return vshift_; }

  static constexpr float default_speed = 0.0625f;

 private:
  std::unique_ptr<zml_buffer_t> live_;
  float timer_ = 0;
  float speed_ = default_speed;
  int hshift_ = -2;
  int vshift_ = -2;
};
