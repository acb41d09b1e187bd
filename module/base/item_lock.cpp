#include "base/item_lock.h"

#include "base/engine_api.h"
#include "vx/item.h"

void* citem_acquire(c_item_t* item) {
  if (!item || !item->ops) return nullptr;
  if (!(item->flags & CI_F_RESIDENT)) {
    // A failed load leaves every count as it was.
    if (!item->ops->mem_load || !item->ops->mem_load(item)) return nullptr;
  } else if ((item->flags & CI_F_LRU_KEPT) && item->stamp != item->ops->stamp) {
    // First pin since the type's stamp moved: the item was used recently.
    item->stamp = item->ops->stamp;
    vxapi::ci_mlru_move_to_start(item);
  }
  ++item->locks;
  if (item->users) ++*item->users;
  return item->data;
}

void citem_release(c_item_t* item) {
  if (!item || item->locks <= 0) return;
  if (--item->locks == 0 && !(item->flags & (CI_F_LRU_KEPT | CI_F_NO_MLRU)) && item->lru == CI_LRU_NONE)
    vxapi::ci_mlru_add(item);
  if (item->users) --*item->users;
}

citem_lock_t& citem_lock(citem_lock_t& lock, c_item_t* item) {
  lock.item = item;
  lock.data = citem_acquire(item);
  return lock;
}

void citem_unlock(citem_lock_t& lock) {
  if (lock.data) citem_release(lock.item);
  if (lock.owns_ref && lock.item) vxapi::ci_dec_refs(lock.item);
  lock.data = nullptr;
  lock.owns_ref = false;
}

bool citem_make_resident(c_item_t* item) {
  if (!item || !item->ops) return false;
  // A pin loads it and refreshes its LRU place by the same rules; the
  // unpin leaves it resident.
  if (!citem_acquire(item)) return false;
  citem_release(item);
  return (item->flags & CI_F_RESIDENT) != 0;
}
