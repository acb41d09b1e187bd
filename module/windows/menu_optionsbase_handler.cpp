/*
 * Keeps the option pages as separate windows and switches between them by tab. The pages are
 * obtained when the frame is created, a tab press shows the matching one, and hiding the frame
 * saves the controls and the configuration, so page changes reach the disk only then.
 */
#include "windows/menu_optionsbase_handler.h"

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "ui/ui_button.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int { FIRST_TAB = 3000, PAGE_COUNT = 4 };

const menu_window_t option_pages[PAGE_COUNT] = {
    {"menu", "options1", "/ui/options/moptions1.esc", 0},
    {"menu", "options2", "/ui/options/moptions2.esc", 0},
    {"menu", "options3", "/ui/options/moptions3.esc", 0},
    {"menu", "options4", "/ui/options/moptions4.esc", 0},
};

}  // namespace

void menu_optionsbase_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  for (int i = 0; i < PAGE_COUNT; ++i) pages[i] = menu_window(option_pages[i], true);
}

void menu_optionsbase_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  // The first page is opened by pressing its tab, so it comes up through handle like any later
  // choice.
  if (auto* tab = dynamic_cast<ui_button_t*>(window_view(this, FIRST_TAB))) tab->press();
  if (c_item_t* bg = menu_window(MENU_BACKGROUND, false)) registry_ui_calls()->whide(bg);
}

void menu_optionsbase_handler_t::on_whide() {
  ui_handler_t::on_whide();
  // Each writer keeps its old file whole on a failure and says so; the
  // configuration is written whatever became of the bindings.
  save_controls();
  vxapi::process_store_cfg("/config.cfg");
}

bool menu_optionsbase_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type != UI_ACT_PRESS || !view) return false;
  // Tab ids run in step with the pages array: 3002 gives index 2. Anything outside 0 to 3 is
  // another control and is left unhandled.
  const int page = view->get_rid() - FIRST_TAB;
  if (page < 0 || page >= PAGE_COUNT) return false;
  c_item_t* w = pages[page];
  // A tab whose page could not be obtained still counts as handled; it just shows nothing.
  if (!w) return true;
  const ui_window_t* win = ui_window_of(w);
  if (win && win->visible) return true;
  registry_ui_calls()->wshow(w, 0);
  return true;
}
