/*
 * Shows the price of an emergency call when its window opens, and on acceptance charges it and
 * recovers the truck. on_wshow stores the price in call_cost and pay charges that same field, so
 * the amount taken is the amount shown. The pointer, sounds and pause changed on showing are put
 * back in on_whide.
 */
#include "windows/call911_handler.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/game_text.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "windows/window_views.h"

namespace {

enum : int { TEXT_MESSAGE = 100, BUTTON_CALL = 20, BUTTON_CANCEL = 21 };

}  // namespace

void call911_handler_t::on_wshow() {
  interface_sounds();
  show_pointer(0);
  ui_handler_t::on_wshow();
  pause_.take();
  // Without a registry call_cost keeps its earlier value, 0 in a new handler, and the text shows
  // that.
  bridge_registry_t* registry = get_bridge_registry();
  if (registry)
    with_pinned<career_money_calls_t>(registry->economy,
                                      [&](career_money_calls_t& e) { call_cost = e.get_call911_price(); });
  char money[64];
  format_money(call_cost, money, sizeof money);
  char text[256];
  std::snprintf(text, sizeof text, "@@ui_cal911_message1@@ %s", money);
  set_view_text(this, TEXT_MESSAGE, "value", text);
}

void call911_handler_t::on_whide() {
  ui_handler_t::on_whide();
  world_sounds();
  show_pointer(-1);
  pause_.give();
}

void call911_handler_t::pay() {
  if (bridge_registry_t* registry = get_bridge_registry()) {
    // The cost is a positive number, so it is negated: a price of 500 adds -500.
    with_pinned<career_money_calls_t>(registry->economy,
                                      [&](career_money_calls_t& e) { e.add_money(-call_cost, nullptr); });
    with_pinned<truck_recovery_calls_t>(registry->avatar, [](truck_recovery_calls_t& t) { t.recover_truck(); });
  }
  hide_own_window(this);
}

bool call911_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  // The base sees the action first, and its result is not used.
  ui_game_handler_t::handle(view, type, param);
  // A null view gives -1, which matches neither button.
  const int id = view ? view->get_rid() : -1;
  if (type == UI_ACT_KEY_UP && param) {
    switch (param->word) {
      case UI_KEY_ESCAPE:
        hide_own_window(this);
        return true;
      case UI_KEY_ENTER:
      case UI_KEY_PAD_ENTER:
        pay();
        return true;
      default:
        return false;
    }
  }
  // Unlike the keys above, a handled button press still returns false.
  if (type == UI_ACT_PRESS && id == BUTTON_CALL) pay();
  if (type == UI_ACT_PRESS && id == BUTTON_CANCEL) hide_own_window(this);
  return false;
}
