// The decal placement manager: spawns a decal script once per world as a
// decal entity and reuses it, casts through the world's collision process
// for each placement, and bounds the pieces of each decal type class by
// taking the oldest removable ones first. Module-wide, alive while it has
// users (decal entities and running placers).
#pragma once

#include <cstddef>
#include <cstdint>

class entity_proc_t;
struct c_item_t;
struct cd_contact_t;
struct decal_params_t;
struct physproc_filter_t;

// One more user; the first sets every class limit to limit when it is 1 or
// more, else 0, and empties the class lists.
void decal_placement_acquire(int limit);
// One user fewer; the last expires every cached decal and ends the state.
void decal_placement_release();
void decal_placement_expire_all();
void decal_placement_set_limit(int type_class, uint32_t limit);
// Takes every entry of the decal's item off its class list; with drop also
// out of the cache, whose reference goes with it.
void decal_placement_forget(c_item_t* item, bool drop);
// Lays a piece of the script's decal at the contact: the world's decal of
// that script (spawned on first use), after trimming its class. The decal's
// item (also when nothing was laid), or null when the script cannot make a
// decal.
c_item_t* decal_placement_apply(entity_proc_t* world, const cd_contact_t& contact, const char* script,
                                const decal_params_t* params, bool keep);
// Casts start -> end in the world and applies at the contact, or, with a
// positive spread, at every geom within spread of it (the last result).
// Null when the cast meets nothing.
c_item_t* decal_place(entity_proc_t* world, const float* start, const float* end, const physproc_filter_t* filter,
                      const char* script, const decal_params_t* params, bool keep, float spread);

// The world's cached decal of the script, or null.
c_item_t* decal_placement_find(entity_proc_t* world, const char* script);

// What the state holds, for tests and diagnostics.
int decal_placement_users();
size_t decal_placement_cache_size();
size_t decal_placement_class_size(int type_class);
