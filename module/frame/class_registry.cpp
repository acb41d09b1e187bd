#include "frame/class_registry.h"

#include "frame/engine_api.h"
#include "world/world_types.h"

void register_game_classes() {
  register_world_types();
  vxapi::process_mm_lock();
}
