// Field reflection: each class publishes its settable fields as a chain of
// records (evalue_def_t), from its own last field back to the base class's
// first. Scripts, the editor and the UI read and write fields by name as text
// through the records' member editors; an edit through them sets bit
// EV_CHANGED in the field's change byte, which the owner clears when it has
// acted on the change.
//
// Offsets count from the object's address. For entities that is the address
// of the entity_base_t: classes with published fields derive from it by
// single inheritance, so every base shares the address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/codes.h"

#pragma GCC visibility push(default)

struct evalue_def_t;

// Binary stores of field values: little-endian, sizes fixed per family.
struct evalue_stream_t {
  std::vector<uint8_t> bytes;
  size_t pos = 0;  // where the next get reads

  void put(const void* data, size_t n);
  // False, and nothing read, when fewer than n bytes are left.
  bool get(void* out, size_t n);
};

// One name of an enumeration; a table ends with a null name.
struct evalue_enum_t {
  const char* name;
  int value;
};

// The enumeration of a template-enum field, chosen by the object.
using evalue_tenum_fn = const evalue_enum_t* (*)(const void* obj);

// The member editors of a type family. index picks an array element; plain
// fields take -1 or 0. A value address is the field's address for a plain
// field and an element's for an array.
struct evalue_me_t {
  bool (*get)(const evalue_def_t* d, const void* obj, int index, std::string& out);
  // False, the value unchanged, for text that is not a value of the family.
  bool (*set)(const evalue_def_t* d, void* obj, int index, const char* text);
  bool (*remove)(const evalue_def_t* d, void* obj, int index);
  // A new element with the default value before index (-1: at the end).
  bool (*insert)(const evalue_def_t* d, void* obj, int index);
  // Grows (new elements get the default) or shrinks the array to count.
  bool (*realloc)(const evalue_def_t* d, void* obj, int count);
  // The value differs from the record's default.
  bool (*diff_orig)(const evalue_def_t* d, const void* obj, int index);
  // Constructs the default value in raw storage, and destroys a value.
  void (*constr)(const evalue_def_t* d, void* value);
  void (*destr)(const evalue_def_t* d, void* value);
  bool (*bstore)(const evalue_def_t* d, const void* obj, int index, evalue_stream_t* out);
  bool (*brestore)(const evalue_def_t* d, void* obj, int index, evalue_stream_t* in);
  // The whole field (every element of an array) from src to dst.
  bool (*copy)(const evalue_def_t* d, void* dst, const void* src);
};

struct evalue_def_t {
  const evalue_def_t* prev = nullptr;  // the next record towards the base class
  const char* name = nullptr;
  // A value in the field's own form; the text for EV_STRING and EV_DSTRING.
  // Null: zero, false or empty.
  const void* def = nullptr;
  int type = 0;        // EV_*
  uint32_t flags = 0;  // EVF_*
  uint32_t size = 0;   // bytes of one value (one element of an array; EV_STRING: with its zero)
  ptrdiff_t offset = 0;
  ptrdiff_t change = -1;                 // the change byte, or -1
  ptrdiff_t count = -1;                  // EVF_ARRAY: the int element count
  const evalue_enum_t* enums = nullptr;  // EV_ENUM
  evalue_tenum_fn tenum = nullptr;       // EV_TENUM
  const char* members = nullptr;         // EV_COMPOUND: array field names separated by blanks
  const evalue_me_t* me = nullptr;
};

// Member editor tables, one per family.
extern const evalue_me_t me_bool;
extern const evalue_me_t me_int;
extern const evalue_me_t me_unsigned;
extern const evalue_me_t me_u32;
extern const evalue_me_t me_hex;
extern const evalue_me_t me_real;
extern const evalue_me_t me_point;
extern const evalue_me_t me_rect;
extern const evalue_me_t me_string;
extern const evalue_me_t me_dstring;
extern const evalue_me_t me_enum;
extern const evalue_me_t me_tenum;
extern const evalue_me_t me_compound;

// The generic editors every family shares (arrays, construction, copy).
bool me_gen_remove(const evalue_def_t* d, void* obj, int index);
bool me_gen_insert(const evalue_def_t* d, void* obj, int index);
bool me_gen_realloc(const evalue_def_t* d, void* obj, int count);
void me_gen_constr(const evalue_def_t* d, void* value);
void me_gen_destr(const evalue_def_t* d, void* value);
bool me_gen_copy(const evalue_def_t* d, void* dst, const void* src);

// The offset of a member of a class with virtual functions (offsetof itself
// warns for such classes; single inheritance keeps it exact).
#define VX_OFFSETOF(T, m)                                                                                       \
  ([]() constexpr {                                                                                             \
    _Pragma("GCC diagnostic push")                                                                              \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return static_cast<ptrdiff_t>(offsetof(T, m)); \
    _Pragma("GCC diagnostic pop")                                                                               \
  }())

// ---- whole chains ----

// The first record of that name from root on (a re-declaration hides the base's).
const evalue_def_t* evalue_find(const evalue_def_t* root, const char* name);
// Elements of an array field (of a compound: of its first member); 1 for a plain field.
int evalue_count(const evalue_def_t* d, const void* obj);

// By name, through the member editors; each edit sets the field's change bit.
// Arrays: index 0 .. count - 1. A compound inserts and removes in every member.
bool evalue_set(const evalue_def_t* root, void* obj, const char* name, const char* text, int index = -1);
bool evalue_get(const evalue_def_t* root, const void* obj, const char* name, std::string& out, int index = -1);
bool evalue_insert(const evalue_def_t* root, void* obj, const char* name, int index = -1);
bool evalue_remove(const evalue_def_t* root, void* obj, const char* name, int index);

// The change byte of a field (0 when it has none).
uint8_t evalue_change_byte(const evalue_def_t* d, const void* obj);
void evalue_mark_changed(const evalue_def_t* d, void* obj);
void evalue_clear_changed(const evalue_def_t* d, void* obj);

// Every field of the chain, root first (a hidden base record is skipped).
bool evalue_store(const evalue_def_t* root, const void* obj, evalue_stream_t* out);
// All or nothing: on a short or malformed stream the object is unchanged.
bool evalue_restore(const evalue_def_t* root, void* obj, evalue_stream_t* in);
bool evalue_copy(const evalue_def_t* root, void* dst, const void* src);
// Frees the storage of every array field and zeroes its count.
void evalue_release(const evalue_def_t* root, void* obj);

#pragma GCC visibility pop
