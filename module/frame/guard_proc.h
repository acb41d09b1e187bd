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
};

// One lock of the guard process per live instance the module created.
void guard_lock();
void guard_unlock();
