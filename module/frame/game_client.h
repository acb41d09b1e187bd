// The client process "game": the module's application, run once per frame.
#pragma once

#include "vx/process.h"

class game_client : public vprocess_t {
 public:
  game_client();
  ~game_client() override;
  void system() override;

  // Run once, right after the client was added as a process.
  void client_startup();
  void client_shutdown();

 private:
  bool started_ = false;
};

extern const char* const game_title;
extern const char* const game_version;
extern const char* const game_revision;
