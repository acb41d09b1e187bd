// What the mode commands and the cheats ask of the world's game controller
// and economy controller. The singleton classes implement them; an entity
// without one is left alone.
#pragma once

// The game controller (the base controller of a game or preview world).
class game_ctrl_calls_t {
 public:
  virtual void show_hud_panel(bool flag) = 0;
  // Sets bit 0 of the flag word of every entry of the dealer list.
  virtual void grant_all_dealers() = 0;
  // The overview map window is open (the truck's HUD map gives way to it).
  virtual bool map_window_shown() const { return false; }

 protected:
  ~game_ctrl_calls_t() = default;
};

// The economy controller. Cheat numbers: 1 offers every driver for hire,
// 3 adds money, 4 and 5 add prestige, 6 changes the trailer of the job.
class economy_calls_t {
 public:
  virtual void place_player_truck(bool flag) = 0;
  virtual void apply_cheat(int which) = 0;
  // A career from the new-game values of the context, when a save that was
  // to be loaded was not; nothing when a career already runs.
  virtual void start_new_career() = 0;

 protected:
  ~economy_calls_t() = default;
};
