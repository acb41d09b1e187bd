// What the running game's small windows (sleeping, radio, emergency call,
// bug report) ask of the world's singletons: the game controller's sleep
// and music, the economy's call price and money, the player's truck's
// recovery. The windows reach each through the bridge registry's slot,
// pinned for the call (with_pinned); a slot without its kind does nothing.
#pragma once

#include <cstdint>

#include "vx/ui.h"

struct snd_handle_t;

// The game controller (the registry's base controller).
class game_window_calls_t {
 public:
  // The driver sleeps that many minutes of the game clock.
  virtual void sleep(int32_t minutes) = 0;

  // ---- music: the controller owns the playing stream and its track list ----

  virtual bool music_is_on() const = 0;
  // The playing stream, or null.
  virtual snd_handle_t* music_stream() const = 0;
  virtual uint32_t current_track() const = 0;
  virtual void set_current_track(uint32_t index) = 0;
  virtual uint32_t track_count() const = 0;
  // The file name of the track (under "/music/"), or null past the list.
  virtual const char* track_name(uint32_t index) const = 0;
  // index < 0 stops the music.
  virtual void play_track(int32_t index) = 0;
  virtual void stop_music() = 0;
  // Starts the next track when the current one has ended; true then.
  virtual bool advance_track() = 0;

 protected:
  ~game_window_calls_t() = default;
};

// The economy controller.
class career_money_calls_t {
 public:
  virtual int32_t get_call911_price() const = 0;
  // window: a HUD view that shows the change, or null.
  virtual void add_money(int32_t amount, c_item_t* window) = 0;

 protected:
  ~career_money_calls_t() = default;
};

// The player's truck (the registry's avatar).
class truck_recovery_calls_t {
 public:
  // Puts the truck (with its trailer) back at its last safe placement.
  virtual void recover_truck() = 0;

 protected:
  ~truck_recovery_calls_t() = default;
};

// The bug report window's handler: where the report is made, written by
// the game before it shows the window.
class bug_report_calls_t {
 public:
  virtual void set_report_position(const float position[3]) = 0;

 protected:
  ~bug_report_calls_t() = default;
};

// The handler of a pinned window when it is a T, else null.
template <class T>
T* window_handler_as(c_item_t* window) {
  ui_window_t* w = window ? ui_window_of(window) : nullptr;
  return w ? dynamic_cast<T*>(w->get_handler()) : nullptr;
}
