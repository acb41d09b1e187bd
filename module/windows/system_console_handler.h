// "ui.handler.system.console": the game's view of the engine console. It
// runs each entered line, scrolls the log with Page Up and Page Down while
// they are held, shows the module's version and keeps the mini console
// shown while the console is hidden (unless g_minicon begins with '0').
#pragma once

#include <cstdint>

#include "vx/ui.h"

// Finds ("system_03", "minicon") or inserts it, and shows it when hidden.
void show_minicon();

class system_console_handler_t : public ui_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.system.console"; }

  float repeat_timer = 0;
  // Lines added to the log's offset a step: positive towards older lines.
  int32_t scroll_step = 0;
  bool scroll_repeat = false;
  bool focus_pending = false;
};
