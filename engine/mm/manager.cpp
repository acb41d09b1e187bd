// The resource manager: items by name, loaders and types chosen by the name,
// the sweeps that free what nothing uses, and the integrity check.
#include <strings.h>

#include <cstring>

#include "def/def_item.h"
#include "mm/state.h"
#include "vx/api.h"
#include "vx/mem.h"
#include "vx/vfs.h"

namespace vx::mm {

// Finds items by name or makes them, and frees in bulk what can go. A name is looked up first; on
// a miss either the caller's callback makes the item, or the registered loaders are asked in turn
// and then the extension picks the type. The get calls hand out no reference, the precache and map
// calls give the caller one, and the map calls want the file to exist before they make a new item.
// The sweeps walk a snapshot of the item list and act through each type's ops. The state they
// share is built at the first mm() call.
mm_state_t& mm() {
  static mm_state_t s;
  return s;
}

void ensure_types() {
  mm_state_t& s = mm();
  if (s.types_ready) return;
  // Set before the entries are added, so a call that comes back here while they are being made
  // returns at once.
  s.types_ready = true;
  s.types.emplace_back(".def", vx::def::item_ops());
  // Entity and window scripts are definition files read as entity trees.
  s.types.emplace_back(".esc", vx::def::item_ops());
}

namespace {

c_item_t* lookup(const char* name) {
  auto& names = mm().names;
  auto f = names.find(name);
  return f == names.end() ? nullptr : f->second;
}

bool file_exists(const char* name) {
  vfs_stat_t st{};
  return vfs_stat(name, &st);
}

// Registered loaders first, in registration order; then the engine's type
// for the name's extension.
c_item_t* create_named(const char* name) {
  mm_state_t& s = mm();
  c_item_t* item = nullptr;
  // Iterates over a copy of the list, so a create callback that registers another loader does not
  // upset the loop. The first loader to return an item wins.
  for (mm_loader_t* l : std::vector<mm_loader_t*>(s.loaders))
    if (l->create && (item = l->create(l->context, &s.manager, name))) break;
  if (!item && !(item = mm_sys_get_new_item(vx_mm_type_for_name(name)))) return nullptr;
  // A callback may have named the item already, perhaps differently; that name stands.
  if (!item->named && !(item->flags & CI_F_ANON)) ci_set_name(item, name);
  return item;
}

c_item_t* from_callback(const char* name, mm_item_create_cb_t create, void* context) {
  if (!create) return nullptr;
  c_item_t* item = create(context, &mm().manager, name);
  if (item && !item->named && !(item->flags & CI_F_ANON)) ci_set_name(item, name);
  return item;
}

bool valid_name(const char* name) { return name && *name; }

// Items of one type (or every type with null), safe against releases that
// take other items with them.
template <class F>
void each_item(c_item_ops* ops, F fn) {
  // Releasing one item can release others, such as the target of an alias, so the list cannot be
  // walked directly. The pointers are collected first and each is checked with alive() before use.
  std::vector<c_item_t*> snap;
  for (c_item_t* it = mm().all_head; it; it = it->all_next)
    if (!ops || type_of(it) == ops) snap.push_back(it);
  for (c_item_t* it : snap)
    if (alive(it)) fn(it);
}

// Tells whether data can be dropped and read again later. It must have come from a loader, be
// unpinned and have a file of its own behind it. References play no part: an item that is held but
// not pinned may lose its data and gets it back at the next pin.
bool reloadable_data(const c_item_t* it, bool keep_counts) {
  if (!(it->flags & CI_F_RESIDENT) || !(it->flags & CI_F_LOADED) || it->locks > 0) return false;
  if (it->flags & (CI_F_NO_FILE | CI_F_ANON | CI_F_PARENT_OFFSET | CI_F_ALIAS)) return false;
  // The keep flag protects data only from the milder sweep; the "all" sweeps pass false and take
  // it too.
  return !(keep_counts && (it->flags & CI_F_KEEP));
}

void mem_free(c_item_ops* ops, bool keep_counts) {
  each_item(ops, [&](c_item_t* it) {
    if (reloadable_data(it, keep_counts)) it->ops->mem_free(it);
  });
}

// A negative device or hwtype matches any. The device only selects items: the type's hw_free is
// given the item alone, with no device number.
void hw_free(c_item_ops* ops, int device, int hwtype, bool pinned_too) {
  each_item(ops, [&](c_item_t* it) {
    if (!has_hw_copy(it, device) || (!pinned_too && it->locks > 0)) return;
    if (hwtype >= 0 && type_of(it)->hwtype != hwtype) return;
    it->ops->hw_free(it);
  });
}

void remove_unreferenced(c_item_ops* ops) {
  each_item(ops, [](c_item_t* it) {
    // Catches items that sit at 0 references without having been released, such as those
    // mm_get_resource_fld() made.
    if (it->refs == 0 && it->locks == 0) release(it);
  });
}

void modify_flags(c_item_ops* ops, uint32_t set, uint32_t clear) {
  // The engine's own marks are not the caller's to change.
  constexpr uint32_t engine_bits = CI_F_ANON | CI_F_ALIAS;
  set &= ~engine_bits;
  clear &= ~engine_bits;
  // Clearing comes before setting, so a bit given in both masks ends up set.
  each_item(ops, [&](c_item_t* it) { it->flags = (it->flags & ~clear) | set; });
}

}  // namespace
}  // namespace vx::mm

using namespace vx::mm;

extern "C" bool vx_mm_register_type(const char* extension, c_item_ops* ops) {
  if (!extension || extension[0] != '.' || !ops) return false;
  // The built-in extensions must be in the table first, so that a caller's type for ".def"
  // replaces the entry instead of being added beside it.
  ensure_types();
  if (!ops->made_up) ci_makeup_ops(ops);
  for (auto& t : mm().types)
    if (strcasecmp(t.first.c_str(), extension) == 0) {
      // The last registration wins for new items; items that already exist keep the ops they were
      // made with.
      t.second = ops;
      return true;
    }
  mm().types.emplace_back(extension, ops);
  return true;
}

extern "C" c_item_ops* vx_mm_type_for_name(const char* name) {
  ensure_types();
  const char* base = name ? std::strrchr(name, '/') : nullptr;
  // Only the part after the last slash counts, so a dot in a directory name is no extension:
  // "maps.v2/readme" gets the raw type, while "a/b.old.def" gets the one for ".def".
  base = base ? base + 1 : name;
  const char* dot = base ? std::strrchr(base, '.') : nullptr;
  if (dot)
    for (auto& t : mm().types)
      if (strcasecmp(t.first.c_str(), dot) == 0) return t.second;
  return vx_mm_raw_ops();
}

extern "C" mm_loader_t* mm_register_loader(uint32_t flags, mm_item_create_cb_t create, void* context) {
  if (!create) return nullptr;
  auto* l = static_cast<mm_loader_t*>(mem_sys_calloc(1, sizeof(mm_loader_t)));
  if (!l) return nullptr;
  l->flags = flags;
  l->create = create;
  l->context = context;
  mm().loaders.push_back(l);
  // The manager owns the record; it is freed by mm_unregister_loader() or vx_mm_reset().
  return l;
}

extern "C" void mm_unregister_loader(mm_loader_t* loader) {
  auto& v = mm().loaders;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == loader) {
      v.erase(v.begin() + static_cast<long>(i));
      mem_sys_free(loader);
      return;
    }
}

extern "C" c_item_t* mm_get_resource(const char* name) { return valid_name(name) ? lookup(name) : nullptr; }

// A "get" hands out no reference: a new item stays with the manager until
// a sweep of unreferenced items.
extern "C" c_item_t* mm_get_resource_fld(const char* name, mm_item_create_cb_t create, void* context) {
  if (!valid_name(name)) return nullptr;
  if (c_item_t* it = lookup(name)) return it;
  c_item_t* it = from_callback(name, create, context);
  // Lowered directly, since ci_dec_refs() would release the item on reaching 0. A new item goes
  // from 1 to 0 here and stays in the table.
  if (it && it->refs > 0) --it->refs;
  return it;
}

extern "C" c_item_t* mm_precache(const char* name) {
  if (!valid_name(name)) return nullptr;
  if (c_item_t* it = lookup(name)) {
    ci_inc_refs(it);
    return it;
  }
  // The new item's first reference goes to the caller. Nothing here checks for a file, so a
  // missing one may show only when the item is pinned.
  return create_named(name);
}

extern "C" c_item_t* mm_precache_fld(const char* name, mm_item_create_cb_t create, void* context) {
  if (!valid_name(name)) return nullptr;
  if (c_item_t* it = lookup(name)) {
    ci_inc_refs(it);
    return it;
  }
  return from_callback(name, create, context);
}

extern "C" c_item_t* mm_map(const char* name, uint32_t flags) {
  if (!valid_name(name)) return nullptr;
  // A known name is taken without asking for a file; only a new item needs one.
  c_item_t* it = lookup(name);
  if (it)
    ci_inc_refs(it);
  else if (!file_exists(name) || !(it = create_named(name)))
    return nullptr;
  it->flags |= flags & (MM_MAP_KEEP | MM_MAP_HW);
  if (flags & MM_MAP_LOAD) {
    // A pin and unpin load the data now and leave it idle. If the load fails the reference is
    // given back, which also releases an item made just above.
    if (!vx_ci_pin(it)) {
      ci_dec_refs(it);
      return nullptr;
    }
    vx_ci_unpin(it);
  }
  return it;
}

extern "C" c_item_t* mm_map_fld(const char* name, mm_item_create_cb_t create, void* context) {
  if (!valid_name(name)) return nullptr;
  if (c_item_t* it = lookup(name)) {
    ci_inc_refs(it);
    return it;
  }
  if (!file_exists(name)) return nullptr;
  return from_callback(name, create, context);
}

extern "C" void mm_mem_free_unreferenced(void) { mem_free(nullptr, true); }
extern "C" void mm_mem_free_all(void) { mem_free(nullptr, false); }
extern "C" void mm_remove_unreferenced(void) { remove_unreferenced(nullptr); }
extern "C" void mm_hw_free_unreferenced(int device, int hwtype) { hw_free(nullptr, device, hwtype, false); }
extern "C" void mm_hw_free_all(int device, int hwtype) { hw_free(nullptr, device, hwtype, true); }
extern "C" void mm_modify_flags(uint32_t set, uint32_t clear) { modify_flags(nullptr, set, clear); }

extern "C" void mm_mem_free_unreferenced_ops(c_item_ops* ops) {
  // Null means every type to the shared helper, so it is stopped here; the other calls that take
  // ops do the same.
  if (ops) mem_free(ops, true);
}
extern "C" void mm_mem_free_all_ops(c_item_ops* ops) {
  if (ops) mem_free(ops, false);
}
extern "C" void mm_remove_unreferenced_ops(c_item_ops* ops) {
  if (ops) remove_unreferenced(ops);
}
extern "C" void mm_hw_free_unreferenced_ops(c_item_ops* ops, int device, int hwtype) {
  if (ops) hw_free(ops, device, hwtype, false);
}
extern "C" void mm_hw_free_all_ops(c_item_ops* ops, int device, int hwtype) {
  if (ops) hw_free(ops, device, hwtype, true);
}
extern "C" void mm_modify_flags_ops(c_item_ops* ops, uint32_t set, uint32_t clear) {
  if (ops) modify_flags(ops, set, clear);
}

// Changes nothing and stops at the first fault, which it logs. The walk over the items comes
// first, then the name table and the two LRU lists.
extern "C" bool mm_integrity(void) {
  mm_state_t& s = mm();
  auto fail = [](const char* what, const c_item_t* it) {
    ::error("[mm] integrity: %s ('%s')", what, it && it->name ? it->name : "");
    return false;
  };
  size_t count = 0;
  for (c_item_t* it = s.all_head; it; it = it->all_next) {
    ++count;
    if (!s.live.count(it)) return fail("an item missing from the live set", it);
    if (it->all_next && it->all_next->all_prev != it) return fail("a broken item list", it);
    if (it->refs < 0 || it->locks < 0) return fail("a negative count", it);
    if (!it->ops || !it->ops->made_up) return fail("an item without a complete type", it);
    // Holds both ways for a named item: it has a string, and the table leads from that string back
    // to this very item.
    if (it->named && (!it->name || lookup(it->name) != it)) return fail("a name the table does not know", it);
    if (it->lru == CI_LRU_MEM && !(it->flags & CI_F_RESIDENT))
      return fail("data on the memory LRU that is not resident", it);
    if (it->parent) {
      bool found = false;
      for (c_item_t* c = it->parent->first_child; c; c = c->next_sibling) found |= c == it;
      if (!found) return fail("a child its parent does not list", it);
    }
  }
  // Each listed item was found in the live set above, so equal counts mean that no live item is
  // missing from the list.
  if (count != s.live.size()) return fail("an item list that misses live items", nullptr);
  for (auto& kv : s.names)
    if (!s.live.count(kv.second)) return fail("a name of a dead item", nullptr);
  int mlru = 0;
  for (c_item_t* it = s.mlru_head; it; it = it->mlru_next) {
    if (!s.live.count(it) || it->lru != CI_LRU_MEM) return fail("a broken memory LRU", it);
    if (it->mlru_next && it->mlru_next->mlru_prev != it) return fail("a broken memory LRU link", it);
    ++mlru;
  }
  if (mlru != s.mlru_count) return fail("a memory LRU count that is off", nullptr);
  for (c_item_t* it = s.hlru_head; it; it = it->hlru_next)
    if (!s.live.count(it) || !it->on_hlru) return fail("a broken hardware LRU", it);
  return true;
}

extern "C" int vx_mm_item_count(void) { return static_cast<int>(mm().live.size()); }

extern "C" void vx_mm_reset(void) {
  mm_state_t& s = mm();
  // Aliases first: they hold references of their targets.
  each_item(nullptr, [](c_item_t* it) { drop_alias(it); });
  // The head is read anew each time, because a release may take further items with it.
  while (s.all_head) {
    c_item_t* it = s.all_head;
    // Outstanding references and pins are overridden: pointers that callers still hold to items
    // are dead after this. Types, devices, pools and the budget stay.
    it->refs = 0;
    it->locks = 0;
    release(it);
  }
  for (mm_loader_t* l : s.loaders) mem_sys_free(l);
  s.loaders.clear();
}
