// The emergency call window's handler: the price of the call, and on
// acceptance the payment and the truck's recovery. Its type name is only in
// its class record.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"
#include "windows/modal_pause.h"

class call911_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;

  // Takes call_cost (the money may go below zero: the opener compared the
  // price with the money), recovers the player's truck and closes.
  void pay();

  int32_t call_cost = 0;

 private:
  modal_pause_t pause_;
};
