// "ui.handler.system.bugreport": a line of text about a problem, appended
// with the date, the time and the position to "/report.bug". Every line
// keeps the five ';' fields the editor's bug-file reader splits.
#pragma once

#include <ctime>
#include <string>

#include "base/game_window_calls.h"
#include "ui/ui_game_handler.h"
#include "windows/modal_pause.h"

inline constexpr const char bug_report_path[] = "/report.bug";
// The longest line, CR LF included.
inline constexpr size_t bug_report_line_max = 2047;

// The local time now into out; false when it cannot be had.
using local_clock_t = bool (*)(std::tm* out);
bool system_local_clock(std::tm* out);

// The report's line: the text with ';', CR and LF made ',', cut so that the
// date, the rounded position and CR LF always end it within the longest line.
// when null: an empty date.
std::string bug_report_line(const std::string& text, const std::tm* when, const float position[3]);

class system_bugreport_handler_t : public ui_game_handler_t, public bug_report_calls_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.system.bugreport"; }

  void set_report_position(const float position[3]) override;
  // The input line's report into the file: its old bytes and the new line
  // through a temporary file; a failure loses only the new report (logged).
  void write_bug_report();

  float report_position[3] = {0, 0, 0};
  local_clock_t local_clock = system_local_clock;

 private:
  modal_pause_t pause_;
};
