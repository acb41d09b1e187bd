/*
 * Gives the host one operations object and carries out what it asks through it. The host binds the
 * engine calls first, since registration already adds a process through them. Registration then
 * sets up ODE, the classes and the guard process, and a message picks the mode: code 0 starts a
 * full client, code 1 keeps a window query and loads the local definitions.
 */
#include "frame/dl_ops.h"

#include "actors/car_hud.h"
#include "base/engine_api.h"
#include "base/ode_runtime.h"
#include "frame/class_registry.h"
#include "frame/game_client.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "frame/translate.h"

namespace {
int built_count = 0;
}

int dl_ops_built_count() { return built_count; }

dl_ops_t* game_get_dl_ops() {
  // Built on the first call, destroyed when the module unloads.
  static game_dl_ops ops = [] {
    // The language runs this initializer once even if several threads make the first call
    // together, so the count cannot pass one.
    ++built_count;
    return game_dl_ops{};
  }();
  return &ops;
}

bool game_dl_ops::dl_ops_load_api(void* engine, int word) {
  (void)word;
  return bind_engine_api(engine);
}

game_dl_ops::~game_dl_ops() {
  cb_menu_table_free();
  if (ode_held_) ode_release();
}

bool game_dl_ops::dl_ops_register(int w0, int w1) {
  (void)w0;
  (void)w1;
  // Before any world makes a space or a box: the library is set up once for
  // the module's life.
  if (!ode_held_) ode_held_ = ode_acquire();
  register_game_classes();
  cb_menu_table_create();
  guard_process = new game_guard_proc();
  vxapi::process_add(guard_process, 0);
  return true;
}

bool game_dl_ops::dl_ops_message(int w0, int w1, int code, void* param) {
  (void)w0;
  (void)w1;
  switch (code) {
    case 0: {
      game_client* client = new game_client();
      current_client = client;
      vxapi::process_add(client, 0);
      // Runs after current_client is set, because the start-up ends by executing a console command
      // whose handler looks the client up there.
      client->client_startup();
      dl_host_mode = HOST_MODE_CLIENT;
      host_window_query = nullptr;
      return true;
    }
    case 1:
      dl_host_mode = HOST_MODE_QUERY;
      host_window_query = reinterpret_cast<host_window_query_fn>(param);
      load_local_def();
      return true;
    default:
      return false;
  }
}
