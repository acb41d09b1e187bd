// Registration of every class the engine creates by type name, and the
// create and destroy protocol of their records: every live instance holds
// one lock of the guard process.
#pragma once

#include <cstdint>
#include <new>

#include "base/engine_api.h"
#include "frame/guard_proc.h"
#include "vx/entity.h"

// The world types first, then the game's classes, then the render queues;
// ends holding the memory manager's lock twice (released at the guard's
// system message 3).
void register_game_classes();

// Runs the object's destructor, then frees it when bit 0 of flags is set.
void entity_deleting_dtor(entity_t* obj, int flags);

// The destroy function of every record the module registers: destroys the
// object (freeing it unless placed) and releases its guard lock.
void class_destroy(entity_t* obj, bool placed);

// The create function of a record: constructs T at memory, or in memory of
// its own, holding one guard lock while the instance lives.
template <class T>
entity_t* class_create(void* memory) {
  guard_lock();
  if (memory) return new (memory) T();
  void* p = vxapi::mem_sys_alloc(sizeof(T));
  if (!p) {
    // Nothing was made, so nothing holds the lock; class_destroy of the
    // null result releases none either.
    guard_unlock();
    return nullptr;
  }
  return new (p) T();
}

// A record of a class of the module (the first triple stays empty).
template <class T>
constexpr entity_reg_t class_record(const char* type_name, uint32_t flags) {
  return {type_name, flags, 0, nullptr, nullptr, sizeof(T), &class_create<T>, &class_destroy};
}

// One row of the game's registration order; record is null until the
// class is built.
struct game_class_row_t {
  const char* type_name;
  uint32_t flags;
  const entity_reg_t* record;
};

// The game's own classes, after the world classes, in registration order.
const game_class_row_t* game_class_table(int* count);
