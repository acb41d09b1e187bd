// "ui.handler.menu.optionsbase": the frame of the four option pages. Its
// tabs 3000..3003 show the video, controls, sound and game pages (windows of
// the menu group, so a page takes the place of the menu that opened the
// frame); it always opens on the video page, hides the menu background while
// shown and writes "/controls.def" and "/config.cfg" when hidden.
#pragma once

#include "ui/ui_game_handler.h"

struct c_item_t;

class menu_optionsbase_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.menu.optionsbase"; }

  // Held by the registry's window list; null when neither found nor inserted.
  c_item_t* pages[4] = {};
};
