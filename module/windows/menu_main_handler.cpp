/*
 * Drives the main menu window as a small per-frame state machine. on_wshow parks both panels off
 * their places and sets slide_state to 1; handler then feeds the frame time to step, which moves
 * the first panel, eases in the second, has the background show its panel and comes to rest in
 * state 0. The same step runs an idle clock that pointer moves set back, while handle turns button
 * presses into menu windows or console commands.
 */
#include "windows/menu_main_handler.h"

#include <cmath>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int {
  PANEL_ONE = 100,
  PANEL_TWO = 110,
  BUTTON_NEW_GAME = 10,
  BUTTON_LOAD = 20,
  BUTTON_SHOWROOM = 30,
  BUTTON_OPTIONS = 40,
  BUTTON_CREDITS = 50,
  BUTTON_QUIT = 60,
};

// 1024 units in 0.3 s, then a 0.7 s ease of the second panel.
constexpr float SLIDE_SPEED = 3413.333f, EASE_RATE = 1.4285715f;
constexpr float IDLE_LIMIT = 120.0f;

// The panels slide sideways along the row their script gives them.
void slide_to(const ui_handler_t* handler, int id, float x) {
  // Takes the smaller of the two y edges, so the row stays the same whichever way round the
  // rectangle is stored.
  if (ui_view_t* v = window_view(handler, id)) v->move_to(x, std::fmin(v->rect.y0, v->rect.y1));
}

}  // namespace

void menu_main_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  slide_pos = 1024.0f;
  slide_time = 0.0f;
  idle_time = 0.0f;
}

void menu_main_handler_t::on_wshow() {
  // The ease in step starts at this same place, 6 - 1024 = -1018, so the second panel does not
  // jump when its turn comes.
  slide_to(this, PANEL_TWO, -1018.0f);
  slide_to(this, PANEL_ONE, 1024.0f);
  slide_time = 0.0f;
  slide_state = 1;
  ui_handler_t::on_wshow();
  idle_time = 0.0f;
}

void menu_main_handler_t::handler() {
  ui_game_handler_t::handler();
  step(vxapi::sys_get_lastdelta());
}

void menu_main_handler_t::step(float dt) {
  switch (slide_state) {
    case 0:
      break;
    case 1:
      slide_pos -= dt * SLIDE_SPEED;
      if (slide_pos >= 0.0f) {
        slide_to(this, PANEL_ONE, slide_pos);
      } else {
        slide_pos = -1024.0f;
        slide_time = 0.0f;
        slide_state = 2;
        slide_to(this, PANEL_ONE, 0.0f);
      }
      break;
    case 2: {
      slide_time += dt;
      const float s = slide_time * EASE_RATE;
      // A smoothstep of s: s = 0 gives -1018, s = 0.5 gives -506 and s = 1 gives 6, with no speed
      // at either end.
      slide_pos = 6.0f - 1024.0f * (1.0f - (3.0f * s * s - 2.0f * s * s * s));
      if (s <= 1.0f) {
        slide_to(this, PANEL_TWO, slide_pos);
      } else {
        slide_pos = 0.0f;
        slide_state = 3;
        slide_to(this, PANEL_TWO, 6.0f);
      }
      break;
    }
    case 3:
      if (c_item_t* bg = menu_window(MENU_BACKGROUND, false)) {
        if (citem_acquire(bg)) {
          if (mbackground_handler_t* h = mbackground_handler_of(bg)) h->show_panel(true);
          citem_release(bg);
        }
      }
      // Moves on even when the background window is absent, so the lookup is made once and not
      // repeated each frame.
      slide_state = 4;
      break;
    default:
      slide_state = 0;
      break;
  }
  idle_time += dt;
  if (idle_time > IDLE_LIMIT) {
    vxapi::cmd_execute("exit");
    // Starts the count again, so "exit" is not issued on each following frame.
    idle_time = 0.0f;
  }
}

bool menu_main_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type == UI_ACT_POINTER_MOVE) {
    idle_time = 0.0f;
    return false;
  }
  if (type != UI_ACT_PRESS || !view) return false;
  switch (view->get_rid()) {
    case BUTTON_NEW_GAME:
      open_menu_window(MENU_NEWGAME, UI_SHOW_FOCUS);
      return true;
    case BUTTON_LOAD:
      open_menu_window(MENU_LOAD, UI_SHOW_FOCUS);
      return true;
    case BUTTON_SHOWROOM:
      open_menu_window(MENU_SHOWROOM, 0);
      return true;
    case BUTTON_OPTIONS:
      open_menu_window(MENU_OPTIONS, 0);
      return true;
    case BUTTON_CREDITS:
      open_menu_window(MENU_CREDITS, 0);
      return true;
    case BUTTON_QUIT:
      vxapi::cmd_execute("quit");
      return true;
    default:
      // The web sites pass the click on, as does any other view.
      web_site_button(view->get_rid());
      return false;
  }
}
