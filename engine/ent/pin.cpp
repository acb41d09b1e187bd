/*
 * Lets named pins of an entity be written from text, using records chained through prev.
 * pin_gen_write finds the record nearest to root and passes the text to its set function; the
 * boolean one stores the value and raises a change bit. One set shared by all entities holds the
 * locked ones: pin_gen_init resets the pins and locks, and writes fail until pin_gen_ent_unlock or
 * pin_gen_destroy removes the entity.
 */
#include "vx/pin.h"

#include <strings.h>

#include <cstring>
#include <unordered_set>

#include "vx/entity.h"

namespace {

// Entities between pin_gen_init and pin_gen_ent_unlock.
std::unordered_set<const entity_t*>& locked() {
  static std::unordered_set<const entity_t*> set;
  return set;
}

// Offsets count from the entity_base_t, as for fields.
uint8_t* at(entity_t* e, ptrdiff_t offset) {
  return reinterpret_cast<uint8_t*>(static_cast<entity_base_t*>(e)) + offset;
}

bool parse_bool(const char* text, bool* out) {
  if (!text) return false;
  static const char* const yes[] = {"1", "true", "on"};
  static const char* const no[] = {"0", "false", "off"};
  for (const char* t : yes)
    if (strcasecmp(text, t) == 0) return *out = true, true;
  for (const char* t : no)
    if (strcasecmp(text, t) == 0) return *out = false, true;
  return false;
}

}  // namespace

const pin_def_t* pin_find(const pin_def_t* root, const char* name) {
  if (!name) return nullptr;
  for (const pin_def_t* p = root; p; p = p->prev)
    if (p->name && std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

void pin_gen_init(entity_t* e, const pin_def_t* root) {
  if (!e) return;
  for (const pin_def_t* p = root; p; p = p->prev)
    if (p->reset) p->reset(e, p);
  locked().insert(e);
}

// The set knows entities by address only, so a stale entry would make a later entity at the same
// address look locked.
void pin_gen_destroy(entity_t* e, const pin_def_t*) { locked().erase(e); }

void pin_gen_ent_unlock(entity_t* e, const pin_def_t*) { locked().erase(e); }

bool pin_gen_locked(const entity_t* e) { return locked().count(e) != 0; }

bool pin_gen_write(entity_t* e, const pin_def_t* root, const char* name, const char* value) {
  if (!e || pin_gen_locked(e)) return false;
  const pin_def_t* p = pin_find(root, name);
  return p && p->set && p->set(e, p, value);
}

void mp_gen_reset(entity_t* e, const pin_def_t* pin) {
  if (!e || !pin) return;
  // Only a boolean pin's value is cleared; the change byte is zeroed for any type that has one.
  if (pin->type == PIN_BOOL) *at(e, pin->value) = 0;
  if (pin->change >= 0) *at(e, pin->change) = 0;
}

bool mp_gen_set_bool(entity_t* e, const pin_def_t* pin, const char* value) {
  bool v = false;
  // The text is parsed before anything is written, so a bad one changes neither value nor change
  // byte.
  if (!e || !pin || pin->type != PIN_BOOL || !parse_bool(value, &v)) return false;
  *reinterpret_cast<bool*>(at(e, pin->value)) = v;
  if (pin->change >= 0) *at(e, pin->change) |= PIN_CHANGED;
  return true;
}
