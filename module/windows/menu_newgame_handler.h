// "ui.handler.menu.newgame": a new career's name, face, headquarters,
// career and game options. Starting writes them into the game context and
// the player's console variables, fixes the game options, stores
// "/config.cfg" and runs "map" on the career map (g_career_map, "region").
#pragma once

#include <string>

#include "ui/ui_game_handler.h"
#include "vx/containers.h"

struct cvar_t;

class menu_newgame_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.menu.newgame"; }

  // One row per "/defs/drivers" file (its "img"), the stored face selected;
  // then the cities.
  void fill_driver_list();
  // One row per "/defs/cities" file (its "name") of a city the career map places, and the
  // random-city row.
  void fill_city_list();
  // The four option boxes from their variables' kept texts.
  void fill_options();
  void start_new_game();

  std::string face_img_name = "face01.mat";
  std::string headq_name;
  int mode = 0;
  randomizer_t randomizer;
};

// The kept text of a console variable (what "/config.cfg" holds).
const char* cvar_final_value(const cvar_t* cvar);
// An existing console variable set to the number; nothing for none.
void set_cvar_int(const char* name, int value);
