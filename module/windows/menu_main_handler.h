// "ui.handler.menu.main": the main menu of the menu world. Its two panels
// slide in when it is shown, the background's version text follows, and two
// minutes without a pointer move hand back to the intro through "exit".
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"

class menu_main_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.menu.main"; }

  // One frame of the slide and the idle clock after dt seconds.
  void step(float dt);

  float slide_time = 0.0f;
  float slide_pos = 1024.0f;
  int32_t slide_state = 0;
  float idle_time = 0.0f;
};
