// The record a behaviour file builds (zsm_info_t) and the parser's actions
// that build it. Everything after the header is addressed by 32-bit offsets
// from the header's start, so the record moves as one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/containers.h"
#include "vx/item.h"

struct zsm_info_t {
  c_item_t* owner;
  int32_t feature_count;
  int32_t feature_table;
  int32_t attribute_count;
  int32_t attribute_table;
  int32_t animation_count;
  int32_t animation_table;
  int32_t behavior_count;
  int32_t behavior_table;
  int32_t complex_count;
  int32_t complex_table;
  int32_t simple_count;
  int32_t simple_table;
  int32_t model_path;
  int32_t name;
  c_item_t* zsx;
  // Filled by the engine while the record is in use; each value holds one reference.
  vptrhash_t<c_item_t> items;

  // Binds the record to the model system; false leaves it unbound.
  bool init();
  void release();
};

enum : int { ZBA_RECORD_MAX = 32768, ZBA_SBUF_MAX = 512, ZBA_LIST_MAX = 128 };
// The size the record must stay below, at most ZBA_RECORD_MAX; lowered, it
// reaches the overflow of each place the parser writes.
extern size_t zba_record_limit;
enum : int { ZBA_ATTR_FLOAT = 0, ZBA_ATTR_INT = 1, ZBA_ATTR_STRING = 2 };
enum : int { ZBA_ITEM_WARP = 0, ZBA_ITEM_ANIM = 1, ZBA_ITEM_INFO = 2, ZBA_ITEM_SOUND = 3, ZBA_ITEM_WEIGHT = 4 };

// Byte sizes of the records after the header.
enum : int {
  ZBA_FEATURE_SIZE = 12,
  ZBA_ATTRIBUTE_SIZE = 8,
  ZBA_ANIMATION_SIZE = 16,
  ZBA_BEHAVIOR_SIZE = 28,
  ZBA_CHANNEL_SIZE = 16,
  ZBA_SIMPLE_SIZE = 40,
};

// Reads a 32-bit word or float of a record at a byte offset.
int32_t zba_word(const void* record, int32_t offset);
float zba_float(const void* record, int32_t offset);
const char* zba_text(const void* record, int32_t offset);

void zba_parse_reset();
// Stores the text in slot as the attribute type says; a string is collected
// and the slot marked with it. False when the collection is full.
bool zba_set_value(int32_t* slot, int type, const char* text, int length);
// The record being built and its size.
zsm_info_t* zba_record();
size_t zba_record_size();
// Empties the name spaces after a load.
void zba_clear_names();

// The parser's actions; false ends the parse (the cause is logged).
namespace zba_act {
bool header(const char* name, const char* path);
bool state(const char* name);
bool feature(const char* name);
bool features_end();
bool attribute(const char* name, const char* type);
bool attribute_init(const char* value);
bool attribute_end();
bool attributes_end();
bool animation(const char* name, const char* file);
bool animation_priority(const char* value);
void animation_end();
bool animations_end();
void list_begin();
bool behavior(const char* name);
bool attribute_pair(const char* name, const char* value);
bool attribute_map_end();
bool feature_state(const char* feature, const char* from, const char* to, bool from_any);
bool channel(const char* name);
void probability(const char* value);
bool item(int kind, float time);
bool item_prop(int key, const char* value);
void item_end();
bool channel_end();
bool channels_end();
void behavior_end();
bool behaviors_end();
bool complex_end();
void simple_begin();
bool simple(const char* feature, const char* state);
bool simple_prop(int key, const char* value);
void simple_end();
bool input_end();
}  // namespace zba_act

// Property keys of anim items and simple transitions; the item kinds' own
// single property is ZBA_PROP_VALUE.
enum : int {
  ZBA_PROP_VALUE,
  ZBA_PROP_ANIM,
  ZBA_PROP_S_WEIGHT,
  ZBA_PROP_E_WEIGHT,
  ZBA_PROP_LENGTH,
  ZBA_PROP_PROPORTIONAL,
  ZBA_PROP_SINGLE_FRAME,
};
