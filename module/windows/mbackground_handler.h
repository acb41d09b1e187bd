// "ui.handler.mbackground": the window behind the menus. In the menu world
// it plays the menu theme, runs the intro (two logo pages fading in and
// out, then the scene's camera flight) and opens the main menu when the
// flight ends or is cut short; in a running game (no scene) it opens the
// in-game menu at once.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"

struct c_item_t;

class mbackground_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.mbackground"; }

  // The version text (view 100) shown or hidden.
  void show_panel(bool on);
  // Ends any intro and shows the scene.
  void reset_scene();
  // Shows the main menu (in the menu world) or the in-game menu.
  void open_menu();
  // One frame of the intro after dt seconds.
  void step(float dt);

  float intro_time = 0.0f;
  int32_t intro_state = 0;
  bool menu_pending = true;

 private:
  bool has_scene() const;
  // The intro page (1 or 2) with its alpha 0..255 into its view.
  void set_page(int page, int alpha);
};

// The handler of a pinned background window, or null.
mbackground_handler_t* mbackground_handler_of(c_item_t* window);
