// Doubles of what the game's small windows ask of a running world: a game
// controller that notes sleeps and holds a music state the test sets (a
// stream handle the test owns, a track list, the calls made), an economy
// that holds money and a call price, and a player's truck that counts its
// recoveries. Each is an entity of its own class, for a registry slot.
#pragma once

#include <string>
#include <vector>

#include "base/class_record.h"
#include "base/game_window_calls.h"
#include "vx/entity.h"

class t_window_game_ctrl_double_t : public entity_t, public game_window_calls_t {
 public:
  void sleep(int32_t minutes) override { sleeps.push_back(minutes); }
  bool music_is_on() const override { return music_on; }
  snd_handle_t* music_stream() const override { return stream; }
  uint32_t current_track() const override { return current; }
  void set_current_track(uint32_t index) override { current = index; }
  uint32_t track_count() const override { return static_cast<uint32_t>(tracks.size()); }
  const char* track_name(uint32_t index) const override {
    return index < tracks.size() ? tracks[index].c_str() : nullptr;
  }
  void play_track(int32_t index) override {
    calls.push_back("play " + std::to_string(index));
    if (index >= 0) current = static_cast<uint32_t>(index);
  }
  void stop_music() override {
    calls.push_back("stop");
    music_on = false;
  }
  // Ends the track when the test asked for it: the next one starts.
  bool advance_track() override {
    if (!track_ends || tracks.empty()) return false;
    track_ends = false;
    current = (current + 1) % static_cast<uint32_t>(tracks.size());
    calls.push_back("advance " + std::to_string(current));
    return true;
  }

  std::vector<int32_t> sleeps;
  std::vector<std::string> calls;
  std::vector<std::string> tracks;
  bool music_on = false;
  snd_handle_t* stream = nullptr;
  uint32_t current = 0;
  bool track_ends = false;
};

class t_window_economy_double_t : public entity_t, public career_money_calls_t {
 public:
  int32_t get_call911_price() const override { return price; }
  void add_money(int32_t amount, c_item_t*) override { money += amount; }

  int32_t price = 5000;
  int32_t money = 10000;
};

class t_window_truck_double_t : public entity_t, public truck_recovery_calls_t {
 public:
  void recover_truck() override { ++recoveries; }

  int recoveries = 0;
};

inline const entity_reg_t t_window_game_ctrl_double_record =
    class_record<t_window_game_ctrl_double_t>("test.window.game_ctrl", 0);
inline const entity_reg_t t_window_economy_double_record =
    class_record<t_window_economy_double_t>("test.window.economy", 0);
inline const entity_reg_t t_window_truck_double_record =
    class_record<t_window_truck_double_t>("test.window.truck", 0);
