// "ui.handler.menu.options4": the game page of the options: view distance,
// traffic density, details level and five driving aids, each written to its
// console variable at once.
#pragma once

#include "ui/ui_game_handler.h"

class menu_options4_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  // Every variable the page writes back to its kept text, the far plane,
  // the quality and the menu scene's wheels following.
  void discard_changes() override;
  const char* get_type() const override { return "ui.handler.menu.options4"; }

  void fill_details_list();
  void fill_game_page();
};

// g_view_dist = percent / 100; the far plane and view_far_distance follow
// (d x 35000 + 20000) and g_quality becomes "-1". Nothing without g_view_dist.
void set_view_distance(int percent);
// The far plane and view_far_distance from the text of g_view_dist.
void place_view_distance();
void set_traffic_density(int percent);
// g_game_details = level, the restart warning outside the menu world, the
// matching view distance and the menu scene's wheel detail.
void set_game_details(int level);
