// The collision query service of one world: static geoms in a spatial hash
// (plus the unbounded ones, which take part in every query), box queries and
// segment casts that answer with contacts sorted by distance.
//
// This is the query machinery only; the world's entity process holds one and
// hands it to its entities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vx/spatialhash.h"
#include "world/geo_query.h"

class cd_geo_t;

// Decides how a cast or a box query treats a geom: 0 skips it, 2 makes it
// blocking (its nearest hit ends the cast), anything else pass-through (its
// hits are recorded but do not end the cast). The second argument is 0.
struct physproc_filter_t {
  int32_t (*function)(void* context, int zero, cd_geo_t* geom);
  void* context;
};

inline constexpr int32_t PHYSPROC_SKIP = 0;
inline constexpr int32_t PHYSPROC_BLOCKING = 2;

// Skip codes of a cast beyond the surface codes they otherwise name.
inline constexpr uint16_t PHYSPROC_SKIP_BACK = 0xFFFF;   // hits whose plane normal points along the cast
inline constexpr uint16_t PHYSPROC_SKIP_FRONT = 0xFFFE;  // hits whose plane normal points against it

inline constexpr uint32_t CD_NO_ITEM = 0xFFFFFF;

// One contact of a cast.
struct cd_contact_t {
  uint32_t reserved;
  cd_geo_t* geom;
  float point[3];        // world
  float orientation[4];  // (1, 0, 0, 0) from a cast
  float direction[3];    // the cast's unit direction
  uint32_t part;         // CD_NO_ITEM from a cast; receivers may overwrite it
  uint32_t item;         // the item word of the primitive hit
  uint8_t stored;
  float distance;  // squared distance from the cast's start; the sort key
};

void contact_reset(cd_contact_t& contact);

// Contacts in ascending distance, at most one per (reserved, geom, part, item).
struct contact_list_t {
  std::vector<cd_contact_t> entries;

  bool empty() const { return entries.empty(); }
  size_t size() const { return entries.size(); }
  const cd_contact_t& operator[](size_t i) const { return entries[i]; }
  void clear() { entries.clear(); }
};

enum contact_insert_mode_t : int {
  CONTACT_SORTED = 0,  // after every entry not farther than the contact
  CONTACT_APPEND = 1,  // at the end, after dropping the entries farther than distance + epsilon
};

// Inserts a copy of contact; an entry with the same key is replaced.
void contact_list_insert(contact_list_t& list, const cd_contact_t& contact, contact_insert_mode_t mode, float epsilon);

// Whether the segment a -> b meets the sphere (centre, radius) grown by extra.
bool sphere_segment_test(const float* sphere, const float* a, const float* b, float extra);

class physproc_t {
 public:
  // Holds the surface matter database while it lives; registers the
  // console variable "p_verbose" when the console lacks it.
  physproc_t();
  ~physproc_t();
  physproc_t(const physproc_t&) = delete;
  physproc_t& operator=(const physproc_t&) = delete;

  // The result list of the latest cast at the current nesting depth: a cast
  // made inside a filter has its own list and leaves its caller's alone.
  const contact_list_t& results() const;
  size_t geom_count() const { return bounded_.size() + unbounded_.size(); }

 private:
  struct pair_t {
    cd_geo_t* geom;
    int32_t result;
  };
  // The state of one cast in progress; one per nesting depth, kept for reuse.
  struct level_t {
    const physproc_filter_t* filter = nullptr;
    uint32_t flags = 0;
    contact_list_t results;
    contact_list_t local;
    std::vector<pair_t> pairs;
    std::vector<void*> candidates;
    cd_query_t query;
  };

  friend void physproc_insert(physproc_t& proc, cd_geo_t* geom);
  friend void physproc_remove(physproc_t& proc, cd_geo_t* geom);
  friend bool physproc_query_box(physproc_t& proc, const float* a, const float* b, std::vector<cd_geo_t*>& out,
                                 const physproc_filter_t* filter);
  friend cd_contact_t* physproc_cast(physproc_t& proc, const float* start, const float* end,
                                     const physproc_filter_t* filter, const uint16_t* codes, int count, uint32_t flags);

  level_t& level(size_t depth);
  int32_t filter_result(const physproc_filter_t* filter, cd_geo_t* geom) const;
  void collect_contacts(level_t& lv, const float* a, const float* b, const uint16_t* codes, int count);
  void sweep(level_t& lv, const float* a, const float* b);
  bool cast_geom(level_t& lv, cd_geo_t* geom, const float* a, const float* b, const uint16_t* codes, int count,
                 float* hit, uint32_t* item);

  physproc_filter_t default_filter_;
  spatialhash_t hash_;
  std::vector<cd_geo_t*> unbounded_;  // newest last; queries visit the newest first
  std::vector<cd_geo_t*> bounded_;
  std::vector<std::unique_ptr<level_t>> levels_;
  size_t depth_ = 0;
  std::vector<std::unique_ptr<std::vector<void*>>> box_scratch_;
  size_t box_depth_ = 0;
};

// Adds a geom: hashed by its world box, or unbounded when that box is empty.
void physproc_insert(physproc_t& proc, cd_geo_t* geom);
void physproc_remove(physproc_t& proc, cd_geo_t* geom);
// Appends every geom that may lie in the box spanned by a and b (filter null:
// every geom); true when out is not empty afterwards.
bool physproc_query_box(physproc_t& proc, const float* a, const float* b, std::vector<cd_geo_t*>& out,
                        const physproc_filter_t* filter);
// Casts start -> end. Returns the last contact of the result list (the
// nearest blocking one when a blocking geom was hit), or null. The contact
// lives until the next cast at the same nesting depth. codes: 16-bit skip
// codes; flags go to the geoms' segment tests.
cd_contact_t* physproc_cast(physproc_t& proc, const float* start, const float* end, const physproc_filter_t* filter,
                            const uint16_t* codes, int count, uint32_t flags);
