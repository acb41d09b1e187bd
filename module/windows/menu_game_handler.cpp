/*
 * Turns the in-game menu's buttons and Escape into page changes and console commands. Going to
 * another page or to the quit question first unbinds the game_menu command, and resuming binds it
 * again before running it. Quitting spans several frames: handle() opens the question and sets
 * quit_waiting, then handler() polls until the box has closed and acts on the answer.
 */
#include "windows/menu_game_handler.h"

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/message_box.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int {
  BUTTON_NEW_GAME = 10,
  BUTTON_LOAD = 20,
  BUTTON_SAVE = 30,
  BUTTON_OPTIONS = 40,
  BUTTON_RESUME = 50,
  BUTTON_QUIT = 60,
  BUTTON_EDITOR = 666,
};

// Without a registry the mode reads as 0.
int world_mode() {
  const bridge_registry_t* r = get_bridge_registry();
  return r ? r->mode : 0;
}

void open_page(const menu_window_t& page, uint32_t flags) {
  unbind_game_menu();
  open_menu_window(page, flags);
}

void resume() {
  // Bound first, so that the key and the pause permission are back by the time the command runs.
  bind_game_menu();
  vxapi::cmd_execute("game_menu");
}

}  // namespace

void menu_game_handler_t::on_wcreate() {
  quit_waiting = false;
  ui_game_handler_t::on_wcreate();
}

void menu_game_handler_t::on_wshow() {
  // A question left over from an earlier showing must not be acted on now.
  quit_waiting = false;
  ui_handler_t::on_wshow();
  show_view(this, BUTTON_EDITOR, world_mode() == WORLD_PREVIEW);
}

void menu_game_handler_t::handler() {
  if (quit_waiting) {
    const uint32_t answer = message_box_answer();
    // While the box is open its answer is not final. Once it closes, the first choice runs "quit",
    // the second "exit", and anything else only ends the waiting.
    if (!(answer & MSGBOX_OPEN)) {
      if (answer & MSGBOX_FIRST)
        vxapi::cmd_execute("quit");
      else if (answer & MSGBOX_SECOND)
        vxapi::cmd_execute("exit");
      quit_waiting = false;
    }
  }
  ui_game_handler_t::handler();
}

bool menu_game_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  // The press of the key that opened the menu ends with its release here:
  // only a new press resumes.
  if (type == UI_ACT_KEY_DOWN && param && param->word == UI_KEY_ESCAPE) {
    resume();
    return true;
  }
  if (type != UI_ACT_PRESS || !view) return false;
  switch (view->get_rid()) {
    case BUTTON_NEW_GAME:
      open_page(MENU_NEWGAME, UI_SHOW_FOCUS);
      return true;
    case BUTTON_LOAD:
      open_page(MENU_LOAD, UI_SHOW_FOCUS);
      return true;
    case BUTTON_SAVE:
      open_page(MENU_SAVE, UI_SHOW_FOCUS);
      return true;
    case BUTTON_OPTIONS:
      open_page(MENU_OPTIONS, 0);
      return true;
    case BUTTON_RESUME:
      resume();
      return true;
    case BUTTON_QUIT:
      unbind_game_menu();
      show_message_box("@@ui_warning@@", "@@ui_really_quit@@", MSGBOX_YES_MENU_NO, false);
      // From here handler() takes over; nothing is decided in this call.
      quit_waiting = true;
      return false;
    case BUTTON_EDITOR:
      // The mode is checked again on the press, although on_wshow() shows the button only in a
      // preview.
      if (world_mode() == WORLD_PREVIEW) vxapi::cmd_execute("exit");
      return true;
    default:
      // The web sites pass the click on, as does any other view.
      web_site_button(view->get_rid());
      return false;
  }
}
