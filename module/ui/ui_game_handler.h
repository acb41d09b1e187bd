// The base of every game window handler: it waits for the shared message
// box's answer and throws the window's changes away on a yes.
#pragma once

#include "vx/ui.h"

class ui_game_handler_t : public ui_handler_t {
 public:
  // The engine's step, then the message-box wait.
  void handler() override;
  // Consumes nothing; derived handlers call it first.
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wdestroy() override;
  // Run when the player confirmed that the window's changes are to go.
  virtual void discard_changes();

  bool msgbox_wait = false;
  // Set by windows around the filling of their controls.
  bool filling = false;
};

// The question whether to cancel the window's changes (yes / no, no pause);
// the handler then waits for the answer.
void ask_cancel_changes(ui_game_handler_t* handler);
