/*
 * Searches a tree of interface items for an element id, depth first, keeping a child acquired just
 * while it is examined.
 */
#include "base/view_lookup.h"

#include "base/item_lock.h"
#include "vx/entity.h"
#include "vx/item.h"

c_item_t* find_child_by_id(entity_t* group, int id, bool confirm) {
  if (!group) return nullptr;
  if (group->get_rid() == id) return group->get_item();
  c_item_t* self = group->get_item();
  c_item_t* found = nullptr;
  for (c_item_t* child = self ? self->first_child : nullptr; child && !found; child = child->next_sibling) {
    if (!citem_acquire(child)) continue;
    if (entity_t* e = entity_of_item(child)) {
      if (e->is_group())
        found = find_child_by_id(e, id, true);
      else if (e->get_rid() == id)
        found = child;
    }
    citem_release(child);
  }
  // Nested groups are searched with confirm true, so each can veto a find, and the search then
  // goes on with the next sibling.
  if (found && confirm && !group->public_component(found)) return nullptr;
  return found;
}
