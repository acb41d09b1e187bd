#include "base/class_record.h"

namespace {

class_lock_fn lock_hook = nullptr;
class_lock_fn unlock_hook = nullptr;

}  // namespace

void class_set_lock_hooks(class_lock_fn lock, class_lock_fn unlock) {
  lock_hook = lock;
  unlock_hook = unlock;
}

void class_lock() {
  if (lock_hook) lock_hook();
}

void class_unlock() {
  if (unlock_hook) unlock_hook();
}

void entity_deleting_dtor(entity_t* obj, int flags) {
  if (!obj) return;
  // The whole object's address, which the allocation returned.
  void* memory = dynamic_cast<void*>(obj);
  obj->~entity_t();
  if (flags & 1) vxapi::mem_sys_free(memory);
}

void class_destroy(entity_t* obj, bool placed) {
  // A failed creation released its lock already (class_create).
  if (!obj) return;
  entity_deleting_dtor(obj, placed ? 0 : 1);
  class_unlock();
}
