// The create and destroy protocol of the class records every subsystem
// registers: each live instance holds one lock of the module's guard, which
// the frame hooks in (class_set_lock_hooks).
#pragma once

#include <cstdint>
#include <new>

#include "base/engine_api.h"
#include "vx/entity.h"

using class_lock_fn = void (*)();
// The guard's lock and unlock; without them instances are not counted.
void class_set_lock_hooks(class_lock_fn lock, class_lock_fn unlock);
void class_lock();
void class_unlock();

// Runs the object's destructor, then frees it when bit 0 of flags is set.
void entity_deleting_dtor(entity_t* obj, int flags);

// The destroy function of every record the module registers: destroys the
// object (freeing it unless placed) and releases its guard lock.
void class_destroy(entity_t* obj, bool placed);

// The create function of a record: constructs T at memory, or in memory of
// its own, holding one guard lock (taken with lock) while the instance lives.
template <class T, void (*lock)() = class_lock, void (*unlock)() = class_unlock>
entity_t* class_create(void* memory) {
  lock();
  if (memory) return new (memory) T();
  void* p = vxapi::mem_sys_alloc(sizeof(T));
  if (!p) {
    // Nothing was made, so nothing holds the lock; class_destroy of the
    // null result releases none either.
    unlock();
    return nullptr;
  }
  return new (p) T();
}

// A record of a class of the module (the first triple stays empty).
template <class T>
constexpr entity_reg_t class_record(const char* type_name, uint32_t flags) {
  return {type_name, flags, 0, nullptr, nullptr, sizeof(T), &class_create<T>, &class_destroy};
}
