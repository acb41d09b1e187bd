// A horizontal or vertical slider over a whole-number range: a knob on a
// track, dragged, stepped by presses on the track beside it, or by keys
// while it has the focus. Its action 2 carries the value, 5 and 6 bracket
// a drag. Not a class of its own: the common slider gives it its markup.
#pragma once

#include <string>

#include "vx/ui.h"

enum : int { SLIDER_ACT_VALUE = UI_ACT_PRESS };

class ui_slider_t : public ui_view_t {
 public:
  ui_slider_t();
  ~ui_slider_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void zml_precache() override;
  using ui_view_t::draw;
  void draw(r_queue_t* queue) override;
  void handle_event(ui_event_t* ev) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;
  void notify(uint32_t what) override;
  void changed(uint32_t what) override;

  int get_value() const;
  // Places the knob at the value without clamping (an empty range: at 0);
  // with notify raises action 2 with the new value. Gives the old value.
  int set_value(int value, bool notify);

  bool is_vertical() const { return vertical_; }
  float position() const { return position_; }
  int track_length() const { return track_; }
  bool is_dragging() const { return dragging_; }
  bool is_track_pressed() const { return track_press_; }
  // The track: the background's bounds, the view's rectangle without one.
  ui_rect_t track_rect() const;
  // The knob's rectangle at a position.
  ui_rect_t knob_at(float position) const;

  int32_t min = 0;
  int32_t max = 100;

  std::string n_background, d_background, s_zml, n_zml, p_zml, d_zml;
  bool action_on_drag = false;
  uint32_t tick = 1;
  int32_t margin = 0;

  static const evalue_def_t evd_n_background, evd_d_background, evd_s_zml, evd_n_zml, evd_p_zml, evd_d_zml,
      evd_action_on_drag, evd_tick, evd_margin;

 protected:
  // Buffers by index.
  enum : int { KNOB_NORMAL, KNOB_FOCUSED, KNOB_PRESSED, KNOB_DISABLED, BACK_ACTIVE, BACK_INACTIVE, BUFFERS };
  enum : int { DRAWN_NONE = -1, DRAWN_REBUILT = -2 };

  const std::string& markup(int i) const;
  int state() const;
  void invalidate();
  void lay_out();
  float knob_dx() const;
  float knob_dy() const;
  void drag_to(float x, float y);
  void track_step();
  // The value moved by delta towards max (negative: towards min), clamped
  // to the range whichever way it runs.
  int stepped(int value, int delta) const;

  bool built_[BUFFERS] = {};
  zml_buffer_t buffers_[BUFFERS];
  ui_rect_t knob_{}, background_{};
  int track_ = 0;
  bool vertical_ = false;
  float position_ = 0;
  bool dragging_ = false;
  bool laid_out_ = false;
  int drawn_ = DRAWN_NONE;
  bool track_press_ = false;
  bool towards_min_ = false;
  float repeat_ = 0;
  uint8_t zml_change_[4] = {};  // n, s, d, p
  uint8_t background_change_ = 0;
  uint8_t margin_change_ = 0;
};
