/*
 * Polls the shared message box while msgbox_wait is set and calls discard_changes() on the first
 * answer; the other hooks are empty defaults.
 */
#include "ui/ui_game_handler.h"

#include "base/message_box.h"

void ui_game_handler_t::handler() {
  ui_handler_t::handler();
  if (!msgbox_wait) return;
  const uint32_t answer = message_box_answer();
  if (answer & MSGBOX_OPEN) return;
  // Cleared before the hook runs, so a question asked inside it is still waited for.
  msgbox_wait = false;
  if (answer & MSGBOX_FIRST) discard_changes();
}

bool ui_game_handler_t::handle(ui_view_t*, int, ui_act_param_t*) { return false; }

void ui_game_handler_t::on_wcreate() {}

void ui_game_handler_t::on_wdestroy() {}

void ui_game_handler_t::discard_changes() {}

void ask_cancel_changes(ui_game_handler_t* handler) {
  if (!handler) return;
  show_message_box("@@ui_warning@@", "@@ui_cancel_changes@@", MSGBOX_YES_NO, false);
  handler->msgbox_wait = true;
}
