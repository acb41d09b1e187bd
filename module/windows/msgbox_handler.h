// "ui.handler.msgbox": the one message box of a running world. A request
// fills its title, text and buttons; the answer word tells the asking
// handler, on a later frame, which button closed it.
#pragma once

#include <cstdint>

#include "base/message_box.h"
#include "ui/ui_game_handler.h"

class msgbox_handler_t : public ui_game_handler_t, public msgbox_calls_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.msgbox"; }

  // Title into view 100, text into 110, the button set's captions and
  // visibility into 10, 20 and 30; a set outside 1..4 keeps the buttons.
  void fill_message_box(const char* title, const char* text, uint32_t buttons, bool pause) override;
  uint32_t get_answer() const override { return answer; }

  bool pause_game = false;
  uint32_t answer = MSGBOX_CLOSED;

 private:
  void close();
  // Whether this showing took a pause that its hiding must give back.
  bool paused_ = false;
};

// Finds the handler of a pinned message-box window (null for another window).
msgbox_calls_t* msgbox_handler_of(c_item_t* window);
