/*
 * Runs the load and save windows on a common base that lists saves, deletes them and waits for
 * answers. A question never blocks: the code that asks stores the path in save_path and sets
 * waiting, and the per-frame handler acts once the message box has closed. Loading checks the name
 * and the save's version first, then either starts the career map with the path or loads into the
 * running game. Saving writes at once for a new name, or leaves the write to the overwrite
 * question.
 */
#include "windows/menu_saves_handler.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/local_def_check.h"
#include "base/message_box.h"
#include "base/save_calls.h"
#include "base/text_util.h"
#include "ui/ui_inputline.h"
#include "ui/ui_list.h"
#include "vx/def.h"
#include "vx/vfs.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int { BUTTON_ACT = 10, BUTTON_DELETE = 20, VIEW_LIST = 30, VIEW_NAME = 40, BUTTON_BACK = 50, VIEW_SUMMARY = 60 };

// "first" becomes "/saves/first.sav". The name is pasted in unchecked, so load_game and save_game
// validate it before they use the path.
std::string path_of(const char* name) { return std::string("/saves/") + name + ".sav"; }

// The text of a row event (actions 22 and 24).
const char* row_text(const ui_act_param_t* param) {
  // Null when the event has no parameters, no row or no text. The pointer belongs to the event's
  // row, so a caller that needs the name for longer has to copy it.
  const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
  return row && row->text ? row->text : nullptr;
}

bool is_key(int type, const ui_act_param_t* param, uint16_t code) {
  return type == UI_ACT_KEY_UP && param && param->word == code;
}

}  // namespace

void menu_saves_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  save_path.clear();
  waiting = false;
  delete_pending = false;
}

void menu_saves_handler_t::handler() {
  if (waiting) {
    const uint32_t answer = message_box_answer();
    // As long as the box is open, nothing is decided and the next frame asks again. Once it is
    // closed, the first button means yes, and any other answer just drops the question.
    if (!(answer & MSGBOX_OPEN)) {
      if (answer & MSGBOX_FIRST) {
        if (delete_pending) {
          if (!vxapi::vfs_unlink(save_path.c_str())) vxapi::error("[menu] %s cannot be deleted", save_path.c_str());
          // The list is read again even after a failed delete, so it shows what is really in the
          // folder.
          fill_saves_list(this, VIEW_LIST);
        } else {
          overwrite_answered();
        }
      }
      // Cleared after the action and for either answer. If a failed overwrite has just put up an
      // error box, closing that box is then not taken for another yes.
      waiting = false;
      delete_pending = false;
    }
  }
  ui_game_handler_t::handler();
}

bool menu_saves_handler_t::get_selected_save(char* out, size_t size) const {
  // A missing list, no selected row and an unreadable row all give false, with out left untouched.
  const auto* list = dynamic_cast<const ui_list_t*>(window_view(this, VIEW_LIST));
  ui_list_item_t row;
  row.mask = LIST_TEXT;
  if (!list || list->selected_row() < 0 || !list->get_item(list->selected_row(), &row)) return false;
  strncpy_z(out, row.text.c_str(), size);
  return true;
}

bool menu_saves_handler_t::shared_click(int id) {
  if (id == BUTTON_DELETE) ask_delete();
  if (id == BUTTON_BACK) show_menu();
  // True means the button was one of these two, even if delete had no selection and asked nothing.
  return id == BUTTON_DELETE || id == BUTTON_BACK;
}

void menu_saves_handler_t::ask_delete() {
  char name[256];
  if (!get_selected_save(name, sizeof name)) return;
  // Large enough for the longest name: 14 characters before it, 255 of name, 6 after it and the
  // terminator make 276.
  char text[300];
  std::snprintf(text, sizeof text, "@@ui_delete@@ %s.sav ?", name);
  show_message_box("@@ui_warning@@", text, MSGBOX_YES_NO, false);
  // The path is fixed when the question is asked, so a later change of selection cannot redirect
  // the delete.
  save_path = path_of(name);
  waiting = true;
  delete_pending = true;
}

void menu_load_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  fill_saves_list(this, VIEW_LIST);
  set_view_text(this, VIEW_SUMMARY, "value", " ");
}

bool menu_load_handler_t::load_game(const char* given) {
  if (!check_local_def_size(SAVES_LOCAL_DEF_LIMIT)) return false;
  char name[256];
  if (given) {
    if (!*given) return false;
    strncpy_z(name, given, sizeof name);
  } else if (!get_selected_save(name, sizeof name)) {
    return false;
  }
  // A row's name always passes; one from anywhere else must stay a plain name.
  if (!is_valid_save_name(name)) {
    show_message_box("@@ui_error@@", "@@ui_wrong_character@@", MSGBOX_CLOSE, false);
    return false;
  }
  const std::string path = path_of(name);
  if (!save_game_check_version(path.c_str())) {
    show_message_box("@@ui_error@@", "@@ui_wrong_save_version@@", MSGBOX_CLOSE, false);
    return false;
  }
  bridge_registry_t* r = get_bridge_registry();
  if (!r) return false;
  if (r->mode == WORLD_MENU) {
    // From the menu world the save is not loaded here: its path is left in the game context under
    // "load_game_name" and the career map is started. True therefore means that the start was
    // made, not that the save has been read.
    if (def_obj_t* ctx = get_game_context()) ctx->set_value("load_game_name", path.c_str());
    run_career_map();
    return true;
  }
  // A refused load changed nothing: the game goes on as it was.
  if (!save_game_load(r, path.c_str())) {
    show_message_box("@@ui_error@@", "@@ui_load_failed@@", MSGBOX_CLOSE, false);
    return false;
  }
  // Reached only after a successful load into the running game; a refused one has already returned
  // and leaves the menu and its binding alone.
  show_menu();
  bind_game_menu();
  vxapi::cmd_execute("post_load");
  return true;
}

void menu_load_handler_t::show_summary(const char* given) {
  char name[256];
  if (given) {
    if (!*given) return;
    strncpy_z(name, given, sizeof name);
  } else if (!get_selected_save(name, sizeof name)) {
    return;
  }
  const std::string path = path_of(name);
  char summary[512];
  // The tests run left to right and stop at the first failure, so the file is not touched for an
  // invalid name and no summary is read from a save of the wrong version. All three failures show
  // the same text.
  if (!is_valid_save_name(name) || !save_game_check_version(path.c_str()) ||
      !save_game_summary(path.c_str(), summary, sizeof summary))
    set_view_text(this, VIEW_SUMMARY, "value", "@@ui_wrong_save_version@@");
  else
    set_view_text(this, VIEW_SUMMARY, "value", summary);
}

bool menu_load_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (is_key(type, param, UI_KEY_ESCAPE)) {
    show_menu();
    return true;
  }
  // Selecting a row only previews it, while activating it loads. load_game's result is not needed
  // here, since it shows its own error boxes.
  if (type == UI_ACT_ROW_SELECT) {
    if (const char* t = row_text(param)) show_summary(t);
    return false;
  }
  if (type == UI_ACT_ROW_ACTIVATE) {
    if (const char* t = row_text(param)) load_game(t);
    return false;
  }
  if (type != UI_ACT_PRESS || !view) return false;
  switch (view->get_rid()) {
    case BUTTON_ACT:
      load_game(nullptr);
      return true;
    default:
      return shared_click(view->get_rid());
  }
}

void menu_save_handler_t::on_wshow() {
  waiting = false;
  ui_handler_t::on_wshow();
  fill_saves_list(this, VIEW_LIST);
  if (ui_window_t* w = get_window()) w->focus(window_view(this, VIEW_NAME));
}

// False covers more than failure: it is also returned when the overwrite question has been put up.
// Callers then keep the window open, and overwrite_answered finishes the job if the answer is yes.
bool menu_save_handler_t::save_game(const char* given) {
  if (!check_local_def_size(SAVES_LOCAL_DEF_LIMIT)) return false;
  std::string name;
  if (given) {
    name = given;
  } else if (const auto* in = dynamic_cast<const ui_inputline_t*>(window_view(this, VIEW_NAME))) {
    name = in->get_text();
  }
  if (name.empty()) return false;
  // The limit keeps the path to at most 211 characters and lets the name fit the 256-byte buffers
  // used for loading and deleting.
  if (!is_valid_save_name(name.c_str()) || name.size() > 200) {
    show_message_box("@@ui_error@@", "@@ui_wrong_character@@", MSGBOX_CLOSE, false);
    return false;
  }
  const std::string path = path_of(name.c_str());
  // Opening for reading serves only as a test that the file exists, so it is closed again at once.
  if (vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_READ, 0666)) {
    vxapi::vfs_close(f);
    show_message_box("@@ui_warning@@", "@@ui_overwrite@@", MSGBOX_YES_NO, false);
    save_path = path;
    waiting = true;
    return false;
  }
  if (!save_game_write(get_bridge_registry(), path.c_str())) {
    show_message_box("@@ui_error@@", "@@ui_save_failed@@", MSGBOX_CLOSE, false);
    return false;
  }
  return true;
}

void menu_save_handler_t::overwrite_answered() {
  // Uses the path save_game stored, not the name field, which may have changed since. The window
  // is left only after a successful write.
  if (save_game_write(get_bridge_registry(), save_path.c_str()))
    show_menu();
  else
    show_message_box("@@ui_error@@", "@@ui_save_failed@@", MSGBOX_CLOSE, false);
}

bool menu_save_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (view && view->get_rid() == 0 && view != get_window()) return false;
  if (is_key(type, param, UI_KEY_ESCAPE)) {
    show_menu();
    return true;
  }
  if (is_key(type, param, UI_KEY_ENTER) || is_key(type, param, UI_KEY_PAD_ENTER)) {
    if (!save_game(nullptr)) return false;
    show_menu();
    return true;
  }
  const bool on_list = view && view->get_rid() == VIEW_LIST;
  // Selecting a save copies its name into the input line, ready to be overwritten or edited.
  if (type == UI_ACT_ROW_SELECT && on_list) {
    if (const char* t = row_text(param))
      if (auto* in = dynamic_cast<ui_inputline_t*>(window_view(this, VIEW_NAME))) in->set_text(t, false);
    return false;
  }
  // Activating a listed save tries to save under its name; as that file normally exists, this
  // leads to the overwrite question.
  if (type == UI_ACT_ROW_ACTIVATE && on_list) {
    if (const char* t = row_text(param))
      if (save_game(t)) show_menu();
    return true;
  }
  if (type != UI_ACT_PRESS || !view) return false;
  switch (view->get_rid()) {
    case BUTTON_ACT:
      if (!save_game(nullptr)) return false;
      show_menu();
      return true;
    default:
      return shared_click(view->get_rid());
  }
}
