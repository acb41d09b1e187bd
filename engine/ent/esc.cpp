// The script reader: turns the objects of an ".esc" definition pool into
// entities with their fields set (esc_format.md describes the format).
#include "vx/esc.h"

#include <cstring>
#include <string>
#include <vector>

#include "def/def_item.h"
#include "ent/entity_private.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"

namespace {

// Builds entities from script objects and collects them in an esc_spawn_t, parents before
// children, with a matching list of parent indexes. spawn_node creates an entity, links it to its
// parent, sets its fields and then recurses into the remaining sub-objects; an include object
// leads through spawn_include and with_pool to another script's root, placed under the same
// parent. A failure at any depth returns false all the way up, and esc_spawn or esc_spawn_object
// then deletes what was made so far. reader_t carries the output and the open scripts through the
// recursion.
constexpr const char* include_object = "include";
// Includes nest at most this deep (a loop is caught before).
constexpr int max_include_depth = 16;
// Depth alone does not bound a spawn: scripts that include the next several
// times grow by a power of the depth.
constexpr int max_includes_per_spawn = 1024;
constexpr size_t max_entities_per_spawn = 65536;

struct reader_t {
  esc_spawn_t* out;
  std::vector<c_item_t*> includes;  // the scripts being read, outermost first
  // Counts the includes of the whole spawn and is not lowered when one closes; the current depth
  // is the size of the list above.
  int included = 0;
};

// "entity 'truck' (actors.car)", by the object's own "name" when it has one.
std::string label(const def_obj_t* obj, const entity_t* e) {
  const char* name = obj->get_value("name");
  if (!name) name = e ? e->get_default_name() : "?";
  return std::string("entity '") + name + "' (" + obj->get_name() + ")";
}

bool in_members(const evalue_def_t* compound, const char* key) {
  if (!compound->members) return false;
  const size_t n = std::strlen(key);
  for (const char* s = compound->members; *s;) {
    while (*s == ' ') ++s;
    const char* start = s;
    while (*s && *s != ' ') ++s;
    // Only a whole word matches: with members "pos size", the key "siz" has length 3 against 4 and
    // is not found.
    if (static_cast<size_t>(s - start) == n && std::strncmp(start, key, n) == 0) return true;
  }
  return false;
}

// Null gives false, so the result of find_field can be passed in unchecked.
bool is_compound(const evalue_def_t* d) { return d && (d->type == EV_COMPOUND || (d->flags & EVF_COMPOUND)); }

bool set_value(entity_t* e, const def_obj_t* obj, const char* script, const char* key, const char* value, int index) {
  if (!e->set_field(key, value, index)) {
    ::error("[ent] %s: %s: \"%s\" is not a value of field '%s'", script, label(obj, e).c_str(), value, key);
    return false;
  }
  return true;
}

bool set_one(entity_t* e, const def_obj_t* obj, const char* script, const def_value_t* v) {
  const evalue_def_t* d = e->find_field(v->key.c_str());
  if (!d || is_compound(d)) {
    ::error("[ent] %s: %s has no field '%s'", script, label(obj, e).c_str(), v->key.c_str());
    return false;
  }
  // A field that is not an array is set with index -1, and a repeated key simply sets it again.
  if (!(d->flags & EVF_ARRAY)) return set_value(e, obj, script, v->key.c_str(), v->value.c_str(), -1);
  // Each occurrence of an array's key appends one element.
  if (!e->insert_field(v->key.c_str(), -1)) {
    ::error("[ent] %s: %s: field '%s' cannot grow", script, label(obj, e).c_str(), v->key.c_str());
    return false;
  }
  // The appended element is the last one: when the array grows from 2 to 3 elements, at is 2.
  const int at = evalue_count(d, e) - 1;
  if (set_value(e, obj, script, v->key.c_str(), v->value.c_str(), at)) return true;
  // Takes back the element just added, so that a refused value does not leave an unset one at the
  // end.
  e->remove_field(v->key.c_str(), at);
  return false;
}

// One element of a compound field: every member grows by one, then the
// element's keys set the members.
bool set_element(entity_t* e, const def_obj_t* obj, const char* script, const evalue_def_t* d, const def_obj_t* elem) {
  if (!e->insert_field(d->name, -1)) {
    ::error("[ent] %s: %s: field '%s' cannot grow", script, label(obj, e).c_str(), d->name);
    return false;
  }
  const int at = evalue_count(d, e) - 1;
  for (int i = 0; i < elem->entry_count(); ++i) {
    const def_value_t* v = elem->value_at(i);
    if (!v) {
      ::error("[ent] %s: %s: an element of '%s' holds an object", script, label(obj, e).c_str(), d->name);
      return false;
    }
    // The index at belongs to the members that have just grown together. Another array of the
    // entity may have a different length, so its key is refused here even though the entity has
    // such a field.
    if (!in_members(d, v->key.c_str())) {
      ::error("[ent] %s: %s: '%s' is not a member of field '%s'", script, label(obj, e).c_str(), v->key.c_str(),
              d->name);
      return false;
    }
    if (!set_value(e, obj, script, v->key.c_str(), v->value.c_str(), at)) return false;
  }
  return true;
}

// The script's pool (".esc" items are definition items).
template <class F>
bool with_pool(c_item_t* item, F f) {
  const char* name = ci_get_name(item);
  void* data = vx_ci_pin(item);
  if (!data) {
    ::error("[ent] %s: the script cannot be read", name);
    return false;
  }
  bool ok = false;
  // The data is a def_pool_t only when the item has the definition ops, so this is checked before
  // the cast. The result goes into ok instead of being returned, so that the unpin below runs
  // either way; f must not keep the pool pointer.
  if (item->ops == vx::def::item_ops())
    ok = f(static_cast<const def_pool_t*>(data));
  else
    ::error("[ent] %s: not a script", name);
  vx_ci_unpin(item);
  return ok;
}

// Declared ahead because spawn_node, spawn_include and spawn_root call each other in a circle.
bool spawn_node(reader_t& r, const def_obj_t* obj, const char* script, int parent);

bool spawn_root(reader_t& r, const def_pool_t* pool, const char* script, int parent) {
  if (pool->object_count() != 1) {
    ::error("[ent] %s: a script holds one root object, not %d", script, pool->object_count());
    return false;
  }
  return spawn_node(r, pool->object_at(0), script, parent);
}

bool spawn_include(reader_t& r, const def_obj_t* obj, const char* script, int parent) {
  const char* file = obj->get_value("file");
  if (!file || !*file) {
    ::error("[ent] %s: an include names no file", script);
    return false;
  }
  // esc_spawn puts its own script in the list first, which leaves room for 15 open includes below
  // it; esc_spawn_object starts with an empty list and can have 16.
  if (static_cast<int>(r.includes.size()) >= max_include_depth) {
    ::error("[ent] %s: includes nest deeper than %d at '%s'", script, max_include_depth, file);
    return false;
  }
  if (r.included >= max_includes_per_spawn) {
    ::error("[ent] %s: one spawn may include at most %d scripts: '%s' refused", script, max_includes_per_spawn, file);
    return false;
  }
  ++r.included;
  // The item comes with a reference, which each later return has to give back with ci_dec_refs.
  c_item_t* item = mm_precache(file);
  if (!item) {
    ::error("[ent] %s: the included script '%s' cannot be found", script, file);
    return false;
  }
  // Only scripts still being read count. One script may include the same file twice side by side,
  // but if A includes B and B includes A, the list still holds A and the second A is refused.
  for (c_item_t* open : r.includes)
    if (open == item) {
      const entity_t* owner = parent >= 0 ? r.out->entities[static_cast<size_t>(parent)] : nullptr;
      ::error("[ent] %s: entity '%s' includes '%s' inside itself: a child loop", script,
              owner ? owner->get_name() : "?", file);
      ci_dec_refs(item);
      return false;
    }
  r.includes.push_back(item);
  const bool ok = with_pool(item, [&](const def_pool_t* pool) { return spawn_root(r, pool, file, parent); });
  r.includes.pop_back();
  ci_dec_refs(item);
  return ok;
}

bool spawn_node(reader_t& r, const def_obj_t* obj, const char* script, int parent) {
  // This test comes before the class lookup, so a class registered under this name could not be
  // spawned from a script.
  if (std::strcmp(obj->get_name(), include_object) == 0) return spawn_include(r, obj, script, parent);
  if (!entity_find_class(obj->get_name())) {
    ::error("[ent] %s: %s: unknown type '%s'", script, label(obj, nullptr).c_str(), obj->get_name());
    return false;
  }
  if (r.out->entities.size() >= max_entities_per_spawn) {
    ::error("[ent] %s: one spawn may create at most %zu entities: a %s refused", script, max_entities_per_spawn,
            obj->get_name());
    return false;
  }
  entity_t* e = entity_create(obj->get_name());
  if (!e) {
    ::error("[ent] %s: %s cannot be created", script, label(obj, nullptr).c_str());
    return false;
  }
  const int self = static_cast<int>(r.out->entities.size());
  // The entity is listed before its fields are set, so that a failure from here on still leaves it
  // where esc_unspawn finds and deletes it.
  r.out->entities.push_back(e);
  r.out->parents.push_back(parent);
  if (parent >= 0) entity_access::link(r.out->entities[static_cast<size_t>(parent)], e);
  if (!esc_set_fields(e, obj, script)) return false;
  for (int i = 0; i < obj->entry_count(); ++i) {
    const def_obj_t* sub = obj->object_at(i);
    // Sub-objects named after a compound field were already used up by esc_set_fields as elements
    // of that field; the others become child entities.
    if (!sub || is_compound(e->find_field(sub->get_name()))) continue;
    if (!spawn_node(r, sub, script, self)) return false;
  }
  return true;
}

}  // namespace

// Applies the entries in script order and stops at the first failure, with the fields set before
// it keeping their new values. A sub-object that names no compound field is passed over without an
// error, since spawn_node handles it as a child.
bool esc_set_fields(entity_t* e, const def_obj_t* obj, const char* script) {
  if (!e || !obj) return false;
  if (!script) script = "";
  for (int i = 0; i < obj->entry_count(); ++i) {
    if (const def_value_t* v = obj->value_at(i)) {
      if (!set_one(e, obj, script, v)) return false;
    } else if (const def_obj_t* sub = obj->object_at(i)) {
      const evalue_def_t* d = e->find_field(sub->get_name());
      if (is_compound(d) && !set_element(e, obj, script, d, sub)) return false;
    }
  }
  return true;
}

void esc_unspawn(esc_spawn_t* s) {
  if (!s) return;
  // Children stand after their parents in the list, so going backwards deletes each child while
  // its parent still exists.
  for (size_t i = s->entities.size(); i-- > 0;) entity_delete(s->entities[i]);
  s->entities.clear();
  s->parents.clear();
}

bool esc_spawn_object(const def_obj_t* root, const char* script_name, esc_spawn_t* out) {
  if (!out) return false;
  // The lists are emptied without deleting the entities in them, so an earlier result has to be
  // unspawned or taken over before the struct is used again.
  out->entities.clear();
  out->parents.clear();
  if (!root) return false;
  reader_t r{out, {}, 0};
  if (spawn_node(r, root, script_name ? script_name : "", -1)) return true;
  esc_unspawn(out);
  return false;
}

bool esc_spawn(c_item_t* script, esc_spawn_t* out) {
  if (!out) return false;
  out->entities.clear();
  out->parents.clear();
  if (!script) {
    ::error("[ent] no script to spawn");
    return false;
  }
  // The script itself is the first open entry, so a script that includes itself is caught at its
  // first include.
  reader_t r{out, {script}, 0};
  const char* name = ci_get_name(script);
  if (with_pool(script, [&](const def_pool_t* pool) { return spawn_root(r, pool, name, -1); })) return true;
  esc_unspawn(out);
  return false;
}
