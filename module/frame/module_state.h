// Module-wide state: one of each, for the life of the loaded module.
#pragma once

class game_guard_proc;
class game_client;
struct c_item_t;
struct def_pool_t;

// Asks the host for its window size: (query, &width, &height) -> a frame buffer.
using host_window_query_fn = void* (*)(int query, int* width, int* height);

enum dl_host_mode_t : int {
  HOST_MODE_NONE = 0,    // no message yet
  HOST_MODE_CLIENT = 1,  // the game client runs
  HOST_MODE_QUERY = 2,   // a host window query decides the window size
};

extern game_guard_proc* guard_process;
extern game_client* current_client;
extern int dl_host_mode;
extern host_window_query_fn host_window_query;
extern c_item_t* local_def_item;
extern def_pool_t* local_def_pool;
