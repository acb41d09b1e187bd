// A double of the menu scene view "ui.comp.model" (not built yet): no
// scene, only its camera flight, which runs while the view is shown for
// move_length seconds and can be cut short.
#pragma once

#include "base/class_record.h"
#include "base/engine_api.h"
#include "ui/scene_flight.h"
#include "vx/evalue.h"
#include "vx/ui.h"

class double_scene_view_t : public ui_view_t, public scene_flight_t {
 public:
  const evalue_def_t* get_evalue_root() const override { return &evd_rot_delay; }
  void handler() override {
    ui_view_t::handler();
    if (is_visible() && time < move_length) time += vxapi::sys_get_lastdelta();
  }
  bool is_flying() const override { return time < move_length; }
  void skip_flight() override { time = move_length - 0.001f; }
  void set_wheel_detail(bool on) override { high_wheels = on; }

  float move_length = 10.0f;
  float rot_delay = 0.0f;
  float time = 0.0f;
  bool high_wheels = false;

  static const evalue_def_t evd_move_length, evd_rot_delay;
};

inline const evalue_def_t double_scene_view_t::evd_move_length = {
    .prev = &ui_view_t::evd_scaled,
    .name = "move_length",
    .type = EV_REAL,
    .size = 4,
    .offset = VX_OFFSETOF(double_scene_view_t, move_length),
    .change = -1,
    .me = &me_real};
inline const evalue_def_t double_scene_view_t::evd_rot_delay = {
    .prev = &evd_move_length,
    .name = "rot_delay",
    .type = EV_REAL,
    .size = 4,
    .offset = VX_OFFSETOF(double_scene_view_t, rot_delay),
    .change = -1,
    .me = &me_real};

inline const entity_reg_t double_scene_view_record = class_record<double_scene_view_t>("ui.comp.model", 0);
