// Registration of every class the engine creates by type name; the
// create and destroy protocol of their records is base/class_record.h,
// counted by the guard process.
#pragma once

#include <cstdint>

#include "base/class_record.h"
#include "frame/guard_proc.h"
#include "vx/entity.h"

// The world types first, then the game's classes, then the render queues;
// ends holding the memory manager's lock twice (released at the guard's
// system message 3).
void register_game_classes();

// One row of the game's registration order; record is null until the
// class is built.
struct game_class_row_t {
  const char* type_name;
  uint32_t flags;
  const entity_reg_t* record;
};


// The game's own classes, after the world classes, in registration order.
const game_class_row_t* game_class_table(int* count);
