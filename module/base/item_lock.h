// Pins of shared engine items: while pinned, an item's data stays valid.
#pragma once

#include "base/kept_cast.h"
#include "vx/entity.h"

struct c_item_t;

// A pin made on the stack around one use of an item.
struct citem_lock_t {
  c_item_t* item = nullptr;
  void* data = nullptr;   // null when the item could not be loaded
  bool owns_ref = false;  // the handle also holds one reference (its owner set it after taking one)
};

// Pins item: lock.data is its data, or null when loading failed.
citem_lock_t& citem_lock(citem_lock_t& lock, c_item_t* item);
// Unpins (only when lock.data is set), then drops the reference when the handle owns one.
void citem_unlock(citem_lock_t& lock);
// The same pin without a handle: the data, or null.
void* citem_acquire(c_item_t* item);
// The same unpin without a handle; never drops a reference.
void citem_release(c_item_t* item);
// Loads the item when it is not resident; a resident one only takes its
// place at the front of the memory LRU again. True when it is resident.
bool citem_make_resident(c_item_t* item);

// An item pinned for a scope, when there is one (null pins nothing).
class scoped_item_pin_t {
 public:
  explicit scoped_item_pin_t(c_item_t* item) : item_(item) {
    if (item_) citem_lock(lock_, item_);
  }
  ~scoped_item_pin_t() {
    if (item_) citem_unlock(lock_);
  }
  scoped_item_pin_t(const scoped_item_pin_t&) = delete;
  scoped_item_pin_t& operator=(const scoped_item_pin_t&) = delete;

 private:
  c_item_t* item_;
  citem_lock_t lock_;
};

// Runs fn on the entity behind item, pinned for the call, when it is a T.
// The same few entities are asked for many times a frame: the cast is kept.
template <class T, class Fn>
bool with_pinned(c_item_t* item, Fn&& fn) {
  static kept_cast_t<T> cast;
  if (!item || !citem_acquire(item)) return false;
  T* t = cast(entity_of_item(item));
  if (t) fn(*t);
  citem_release(item);
  return t != nullptr;
}
