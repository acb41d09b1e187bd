// "ui.handler.dialog.driver": the drivers the economy offers for hire, by
// name; the chosen one goes to the trucks page's current truck.
#pragma once

#include "ui/ui_game_handler.h"

class ui_list_t;

class dialog_driver_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.dialog.driver"; }

  // Called by the opener before showing: the hire caption.
  void setup();
  void fill_drivers();
  // The selected row's driver to the trucks page; nothing without either.
  void assign();
  static int compare_driver_rows(ui_list_t* list, int a, int b);
};
