// Items: the engine's cached resources (a file's data, a texture, a model
// instance), their type records and the resource manager that finds them by
// name. The bound functions are in vx/api/03_mm.inc; this header gives the
// records the module reads and writes directly, and the engine-side helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

// An item type's operations. The first seven slots are the type's; empty ones
// are filled by ci_makeup_ops with the generic citem_gen_* slots.
struct c_item_ops {
  // Builds the item's data (usually with ci_alloc_mem_fix) and returns it; null on failure.
  void* (*mem_load)(c_item_t* item);
  bool (*hw_load)(c_item_t* item);
  // Frees the item's data; the item stays and may load again.
  void (*mem_free)(c_item_t* item);
  // The data was moved to new_address (the manager never moves blocks itself).
  void (*mem_move)(c_item_t* item, void* new_address);
  // Frees the item's copies on the hardware devices.
  void (*hw_free)(c_item_t* item);
  // Refreshes the device copies of an item whose data changed (CI_F_CHANGED).
  void (*hw_update)(c_item_t* item);
  // Last call before the item record goes away.
  void (*destroy)(c_item_t* item);
  int hwtype;   // hardware type of the device copies, CI_NO_HWTYPE without any
  int type_id;  // a number of the type's own, CI_NO_TYPE_ID without one
  // The manager's: advanced once per frame; an item whose stamp differs was not pinned yet this frame.
  uint16_t stamp;
  bool made_up;
};

struct mm_manager_t {
  int id;
};

enum : int { MM_MAX_HWDEVICES = 4 };

// One cached resource. The fields up to `user_word` are read and written by
// the item's type and by the pin protocol; the rest belong to the manager.
struct c_item_t {
  uint32_t flags;    // CI_F_*
  c_item_ops* ops;   // never null
  uint16_t stamp;    // compared with ops->stamp by the pin protocol
  uint16_t counter;  // free for the type (e.g. a reload count)
  int locks;         // pins: the data stays valid while this is above 0
  int* users;        // optional counter moved with every pin and unpin
  void* data;        // valid while pinned (or an offset with CI_F_PARENT_OFFSET)
  uint32_t lru;      // CI_LRU_MEM while on the memory LRU
  int refs;          // references; the last one releases the item through its ops
  uint32_t size;     // bytes of data
  mm_manager_t* manager;
  void* context;       // the creator's word (mm_map_fld's context)
  uint32_t user_word;  // free for the item's owner

  // Manager state.
  char* name;
  c_item_t* alias;      // the item whose data this one shows
  c_item_ops* own_ops;  // the item's own type while it is an alias
  c_item_t* parent;
  c_item_t* first_child;
  c_item_t* next_sibling;
  c_item_t* all_prev;
  c_item_t* all_next;
  c_item_t* mlru_prev;
  c_item_t* mlru_next;
  c_item_t* hlru_prev;
  c_item_t* hlru_next;
  void* hw_data[MM_MAX_HWDEVICES];
  void* mem_block;  // the block ci_alloc_mem_fix made, or null
  bool on_hlru;
  bool named;            // holds its name in the manager's table
  bool fixed;            // ci_alloc_mem_fix's pin is still held
  bool alias_pinned;     // an alias holds a pin of its target
  bool release_pending;  // the last reference went while pinned
};

// A loader registered with mm_register_loader.
struct mm_loader_t {
  uint32_t flags;
  mm_item_create_cb_t create;
  void* context;
};

extern "C" {
// The engine's side of the pin protocol (the module has its own, same rules):
// the data, loaded when not resident, or null; every successful pin needs an unpin.
void* vx_ci_pin(c_item_t* item);
void vx_ci_unpin(c_item_t* item);
// A resident item's data for a read that keeps nothing (a pin and its unpin
// in one, without loading): null when the item is not in memory; pin it then.
void* vx_ci_peek_listed(c_item_t* item);
inline void* vx_ci_peek(c_item_t* item) {
  // Most items asked are in memory and where the pair would leave them: read in place.
  if (item && item->ops && (item->flags & (CI_F_RESIDENT | CI_F_LRU_KEPT)) == CI_F_RESIDENT &&
      (item->locks > 0 || item->lru != CI_LRU_NONE || (item->flags & CI_F_NO_MLRU)))
    return item->data;
  return vx_ci_peek_listed(item);
}
// Engine families register the item type of a file extension (".def", ".tobj");
// the manager chooses it by the name when no registered loader takes the name.
bool vx_mm_register_type(const char* extension, c_item_ops* ops);
// The type an item of that name gets from the engine (the raw type when no
// extension matches).
c_item_ops* vx_mm_type_for_name(const char* name);
// The raw type: data is the file's bytes followed by one zero byte.
c_item_ops* vx_mm_raw_ops(void);
// Advances every type's stamp (the engine does it once per frame).
void vx_mm_next_stamp(void);
// Bytes of item memory the manager may hand out, before pools are added.
void vx_mm_set_budget(size_t bytes);
size_t vx_mm_used_bytes(void);
int vx_mm_item_count(void);
int vx_mm_mlru_count(void);
// Destroys every item through its ops and forgets the loaders (tests).
void vx_mm_reset(void);
}

#pragma GCC visibility pop
