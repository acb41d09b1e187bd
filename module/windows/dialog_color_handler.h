// "ui.handler.dialog.color": a colour picker that paints the trucks page's
// current truck as a free preview; paint (or Enter) pays for the picked
// colour, cancel (or Escape) puts the colour of the opening back, free.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"

class dialog_color_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.dialog.color"; }

  // kept_color when restoring, else the picker's colour, to the trucks page.
  void apply(bool restore, bool charge);

  uint32_t kept_color = 0;  // 0xRRGGBB, written by the opener
};
