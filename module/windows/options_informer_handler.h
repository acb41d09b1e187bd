// "ui.handler.options.informer": the prompt the controls page opens to catch
// the next key, mouse button, mouse axis or joystick event (or, for an axis,
// the joystick axis that moves); it takes every input event while open and
// hides itself with the result.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"
#include "vx/codes.h"

class options_informer_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.options.informer"; }

  void show_key_prompt();
  // Axis row: 0 steering, 1 throttle, 2 brake.
  void show_axis_prompt(int axis_row);
  int get_result() const { return captured_axis; }
  int get_state() const { return captured_code; }

  // The trigger code of a prompt event, or -1 for an event that gives none
  // (Escape gives CODE_CLEAR).
  static int trigger_code(int type, const ui_act_param_t* param);

  enum : int { CODE_NONE = -1, CODE_CLEAR = -2, AXIS_NONE = 16 };

  uint8_t axis_mode = 0;
  uint8_t armed = 0;
  int32_t captured_axis = -1;
  int32_t joystick_number = -1;
  int32_t captured_code = -1;
  float rest_axes[INP_JOY_AXES] = {};

 private:
  // Gives the events back and hides the window.
  void finish();
};
