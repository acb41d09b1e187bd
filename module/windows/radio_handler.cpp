/*
 * Lists the controller's music tracks and turns button presses, slider moves and row events into
 * calls on that controller through with_music(). Showing the window fills the list and then calls
 * show_stream_time(), which copies the stream's length and the current track into the fields the
 * other methods work from. While music plays, handler() keeps the slider and the time current, and
 * it lets the controller advance to another track. Starting, stopping or changing a track ends in
 * show_stream_time() again, so the slider's range and the selected row match the new state.
 */
#include "windows/radio_handler.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "base/message_box.h"
#include "base/text_util.h"
#include "ui/ui_list.h"
#include "ui/ui_slider.h"
#include "windows/window_views.h"

namespace {

enum : int {
  BUTTON_CLOSE = 10,
  BUTTON_PLAY = 30,
  BUTTON_STOP = 31,
  BUTTON_PREVIOUS = 32,
  BUTTON_NEXT = 33,
  SLIDER_POSITION = 40,
  TEXT_TIME = 41,
  LIST_TRACKS = 50,
  VIEW_ONE_TRACK = 100,
};

}  // namespace

// Without a registry or a controller fn does not run, so callers give the variables it captures a
// default first and read them afterwards.
template <class F>
bool radio_handler_t::with_music(F&& fn) const {
  bridge_registry_t* registry = get_bridge_registry();
  return registry && with_pinned<game_window_calls_t>(registry->base_ctrl, fn);
}

void radio_handler_t::on_wshow() {
  interface_sounds();
  show_pointer(0);
  ui_handler_t::on_wshow();
  pause_.take();
  if (auto* s = dynamic_cast<ui_slider_t*>(window_view(this, SLIDER_POSITION))) {
    s->min = 0;
    s->max = 0;
    s->set_value(0, false);
  }
  // The rows must exist before show_stream_time() looks up the current track among them; the fill
  // also sets track_count, tested below.
  fill_track_list();
  show_stream_time();
  show_view(this, VIEW_ONE_TRACK, track_count == 1);
}

void radio_handler_t::on_whide() {
  ui_handler_t::on_whide();
  world_sounds();
  show_pointer(-1);
  pause_.give();
}

void radio_handler_t::fill_track_list() {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_TRACKS));
  if (!list) return;
  list->clear();
  with_music([&](game_window_calls_t& g) {
    for (uint32_t i = 0; i < g.track_count(); ++i) {
      const char* name = g.track_name(i);
      if (!name) break;
      std::string text(name, strnlen(name, 127));
      // Only the last dot cuts: "night.drive.ogg" becomes "night.drive".
      if (const size_t dot = text.rfind('.'); dot != std::string::npos) text.resize(dot);
      ui_list_item_t row;
      row.zml = text;
      row.text = text;
      // The controller's index is what play_track() takes and what show_stream_time() searches
      // for.
      row.data = i;
      row.mask = LIST_ZML | LIST_TEXT | LIST_DATA;
      list->append_item(row);
    }
  });
  track_count = list->row_count();
}

// 125 and 245 seconds give "02 : 05 / 04 : 05"; there are no hours, so 3700 seconds show as "61 :
// 40".
void radio_handler_t::set_time_text(int elapsed, int total) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d : %02d / %02d : %02d", elapsed / 60, elapsed % 60, total / 60, total % 60);
  set_view_text(this, TEXT_TIME, "value", text);
}

void radio_handler_t::show_stream_time() {
  auto* slider = dynamic_cast<ui_slider_t*>(window_view(this, SLIDER_POSITION));
  bool playing = false;
  int elapsed = 0;
  with_music([&](game_window_calls_t& g) {
    // Read before the early return, so the selection follows the current track even when nothing
    // plays.
    selected_track = static_cast<int32_t>(g.current_track());
    snd_handle_t* stream = g.music_stream();
    if (!g.music_is_on() || !stream) return;
    playing = true;
    stream_length = vxapi::snd_get_stream_length(stream);
    elapsed = static_cast<int>(vxapi::snd_get_stream_position_sec(stream));
    total_seconds = static_cast<int32_t>(vxapi::snd_get_stream_length_sec(stream));
  });
  if (!playing) {
    // A length of 0 also keeps handler() from dividing by it.
    stream_length = 0;
    total_seconds = 0;
  }
  if (slider) {
    slider->max = stream_length;
    slider->set_value(0, false);
  }
  set_time_text(elapsed, total_seconds);
  if (auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_TRACKS))) {
    ui_list_query_t q;
    q.word = static_cast<uint32_t>(selected_track);
    q.mask = LIST_DATA;
    const int row = list->find_item(q, 0);
    filling = true;
    if (row >= 0) list->select_item(row, true);
    filling = false;
  }
}

void radio_handler_t::handler() {
  ui_game_handler_t::handler();
  auto* slider = dynamic_cast<ui_slider_t*>(window_view(this, SLIDER_POSITION));
  bool advanced = false;
  with_music([&](game_window_calls_t& g) {
    snd_handle_t* stream = g.music_stream();
    if (g.music_is_on() && stream) {
      int elapsed = 0;
      // During a drag the slider is left alone and the time is worked out from it: a value of 300
      // in a stream_length of 1200 is a quarter, so a 200-second stream shows 50 seconds.
      if (slider_follows) {
        if (slider) slider->set_value(vxapi::snd_get_stream_position(stream), false);
        elapsed = static_cast<int>(vxapi::snd_get_stream_position_sec(stream));
      } else if (slider && stream_length > 0) {
        // The time under the thumb while it is dragged.
        elapsed = static_cast<int>(static_cast<float>(slider->get_value()) / static_cast<float>(stream_length) *
                                   vxapi::snd_get_stream_length_sec(stream));
      }
      set_time_text(elapsed, total_seconds);
    }
    advanced = g.advance_track();
  });
  // Refreshed after with_music() has returned, to take the new track's length and row.
  if (advanced) show_stream_time();
}

void radio_handler_t::set_position(int position) {
  with_music([&](game_window_calls_t& g) {
    if (g.music_is_on() && g.music_stream()) vxapi::snd_set_stream_position(g.music_stream(), position);
  });
}

void radio_handler_t::step_track(int step) {
  bool stepped = false;
  with_music([&](game_window_calls_t& g) {
    const uint32_t n = g.track_count();
    if (n == 0) return;
    // Adding n first keeps the unsigned sum from wrapping below zero: with 5 tracks, -1 from track
    // 0 gives 4, and +1 from track 4 gives 10 % 5 = 0.
    const uint32_t c = (n + static_cast<uint32_t>(step) + g.current_track()) % n;
    g.set_current_track(c);
    g.play_track(static_cast<int32_t>(c));
    stepped = true;
  });
  if (stepped) show_stream_time();
}

bool radio_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (type == UI_ACT_KEY_UP) {
    if (param && param->word == UI_KEY_ESCAPE) {
      hide_own_window(this);
      return true;
    }
    return false;
  }
  if (type == UI_ACT_PRESS) {
    switch (id) {
      case BUTTON_CLOSE:
        hide_own_window(this);
        break;
      case BUTTON_PLAY: {
        const cvar_t* v = vxapi::cvar_get("s_music_enabled");
        // A missing variable counts as enabled; a value starting with '0' brings the message box
        // instead.
        if (v && cvar_string_value(v)[0] == '0') {
          show_message_box("@@ui_warning@@", "@@ui_music_disabled@@", MSGBOX_CLOSE, false);
          world_sounds();
        } else {
          with_music([&](game_window_calls_t& g) { g.play_track(selected_track); });
          show_stream_time();
        }
        break;
      }
      case BUTTON_STOP:
        with_music([](game_window_calls_t& g) { g.stop_music(); });
        show_stream_time();
        break;
      case BUTTON_PREVIOUS:
        step_track(-1);
        break;
      case BUTTON_NEXT:
        step_track(+1);
        break;
      case SLIDER_POSITION:
        if (auto* s = dynamic_cast<ui_slider_t*>(view)) set_position(s->get_value());
        break;
      default:
        break;
    }
    return false;
  }
  if (id == SLIDER_POSITION && type == UI_ACT_DRAG_START) slider_follows = false;
  if (id == SLIDER_POSITION && type == UI_ACT_DRAG_END) slider_follows = true;
  // A selected row just becomes the track BUTTON_PLAY will start; an activated row also plays at
  // once.
  if (id == LIST_TRACKS && (type == UI_ACT_ROW_SELECT || type == UI_ACT_ROW_ACTIVATE) && param && param->data) {
    selected_track = static_cast<int32_t>(static_cast<const ui_list_row_param_t*>(param->data)->data);
    if (type == UI_ACT_ROW_ACTIVATE) {
      with_music([&](game_window_calls_t& g) { g.play_track(selected_track); });
      show_stream_time();
    }
  }
  return false;
}
