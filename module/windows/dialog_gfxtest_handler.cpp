/*
 * Counts a newly applied video mode down and undoes it unless the player accepts it. Showing the
 * window starts the clock, handler() takes each frame's time off, and the end comes from zero, a
 * button or Escape. Both outcomes pass through close(), which stops the clock and hides the
 * window, and then leave the decision to the video page's handler.
 */
#include "windows/dialog_gfxtest_handler.h"

#include <cmath>
#include <cstdio>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "windows/menu_helpers.h"
#include "windows/menu_options1_handler.h"
#include "windows/window_views.h"

namespace {

enum : int { VIEW_COUNTDOWN = 10, BUTTON_KEEP = 20, BUTTON_REVERT = 21 };

// Only the group and name matter here: close() looks the page up and never inserts it.
const menu_window_t VIDEO_PAGE = {"menu", "options1", "/ui/options/moptions1.esc", 0};

}  // namespace

void dialog_gfxtest_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  countdown = COUNTDOWN_START;
}

void dialog_gfxtest_handler_t::handler() {
  ui_game_handler_t::handler();
  const ui_window_t* w = get_window();
  // Time spent hidden is not counted.
  if (!w || !w->visible) return;
  countdown -= vxapi::sys_get_lastdelta();
  if (countdown > 0.0f) {
    // The text is rounded but the test is not: at 0.4 seconds it reads 0 while the countdown still
    // runs, and the revert comes on the frame that reaches zero or less.
    char text[128];
    // The default rounding mode takes an exact half to the even neighbour.
    std::snprintf(text, sizeof text, "@@ui_reverting_in@@ : %d @@ui_sec@@", static_cast<int>(std::nearbyint(countdown)));
    set_view_text(this, VIEW_COUNTDOWN, "value", text);
    return;
  }
  revert();
}

menu_options1_handler_t* dialog_gfxtest_handler_t::close() {
  // Whichever way the test ends, no later frame may revert again.
  countdown = COUNTDOWN_PARKED;
  if (ui_window_t* w = get_window()) registry_ui_calls()->whide(w->get_item());
  c_item_t* page = menu_window(VIDEO_PAGE, false);
  ui_window_t* pw = page ? ui_window_of(page) : nullptr;
  return pw ? dynamic_cast<menu_options1_handler_t*>(pw->get_handler()) : nullptr;
}

void dialog_gfxtest_handler_t::keep() {
  if (menu_options1_handler_t* page = close()) page->keep_video_mode();
}

void dialog_gfxtest_handler_t::revert() {
  if (menu_options1_handler_t* page = close()) page->revert_video_mode();
}

bool dialog_gfxtest_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (type == UI_ACT_PRESS && id == BUTTON_KEEP) {
    keep();
    return false;
  }
  if (type == UI_ACT_PRESS && id == BUTTON_REVERT) {
    revert();
    return false;
  }
  // Escape acts on its release and counts as a refusal of the new mode.
  if (type == UI_ACT_KEY_UP && param && param->word == UI_KEY_ESCAPE) {
    revert();
    return true;
  }
  return false;
}
