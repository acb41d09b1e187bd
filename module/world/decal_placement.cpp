/*
 * Shares one decal entity per world and script among all placements and limits how many pieces
 * each class gathers. A placement looks up or spawns the decal, trims its class list, lays a piece
 * and queues the decal once for it. The state exists while the use count is above zero, with
 * initialised decals and running placements each holding a use. Decals call back into
 * decal_placement_forget when they expire or are destroyed, so the lists and the cache can change
 * in the middle of a placement.
 */
#include "world/decal_placement.h"

#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/world_calls.h"
#include "vx/entity.h"
#include "vx/item.h"
#include "world/decal_entity.h"
#include "world/physproc.h"

namespace {

// Classes run from 0 to 254, as 255 means no class.
constexpr int class_count = 255;

// The lists hold plain pointers without references, so an item has to leave its list before the
// cache's reference is dropped.
struct placement_state_t {
  // Key "serial|script" -> the decal's block item, one reference each.
  std::unordered_map<std::string, c_item_t*> cache;
  // Per class, oldest first: one entry for each piece a decal added.
  std::array<std::deque<c_item_t*>, class_count> lists;
  std::array<uint32_t, class_count> limits{};
};

int users = 0;
std::unique_ptr<placement_state_t> state;

decal_generic_t* decal_of(citem_lock_t& lock) {
  return lock.data ? dynamic_cast<decal_generic_t*>(static_cast<entity_t*>(lock.data)) : nullptr;
}

// The class list of a decal; null for class 255, which has none.
std::deque<c_item_t*>* list_of(const decal_generic_t* d) {
  // Only the low byte counts, so 256 falls in class 0. The list is found by the current value, so
  // type_class must not change while the decal has entries.
  const uint8_t cls = static_cast<uint8_t>(d->type_class & 0xFF);
  return state && cls != decal_generic_t::NO_CLASS ? &state->lists[cls] : nullptr;
}

// "serial|script", never cut: long paths never share a decal.
std::string cache_key(const entity_proc_t* world, const char* script) {
  return std::to_string(static_cast<int>(world_proc_serial(world))) + "|" + script;
}

// The cached decal of the key, spawned and initialised on first use.
c_item_t* decal_for(entity_proc_t* world, const std::string& key, const char* script) {
  if (auto it = state->cache.find(key); it != state->cache.end()) return it->second;
  eblock_t* block = world_proc_spawn(world, script);
  if (!block) return nullptr;
  if (!world->init_eblock(block)) {
    vxapi::error("[decals] \"%s\" did not start: no decal is laid", script);
    return nullptr;
  }
  c_item_t* item = block->item();
  citem_lock_t lock;
  citem_lock(lock, item);
  decal_generic_t* d = decal_of(lock);
  // The entity's copy is cut to 63 characters, but the cache goes by the full key.
  if (d) std::snprintf(d->script, sizeof d->script, "%s", script);
  citem_unlock(lock);
  if (!d) {
    vxapi::error("[decals] \"%s\" holds no decal", script);
    world->destroy_eblock(block);
    return nullptr;
  }
  // The returned pointer rests on this reference, which belongs to the cache. Callers get none of
  // their own.
  vxapi::ci_inc_refs(item);
  state->cache.emplace(key, item);
  return item;
}

// Before a placement: one piece off each entry that can lose one, until the
// list is shorter than its limit or the walk comes round to its first decal.
void trim(std::deque<c_item_t*>& list, uint32_t limit) {
  c_item_t* first = nullptr;
  // With a limit of 3 and three entries, one is taken off so that the new piece makes three again.
  // Limits 0 and 1 act alike, since the list must be non-empty anyway.
  while (!list.empty() && list.size() >= limit) {
    c_item_t* entry = list.front();
    // The entry is popped before its decal is touched, because losing the last piece makes the
    // decal expire and erase itself from this same list. No iterator is held across that call.
    list.pop_front();
    if (first && entry == first) {
      list.push_back(entry);
      break;
    }
    if (!first) first = entry;
    citem_lock_t lock;
    citem_lock(lock, entry);
    decal_generic_t* d = decal_of(lock);
    const bool removed = d && d->remove_pieces(1);
    citem_unlock(lock);
    // A decal whose pieces are all kept goes to the back of the queue. An entry that no longer
    // leads to a decal is dropped.
    if (!removed && d) list.push_back(entry);
  }
}

}  // namespace

void decal_placement_acquire(int limit) {
  // The limit applies only when this call creates the state, and later callers share the limits
  // already set.
  if (users++ > 0) return;
  state = std::make_unique<placement_state_t>();
  for (int c = 0; c < class_count; ++c) decal_placement_set_limit(c, limit >= 1 ? static_cast<uint32_t>(limit) : 0);
}

void decal_placement_release() {
  // A release without a matching use is ignored, so the count does not go below zero.
  if (users <= 0) return;
  if (--users > 0) return;
  // A decal's destroy during the expiries uses the manager again: hold it.
  ++users;
  decal_placement_expire_all();
  --users;
  if (state)
    for (auto& [key, item] : state->cache) vxapi::ci_dec_refs(item);
  state.reset();
}

void decal_placement_expire_all() {
  if (!state) return;
  // The pointers are copied first, so the cache may lose entries during an expiry without
  // upsetting the walk.
  std::vector<c_item_t*> items;
  for (const auto& [key, item] : state->cache) items.push_back(item);
  for (c_item_t* item : items) {
    citem_lock_t lock;
    citem_lock(lock, item);
    if (decal_generic_t* d = decal_of(lock)) d->expire();
    citem_unlock(lock);
  }
}

void decal_placement_set_limit(int type_class, uint32_t limit) {
  if (state && type_class >= 0 && type_class < class_count) state->limits[static_cast<size_t>(type_class)] = limit;
}

void decal_placement_forget(c_item_t* item, bool drop) {
  if (!state || !item) return;
  citem_lock_t lock;
  // Callers such as trim already hold this item's lock when an expiry leads here, so the lock is
  // relied on to nest.
  citem_lock(lock, item);
  if (decal_generic_t* d = decal_of(lock))
    if (std::deque<c_item_t*>* list = list_of(d)) std::erase(*list, item);
  citem_unlock(lock);
  if (!drop) return;
  // The key is not known here, so the item is searched for by value. The walk ends at once after
  // the erase, which invalidates the iterator.
  for (auto it = state->cache.begin(); it != state->cache.end(); ++it)
    if (it->second == item) {
      state->cache.erase(it);
      vxapi::ci_dec_refs(item);
      return;
    }
}

c_item_t* decal_placement_apply(entity_proc_t* world, const cd_contact_t& contact, const char* script,
                                const decal_params_t* params, bool keep) {
  // A decal is returned even when wrap laid nothing, so a non-null result does not prove that a
  // mark was made.
  if (!world || !script || !script[0]) return nullptr;
  // The placement's own use keeps the state through it.
  decal_placement_acquire(-1);
  c_item_t* item = decal_for(world, cache_key(world, script), script);
  if (item) {
    citem_lock_t lock;
    citem_lock(lock, item);
    if (decal_generic_t* d = decal_of(lock)) {
      std::deque<c_item_t*>* list = list_of(d);
      // Trimming comes before the wrap so that the new piece cannot be the one taken. Kept pieces
      // are queued as well, and trim passes over them.
      if (list) trim(*list, state->limits[d->type_class & 0xFF]);
      if (d->wrap(contact, params, keep) && list) list->push_back(item);
    }
    citem_unlock(lock);
  }
  decal_placement_release();
  return item;
}

c_item_t* decal_place(entity_proc_t* world, const float* start, const float* end, const physproc_filter_t* filter,
                      const char* script, const decal_params_t* params, bool keep, float spread) {
  physproc_t* physics = world_proc_physics(world);
  if (!physics) return nullptr;
  const cd_contact_t* hit = physproc_cast(*physics, start, end, filter, nullptr, 0, 0);
  if (!hit) return nullptr;
  // The cast's contact lives only until the next cast.
  cd_contact_t contact = *hit;
  if (spread <= 0.0f) return decal_placement_apply(world, contact, script, params, keep);
  // These indices describe the geom the cast struck, and the contact is about to be lent to other
  // geoms.
  contact.part = contact.item = 0xFFFFFFFFu;
  // A spread of 2 round (10, 0, 5) searches from (8, -2, 3) to (12, 2, 7), and each geom found
  // gets its own placement. The result is that of the last one, or null when the box holds none.
  const float lo[3] = {contact.point[0] - spread, contact.point[1] - spread, contact.point[2] - spread};
  const float hi[3] = {contact.point[0] + spread, contact.point[1] + spread, contact.point[2] + spread};
  std::vector<cd_geo_t*> geoms;
  physproc_query_box(*physics, lo, hi, geoms, filter);
  c_item_t* last = nullptr;
  for (cd_geo_t* g : geoms) {
    contact.geom = g;
    last = decal_placement_apply(world, contact, script, params, keep);
  }
  return last;
}

c_item_t* decal_placement_find(entity_proc_t* world, const char* script) {
  // A lookup spawns nothing and adds no reference.
  if (!state || !world || !script) return nullptr;
  auto it = state->cache.find(cache_key(world, script));
  return it == state->cache.end() ? nullptr : it->second;
}

int decal_placement_users() { return users; }
size_t decal_placement_cache_size() { return state ? state->cache.size() : 0; }
// This counts queued entries, one for each piece laid, so a single decal can count several times.
size_t decal_placement_class_size(int type_class) {
  return state && type_class >= 0 && type_class < class_count ? state->lists[static_cast<size_t>(type_class)].size()
                                                               : 0;
}
