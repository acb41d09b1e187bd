#include "world/world_types.h"

#include "frame/engine_api.h"

void register_world_types() { vxapi::process_mm_lock(); }

void world_items_free_unreferenced() {}

void world_items_unregister() { vxapi::process_mm_unlock(); }
