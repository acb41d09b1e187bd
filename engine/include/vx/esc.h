// Entity and window scripts (".esc"): the definition syntax read as a tree
// of objects, each naming a registered type, with field values and children
// (engine/ent/esc_format.md). An ".esc" item's data is its definition pool.
#pragma once

#include <string>
#include <vector>

#include "vx/api_types.h"
#include "vx/entity.h"

#pragma GCC visibility push(default)

struct def_obj_t;

// The entities of one script, depth first, the root first.
struct esc_spawn_t {
  std::vector<entity_t*> entities;
  std::vector<int> parents;  // each entity's parent record, -1 for the root
};

// Makes the entities of the script's root object and its children (made by
// entity_create, linked as parents and children, items too) and sets their
// fields. False when the script cannot be read, names an unknown type or
// field, gives a value of the wrong type, or includes itself: the cause is
// logged with the script's name and the entity, and nothing made is left.
bool esc_spawn(c_item_t* script, esc_spawn_t* out);
// The same from an object already read (script_name is for the log).
bool esc_spawn_object(const def_obj_t* root, const char* script_name, esc_spawn_t* out);
// Sets one object's values and compound elements on an entity (its nested
// objects that are not compound elements are skipped). False at the first
// bad one, logged.
bool esc_set_fields(entity_t* e, const def_obj_t* obj, const char* script_name);
// Ends every entity of a spawn, children first (no destroy codes).
void esc_unspawn(esc_spawn_t* s);

#pragma GCC visibility pop
