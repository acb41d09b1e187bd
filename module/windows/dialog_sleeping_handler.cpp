/*
 * Lets the player choose a length of sleep on a slider and passes it to the game controller.
 * Slider notifications reach show_time(), which writes the text and stores sleep_minutes; the
 * sleep button or Enter then sends that stored value on. The exits only hide the window, and
 * on_whide() gives back the pause that on_wshow() took.
 */
#include "windows/dialog_sleeping_handler.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "ui/ui_slider.h"
#include "windows/window_views.h"

namespace {

enum : int { SLIDER_TIME = 10, TEXT_TIME = 15, TEXT_MAX = 16, BUTTON_SLEEP = 20, BUTTON_CANCEL = 21 };
// Half hours: 12 * 60 / 2 = 360 minutes. The 6 written into the maximum text by on_wcreate() is a
// separate number and must change with this one.
constexpr int max_steps = 12;

}  // namespace

void dialog_sleeping_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  // Cleared before the slider is set, so that the value its notification brings through handle()
  // is not wiped again.
  sleep_minutes = 0;
  char text[256];
  std::snprintf(text, sizeof text, "%d : 00", 6);
  set_view_text(this, TEXT_MAX, "value", text);
  if (auto* s = dynamic_cast<ui_slider_t*>(window_view(this, SLIDER_TIME))) {
    s->min = 0;
    s->max = max_steps;
    // The notification's click shows the time.
    s->set_value(max_steps, true);
  }
}

void dialog_sleeping_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  pause_.take();
}

void dialog_sleeping_handler_t::on_whide() {
  pause_.give();
  ui_handler_t::on_whide();
  show_pointer(-1);
}

void dialog_sleeping_handler_t::show_time(int steps) {
  char text[256];
  // The literal 0 after the second number makes the minutes: 5 steps give 2 and 3, hence "2 : 30",
  // and 150 in sleep_minutes.
  std::snprintf(text, sizeof text, "%d : %d0", steps / 2, steps % 2 ? 3 : 0);
  set_view_text(this, TEXT_TIME, "value", text);
  sleep_minutes = steps * 60 / 2;
}

void dialog_sleeping_handler_t::go_to_sleep() {
  bridge_registry_t* registry = get_bridge_registry();
  if (!registry) return;
  with_pinned<game_window_calls_t>(registry->base_ctrl, [&](game_window_calls_t& g) { g.sleep(sleep_minutes); });
}

bool dialog_sleeping_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  // Pointer moves count as well as presses, so the text and the minutes follow a drag.
  if (id == SLIDER_TIME && (type == UI_ACT_PRESS || type == UI_ACT_POINTER_MOVE)) {
    if (auto* s = dynamic_cast<ui_slider_t*>(view)) show_time(s->get_value());
    return false;
  }
  if (type == UI_ACT_PRESS && id == BUTTON_SLEEP) {
    go_to_sleep();
    hide_own_window(this);
    return false;
  }
  if (type == UI_ACT_PRESS && id == BUTTON_CANCEL) {
    hide_own_window(this);
    return false;
  }
  if (type != UI_ACT_KEY_UP || !param) return false;
  switch (param->word) {
    case UI_KEY_ENTER:
    case UI_KEY_PAD_ENTER:
      go_to_sleep();
      hide_own_window(this);
      return true;
    case UI_KEY_ESCAPE:
      hide_own_window(this);
      return true;
    default:
      return false;
  }
}
