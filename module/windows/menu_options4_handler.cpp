/*
 * Ties the game page's controls to their console variables and carries view distance and details
 * on to what is being drawn. The free functions do the writing: the details level also sets the
 * view distance and the wheels of the background scene, so one choice can change several
 * variables. The handler fills its controls from the variables on showing, passes control events
 * to those functions, and on a discard restores the kept texts before bringing the far plane,
 * wheels and controls back in line.
 */
#include "windows/menu_options4_handler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/message_box.h"
#include "base/text_util.h"
#include "ui/scene_flight.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/gfx.h"
#include "windows/menu_helpers.h"
#include "windows/menu_newgame_handler.h"
#include "windows/window_views.h"

namespace {

enum : int { SLIDER_VIEW = 120, DROP_DETAILS = 130, SLIDER_TRAFFIC = 140, BUTTON_BACK = 1001, BUTTON_CANCEL = 1100 };

// Pairs a check box's view id with its 0 or 1 variable. fill_game_page, discard_changes and handle
// all walk the table below, so a new box needs one row there and no further code.
struct box_t {
  int id;
  const char* cvar;
};
const box_t boxes[] = {{190, "g_target_arrow"}, {200, "g_trans_auto"}, {210, "g_wipers_auto"},
                       {220, "g_blinkers_auto"}, {230, "g_cb_enabled"}};

// Accepts null so that the result of a lookup can be passed straight in, as set_view_distance does
// with g_quality.
void set_text(cvar_t* v, const char* text) {
  if (v) v->set(text);
}

void set_float(cvar_t* v, float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  set_text(v, text);
}

// Rounds instead of cutting off: "0.29" times 100.0 falls just short of 29 and would otherwise
// show as 28.
int percent_of(const cvar_t* v) {
  return static_cast<int>(std::lround(std::atof(cvar_string_value(v)) * 100.0));
}

// A fraction of 0 gives a far plane of 20000, 0.5 gives 37500 and 1 gives 55000. The current view
// is fetched first and written back whole, so that only z_far changes in it.
void place_far_plane(float d) {
  gfx_view_t view{};
  get_view_params(&view);
  view_far_distance = d * 35000.0f + 20000.0f;
  view.z_far = view_far_distance;
  set_view_params(&view);
}

// Does nothing when the background window or its scene is not there. The window is acquired before
// its views are touched and released afterwards; nothing between the two may return early, or the
// release would be missed.
void set_wheel_detail(bool high) {
  bridge_registry_t* r = get_bridge_registry();
  c_item_t* bg = r ? r->find_window("menu_bgr", "background") : nullptr;
  if (!bg || !citem_acquire(bg)) return;
  ui_window_t* w = ui_window_of(bg);
  if (auto* scene = dynamic_cast<scene_flight_t*>(w ? w->find_view(300) : nullptr)) scene->set_wheel_detail(high);
  citem_release(bg);
}

}  // namespace

void set_view_distance(int percent) {
  cvar_t* v = vxapi::cvar_get("g_view_dist");
  if (!v) return;
  // The percentage is not clamped here. The callers in this file keep it in 0 to 100, from the
  // slider's range or from a details level of 0 to 2 times 50.
  const float d = static_cast<float>(percent) * 0.01f;
  set_float(v, d);
  place_far_plane(d);
  set_text(vxapi::cvar_get("g_quality"), "-1");
}

// Unlike set_view_distance, this writes no variable, so discard_changes can call it without
// printing g_view_dist anew or setting g_quality to "-1" again.
void place_view_distance() {
  if (const cvar_t* v = vxapi::cvar_get("g_view_dist")) place_far_plane(static_cast<float>(std::atof(cvar_string_value(v))));
}

void set_traffic_density(int percent) {
  if (cvar_t* v = vxapi::cvar_get("g_traffic_density")) set_float(v, static_cast<float>(percent) * 0.01f);
}

void set_game_details(int level) {
  cvar_t* v = vxapi::cvar_get("g_game_details");
  if (!v) return;
  set_cvar_int("g_game_details", level);
  const bridge_registry_t* r = get_bridge_registry();
  if (r && r->mode != WORLD_MENU) show_message_box("@@ui_warning@@", "@@ui_after_game_restart@@", MSGBOX_CLOSE, false);
  // Levels 0, 1 and 2 give 0, 50 and 100 percent, replacing whatever distance the player had set.
  // Only level 2 turns the high wheel detail on.
  set_view_distance(level * 50);
  set_wheel_detail(level == 2);
}

void menu_options4_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  fill_details_list();
}

void menu_options4_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  fill_game_page();
}

void menu_options4_handler_t::fill_details_list() {
  auto* drop = dynamic_cast<ui_dropdown_t*>(window_view(this, DROP_DETAILS));
  if (!drop) return;
  drop->clear_list();
  ui_list_t* list = drop->list();
  if (!list) return;
  const char* names[3] = {"@@ui_low@@", "@@ui_medium@@", "@@ui_high@@"};
  // The row's position, its data and the details level are one number. fill_game_page selects by
  // it and handle reads it back from data, so reordering the names would change what each level
  // means.
  for (uint32_t i = 0; i < 3; ++i) {
    ui_list_item_t row;
    row.zml = names[i];
    row.data = i;
    row.mask = LIST_ZML | LIST_DATA;
    list->append_item(row);
  }
}

void menu_options4_handler_t::fill_game_page() {
  const struct {
    int id;
    const char* cvar;
  } sliders[] = {{SLIDER_VIEW, "g_view_dist"}, {SLIDER_TRAFFIC, "g_traffic_density"}};
  for (const auto& s : sliders)
    if (const cvar_t* v = vxapi::cvar_get(s.cvar))
      if (auto* slider = dynamic_cast<ui_slider_t*>(window_view(this, s.id))) {
        slider->min = 0;
        slider->max = 100;
        slider->set_value(percent_of(v), false);
      }
  if (const cvar_t* v = vxapi::cvar_get("g_game_details"))
    if (auto* drop = dynamic_cast<ui_dropdown_t*>(window_view(this, DROP_DETAILS)))
      drop->select_item(std::atoi(cvar_string_value(v)));
  // Setting a box may raise a press, which handle would take for the player's and write back; it
  // drops presses while this is set.
  filling = true;
  for (const box_t& b : boxes)
    if (const cvar_t* v = vxapi::cvar_get(b.cvar))
      if (auto* box = dynamic_cast<ui_button_t*>(window_view(this, b.id)))
        box->set_checked(std::atoi(cvar_string_value(v)) != 0);
  filling = false;
}

void menu_options4_handler_t::discard_changes() {
  // g_quality has no control on this page, but set_view_distance overwrites it, so it has to be
  // restored with the others.
  for (const char* name : {"g_view_dist", "g_traffic_density", "g_game_details", "g_quality"})
    if (cvar_t* v = vxapi::cvar_get(name)) v->set(cvar_final_value(v));
  // The kept texts as they stand, so the configuration written on closing
  // keeps its bytes.
  for (const box_t& b : boxes)
    if (cvar_t* v = vxapi::cvar_get(b.cvar)) v->set(cvar_final_value(v));
  // The far plane goes back with the view distance, and the scene's wheels
  // with the details level, so the running game matches the restored text.
  place_view_distance();
  // The wheels follow the same rule as in set_game_details: high at level 2, low at any other.
  if (const cvar_t* v = vxapi::cvar_get("g_game_details")) set_wheel_detail(std::atoi(cvar_string_value(v)) == 2);
  fill_game_page();
}

bool menu_options4_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (escape_shows_menu(type, param)) return true;
  if (type == UI_ACT_ROW_SELECT && id == DROP_DETAILS) {
    const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
    if (row) set_game_details(static_cast<int>(row->data));
    // Choosing a level has also moved the view distance, so the slider must be read again to agree
    // with it.
    fill_game_page();
    return false;
  }
  if (type != UI_ACT_PRESS || filling) return false;
  switch (id) {
    case SLIDER_VIEW:
      if (auto* s = dynamic_cast<ui_slider_t*>(view)) set_view_distance(s->get_value());
      return false;
    case SLIDER_TRAFFIC:
      if (auto* s = dynamic_cast<ui_slider_t*>(view)) set_traffic_density(s->get_value());
      return false;
    case BUTTON_BACK:
      show_menu();
      return true;
    case BUTTON_CANCEL:
      ask_cancel_changes(this);
      return false;
    default:
      // The remaining ids are looked up in the table, and one that is not there changes nothing.
      // The condition covers the whole test, so a null param stores 0.
      for (const box_t& b : boxes)
        if (b.id == id) set_cvar_int(b.cvar, param && (param->word & 0xFF) ? 1 : 0);
      return false;
  }
}
