#include "frame/game_client.h"

#include "frame/engine_api.h"
#include "frame/module_state.h"

const char* const game_title = "Kolvar";
const char* const game_version = "1.07";
const char* const game_revision = "6619";

game_client::game_client() : vprocess_t(-100) {
  set_name("game");
  current_client = this;
}

game_client::~game_client() {
  if (current_client == this) current_client = nullptr;
}

void game_client::system() {
  if (system_code() == SYS_MSG_SHUTDOWN) client_shutdown();
  vprocess_t::system();
}

void game_client::client_startup() {
  message("%s init ver.%s (rev. %s) retail version.", game_title, game_version, game_revision);
  started_ = true;
}

void game_client::client_shutdown() {
  if (!started_) return;
  started_ = false;
  message("%s shutdown.", game_title);
}
