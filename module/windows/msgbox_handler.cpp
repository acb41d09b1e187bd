/*
 * Fills and runs the one message box: a request writes its texts and button set, and the press or
 * key that closes it is left in the answer word. fill_message_box notes the wish to pause without
 * acting on it; on_wshow takes the pause and marks the word open, and on_whide gives the pause
 * back and clears the open mark. handle stores an answer before it hides the window, so a caller
 * polling get_answer finds the button once the box is gone.
 */
#include "windows/msgbox_handler.h"

#include "base/bridge_registry.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

namespace {

enum : int { VIEW_TITLE = 100, VIEW_TEXT = 110, VIEW_FIRST = 10, VIEW_SECOND = 20, VIEW_THIRD = 30 };

struct button_look_t {
  const char* caption;  // null: the caption stays
  bool shown;
};

// The three buttons of sets 1 to 4.
const button_look_t button_sets[4][3] = {
    {{"@@ui_ok@@", true}, {nullptr, false}, {"@@ui_cancel@@", true}},
    {{nullptr, false}, {"@@ui_close@@", true}, {nullptr, false}},
    {{"@@ui_yes@@", true}, {nullptr, false}, {"@@ui_no@@", true}},
    {{"@@ui_yes@@", true}, {"@@ui_main_menu@@", true}, {"@@ui_no@@", true}},
};

}  // namespace

void msgbox_handler_t::fill_message_box(const char* title, const char* text, uint32_t buttons, bool pause) {
  // A box shown already keeps the pause its showing took; the hiding gives
  // back exactly that one.
  pause_game = pause;
  set_view_text(this, VIEW_TITLE, "value", title ? title : "");
  set_view_text(this, VIEW_TEXT, "value", text ? text : "");
  // The texts above are replaced even when the set number is refused here; the buttons then stay
  // as they were before the call.
  if (buttons < 1 || buttons > 4) return;
  const int ids[3] = {VIEW_FIRST, VIEW_SECOND, VIEW_THIRD};
  for (int i = 0; i < 3; ++i) {
    const button_look_t& b = button_sets[buttons - 1][i];
    if (b.caption) set_view_text(this, ids[i], "value", b.caption);
    show_view(this, ids[i], b.shown);
  }
}

void msgbox_handler_t::close() {
  if (const registry_ui_calls_t* ui = registry_ui_calls(); ui && ui->whide) ui->whide(get_window_item());
}

bool msgbox_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type == UI_ACT_PRESS) {
    const int id = view ? view->get_rid() : -1;
    uint32_t word = 0;
    if (id == VIEW_FIRST) word = MSGBOX_FIRST;
    if (id == VIEW_SECOND) word = MSGBOX_SECOND;
    if (id == VIEW_THIRD) word = MSGBOX_THIRD;
    if (word) {
      answer = word;
      close();
    }
    return false;
  }
  if (type != UI_ACT_KEY_UP || !param) return false;
  const bool middle = view_visible(this, VIEW_SECOND);
  switch (param->word) {
    case UI_KEY_ENTER:
    case UI_KEY_PAD_ENTER:
      // The middle button is shown in sets 2 and 4, so Enter answers with it there; sets 1 and 3
      // answer with the first.
      answer = middle ? MSGBOX_SECOND : MSGBOX_FIRST;
      close();
      return true;
    case UI_KEY_ESCAPE:
      // Without a middle button Escape is swallowed and the box stays up; with one the box closes
      // and no button is stored.
      if (middle) close();
      return true;
    default:
      return false;
  }
}

void msgbox_handler_t::on_wshow() {
  interface_sounds();
  if (const registry_ui_calls_t* ui = registry_ui_calls(); ui && ui->pshow) ui->pshow(0);
  ui_handler_t::on_wshow();
  if (pause_game) {
    bridge_registry_t* r = get_bridge_registry();
    unbind_game_menu();
    registry_set_paused(r, true, false);
    paused_ = true;
  }
  answer = MSGBOX_OPEN;
}

void msgbox_handler_t::on_whide() {
  // Only the pause this showing took is given back, whatever a later
  // request wrote into pause_game.
  if (paused_) {
    paused_ = false;
    bind_game_menu();
    registry_set_paused(get_bridge_registry(), false, false);
  }
  ui_handler_t::on_whide();
  answer &= ~static_cast<uint32_t>(MSGBOX_OPEN);
}

msgbox_calls_t* msgbox_handler_of(c_item_t* window) {
  ui_window_t* w = ui_window_of(window);
  return w ? dynamic_cast<msgbox_handler_t*>(w->get_handler()) : nullptr;
}
