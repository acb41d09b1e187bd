/*
 * Holds the game paused with its menu unbound between take and give, and offers helpers that skip
 * quietly when the UI calls are absent.
 */
#include "windows/modal_pause.h"

#include "base/bridge_registry.h"
#include "vx/ui.h"
#include "windows/menu_helpers.h"

void modal_pause_t::take() {
  // Repeated takes count as one, so a single give ends the pause.
  if (taken_) return;
  taken_ = true;
  unbind_game_menu();
  registry_set_paused(get_bridge_registry(), true, false);
}

void modal_pause_t::give() {
  // Without a take before it, this must not resume a game paused elsewhere.
  if (!taken_) return;
  taken_ = false;
  registry_set_paused(get_bridge_registry(), false, false);
  bind_game_menu();
}

void show_pointer(int mode) {
  if (const registry_ui_calls_t* ui = registry_ui_calls(); ui && ui->pshow) ui->pshow(mode);
}

void hide_own_window(const ui_handler_t* handler) {
  c_item_t* w = handler ? handler->get_window_item() : nullptr;
  if (!w) return;
  if (const registry_ui_calls_t* ui = registry_ui_calls(); ui && ui->whide) ui->whide(w);
}
