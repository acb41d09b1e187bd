/*
 * Waits for one input, a key, mouse or joystick code or a joystick axis, and keeps it as the
 * captured result. The caller picks the mode with show_key_prompt or show_axis_prompt, and showing
 * the window directs events to the prompt. In key mode handle turns events into codes; in axis
 * mode handler compares the axes with their stored rest positions. Both ways end in finish, which
 * releases the events and hides the window.
 */
#include "windows/options_informer_handler.h"

#include <cmath>
#include <cstdlib>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/text_util.h"
#include "vx/inp.h"
#include "windows/window_views.h"

namespace {

enum : int { VIEW_PROMPT = 1 };

// Zero is tested apart because __builtin_ctz is undefined for it. A mask of 6 gives bit 1.
int lowest_bit(uint32_t mask) { return mask ? __builtin_ctz(mask) : -1; }

// The axes of a connected joystick's trigger record, or null: a joystick
// the engine cannot name is not there.
const float* joystick_axes(int number) {
  if (number < 0 || number >= INP_JOYSTICK_COUNT) return nullptr;
  char name[8];
  if (!vxapi::inp_joy_get_name(INP_JOYSTICK + number, name, sizeof name)) return nullptr;
  const inp_trigger_t* t = vxapi::_inp_get_trigger_code(INP_JOYSTICK + number);
  return t ? t->axes : nullptr;
}

int chosen_joystick() {
  const cvar_t* v = vxapi::cvar_get("i_joystick1");
  return v ? std::atoi(cvar_string_value(v)) : -1;
}

}  // namespace

void options_informer_handler_t::show_key_prompt() {
  axis_mode = 0;
  joystick_number = captured_axis = captured_code = -1;
  set_view_text(this, VIEW_PROMPT, "value",
                chosen_joystick() >= 0 ? "@@mm_presskeymousejoy@@<br>@@mm_pressesctodelete@@"
                                       : "@@mm_presskeymouse@@<br>@@mm_pressesctodelete@@");
}

void options_informer_handler_t::show_axis_prompt(int axis_row) {
  axis_mode = 1;
  armed = 0;
  joystick_number = chosen_joystick();
  captured_axis = captured_code = -1;
  set_view_text(this, VIEW_PROMPT, "value",
                axis_row == 1   ? "@@mm_movejoydesired_acc@@"
                : axis_row == 2 ? "@@mm_movejoydesired_brake@@"
                                : "@@mm_movejoydesired_steer@@");
  // Without a joystick record the rest positions are not set; handler() then ends the wait before
  // it reads them.
  if (const float* axes = joystick_axes(joystick_number))
    for (int i = 0; i < INP_JOY_AXES; ++i) rest_axes[i] = axes[i];
}

void options_informer_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  if (ui_window_t* w = get_window()) w->capture_events(w->find_view(VIEW_PROMPT), true, false);
}

void options_informer_handler_t::finish() {
  ui_window_t* w = get_window();
  if (!w) return;
  w->capture_events(w->find_view(VIEW_PROMPT), false, true);
  registry_ui_calls()->whide(w->get_item());
}

// Escape becomes CODE_CLEAR, and anything that names no input becomes CODE_NONE, which leaves the
// prompt open.
int options_informer_handler_t::trigger_code(int type, const ui_act_param_t* param) {
  if (!param) return CODE_NONE;
  switch (type) {
    case UI_ACT_KEY_UP:
      return (param->word & 0xFFFF) == UI_KEY_ESCAPE ? CODE_CLEAR : static_cast<int>(param->word & 0xFFFF);
    case UI_ACT_POINTER_UP: {
      const int bit = lowest_bit(param->word);
      return bit < 0 ? CODE_NONE : INP_MOUSE_BUTTON + bit;
    }
    case UI_ACT_MOUSE_AXIS: {
      const int bit = lowest_bit(param->word);
      return bit < 0 ? CODE_NONE : INP_MOUSE_AXIS + bit;
    }
    case UI_ACT_JOYSTICK: {
      // The fourth flag wins over the others, a later one over an earlier.
      int code = CODE_NONE;
      // Each byte of the word is one flag: 0x01000100 sets flags 1 and 3, and the result is
      // INP_JOY_FLAG + 3.
      for (int i = 0; i < 4; ++i)
        if ((param->word >> (8 * i)) & 0xFF) code = INP_JOY_FLAG + i;
      return code;
    }
    default:
      return CODE_NONE;
  }
}

bool options_informer_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (axis_mode) {
    // While an axis is awaited only the release of Escape counts, and it ends the wait without an
    // axis.
    if (type != UI_ACT_KEY_UP || !param || (param->word & 0xFFFF) != UI_KEY_ESCAPE) return false;
    captured_axis = AXIS_NONE;
    finish();
    return true;
  }
  const int code = trigger_code(type, param);
  if (code == CODE_NONE) return false;
  // An unbindable key is consumed but captures nothing, so the prompt stays open for another try.
  if (code != CODE_CLEAR && is_unbindable_key(code)) return true;
  captured_code = code == CODE_CLEAR ? -1 : code;
  finish();
  return true;
}

void options_informer_handler_t::handler() {
  if (!axis_mode) return;
  const ui_window_t* w = get_window();
  if (!w || !w->visible || captured_axis >= 0) return;
  const float* axes = joystick_axes(joystick_number);
  if (!axes) {
    // A joystick without a record has no axis to find.
    captured_axis = AXIS_NONE;
    finish();
    return;
  }
  // The first movement above 0.01 only takes a new rest position. If an axis goes from 0 to 0.02,
  // then 0.02 becomes its rest.
  if (!armed) {
    for (int i = 0; i < INP_JOY_AXES; ++i)
      if (std::fabs(axes[i] - rest_axes[i]) > 0.01f) {
        for (int j = 0; j < INP_JOY_AXES; ++j) rest_axes[j] = axes[j];
        armed = 1;
        return;
      }
    return;
  }
  // An axis must move more than half a unit from rest, so slight drift is ignored: from 0.02, a
  // reading of 0.6 is enough. The lowest index wins when several move together.
  for (int i = 0; i < INP_JOY_AXES; ++i)
    if (std::fabs(axes[i] - rest_axes[i]) > 0.5f) {
      captured_axis = i;
      finish();
      return;
    }
}
