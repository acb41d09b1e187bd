// The module's operations object: what the host drives the module through.
#pragma once

#include "vx/process.h"

class game_dl_ops : public dl_ops_t {
 public:
  // The module unloads: ODE is closed when nothing else holds it.
  ~game_dl_ops();
  bool dl_ops_load_api(void* engine, int word) override;
  bool dl_ops_register(int w0, int w1) override;
  bool dl_ops_message(int w0, int w1, int code, void* param) override;

 private:
  bool ode_held_ = false;  // from the registration on
};

// How many operations objects were ever built (one at the most).
int dl_ops_built_count();

extern "C" __attribute__((visibility("default"))) dl_ops_t* game_get_dl_ops();
