#include "windows/menu_credits_handler.h"

#include <algorithm>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int { VIEW_TEXT = 10 };

}  // namespace

ui_view_t* menu_credits_handler_t::text() const {
  return credits_view ? dynamic_cast<ui_view_t*>(entity_of_item(credits_view)) : nullptr;
}

void menu_credits_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  if (ui_view_t* v = window_view(this, VIEW_TEXT)) {
    credits_view = v->get_item();
    if (credits_view) vxapi::ci_inc_refs(credits_view);
  }
}

void menu_credits_handler_t::on_wdestroy() {
  ui_game_handler_t::on_wdestroy();
  if (credits_view) vxapi::ci_dec_refs(credits_view);
  credits_view = nullptr;
}

void menu_credits_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  armed = false;
  if (c_item_t* bg = menu_window(MENU_BACKGROUND, false)) {
    if (citem_acquire(bg)) {
      if (mbackground_handler_t* h = mbackground_handler_of(bg)) h->show_panel(false);
      citem_release(bg);
    }
  }
}

void menu_credits_handler_t::on_whide() {
  ui_handler_t::on_whide();
  restart();
}

// Our frame's y runs up: "down the screen" lowers the text, and the roll
// starts again with the text's bottom at the top edge once its top has
// passed below the bottom edge.
void menu_credits_handler_t::restart() {
  ui_view_t* v = text();
  if (!v) return;
  int w = 0, h = 0;
  ui_get_reference_mode(&w, &h);
  v->move_to(0, static_cast<float>(h));
}

void menu_credits_handler_t::handler() {
  ui_game_handler_t::handler();
  ui_view_t* v = text();
  if (!v) return;
  v->offset(0, -vxapi::sys_get_lastdelta() * roll_speed, UI_OFFSET_AREA | UI_OFFSET_MARKUP);
  if (std::max(v->rect.y0, v->rect.y1) < 0) restart();
}

bool menu_credits_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  const bool base = ui_game_handler_t::handle(view, type, param);
  // The release of the key or button that opened the credits arrives once they are shown: only a
  // release whose press they saw leaves them.
  if (type == UI_ACT_KEY_DOWN || type == UI_ACT_POINTER_DOWN) {
    armed = true;
    return true;
  }
  if ((type == UI_ACT_KEY_UP || type == UI_ACT_POINTER_UP) && armed) {
    armed = false;
    show_menu();
    return true;
  }
  return base;
}
