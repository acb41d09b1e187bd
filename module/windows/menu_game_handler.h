// "ui.handler.menu.game": the in-game menu over the paused world (and over
// a preview of the map being edited): new game, load, save, options,
// resume, quit with its three-way question, the way back to the editor and
// the two web sites.
#pragma once

#include "ui/ui_game_handler.h"

class menu_game_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.menu.game"; }

  bool quit_waiting = false;
};
