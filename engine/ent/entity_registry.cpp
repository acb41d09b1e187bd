// Class records by type name, creation through them, and the items through
// which the rest of the program reaches an entity.
#include <cstring>
#include <vector>

#include "ent/entity_private.h"
#include "vx/api.h"
#include "vx/item.h"

namespace {

// Keeps the class records and makes and ends entities through them. entity_create finds the
// record, calls its create2, notes the record in the entity and attaches an item whose data points
// back to the entity; entity_of_item leads from such an item to its entity. entity_delete and a
// creation that fails at the item both finish in entity_access::end, which also lowers the live
// count. The list is built on first use, so records can be added during static initialisation, and
// it holds plain pointers, so a record must outlive its registration.
std::vector<const entity_reg_t*>& classes() {
  static std::vector<const entity_reg_t*> v;
  return v;
}

int live_entities = 0;

// An entity's item shows the entity while it lives. It never loads again
// once the entity ended, and no sweep may free it: the entity is not item
// memory.
void* ent_item_load(c_item_t*) { return nullptr; }
void ent_item_free(c_item_t*) {}
void ent_item_move(c_item_t*, void*) {}
void ent_item_destroy(c_item_t*) {}

c_item_ops ent_item_ops = {ent_item_load, nullptr,          ent_item_free, ent_item_move,  nullptr,
                           nullptr,       ent_item_destroy, CI_NO_HWTYPE,  CI_KIND_ENTITY, 0,
                           false};

bool attach_item(entity_t* e, const char* type) {
  c_item_t* item = mm_sys_get_new_anitem(&ent_item_ops);
  if (!item) return false;
  item->data = e;
  item->flags |= CI_F_RESIDENT | CI_F_NO_MLRU | CI_F_NO_FILE;
  ci_set_name(item, type);
  entity_access::set_item(e, item);
  return true;
}

}  // namespace

void entity_access::detach_item(entity_t* e) {
  c_item_t* item = e->item_;
  if (!item) return;
  e->item_ = nullptr;
  // With data and the resident flag cleared before the reference is dropped, anyone who still
  // holds the item gets null from entity_of_item instead of an ended entity.
  item->data = nullptr;
  item->flags &= ~CI_F_RESIDENT;
  // Holders of other references keep an item that no longer pins.
  ci_dec_refs(item);
}

void entity_access::end(entity_t* e) {
  const entity_reg_t* rec = e->class_rec_;
  const bool placed = e->placed_;
  // pre_destructor comes first, while the fields and the item are still there. destroy2 comes
  // last, because the entity must not be touched after it.
  e->pre_destructor();
  e->release_fields();
  detach_item(e);
  --live_entities;
  if (rec && rec->destroy2) rec->destroy2(e, placed);
}

bool entity_register(const entity_reg_t* rec) {
  if (!rec || !rec->type_name || !*rec->type_name || !rec->create2 || !rec->destroy2) {
    ::error("[ent] a class record without a name or its functions is refused");
    return false;
  }
  if (const entity_reg_t* old = entity_find_class(rec->type_name)) {
    // Registering the same record twice also returns false, but without a warning; only a
    // different record under a taken name is reported.
    if (old != rec) ::warning("[ent] class '%s' is registered already; the second record is refused", rec->type_name);
    return false;
  }
  classes().push_back(rec);
  return true;
}

bool entity_unregister(const entity_reg_t* rec) {
  auto& v = classes();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == rec) {
      v.erase(it);
      return true;
    }
  return false;
}

const entity_reg_t* entity_find_class(const char* type_name) {
  if (!type_name) return nullptr;
  for (const entity_reg_t* r : classes())
    if (std::strcmp(r->type_name, type_name) == 0) return r;
  return nullptr;
}

int entity_class_count() { return static_cast<int>(classes().size()); }

const entity_reg_t* entity_class_at(int index) {
  auto& v = classes();
  return index >= 0 && index < static_cast<int>(v.size()) ? v[static_cast<size_t>(index)] : nullptr;
}

entity_t* entity_create(const char* type_name, void* memory, size_t size) {
  const entity_reg_t* rec = entity_find_class(type_name);
  if (!rec) {
    ::error("[ent] unknown entity type '%s'", type_name ? type_name : "");
    return nullptr;
  }
  // The size matters only when the caller supplies the memory; with null memory it is ignored.
  if (memory && size < rec->size2) {
    ::error("[ent] '%s' needs %zu bytes, %zu given", rec->type_name, rec->size2, size);
    return nullptr;
  }
  entity_t* e = rec->create2(memory);
  if (!e) {
    ::error("[ent] '%s' could not be created", rec->type_name);
    return nullptr;
  }
  // This and the count come before attach_item, because on failure end reads the record and the
  // placed flag and lowers the count again.
  entity_access::set_class(e, rec, memory != nullptr);
  ++live_entities;
  if (!attach_item(e, rec->type_name)) {
    ::error("[ent] '%s': no item for the new entity", rec->type_name);
    entity_access::end(e);
    return nullptr;
  }
  return e;
}

void entity_delete(entity_t* e) {
  if (!e) return;
  if (!e->get_class()) {
    ::error("[ent] '%s' was not made by entity_create and is not deleted here", e->get_name());
    return;
  }
  // The block keeps a plain pointer to each of its entities, so deleting one here would leave that
  // pointer dangling. finish_destroy clears the entity's block before it ends the entity.
  if (e->get_block()) {
    ::error("[ent] '%s' belongs to a block: its process destroys it", e->get_name());
    return;
  }
  entity_access::end(e);
}

entity_t* entity_of_item(c_item_t* item) {
  // The address of the ops table marks an entity's item, so the check has to come before data is
  // cast.
  if (!item || item->ops != &ent_item_ops || !(item->flags & CI_F_RESIDENT)) return nullptr;
  return static_cast<entity_t*>(item->data);
}

extern "C" void vx_entity_classes_reset(void) { classes().clear(); }

extern "C" int vx_entity_live_count(void) { return live_entities; }
