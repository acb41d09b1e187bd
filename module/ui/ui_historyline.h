// "ui.comp.historyline": the console's command line. It keeps the last 25
// lines entered (up and down recall them) and completes console command and
// variable names with Tab.
#pragma once

#include "ui/ui_inputline.h"

class ui_historyline_t : public ui_inputline_t {
 public:
  enum : uint32_t { history_size = 25, entry_bytes = 256 };

  ui_historyline_t();

  void handle_event(ui_event_t* ev) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;

  // At most 255 characters of the text, over the oldest entry when full.
  void add_history(const char* text);
  uint32_t history_count() const { return count_; }

 private:
  void recall();
  void complete();

  char history_[history_size][entry_bytes] = {};
  uint32_t write_ = 0;
  uint32_t count_ = 0;
  uint32_t browse_ = 0;
};
