/*
 * Defines the module-wide state, which stays empty until other code sets it.
 */
#include "frame/module_state.h"

game_guard_proc* guard_process = nullptr;
game_client* current_client = nullptr;
int dl_host_mode = HOST_MODE_NONE;
host_window_query_fn host_window_query = nullptr;
c_item_t* local_def_item = nullptr;
def_pool_t* local_def_pool = nullptr;
