// "ui.handler.dialog.gfxtest": shown over the video page after a new mode is
// applied; it counts 20 seconds down and goes back to the previous mode
// unless the player keeps the new one first.
#pragma once

#include "ui/ui_game_handler.h"

class dialog_gfxtest_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.dialog.gfxtest"; }

  void keep();
  void revert();

  // Seconds left; parked far away whenever no revert may come.
  float countdown = COUNTDOWN_PARKED;
  static constexpr float COUNTDOWN_START = 20.0f;
  static constexpr float COUNTDOWN_PARKED = 999999.0f;

 private:
  // Hides the dialog and gives the video page's handler, or null.
  class menu_options1_handler_t* close();
};
