/*
 * Gives window handlers null-tolerant access to the views of their own window. The helpers go
 * through window_view(), which yields null for a missing handler, window or view, and then do
 * nothing or return null or false. The sound switches are independent of any window.
 */
#include "windows/window_views.h"

#include "base/engine_api.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"

namespace {

enum : int { TAG_WORLD = 10, TAG_MENU = 20 };

void sound_tag(int from, int to) {
  // The old tag is silenced before the new one becomes current: interface_sounds() turns off 10,
  // then selects and enables 20.
  vxapi::snd_disable_tag(from);
  vxapi::snd_set_current_tag(to);
  vxapi::_snd_enable_tag(to, 0);
}

}  // namespace

ui_view_t* window_view(const ui_handler_t* handler, int id) {
  ui_window_t* w = handler ? handler->get_window() : nullptr;
  return w ? w->find_view(id) : nullptr;
}

void set_view_text(const ui_handler_t* handler, int id, const char* field, const std::string& text) {
  if (ui_view_t* v = window_view(handler, id)) v->set_field(field, text.c_str());
}

void show_view(const ui_handler_t* handler, int id, bool on) {
  if (ui_view_t* v = window_view(handler, id)) v->show(on);
}

ui_dropdown_t* window_dropdown(const ui_handler_t* handler, int id) {
  return dynamic_cast<ui_dropdown_t*>(window_view(handler, id));
}

void select_dropdown_row(ui_dropdown_t* drop, const ui_list_query_t& query) {
  ui_list_t* list = drop ? drop->list() : nullptr;
  if (!list) return;
  int row = list->find_item(query, 0);
  // With no match and nothing selected, -1 twice, row 0 is chosen.
  if (row < 0) row = list->selected_row();
  if (row < 0) row = 0;
  drop->select_item(row);
}

bool view_visible(const ui_handler_t* handler, int id) {
  const ui_view_t* v = window_view(handler, id);
  return v && v->is_visible();
}

void move_view(const ui_handler_t* handler, int id, float x, float y) {
  if (ui_view_t* v = window_view(handler, id)) v->move_to(x, y);
}

void interface_sounds() { sound_tag(TAG_WORLD, TAG_MENU); }
void world_sounds() { sound_tag(TAG_MENU, TAG_WORLD); }
