// The module's guard process: sets up and tears down the module-wide
// rendering and localisation services, and counts live module instances in
// its lock count.
#pragma once

#include "vx/process.h"

class game_guard_proc : public dlguard_proc_t {
 public:
  game_guard_proc();
  ~game_guard_proc() override;
  void system() override;

 private:
  // The timer's time of the last refresh of the dynamic textures: they are
  // rewritten at their own rate, not at every frame's.
  float textures_refreshed = 0.0f;
  bool textures_fresh = false;
};

// One lock of the guard process per live instance the module created.
void guard_lock();
void guard_unlock();
