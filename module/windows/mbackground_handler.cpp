#include "windows/mbackground_handler.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "ui/scene_flight.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int { VIEW_VERSION = 100, VIEW_PAGE_ONE = 250, VIEW_PAGE_TWO = 260, VIEW_SCENE = 300 };

constexpr float FADE = 1.0f, HOLD = 2.0f;

// The pages are drawn in the 800 x 600 reference frame of every window: the
// logos' places and sizes are those of a 1024 x 768 page scaled by 0.78125,
// so that the maker's logo and the line under the logos stay inside the box
// (past its edge they would not be drawn at all).
const char page_one_format[] =
    "<img src=/materials/ui/white.mat xscale=stretch yscale=stretch width=800 height=600 color=ff250700><ret><color value=%xffffff>"
    "<offset hshift=102 vshift=156><img src=/materials/ui/logo_publisher.mat width=312 height=156><ret>"
    "<offset hshift=508 vshift=139><img src=/materials/ui/logo_maker.mat width=164 height=164>"
    "<ret><offset vshift=547><align hstyle=center><align hstyle=center><font @@__fnt_big@@>@@uim_present@@</font>"
    "</align>";
// The ground is as tall as the page, so centring the whole text would not
// move the logo: it is shifted down to the middle itself.
const char page_two_format[] =
    "<img src=/materials/ui/white.mat xscale=stretch yscale=stretch width=800 height=600 color=ff250700><ret><color value=%xffffff>"
    "<align hstyle=center vstyle=center><offset vshift=236><img src=/materials/ui/logo_product.mat width=256 height=128></align>";

int alpha_of(float t) { return static_cast<int>(t * 255.0f); }

}  // namespace

bool mbackground_handler_t::has_scene() const { return window_view(this, VIEW_SCENE) != nullptr; }

void mbackground_handler_t::set_page(int page, int alpha) {
  char text[1024];
  std::snprintf(text, sizeof text, page == 1 ? page_one_format : page_two_format, static_cast<unsigned>(alpha));
  set_view_text(this, page == 1 ? VIEW_PAGE_ONE : VIEW_PAGE_TWO, "text", text);
}

void mbackground_handler_t::show_panel(bool on) { show_view(this, VIEW_VERSION, on); }

void mbackground_handler_t::reset_scene() {
  show_view(this, VIEW_SCENE, true);
  intro_state = 0;
}

void mbackground_handler_t::open_menu() {
  // By the world rather than by the scene view, so that a menu world whose
  // scene could not be made still opens the main menu.
  const bridge_registry_t* r = get_bridge_registry();
  const menu_window_t& menu = r && r->mode == WORLD_MENU ? MENU_MAIN : MENU_GAME;
  const registry_ui_calls_t* ui = registry_ui_calls();
  if (c_item_t* w = menu_window(menu, true)) ui->wshow(w, 0);
  ui->pshow(0);
  menu_pending = false;
}

void mbackground_handler_t::on_wshow() {
  menu_pending = true;
  play_music("/music/Main Menu Theme.ogg");
  show_view(this, VIEW_VERSION, false);
  set_view_text(this, VIEW_VERSION, "value", "1.07");
  ui_handler_t::on_wshow();
  if (!has_scene()) {
    open_menu();
    intro_state = 0;
    return;
  }
  show_view(this, VIEW_PAGE_ONE, false);
  show_view(this, VIEW_PAGE_TWO, false);
  show_view(this, VIEW_SCENE, false);
  intro_time = 0.0f;
  intro_state = 1;
}

void mbackground_handler_t::handler() {
  ui_game_handler_t::handler();
  step(vxapi::sys_get_lastdelta());
}

void mbackground_handler_t::step(float dt) {
  if (menu_pending) {
    const auto* scene = dynamic_cast<const scene_flight_t*>(window_view(this, VIEW_SCENE));
    // A scene view without a flight has nothing to wait for.
    if (has_scene() && !(scene && scene->is_flying())) open_menu();
  }
  switch (intro_state) {
    case 1:
      set_page(1, 0);
      show_view(this, VIEW_PAGE_ONE, true);
      intro_time = 0.0f;
      intro_state = 2;
      break;
    case 2:
    case 5: {
      const int page = intro_state == 2 ? 1 : 2;
      intro_time += dt;
      if (intro_time <= FADE) {
        set_page(page, alpha_of(intro_time));
      } else {
        set_page(page, 0xff);
        intro_time = 0.0f;
        ++intro_state;
      }
      break;
    }
    case 3:
    case 6:
      intro_time += dt;
      if (intro_time > HOLD) {
        intro_time = 0.0f;
        ++intro_state;
      }
      break;
    case 4:
      intro_time += dt;
      if (intro_time <= FADE) {
        set_page(1, alpha_of(1.0f - intro_time));
      } else {
        intro_time = 0.0f;
        show_view(this, VIEW_PAGE_ONE, false);
        set_page(1, 0);
        set_page(2, 0);
        show_view(this, VIEW_PAGE_TWO, true);
        intro_state = 5;
      }
      break;
    case 7:
      intro_time += dt;
      if (intro_time <= FADE) {
        set_page(2, alpha_of(1.0f - intro_time));
      } else {
        set_page(2, 0);
        intro_time = 0.0f;
        show_view(this, VIEW_PAGE_TWO, false);
        intro_state = 8;
      }
      break;
    case 8:
      show_view(this, VIEW_SCENE, true);
      intro_state = 0;
      break;
    default:
      break;
  }
}

bool mbackground_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type != UI_ACT_KEY_DOWN && type != UI_ACT_POINTER_DOWN) return false;
  if (!has_scene()) return true;
  if (intro_state >= 1 && intro_state <= 8) {
    intro_state = intro_state < 5 ? 4 : 7;
    intro_time = FADE;
    return true;
  }
  if (auto* scene = dynamic_cast<scene_flight_t*>(window_view(this, VIEW_SCENE))) scene->skip_flight();
  return true;
}

mbackground_handler_t* mbackground_handler_of(c_item_t* window) {
  ui_window_t* w = ui_window_of(window);
  return w ? dynamic_cast<mbackground_handler_t*>(w->get_handler()) : nullptr;
}
