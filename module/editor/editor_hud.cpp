/*
 * Connects the editor's windows to the editor controller in both directions. Button presses,
 * viewport mouse events and list selections arrive in handle(), which turns them into controller
 * calls; the controller's side reaches the window through editor_hud() to show status text. Both
 * ends are looked up in the bridge registry on each use and may be null, so callers test the
 * result. The drop-downs are filled when the window is created, and their rows carry the tool,
 * type or step value as a data word that both selection directions rely on.
 */
#include "editor/editor_hud.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "editor/editor_ctrl.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_list.h"
#include "windows/window_views.h"
#include "vx/ui.h"

namespace {

constexpr size_t status_max = 255;

// Judges single bytes: 0x27, 0x60 and 0x22 are the ASCII quote, backtick and double quote; 0x91 to
// 0x94 and 0xB4 are the curly quotes and acute accent of Windows-1252.
bool left_out_of_status(unsigned char c) {
  return c == 0x27 || c == 0x60 || c == 0x22 || (c >= 0x91 && c <= 0x94) || c == 0xB4;
}

void fill(ui_dropdown_t* d, const tool_row_t* rows, int count) {
  if (!d) return;
  d->clear_list();
  ui_list_t* list = d->list();
  if (!list) return;
  for (int k = 0; k < count; ++k) {
    ui_list_item_t row;
    row.zml = rows[k].text;
    row.text = rows[k].text;
    // Stored unsigned and cast back in handle(); select_row() casts the same way, so a negative
    // value still matches: -1 is 0xFFFFFFFF in both places.
    row.data = static_cast<uint32_t>(rows[k].value);
    row.active = true;
    row.mask = LIST_ALL;
    list->append_item(row);
  }
}

ui_dropdown_t* dropdown(const ui_handler_t* h, int id) { return dynamic_cast<ui_dropdown_t*>(window_view(h, id)); }

}  // namespace

std::string editor_status_text(const char* text) {
  std::string out;
  // The limit counts kept characters, not those read: 300 characters with 50 quotes among them
  // give 250. A null text gives an empty string.
  for (const char* p = text ? text : ""; *p && out.size() < status_max; ++p)
    if (!left_out_of_status(static_cast<unsigned char>(*p))) out += *p;
  return out;
}

std::string editor_cursor_text(const float p[3], bool height_mode) {
  char text[64];
  // The casts cut toward zero, so 12.9 shows as 12 and -0.5 as 0.
  if (height_mode)
    std::snprintf(text, sizeof text, "Height : [ %d ] ", static_cast<int>(p[1]));
  else
    std::snprintf(text, sizeof text, "[ %d, %d ] ", static_cast<int>(p[0]), static_cast<int>(p[2]));
  return text;
}

editor_hud_handler_t* editor_hud() {
  bridge_registry_t* r = get_bridge_registry();
  return r && r->editor_hud ? dynamic_cast<editor_hud_handler_t*>(entity_of_item(r->editor_hud)) : nullptr;
}

void show_editor_help() {
  c_item_t* help = ui_wget("editorui_help", "help", 0);
  // Inserted only when the lookup finds no window, so asking for help again shows the existing
  // one.
  if (!help) help = ui_winsert("editorui_help", "help", 1, "/ui/editor/editorhelp.esc", true);
  if (help) ui_wshow(help, 0);
}

editor_ctrl_t* editor_hud_handler_t::controller() const {
  bridge_registry_t* r = get_bridge_registry();
  return r && r->base_ctrl ? dynamic_cast<editor_ctrl_t*>(entity_of_item(r->base_ctrl)) : nullptr;
}

void editor_hud_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  bridge_registry_t* r = get_bridge_registry();
  // The first HUD keeps the registry slot; a later one does not replace it, and editor_hud() goes
  // on returning the first.
  if (r && !r->editor_hud) r->register_editor_hud(get_item());
  fill(dropdown(this, HUD_TOOLS), editor_tool_rows, editor_tool_row_count);
  fill(dropdown(this, HUD_ITEM_TYPES), editor_item_type_rows, editor_item_type_row_count);
  fill(dropdown(this, HUD_GRID), editor_grid_step_rows, editor_grid_step_row_count);
}

void editor_hud_handler_t::pre_wdraw(r_queue_t* queue) {
  ui_handler_t::pre_wdraw(queue);
  if (editor_ctrl_t* c = controller()) c->render_overlay();
}

bool editor_hud_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  // The base class sees each event first and its result is dropped; this handler returns false on
  // every path.
  ui_game_handler_t::handle(view, type, param);
  editor_ctrl_t* c = controller();
  if (!view || !c) return false;
  const int id = view->get_rid();
  if (type == UI_ACT_PRESS) {
    switch (id) {
      case HUD_NEW:
        c->ask_new_map();
        break;
      case HUD_OPEN:
        c->open_map(nullptr);
        break;
      case HUD_SAVE:
      case HUD_SAVE_ROUTES:
        // A null name makes save_map() use the open map's path, or ask for one; the button pressed
        // decides only whether route plans are added.
        c->save_map(nullptr, id == HUD_SAVE_ROUTES);
        break;
      case HUD_TEMPLATE:
        c->open_template_dialog();
        break;
      case HUD_PREVIEW:
        c->ask_preview();
        break;
      case HUD_HELP:
        show_editor_help();
        break;
      case HUD_QUIT:
        c->ask_quit();
        break;
      case HUD_SETTINGS:
        c->open_settings_dialog();
        break;
      default:
        break;
    }
    return false;
  }
  if (id == HUD_VIEWPORT && param) {
    ui_window_t* w = get_window();
    if (type == UI_ACT_POINTER_DOWN) {
      // Taken once per press: a second pointer-down before the release still reaches the tool but
      // does not capture again.
      if (!capture && w) {
        w->capture_events(view, true, true);
        capture = 1;
      }
      c->apply_tool_click(static_cast<int32_t>(param->word & 0xFFFF), param->modifiers);
    } else if (type == UI_ACT_POINTER_UP) {
      if (capture && w) w->capture_events(view, false, true);
      // Cleared even without a window, so the flag cannot stay set and block the capture of the
      // next press.
      capture = 0;
      c->on_edit_mouse_release(static_cast<int32_t>(param->word & 0xFFFF));
    } else if (type == UI_ACT_POINTER_MOVE) {
      int rw = 0, rh = 0;
      ui_get_reference_mode(&rw, &rh);
      // Both sizes are divisors below, so a mode without an area ends the event here.
      if (rw <= 0 || rh <= 0) return false;
      const float fw = static_cast<float>(rw), fh = static_cast<float>(rh);
      // Maps the screen to -1..1 with 0 at the centre: at width 1920, x = 0 gives -1, 960 gives 0
      // and 1440 gives 0.5. The y axis is not flipped.
      const float x = 2.0f * (param->x - fw / 2.0f) / fw, y = 2.0f * (param->y - fh / 2.0f) / fh;
      float out[3] = {0, 0, 0};
      c->on_edit_mouse_move(x, y, out);
      show_cursor_position(out, c->tool.edit_tool == TOOL_HEIGHT);
    }
    return false;
  }
  if (type == UI_ACT_ROW_SELECT && param && param->data) {
    const auto value = static_cast<int32_t>(static_cast<const ui_list_row_param_t*>(param->data)->data);
    if (id == HUD_TOOLS)
      c->set_tool_mode(value);
    else if (id == HUD_ITEM_TYPES)
      c->set_item_type(value);
    else if (id == HUD_GRID)
      c->set_grid_step(value);
  }
  return false;
}

void editor_hud_handler_t::select_row(int id, int32_t value) {
  ui_dropdown_t* d = dropdown(this, id);
  ui_list_t* list = d ? d->list() : nullptr;
  if (!list) return;
  ui_list_query_t q;
  q.word = static_cast<uint32_t>(value);
  q.mask = LIST_DATA;
  const int row = list->find_item(q, 0);
  // A value that no row carries leaves the current selection as it is.
  if (row >= 0) d->select_item(row);
}

void editor_hud_handler_t::select_tool(int32_t value) { select_row(HUD_TOOLS, value); }
void editor_hud_handler_t::select_item_type(int32_t value) { select_row(HUD_ITEM_TYPES, value); }
void editor_hud_handler_t::select_grid_step(int32_t value) { select_row(HUD_GRID, value); }

void editor_hud_handler_t::show_status(const char* text) {
  set_view_text(this, HUD_STATUS, "value", editor_status_text(text));
}

void editor_hud_handler_t::show_cursor_position(const float p[3], bool height_mode) {
  set_view_text(this, HUD_CURSOR, "value", editor_cursor_text(p, height_mode));
}

bool editor_help_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  const bool close = (type == UI_ACT_PRESS && view && view->get_rid() == help_close_button) ||
                     (type == UI_ACT_KEY_DOWN && param && (param->word & 0xFFFF) == 1);
  if (!close) return ui_game_handler_t::handle(view, type, param);
  // A closing event ends here and is not handed to the base class, as its window is being removed.
  if (c_item_t* w = get_window_item()) ui_wremove(w);
  return false;
}

const entity_reg_t editor_hud_handler_record = class_record<editor_hud_handler_t>("ui.handler.editor.hud", 0);
const entity_reg_t editor_help_handler_record = class_record<editor_help_handler_t>("ui.handler.editor.help", 0);
