/*
 * Answers box queries over a sectored collision map by loading the grid sectors near the box and
 * joining their trees under one small combined tree. aabb_tree_load has to read an index first;
 * get_root_for_box then turns the box into a key range and reuses a record that covers it, or has
 * aabb_tree_build_range make one. Records and single-sector mode share the entries of table_
 * through use counts, so a sector stays pinned until its last user lets go. Handles come back
 * through release_root, and tidy drops idle records later and refits the rest.
 */
#include "world/aabb_tree_geo.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/item.h"
#include "vx/vfs.h"
#include "world/sector_files.h"

namespace {

uint64_t now() { return vxapi::tmr_read(); }

bool inside(const aabb_node_t* node, const aabb_tree_record_t& r) {
  const auto d = reinterpret_cast<const uint8_t*>(node) - static_cast<const uint8_t*>(r.block);
  return d >= 0 && static_cast<uint64_t>(d) < r.block_size;
}

}  // namespace

aabb_tree_geo_t::aabb_tree_geo_t() { bounds5_reset(local_box_); }

aabb_tree_geo_t::~aabb_tree_geo_t() { aabb_tree_unload_all(); }

std::array<int32_t, 3> aabb_tree_geo_t::aabb_sector_key(const float* p) const {
  std::array<int32_t, 3> key{};
  for (int a = 0; a < 3; ++a) {
    // Far points are held where the whole-number arithmetic stays exact.
    const double v = std::clamp(static_cast<double>(p[a]), -1e12, 1e12);
    // Integer division cuts toward zero. With origin 5000 and size 1000, 1234.5 floors to 1234 and
    // gives 6234 / 1000 = key 6; sums from -999 to 999 share key 0.
    const int64_t k = (static_cast<int64_t>(std::floor(v)) + origin_[a]) / size_;
    key[a] = static_cast<int32_t>(std::clamp<int64_t>(k, INT32_MIN, INT32_MAX));
  }
  return key;
}

void aabb_tree_geo_t::aabb_tree_load(const char* directory) {
  aabb_tree_unload_all();
  const std::string dir = directory ? directory : "";
  const std::string name = dir + "/aabb.dat";
  float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  vfs_stat_t st{};
  if (vxapi::vfs_stat(name.c_str(), &st) && !(st.mode & VFS_S_IFDIR)) {
    c_item_t* item = vxapi::mm_precache(name.c_str());
    if (void* data = citem_acquire(item)) {
      aabb_index_t index;
      std::string why;
      if (aabb_index_parse({static_cast<const uint8_t*>(data), item->size}, &index, &why)) {
        std::copy_n(index.corner_a, 3, a);
        std::copy_n(index.corner_b, 3, b);
        for (int k = 0; k < 3; ++k) origin_[k] = static_cast<int32_t>(std::floor(index.origin[k]));
        size_ = static_cast<int32_t>(std::floor(index.size + 0.5f));
        // Records keep pointers to the entries of table_, so it is filled here once and does not
        // grow again until the next load.
        table_.reserve(index.keys.size());
        for (const auto& key : index.keys)
          // A key listed twice names one sector.
          if (by_key_.emplace(pack(key), table_.size()).second) {
            aabb_sector_entry_t e;
            e.file_name = btr_file_name(dir, key);
            e.key = key;
            table_.push_back(std::move(e));
          }
        single_sector_ = table_.size() == 1;
        // The one sector stays loaded while the geometry is.
        if (single_sector_) use_sector(&table_[0]);
        not_loaded_ = false;
      } else {
        log_error("'%s': %s", name.c_str(), why.c_str());
      }
      citem_release(item);
    }
    if (item) vxapi::ci_dec_refs(item);
  }
  // After a failed load both corners are still 0, which leaves a point box and a sphere of radius
  // 1.
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(a[k], b[k]);
    hi[k] = std::max(a[k], b[k]);
  }
  local_box_.min[0] = lo[0], local_box_.min[1] = lo[1], local_box_.min[2] = lo[2];
  local_box_.max[0] = hi[0], local_box_.max[1] = hi[1], local_box_.max[2] = hi[2];
  // Axes 3 and 4 are (x + z) / 2 and (x - z) / 2, so the least difference pairs the low x with the
  // high z. For x 0..10 and z 2..4 they span 1..7 and -2..4.
  local_box_.min[3] = (lo[0] + lo[2]) * 0.5f, local_box_.max[3] = (hi[0] + hi[2]) * 0.5f;
  local_box_.min[4] = (lo[0] - hi[2]) * 0.5f, local_box_.max[4] = (hi[0] - lo[2]) * 0.5f;
  float r2 = 0;
  for (int k = 0; k < 3; ++k) {
    sphere_[k] = (a[k] + b[k]) * 0.5f;
    r2 += (sphere_[k] - a[k]) * (sphere_[k] - a[k]);
  }
  sphere_[3] = std::sqrt(r2) + 1.0f;
}

// Records go first because releasing them reaches into table_, which must still be filled.
void aabb_tree_geo_t::aabb_tree_unload_all() {
  for (aabb_tree_record_t& r : records_) aabb_tree_unload_record(&r);
  records_.clear();
  // Takes back the extra use from loading. If that load failed, the count is already 0 and nothing
  // is pinned, so the call changes nothing.
  if (single_sector_ && !table_.empty()) release_sector(&table_[0]);
  table_.clear();
  by_key_.clear();
  not_loaded_ = true;
  single_sector_ = false;
}

// The use is counted before loading so that release_sector can undo a failure. However many users
// there are, the entry holds one item reference and one pin.
bool aabb_tree_geo_t::use_sector(aabb_sector_entry_t* e) {
  ++e->use_count;
  if (!e->item) e->item = vxapi::mm_precache(e->file_name.c_str());
  if (!e->pinned && e->item && citem_acquire(e->item)) e->pinned = true;
  if (e->pinned) return true;
  // The loader said why; the sector is left out of this build.
  release_sector(e);
  return false;
}

// Only the last user gets past the first line. The pin ends before the reference is dropped, and
// refit is cleared so that the next load is refitted again.
void aabb_tree_geo_t::release_sector(aabb_sector_entry_t* e) {
  if (e->use_count && --e->use_count) return;
  if (e->pinned) citem_release(e->item);
  if (e->item) vxapi::ci_dec_refs(e->item);
  e->pinned = false;
  e->item = nullptr;
  e->refit = false;
}

// The item word is an index into sector_roots_, so this works only while aabb_tree_build_range has
// that list filled. It must take the same size that sector_leaf_size reports.
aabb_node_t* aabb_tree_geo_t::sector_leaf_writer(const aabb_work_node_t*, void* context, aabb_builder_t* builder) {
  auto* self = static_cast<aabb_tree_geo_t*>(context);
  const auto items = builder->range();
  auto* node = static_cast<aabb_node_t*>(builder->take(sizeof(bounds5_t)));
  if (!node || items.size() != 1 || items[0]->item >= self->sector_roots_.size()) return nullptr;
  // The sector's root lies in its own block: the combined tree reaches it through this node.
  aabb_set_external(node, self->sector_roots_[items[0]->item]);
  return node;
}

uint32_t aabb_tree_geo_t::sector_leaf_size(const aabb_work_node_t* leaf, void*) {
  return leaf->count ? sizeof(bounds5_t) : 0;
}

aabb_tree_record_t* aabb_tree_geo_t::aabb_tree_build_range(const int32_t* lo, const int32_t* hi) {
  const float top[3] = {local_box_.max[0], local_box_.max[1], -local_box_.min[2]};
  // Keys use negated z, so the highest z key comes from the smallest local z.
  std::array<int32_t, 3> limit = aabb_sector_key(top);
  records_.emplace_front();
  aabb_tree_record_t& r = records_.front();
  std::copy_n(lo, 3, r.key_lo);
  std::copy_n(hi, 3, r.key_hi);
  builder_.set_params(this, 0.0f, 1, sector_leaf_writer, sector_leaf_size, nullptr);

  // A range from 0 or below to at least one past the top key on each axis takes the whole table in
  // file order, without key tests. With a top key of 6, hi must be 7; the 64-bit sum keeps
  // INT32_MAX + 1 from overflowing.
  bool whole = true;
  for (int a = 0; a < 3; ++a)
    if (lo[a] > 0 || int64_t(hi[a]) < int64_t(limit[a]) + 1) whole = false;
  std::vector<aabb_sector_entry_t*> chosen;
  for (aabb_sector_entry_t& e : table_) {
    bool in = true;
    for (int a = 0; a < 3; ++a) in = in && e.key[a] >= lo[a] && e.key[a] <= hi[a];
    if (whole || in) chosen.push_back(&e);
  }
  // The keys of a range in grid order, x outermost, z innermost; however
  // wide the range, only the sectors that exist are visited.
  if (!whole)
    std::sort(chosen.begin(), chosen.end(), [](const aabb_sector_entry_t* x, const aabb_sector_entry_t* y) {
      return x->key < y->key;
    });

  sector_roots_.clear();
  for (aabb_sector_entry_t* e : chosen) {
    if (!use_sector(e)) continue;
    auto* root = static_cast<aabb_node_t*>(e->item->data);
    aabb_build_item_t* it = builder_.add_item();
    // The index must equal the position at which this root is appended below; skipped sectors use
    // up no index.
    it->item = static_cast<uint32_t>(sector_roots_.size());
    for (int a = 0; a < 3; ++a) {
      it->minimum[a] = root->box.min[a];
      it->maximum[a] = root->box.max[a];
      it->centre[a] = (root->box.min[a] + root->box.max[a]) * 0.5f;
    }
    sector_roots_.push_back(root);
    r.sectors.push_back(e);
  }
  aabb_node_t* root = builder_.build(&r.block_size, &r.block);
  sector_roots_.clear();
  // The sectors taken so far have to be released before the record disappears. No empty record is
  // kept, so the same query tries again next time.
  if (!root) {
    aabb_tree_unload_record(&r);
    records_.pop_front();
    return nullptr;
  }
  // With a single joined sector the block's root is itself an external node, so the root handed
  // out lies in the sector's data while the block still belongs to the record.
  r.root = aabb_resolve(root);
  r.use_count = 1;
  r.last_use = now();
  r.refitted = false;
  return &r;
}

aabb_node_t* aabb_tree_geo_t::get_root_for_box(void** handle, const float* lo, const float* hi) {
  *handle = nullptr;
  if (not_loaded_) return nullptr;
  float clo[3], chi[3];
  for (int a = 0; a < 3; ++a) {
    // Written so that a box with a NaN corner meets nothing.
    if (!(lo[a] <= local_box_.max[a]) || !(hi[a] >= local_box_.min[a])) return nullptr;
    clo[a] = std::max(lo[a], local_box_.min[a]);
    chi[a] = std::min(hi[a], local_box_.max[a]);
  }
  // Negating z swaps the order of its ends, which is why the keys are sorted again below.
  clo[2] = -clo[2];
  chi[2] = -chi[2];
  const std::array<int32_t, 3> ka = aabb_sector_key(clo), kb = aabb_sector_key(chi);
  int32_t klo[3], khi[3];
  for (int a = 0; a < 3; ++a) {
    const int32_t l = std::min(ka[a], kb[a]), h = std::max(ka[a], kb[a]);
    // Keys 3..4 widen to 2..5. The low end stops at 0, and the high end stays at INT32_MAX instead
    // of wrapping.
    klo[a] = l <= 1 ? 0 : l - 1;
    khi[a] = h == INT32_MAX ? h : h + 1;
  }
  // A record serves the query if its range contains the widened one: keys 0..7 answer 2..5. The
  // list keeps records at fixed addresses, so a handle survives changes to the others.
  for (aabb_tree_record_t& r : records_) {
    bool covers = true;
    for (int a = 0; a < 3; ++a) covers = covers && r.key_lo[a] <= klo[a] && r.key_hi[a] >= khi[a];
    if (!covers) continue;
    ++r.use_count;
    r.last_use = now();
    *handle = &r;
    return r.root;
  }
  aabb_tree_record_t* r = aabb_tree_build_range(klo, khi);
  *handle = r;
  return r ? r->root : nullptr;
}

aabb_node_t* aabb_tree_geo_t::get_root(void** handle) {
  if (handle) *handle = nullptr;
  return nullptr;
}

// The handle is only compared with the live records, not dereferenced. last_use is not renewed
// here, so expiry counts from when the root was last handed out.
void aabb_tree_geo_t::release_root(void* handle) {
  if (not_loaded_ || !handle) return;
  for (aabb_tree_record_t& r : records_)
    if (&r == handle) {
      if (r.use_count) --r.use_count;
      return;
    }
}

void aabb_tree_geo_t::set_rotation(const float*) { log_message("WARNING: map_e collision data rotation not supported"); }

void aabb_tree_geo_t::get_bounding_sphere(float* sphere) { std::copy_n(sphere_, 4, sphere); }

void aabb_tree_geo_t::tidy() {
  // One refit that stops ends refitting for this pass, but the loop goes on so that later records
  // can still expire. The stopped record stays unrefitted and gets another turn in the next pass.
  bool go_on = true;
  for (auto it = records_.begin(); it != records_.end();) {
    if (expiry_on && it->use_count == 0 && static_cast<double>(now()) > static_cast<double>(it->last_use) + expiry) {
      aabb_tree_unload_record(&*it);
      it = records_.erase(it);
      continue;
    }
    if (go_on && !it->refitted) {
      go_on = aabb_tree_refit_record(&*it);
      it->refitted = go_on;
    }
    ++it;
  }
}

bool aabb_tree_geo_t::aabb_tree_refit_record(aabb_tree_record_t* r) {
  for (aabb_sector_entry_t* e : r->sectors) {
    if (e->refit) continue;
    // Every sector of a record is pinned while the record lives.
    if (!e->pinned) continue;
    const bool done = refit_node(static_cast<aabb_node_t*>(e->item->data));
    e->refit = true;
    if (!done) return false;
  }
  // The combined boxes derive from the sector roots, so they come after the sectors. The walk
  // starts at the block, since r->root may already point into a sector.
  if (r->block) refit_combined(static_cast<aabb_node_t*>(r->block), *r);
  return true;
}

void aabb_tree_geo_t::refit_combined(aabb_node_t* node, const aabb_tree_record_t& r) {
  if (!inside(node, r)) return;
  // Only the bounds are copied; the links hold the target's address and must stay.
  if (aabb_is_external(node)) {
    const bounds5_t target = aabb_resolve(node)->box;
    std::copy_n(target.min, 5, node->box.min);
    std::copy_n(target.max, 5, node->box.max);
    return;
  }
  if (aabb_is_leaf(node)) return;
  auto* base = reinterpret_cast<uint8_t*>(node);
  // The links are followed by hand because aabb_lower would step through an external child into
  // the sector and leave that child's own box stale.
  refit_combined(reinterpret_cast<aabb_node_t*>(base + node->box.link0), r);
  refit_combined(reinterpret_cast<aabb_node_t*>(base + node->box.link1), r);
  const aabb_node_t* lo = aabb_lower(node);
  const aabb_node_t* up = aabb_upper(node);
  for (int k = 0; k < 5; ++k) {
    node->box.min[k] = std::min(lo->box.min[k], up->box.min[k]);
    node->box.max[k] = std::max(lo->box.max[k], up->box.max[k]);
  }
}

// The block's external nodes point into sector data, so the tree must not be walked once its
// sectors are released here.
void aabb_tree_geo_t::aabb_tree_unload_record(aabb_tree_record_t* r) {
  for (aabb_sector_entry_t* e : r->sectors) release_sector(e);
  r->sectors.clear();
  if (r->block) vxapi::mem_sys_free(r->block);
  r->block = nullptr;
  r->root = nullptr;
  r->block_size = 0;
}
