/*
 * Files geoms for lookup and answers box queries and segment casts against them. A geom goes into
 * the spatial hash or, when its box is empty, into a list that queries walk in full. For a cast,
 * sweep gathers filtered candidates, cast_geom intersects them one by one, and collect_contacts
 * builds the sorted list that a blocking hit cuts short. Filters are caller code and may query
 * again, so working state is kept per nesting depth. Geoms are held as plain pointers and must be
 * removed before they are destroyed.
 */
#include "world/physproc.h"

#include <algorithm>
#include <cmath>

#include "base/engine_api.h"
#include "vx/matter.h"
#include "world/cd_geo.h"

namespace {

inline float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float dist_sq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot(d, d);
}

int32_t all_blocking(void*, int, cd_geo_t*) { return PHYSPROC_BLOCKING; }

// Registered by the first process; nothing in the module reads it.
cvar_t p_verbose = {"p_verbose", "", CVAR_TEXT, 0, 0, nullptr, nullptr, nullptr, false};

// Point and distance are left out, so a new hit on the same primitive counts as the same contact
// and replaces the old one.
bool same_key(const cd_contact_t& a, const cd_contact_t& b) {
  return a.reserved == b.reserved && a.geom == b.geom && a.part == b.part && a.item == b.item;
}

template <class T>
bool holds(const std::vector<T*>& v, const T* p) {
  return std::find(v.begin(), v.end(), p) != v.end();
}

// A scratch vector per nesting depth: a filter may query again.
struct scratch_use_t {
  std::vector<void*>& v;
  size_t& depth;
  // The pool stores pointers to vectors, so v stays valid when a nested query makes the pool grow.
  // The depth rises only once this level's vector is picked.
  scratch_use_t(std::vector<std::unique_ptr<std::vector<void*>>>& pool, size_t& d) : v(get(pool, d)), depth(d) {
    ++depth;
  }
  ~scratch_use_t() { --depth; }
  static std::vector<void*>& get(std::vector<std::unique_ptr<std::vector<void*>>>& pool, size_t d) {
    while (pool.size() <= d) pool.push_back(std::make_unique<std::vector<void*>>());
    pool[d]->clear();
    return *pool[d];
  }
};

}  // namespace

void contact_reset(cd_contact_t& c) {
  c.reserved = 0;
  c.geom = nullptr;
  c.point[0] = c.point[1] = c.point[2] = 0.0f;
  c.orientation[0] = 1.0f;
  c.orientation[1] = c.orientation[2] = c.orientation[3] = 0.0f;
  c.direction[0] = 0.0f;
  c.direction[1] = 1.0f;
  c.direction[2] = 0.0f;
  c.part = CD_NO_ITEM;
  c.item = CD_NO_ITEM;
  c.stored = 0;
  c.distance = 0.0f;
}

void contact_list_insert(contact_list_t& list, const cd_contact_t& contact, contact_insert_mode_t mode, float epsilon) {
  std::vector<cd_contact_t>& e = list.entries;
  // Entries up to epsilon farther stay in front of the appended contact: with 4, 9.05 and 12
  // stored, a contact at 9 and epsilon 0.1 drops only 12, giving 4, 9.05, 9. Epsilon is in squared
  // units, like distance.
  if (mode == CONTACT_APPEND)
    while (!e.empty() && e.back().distance > contact.distance + epsilon) e.pop_back();
  auto same = std::find_if(e.begin(), e.end(), [&](const cd_contact_t& c) { return same_key(c, contact); });
  if (same != e.end()) e.erase(same);
  // The position is taken after the erase, which invalidates end.
  auto at = e.end();
  if (mode == CONTACT_SORTED)
    at = std::find_if(e.begin(), e.end(), [&](const cd_contact_t& c) { return c.distance > contact.distance; });
  at = e.insert(at, contact);
  at->stored = 0;
}

// Works on squared lengths to avoid a root. With a at the origin, b at (10, 0, 0) and a unit
// sphere at (3, 1, 0), ca2 is 10, p is 30 and along is 900 / 100 = 9; the squared gap 10 - 9 = 1
// does not exceed r2, so touching counts. A sphere behind a fails at p < 0, and one past b is
// measured from b itself.
bool sphere_segment_test(const float* sphere, const float* a, const float* b, float extra) {
  const float r = extra + sphere[3];
  const float r2 = r * r;
  const float ca[3] = {sphere[0] - a[0], sphere[1] - a[1], sphere[2] - a[2]};
  const float ca2 = dot(ca, ca);
  if (ca2 <= r2) return true;
  const float s[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float p = dot(ca, s);
  if (p < 0.0f) return false;
  const float s2 = dot(s, s);
  // A segment without length that starts outside the sphere misses it; this also keeps the
  // division below from dividing by zero.
  if (s2 <= 0.0f) return false;
  const float along = p * p / s2;
  if (along >= s2) return dist_sq(sphere, b) < r2;
  return ca2 - along <= r2;
}

physproc_t::physproc_t() : default_filter_{all_blocking, nullptr}, hash_(200.0f, 8.0f, 4, 3.0f) {
  levels_.push_back(std::make_unique<level_t>());
  matter_db_request();
  if (!vxapi::cvar_get(p_verbose.name)) vxapi::_cvar_register_variable(&p_verbose, 0);
}

physproc_t::~physproc_t() {
  unbounded_.clear();
  bounded_.clear();
  hash_.clear();
  matter_db_release();
}

// While a filter runs, depth_ is already one past the cast that called it. That level may not
// exist yet, and then the shared empty list is returned.
const contact_list_t& physproc_t::results() const {
  static const contact_list_t none;
  return depth_ < levels_.size() ? levels_[depth_]->results : none;
}

// Levels sit behind pointers so that an outer cast's reference survives when a nested cast appends
// a level.
physproc_t::level_t& physproc_t::level(size_t depth) {
  while (levels_.size() <= depth) levels_.push_back(std::make_unique<level_t>());
  return *levels_[depth];
}

int32_t physproc_t::filter_result(const physproc_filter_t* filter, cd_geo_t* geom) const {
  const physproc_filter_t* f = filter && filter->function ? filter : &default_filter_;
  return f->function(f->context, 0, geom);
}

void physproc_insert(physproc_t& proc, cd_geo_t* geom) {
  if (!geom) return;
  // A second insert would leave the lists and the hash disagreeing.
  if (holds(proc.bounded_, geom) || holds(proc.unbounded_, geom)) {
    vxapi::error("trying to insert geom already inserted into physproc (%p '%s')", static_cast<void*>(geom),
                 geom->name);
    return;
  }
  bounds5_t box = geom->get_local_box();
  const float* p = geom->position;
  for (int i = 0; i < 3; ++i) {
    box.min[i] += p[i];
    box.max[i] += p[i];
  }
  // The last two axes are (x + z) / 2 and (x - z) / 2, so a position of (10, 0, 4) moves them by 7
  // and 3.
  box.min[3] += (p[0] + p[2]) * 0.5f;
  box.max[3] += (p[0] + p[2]) * 0.5f;
  box.min[4] += (p[0] - p[2]) * 0.5f;
  box.max[4] += (p[0] - p[2]) * 0.5f;
  // Both bounds got the same offset, so an inverted local box is still inverted here. The x axis
  // alone decides.
  if (box.min[0] <= box.max[0]) {
    proc.hash_.insert(geom, box.min, box.max);
    proc.bounded_.push_back(geom);
  } else {
    proc.unbounded_.push_back(geom);
  }
}

void physproc_remove(physproc_t& proc, cd_geo_t* geom) {
  auto b = std::find(proc.bounded_.begin(), proc.bounded_.end(), geom);
  if (b != proc.bounded_.end()) {
    proc.bounded_.erase(b);
    proc.hash_.remove(geom);
    return;
  }
  auto u = std::find(proc.unbounded_.begin(), proc.unbounded_.end(), geom);
  if (u != proc.unbounded_.end()) {
    proc.unbounded_.erase(u);
    return;
  }
  // An unknown pointer is compared and printed but not dereferenced, hence no name.
  vxapi::error("trying to remove geom not inserted into physproc (%p '%s')", static_cast<void*>(geom), "??");
}

bool physproc_query_box(physproc_t& proc, const float* a, const float* b, std::vector<cd_geo_t*>& out,
                        const physproc_filter_t* filter) {
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(a[i], b[i]);
    hi[i] = std::max(a[i], b[i]);
  }
  scratch_use_t use(proc.box_scratch_, proc.box_depth_);
  proc.hash_.query(lo, hi, use.v);
  for (void* c : use.v) {
    auto* geom = static_cast<cd_geo_t*>(c);
    if (proc.filter_result(filter, geom) == PHYSPROC_SKIP) continue;
    float s[4];
    geom->get_bounding_sphere(s);
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      // Each axis is tested alone, so the result is conservative: for a box from 0 to 10 and
      // radius 2, a centre at 11.5 on all three axes passes although the corner is about 2.6 away.
      const float centre = geom->position[i] + s[i];
      if (centre < lo[i] - s[3] || centre > hi[i] + s[3]) inside = false;
    }
    if (inside) out.push_back(geom);
  }
  for (size_t i = proc.unbounded_.size(); i-- > 0;) {
    // A filter may remove geoms, so the size is read again: if the list shrinks from 5 to 2 while
    // i is 4, indices 3 and 2 are passed over instead of read past the end.
    if (i >= proc.unbounded_.size()) continue;
    cd_geo_t* geom = proc.unbounded_[i];
    if (proc.filter_result(filter, geom) != PHYSPROC_SKIP) out.push_back(geom);
  }
  return !out.empty();
}

cd_contact_t* physproc_cast(physproc_t& proc, const float* start, const float* end, const physproc_filter_t* filter,
                            const uint16_t* codes, int count, uint32_t flags) {
  // Each nesting depth has its own lists, so a filter that casts leaves its
  // caller's results whole.
  physproc_t::level_t& lv = proc.level(proc.depth_);
  // Raised before any filter runs, so that a nested cast takes the next level instead of clearing
  // this one.
  ++proc.depth_;
  lv.filter = filter && filter->function ? filter : &proc.default_filter_;
  lv.flags = flags;
  lv.results.clear();
  lv.pairs.clear();
  lv.local.clear();
  proc.collect_contacts(lv, start, end, codes ? codes : nullptr, codes ? count : 0);
  for (const cd_contact_t& c : lv.local.entries) {
    const bool seen = std::any_of(lv.results.entries.begin(), lv.results.entries.end(), [&](const cd_contact_t& r) {
      return r.geom == c.geom && r.part == c.part && r.item == c.item;
    });
    if (!seen) lv.results.entries.push_back(c);
  }
  // Points into this level's results, which is why they are kept while pairs and local are
  // emptied.
  cd_contact_t* result = lv.results.empty() ? nullptr : &lv.results.entries.back();
  --proc.depth_;
  lv.pairs.clear();
  lv.local.clear();
  return result;
}

// Pairs come in no distance order, so limit shrinks to each nearer blocking hit and the final
// append drops pass-through contacts recorded earlier but lying beyond it. With pass-through hits
// at 4 and 25 and a blocking one at 16, the list ends as 4, 16.
void physproc_t::collect_contacts(level_t& lv, const float* a, const float* b, const uint16_t* codes, int count) {
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float len2 = dot(d, d);
  float limit = len2 + 5.0f;
  lv.local.clear();
  // A segment of about 0.001 or shorter has no usable direction; it yields no contacts and calls
  // no filter.
  if (len2 <= 1e-6f) return;
  const float inv = 1.0f / std::sqrt(len2);
  const float dir[3] = {d[0] * inv, d[1] * inv, d[2] * inv};
  sweep(lv, a, b);
  bool have_best = false;
  cd_contact_t best;
  contact_reset(best);
  for (const pair_t& pr : lv.pairs) {
    float hit[3];
    uint32_t item = CD_NO_ITEM;
    if (!cast_geom(lv, pr.geom, a, b, codes, count, hit, &item)) continue;
    const float dist = dist_sq(a, hit);
    if (dist > limit) continue;
    cd_contact_t c;
    contact_reset(c);
    c.geom = pr.geom;
    std::copy(hit, hit + 3, c.point);
    std::copy(dir, dir + 3, c.direction);
    c.part = CD_NO_ITEM;
    c.item = item;
    c.distance = dist;
    if (pr.result == PHYSPROC_BLOCKING) {
      best = c;
      have_best = true;
      limit = dist;
    } else {
      contact_list_insert(lv.local, c, CONTACT_SORTED, 0.0f);
    }
  }
  // The nearest blocking contact ends the list.
  if (have_best) contact_list_insert(lv.local, best, CONTACT_APPEND, 0.1f);
  lv.pairs.clear();
}

void physproc_t::sweep(level_t& lv, const float* a, const float* b) {
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(a[i], b[i]);
    hi[i] = std::max(a[i], b[i]);
  }
  lv.candidates.clear();
  hash_.query(lo, hi, lv.candidates);
  for (void* c : lv.candidates) {
    auto* geom = static_cast<cd_geo_t*>(c);
    // The answer is stored with the pair, so the filter is asked once per listed geom and
    // collect_contacts reuses it.
    const int32_t r = filter_result(lv.filter, geom);
    if (r == PHYSPROC_SKIP) continue;
    float s[4];
    geom->get_bounding_sphere(s);
    const float* p = geom->position;
    // The bounding sphere is relative to the geom's position, so the segment is moved there
    // instead.
    const float la[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
    const float lb[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
    if (sphere_segment_test(s, la, lb, 0.0f)) lv.pairs.push_back({geom, r});
  }
  for (size_t i = unbounded_.size(); i-- > 0;) {
    if (i >= unbounded_.size()) continue;
    cd_geo_t* geom = unbounded_[i];
    const int32_t r = filter_result(lv.filter, geom);
    if (r != PHYSPROC_SKIP) lv.pairs.push_back({geom, r});
  }
}

// Finds the nearest primitive that no skip code rejects; hit and item are written only on success.
// Surface and plane data are requested only when the codes need them.
bool physproc_t::cast_geom(level_t& lv, cd_geo_t* geom, const float* a, const float* b, const uint16_t* codes,
                           int count, float* hit, uint32_t* item) {
  uint32_t requests = 0;
  if (count > 0) {
    requests = CD_REQ_SURFACE;
    for (int i = 0; i < count; ++i)
      if (codes[i] == PHYSPROC_SKIP_BACK || codes[i] == PHYSPROC_SKIP_FRONT) requests |= CD_REQ_PLANE;
  }
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  // 2 lies beyond the segment's end at 1, so it doubles as the mark for no hit.
  float best_t = 2.0f;
  uint32_t best_item = CD_NO_ITEM;
  cd_query_t& q = lv.query;
  if (q.begin_segment(geom, a, b, nullptr, lv.flags)) {
    cd_item_rec_t rec{};
    float t = 0.0f;
    for (;;) {
      rec.requests = requests;
      if (!q.next(&rec, &t)) break;
      bool rejected = false;
      for (int i = 0; i < count && !rejected; ++i) {
        // For a cast straight down, d = (0, -10, 0), a floor normal (0, 1, 0) gives -10: the front
        // code rejects it and the back code keeps it. A plane parallel to the cast gives 0 and
        // passes both.
        const float facing = dot(rec.plane, d);
        if (codes[i] == PHYSPROC_SKIP_BACK && facing > 0.0f) rejected = true;
        if (codes[i] == PHYSPROC_SKIP_FRONT && facing < 0.0f) rejected = true;
        if (codes[i] == rec.surface_code) rejected = true;
      }
      if (!rejected && t < best_t) {
        best_t = t;
        best_item = rec.item;
      }
    }
  }
  q.reset();
  if (best_t > 1.0f) return false;
  for (int i = 0; i < 3; ++i) hit[i] = a[i] + d[i] * best_t;
  *item = best_item;
  return true;
}
