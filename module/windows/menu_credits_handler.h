// "ui.handler.menu.credits": the credits text rolling down the screen in an
// endless loop; any key or mouse button returns to the main menu.
#pragma once

#include "ui/ui_game_handler.h"

class menu_credits_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wdestroy() override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.menu.credits"; }

  // The text's view (10), held with a reference while the window exists.
  c_item_t* credits_view = nullptr;

  // A key or button went down while the credits were shown.
  bool armed = false;

  static constexpr float roll_speed = 50.0f;  // units a second

 private:
  ui_view_t* text() const;
  // The text just above the screen, from where the roll starts.
  void restart();
};
