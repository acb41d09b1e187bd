// Pins: named inputs of an entity that other entities and scripts write by
// name (entity_t::pin_io). A class publishes a chain of pin records
// (get_pin_root); each keeps its value and a change byte in the object, at
// offsets counted like field offsets (vx/evalue.h). A write through a pin's
// set function stores the value and sets bit PIN_CHANGED of the change byte;
// the owner clears the bit when it has acted on the write.
//
// From pin_gen_init until pin_gen_ent_unlock (the end of the owner's init)
// an entity's pins refuse writes by name: the owner is not ready for them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

class entity_t;
struct pin_def_t;

enum : int { PIN_BOOL = 1 };
enum : uint8_t { PIN_CHANGED = 0x01 };

// Puts the pin in its rest state.
using pin_reset_fn = void (*)(entity_t* e, const pin_def_t* pin);
// Writes the value given as text; false, nothing changed, for text that is
// not a value of the pin's type.
using pin_set_fn = bool (*)(entity_t* e, const pin_def_t* pin, const char* value);

struct pin_def_t {
  const pin_def_t* prev = nullptr;  // the next record towards the base class
  const char* name = nullptr;
  int type = 0;  // PIN_*
  ptrdiff_t value = 0;
  ptrdiff_t change = -1;  // the change byte, or -1
  pin_reset_fn reset = nullptr;
  pin_set_fn set = nullptr;
};

// The first pin of that name (exact) from root on, or null.
const pin_def_t* pin_find(const pin_def_t* root, const char* name);
// Resets every pin of the chain and locks the entity's pins.
void pin_gen_init(entity_t* e, const pin_def_t* root);
// The entity's pins end: they are unlocked and forgotten.
void pin_gen_destroy(entity_t* e, const pin_def_t* root);
// Writes by name reach the entity's pins from here on.
void pin_gen_ent_unlock(entity_t* e, const pin_def_t* root);
bool pin_gen_locked(const entity_t* e);
// A write by name: false for an unknown pin, a locked entity or a refused value.
bool pin_gen_write(entity_t* e, const pin_def_t* root, const char* name, const char* value);

// The generic pin functions: value false and change byte 0; a boolean from
// "1"/"0", "true"/"false", "on"/"off" (any case).
void mp_gen_reset(entity_t* e, const pin_def_t* pin);
bool mp_gen_set_bool(entity_t* e, const pin_def_t* pin, const char* value);

#pragma GCC visibility pop
