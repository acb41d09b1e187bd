// The resource manager's state and the helpers its units share (private).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vx/item.h"

namespace vx::mm {

struct mm_state_t {
  mm_manager_t manager{1};
  std::unordered_map<std::string, c_item_t*> names;
  std::unordered_set<c_item_t*> live;
  c_item_t* all_head = nullptr;
  c_item_t* mlru_head = nullptr;
  c_item_t* mlru_tail = nullptr;
  int mlru_count = 0;
  c_item_t* hlru_head = nullptr;
  c_item_t* hlru_tail = nullptr;
  std::vector<mm_loader_t*> loaders;
  std::vector<std::pair<std::string, c_item_ops*>> types;
  bool types_ready = false;
  std::vector<c_item_ops*> made_up;
  bool stamp_loop = false;
  hw_device_t* devices[MM_MAX_HWDEVICES] = {};
  std::vector<std::string> hwtypes;  // index = type id; empty = free
  // Item memory: blocks count against the budget plus the pools.
  size_t budget = size_t(256) << 20;
  size_t pools_total = 0;
  size_t used = 0;
  std::map<void*, size_t> pools;
};

mm_state_t& mm();

// The item's own type (an alias runs on the alias type meanwhile).
inline c_item_ops* type_of(const c_item_t* item) { return (item->flags & CI_F_ALIAS) ? item->own_ops : item->ops; }
inline bool alive(c_item_t* item) { return item && mm().live.count(item) != 0; }

// Destroys an item that nothing references or pins, through its ops.
void release(c_item_t* item);
// Drops an item's alias: the pin and reference it held of its target.
void drop_alias(c_item_t* item);
// Item memory; null (logged) when it does not fit even after the memory LRU gave back what it could.
void* block_alloc(size_t size, const char* for_name);
void block_free(void* block);
void mlru_unlink(c_item_t* item);
void hlru_unlink(c_item_t* item);
bool has_hw_copy(const c_item_t* item, int device);
// The built-in item types by extension, once.
void ensure_types();

}  // namespace vx::mm
