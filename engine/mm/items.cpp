// Item records: creation, names, references, pins, aliases, parents and
// children, and the release at the last reference.
#include <cstring>

#include "mm/state.h"
#include "vx/api.h"
#include "vx/mem.h"

namespace vx::mm {
namespace {

// Keeps the records of the resource manager and decides when one dies. A record starts with one
// reference in new_item(), joins the item list and the live set, and ends in release(), normally
// when the last reference goes or, if the data is still pinned then, at the last unpin. References
// keep the record, pins keep its data in place: vx_ci_pin() loads through the type's ops,
// vx_ci_unpin() offers idle data to the memory LRU. An alias swaps its ops for alias_ops, whose
// loader pins the target and shows its data. Parent links hold no references.
const char* name_or(const c_item_t* item) { return item->name ? item->name : "(unnamed)"; }

// An alias's data is its target's, pinned for as long as the alias shows it.
void* alias_load(c_item_t* item) {
  if (!item->alias) return nullptr;
  void* d = vx_ci_pin(item->alias);
  if (!d) return nullptr;
  // Notes the one pin owed to the target, so alias_unshow() gives back exactly one however many
  // pins the alias itself has had.
  item->alias_pinned = true;
  item->data = d;
  item->size = item->alias->size;
  item->flags |= CI_F_RESIDENT;
  return d;
}

// Takes the shown data away without freeing the target's block. The item stays an alias, and
// alias_load() can show the target again at the next pin.
void alias_unshow(c_item_t* item) {
  c_item_t* target = item->alias;
  if (item->alias_pinned && target) {
    item->alias_pinned = false;
    vx_ci_unpin(target);
  }
  item->alias_pinned = false;
  item->data = nullptr;
  item->size = 0;
  item->flags &= ~CI_F_RESIDENT;
  mlru_unlink(item);
}

void alias_free(c_item_t* item) { alias_unshow(item); }
bool alias_hw_load(c_item_t*) { return true; }
void alias_move(c_item_t*, void*) {}
void alias_hw(c_item_t*) {}
void alias_destroy(c_item_t* item) {
  if (item->own_ops && item->own_ops->destroy) item->own_ops->destroy(item);
}

// Made up from the start, so ci_makeup_ops() never registers this table and its stamp does not
// advance with those of the registered types.
c_item_ops alias_ops = {alias_load,    alias_hw_load, alias_free,    alias_move, alias_hw, alias_hw,
                        alias_destroy, CI_NO_HWTYPE,  CI_NO_TYPE_ID, 0,          true};

c_item_t* new_item(c_item_ops* ops, bool anonymous) {
  auto* it = static_cast<c_item_t*>(mem_sys_calloc(1, sizeof(c_item_t)));
  if (!it) {
    ::error("[mm] the system is out of memory for an item");
    return nullptr;
  }
  if (!ops) ops = vx_mm_raw_ops();
  if (!ops->made_up) ci_makeup_ops(ops);
  mm_state_t& s = mm();
  it->ops = ops;
  // The first reference belongs to whoever asked for the item.
  it->refs = 1;
  it->manager = &s.manager;
  // One behind the type's stamp, so the first pin that finds a resident LRU-kept item moves it to
  // the front. A type stamp of 0 gives 65535 here.
  it->stamp = static_cast<uint16_t>(ops->stamp - 1);
  if (anonymous) it->flags |= CI_F_ANON;
  it->all_next = s.all_head;
  if (s.all_head) s.all_head->all_prev = it;
  s.all_head = it;
  s.live.insert(it);
  return it;
}

void unname(c_item_t* item) {
  if (!item->named) return;
  auto& names = mm().names;
  auto f = names.find(item->name);
  // Only the item's own entry goes; the name may by now belong to another item.
  if (f != names.end() && f->second == item) names.erase(f);
  item->named = false;
}

}  // namespace

void drop_alias(c_item_t* item) {
  if (!(item->flags & CI_F_ALIAS)) return;
  c_item_t* target = item->alias;
  // The order matters: the unpin needs a living target, and the reference dropped at the end may
  // be the last one that keeps it.
  alias_unshow(item);
  item->ops = item->own_ops ? item->own_ops : vx_mm_raw_ops();
  item->own_ops = nullptr;
  item->alias = nullptr;
  item->flags &= ~CI_F_ALIAS;
  if (target) ci_dec_refs(target);
}

void release(c_item_t* item) {
  mm_state_t& s = mm();
  // Comes first because it puts the type's own ops back; the frees and the destroy below must be
  // the type's, not those of the alias table.
  drop_alias(item);
  while (item->first_child) ci_remove_child(item, item->first_child);
  if (item->parent) ci_remove_child(item->parent, item);
  unname(item);
  mlru_unlink(item);
  c_item_ops* ops = item->ops;
  // Data flagged as an offset into a parent's is not this item's to free.
  if ((item->flags & CI_F_RESIDENT) && !(item->flags & CI_F_PARENT_OFFSET)) ops->mem_free(item);
  if (has_hw_copy(item, -1)) ops->hw_free(item);
  hlru_unlink(item);
  ops->destroy(item);
  // Whatever the type's free left behind belongs to the item.
  if (item->mem_block) block_free(item->mem_block);
  (item->all_prev ? item->all_prev->all_next : s.all_head) = item->all_next;
  if (item->all_next) item->all_next->all_prev = item->all_prev;
  s.live.erase(item);
  mem_sys_free(item->name);
  mem_sys_free(item);
}

}  // namespace vx::mm

using namespace vx::mm;

extern "C" c_item_t* mm_sys_get_new_item(c_item_ops* ops) { return new_item(ops, false); }
extern "C" c_item_t* mm_sys_get_new_anitem(c_item_ops* ops) { return new_item(ops, true); }

extern "C" void ci_set_name(c_item_t* item, const char* name) {
  if (!item) return;
  unname(item);
  mem_sys_free(item->name);
  item->name = nullptr;
  if (!name || !*name) return;
  size_t n = std::strlen(name);
  item->name = static_cast<char*>(mem_sys_alloc(n + 1));
  if (!item->name) return;
  std::memcpy(item->name, name, n + 1);
  // An anonymous item keeps the string for messages but stays out of the table, so no lookup finds
  // it and several may share a name.
  if (item->flags & CI_F_ANON) return;
  auto& names = mm().names;
  c_item_t*& slot = names[item->name];
  if (slot && slot != item) {
    ::warning("[mm] a second item takes the name '%s'", name);
    // The item that loses the name keeps its string and its references. With named off, its
    // release leaves the newcomer's entry alone.
    slot->named = false;
  }
  slot = item;
  item->named = true;
}

extern "C" const char* ci_get_name(c_item_t* item) { return item && item->name ? item->name : ""; }

// Only the table forgets the name. The item lives on for its holders, and the next mm_precache()
// of that name makes a new item.
extern "C" void ci_precache_remove(c_item_t* item) {
  if (item) unname(item);
}

extern "C" void ci_inc_refs(c_item_t* item) {
  if (item) ++item->refs;
}

extern "C" void ci_dec_refs(c_item_t* item) {
  if (!item) return;
  if (item->refs <= 0) {
    ::error("[mm] '%s': a reference dropped that was not held", name_or(item));
    return;
  }
  if (--item->refs > 0) return;
  // Data still pinned stays valid: the release waits for the last unpin.
  if (item->locks > 0) {
    // ci_inc_refs() can still rescue the item: the last unpin releases it only if refs is 0 at
    // that moment.
    item->release_pending = true;
    return;
  }
  release(item);
}

extern "C" void mm_release_item(c_item_t* item) { ci_dec_refs(item); }

extern "C" void* vx_ci_pin(c_item_t* item) {
  if (!item || !item->ops) return nullptr;
  if (!(item->flags & CI_F_RESIDENT)) {
    // A loader may hold a pin of its own while it works, so the caller's pin is counted only after
    // it returns. A failed load leaves no pin behind.
    if (!item->ops->mem_load || !item->ops->mem_load(item)) return nullptr;
  } else if ((item->flags & CI_F_LRU_KEPT) && item->stamp != item->ops->stamp) {
    // At most one move to the front per stamp, so pinning the same item many times in between
    // costs a single relink.
    item->stamp = item->ops->stamp;
    ci_mlru_move_to_start(item);
  }
  ++item->locks;
  if (item->users) ++*item->users;
  return item->data;
}

extern "C" void vx_ci_unpin(c_item_t* item) {
  if (!item) return;
  if (item->locks <= 0) {
    ::error("[mm] '%s': unpinned without a pin", name_or(item));
    return;
  }
  if (--item->locks == 0 && !(item->flags & (CI_F_LRU_KEPT | CI_F_NO_MLRU)) && item->lru == CI_LRU_NONE)
    ci_mlru_add(item);
  if (item->users) --*item->users;
  // The pending mark is needed too: an item that mm_get_resource_fld() left at 0 references must
  // survive its unpins.
  if (item->locks == 0 && item->refs == 0 && item->release_pending) release(item);
}

// A pin and its unpin at once, for a caller that reads a resident item's
// data and keeps nothing: the memory order comes out as that pair leaves it.
extern "C" void* vx_ci_peek_listed(c_item_t* item) {
  if (!item || !item->ops || !(item->flags & CI_F_RESIDENT)) return nullptr;
  if ((item->flags & CI_F_LRU_KEPT) && item->stamp != item->ops->stamp) {
    item->stamp = item->ops->stamp;
    ci_mlru_move_to_start(item);
  }
  if (item->locks == 0 && !(item->flags & (CI_F_LRU_KEPT | CI_F_NO_MLRU)) && item->lru == CI_LRU_NONE)
    ci_mlru_add(item);
  return item->data;
}

extern "C" void ci_set_alias(c_item_t* item, c_item_t* target) {
  if (!item || item == target) return;
  // Follows the target's own alias chain. If A shows B, making B show A walks from A to B and is
  // refused; a pin would otherwise recurse without end.
  for (c_item_t* t = target; t; t = t->alias)
    if (t == item) {
      ::warning("[mm] '%s': an alias that would show itself is refused", name_or(item));
      return;
    }
  if (item->alias == target) return;
  const bool shown = item->locks > 0 && (item->flags & CI_F_ALIAS);
  if (!target) {
    drop_alias(item);
    return;
  }
  if (!(item->flags & CI_F_ALIAS)) {
    // The item's own data makes way for the target's.
    if (item->flags & CI_F_RESIDENT) {
      if (item->locks > 0) {
        ::warning("[mm] '%s': pinned data cannot become an alias", name_or(item));
        return;
      }
      item->ops->mem_free(item);
    }
    // Kept for drop_alias(), which hands the item back to its type.
    item->own_ops = item->ops;
    item->ops = &alias_ops;
    item->flags |= CI_F_ALIAS;
  }
  c_item_t* old = item->alias;
  bool old_pinned = item->alias_pinned;
  item->alias = target;
  // Taken before the old target is let go: if that one is itself an alias of the new target, its
  // release could take the new target with it.
  ci_inc_refs(target);
  item->alias_pinned = false;
  item->data = nullptr;
  item->flags &= ~CI_F_RESIDENT;
  // Pins held through the old target go on with the new one at once.
  if (shown) alias_load(item);
  if (old) {
    if (old_pinned) vx_ci_unpin(old);
    ci_dec_refs(old);
  }
}

extern "C" void ci_add_child(c_item_t* parent, c_item_t* child) {
  if (!parent || !child || parent == child || child->parent == parent) return;
  // Walks up from the parent. A child found among its ancestors would close a ring that this very
  // walk could never leave.
  for (c_item_t* p = parent; p; p = p->parent)
    if (p == child) {
      ::warning("[mm] '%s': a child of its own child is refused", name_or(parent));
      return;
    }
  if (child->parent) ci_remove_child(child->parent, child);
  // Appended: children keep the order they were added in.
  c_item_t** tail = &parent->first_child;
  while (*tail) tail = &(*tail)->next_sibling;
  *tail = child;
  child->next_sibling = nullptr;
  child->parent = parent;
}

extern "C" void ci_remove_child(c_item_t* parent, c_item_t* child) {
  if (!parent || !child || child->parent != parent) return;
  for (c_item_t** p = &parent->first_child; *p; p = &(*p)->next_sibling)
    if (*p == child) {
      *p = child->next_sibling;
      break;
    }
  child->next_sibling = nullptr;
  child->parent = nullptr;
}

extern "C" c_item_t* ci_get_parent(c_item_t* item) { return item ? item->parent : nullptr; }

extern "C" void mm_child_remove_ops(c_item_t* parent, c_item_ops* ops) {
  if (!parent) return;
  for (c_item_t* c = parent->first_child; c;) {
    // Read first, because ci_remove_child() clears the link.
    c_item_t* next = c->next_sibling;
    if (type_of(c) == ops) ci_remove_child(parent, c);
    c = next;
  }
}
