// What the entity family's units share: the engine's side of entities and
// blocks.
#pragma once

#include "vx/entity.h"

struct entity_access {
  static void set_process(entity_t* e, entity_proc_t* p, eblock_t* b) {
    e->proc_ = p;
    e->block_ = b;
  }
  static void set_class(entity_t* e, const entity_reg_t* rec, bool placed) {
    e->class_rec_ = rec;
    e->placed_ = placed;
    e->fields_ = e->get_evalue_root();
  }
  static void set_item(entity_t* e, c_item_t* item) { e->item_ = item; }
  // The item stops showing the entity and loses the entity's reference.
  static void detach_item(entity_t* e);
  // pre_destructor, field storage, item, then the class's destroy.
  static void end(entity_t* e);
  static void link(entity_t* parent, entity_t* child);
  static bool& inserted(entity_t* e) { return e->inserted_; }
  static bool& sleeping(entity_t* e) { return e->sleeping_; }
  static std::vector<entity_t*>& entities(eblock_t* b) { return b->entities_; }
};
