/*
 * Fills and reads the Find and Editor Settings dialogs, and holds the controller operations that
 * open them and move the map camera. Find goes to a city as soon as it is picked, but to an edge
 * only on apply. In the settings dialog the time and the colour reach the controller at once, so
 * Cancel does not take them back; the far plane waits for apply.
 */
#include "editor/dialogs/find_settings_dialogs.h"

#include <cstdio>

#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"

// ---- find ----

void find_dialog_t::init_dialog() {
  const auto& items = ctrl->map.item_array;
  const dialog_tables_t& t = tables();
  for (int32_t i = 0; i < items.count(); ++i) {
    const misc_item_t& item = items[i];
    if (item.type != ITEM_CITY) continue;
    const char* name = t.name(TABLE_CITIES, static_cast<int32_t>(item_param(item, 4)));
    // The row data is the item's index in item_array, not the city's number, so on_select_ok can
    // pass it straight to goto_misc_item.
    combo_add(1020, name ? name : "", i);
  }
  // -1 is also what combo_selection returns with nothing selected, so one test in on_select_ok
  // covers both.
  combo_add(1020, " Select City", -1);
  combo_select_by_data(1020, -1);
}

void find_dialog_t::on_select_ok(int id) {
  if (id != 1020) return;
  const int32_t item = combo_selection(1020);
  if (item != -1) ctrl->goto_misc_item(item);
}

void find_dialog_t::apply() {
  int32_t edge = 0;
  if (get_int(1000, &edge)) ctrl->goto_edge(edge);
}

// ---- editor settings ----

void editor_settings_dialog_t::init_dialog() {
  char text[8];
  for (int h = 0; h < 24; ++h) {
    std::snprintf(text, sizeof text, "%.2d", h);
    combo_add(1020, text, h);
  }
  for (int m = 0; m < 60; ++m) {
    std::snprintf(text, sizeof text, "%.2d", m);
    combo_add(1021, text, m);
  }
  combo_select_by_data(1020, ctrl->light_hour);
  combo_select_by_data(1021, ctrl->light_minute);
  set_int(1000, ctrl->far_plane);
}

void editor_settings_dialog_t::on_select_ok(int id) {
  if (id != 1020 && id != 1021) return;
  // Nothing chosen keeps the time there is.
  if (combo_has_selection(1020)) ctrl->light_hour = combo_selection(1020);
  if (combo_has_selection(1021)) ctrl->light_minute = combo_selection(1021);
  // Applies hour and minute together, whichever combo changed.
  ctrl->apply_time_of_day();
}

void editor_settings_dialog_t::on_command_1050(int id) {
  if (id != 1050) return;
  const uint32_t c = ctrl->get_background_color();
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = hwnd;
  cc.rgbResult = RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // The colour box returns 24 bits, so the top byte is set to 0xFF here: 0x00336699 is stored as
  // 0xFF336699. Cancel returns zero and keeps the old colour.
  if (ChooseColorA(&cc)) ctrl->set_background_color((cc.rgbResult & 0xFFFFFFu) | 0xFF000000u);
}

void editor_settings_dialog_t::apply() {
  int32_t far = 0;
  // The view needs a far plane in front of the camera.
  if (get_int(1000, &far) && far > 0) ctrl->far_plane = far;
}

// ---- the controller's operations that open them ----

void editor_ctrl_t::open_find_dialog() { open_property_dialog(nullptr, get_item(), DIALOG_FIND, 0); }

void editor_ctrl_t::open_template_dialog() {
  if (edge_t* t = template_for(tool.edit_item_type)) open_property_dialog(t, get_item(), DIALOG_TEMPLATE, 0);
}

void editor_ctrl_t::open_settings_dialog() { open_property_dialog(nullptr, get_item(), DIALOG_SETTINGS, 0); }

void editor_ctrl_t::goto_edge(int32_t edge) {
  auto* cam = active_camera ? dynamic_cast<map_view_camera_t*>(entity_of_item(active_camera)) : nullptr;
  // An index typed by the user arrives unchecked, so the range is tested here before the edge is
  // read.
  if (!map.edge_array.valid(edge) || !cam) return;
  const int32_t n = map.edge_array[edge].nodes[0];
  if (map.node_array.valid(n)) cam->set_position(map.node_array[n].position);
}

void editor_ctrl_t::goto_misc_item(int32_t item) {
  auto* cam = active_camera ? dynamic_cast<map_view_camera_t*>(entity_of_item(active_camera)) : nullptr;
  if (!map.item_array.valid(item) || !cam) return;
  cam->set_position(map.item_array[item].points[0]);
}
