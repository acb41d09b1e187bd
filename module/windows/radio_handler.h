// "ui.handler.radio": the in-game music player. It only picks tracks and
// positions; the game controller owns the playing stream and the list of
// the "/music/" folder's tracks.
#pragma once

#include <cstdint>

#include "ui/ui_game_handler.h"
#include "windows/modal_pause.h"

class game_window_calls_t;

class radio_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.radio"; }

  // One row per track of the controller's list, its name without the
  // extension, its index as the data.
  void fill_track_list();
  // The stream's elapsed and total time, the slider's range, and the list
  // selection following the controller's current track.
  void show_stream_time();
  // In stream units.
  void set_position(int position);
  // -1 or +1, wrapping; nothing on an empty list.
  void step_track(int step);

  int32_t track_count = 0;
  int32_t selected_track = 0;
  int32_t stream_length = 0;
  int32_t total_seconds = 0;
  bool slider_follows = true;

 private:
  // fn on the world's game controller, pinned; false without one.
  template <class F>
  bool with_music(F&& fn) const;
  void set_time_text(int elapsed, int total);
  modal_pause_t pause_;
};
