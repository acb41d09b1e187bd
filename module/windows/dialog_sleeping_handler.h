// "ui.handler.dialog.sleeping": how long the driver sleeps, in half-hour
// steps from 0 to 6 hours, then the game controller's sleep.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"
#include "windows/modal_pause.h"

class dialog_sleeping_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.dialog.sleeping"; }

  // steps half hours: "H : M0" into view 15 and the minutes to sleep.
  void show_time(int steps);
  // The game controller sleeps sleep_minutes; nothing without one.
  void go_to_sleep();

  int32_t sleep_minutes = 0;

 private:
  modal_pause_t pause_;
};
