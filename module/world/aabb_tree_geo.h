// The sector collision tree: the collision geometry of a world map directory,
// whose triangles are split into sectors on a regular grid ("aabb.dat" and
// the ".btr" sectors, sector_files.h). Sectors load when a query touches
// them; the sectors around a query box are joined into one combined tree,
// kept for reuse while it is used or recent, refitted to the real items in
// the tidy pass and dropped when it has not been used for a while. What a
// sector leaf's item word means is the derived class's.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/aabb_builder.h"
#include "world/cd_geo.h"

struct c_item_t;

// One sector of "aabb.dat".
struct aabb_sector_entry_t {
  std::string file_name;
  std::array<uint16_t, 3> key{};
  c_item_t* item = nullptr;  // the sector item (one reference), null while not loaded
  bool pinned = false;       // its data is pinned while anything uses it
  uint32_t use_count = 0;    // tree records that use it, plus one in single-sector mode
  bool refit = false;        // its boxes were refitted since it loaded
};

// A combined tree over a box of sector keys.
struct aabb_tree_record_t {
  std::vector<aabb_sector_entry_t*> sectors;  // in the order they were joined
  uint64_t last_use = 0;                      // tmr_read at creation and at every reuse
  aabb_node_t* root = nullptr;
  void* block = nullptr;  // the builder's block: the combined inner nodes and a node per sector
  int32_t key_lo[3] = {0, 0, 0};
  int32_t key_hi[3] = {0, 0, 0};
  uint32_t use_count = 0;  // handles handed out and not yet released
  uint32_t block_size = 0;
  bool refitted = false;
};

class aabb_tree_geo_t : public cd_geo_t {
 public:
  aabb_tree_geo_t();
  ~aabb_tree_geo_t() override;

  // The combined tree of the sectors around the local box lo..hi (keys
  // widened by one); handle gets the record, or null.
  aabb_node_t* get_root_for_box(void** handle, const float* lo, const float* hi) override;
  // No whole tree is ever built at once: null.
  aabb_node_t* get_root(void** handle) override;
  void release_root(void* handle) override;
  void set_rotation(const float* orientation) override;
  bounds5_t get_local_box() override { return local_box_; }
  void get_bounding_sphere(float* sphere) override;

  // Drops combined trees unused for longer than the expiry, then refits the
  // others until one refit has to stop.
  virtual void tidy();
  // Recomputes the boxes of a sector subtree from its real items; false
  // when it could not finish without loading data.
  virtual bool refit_node(aabb_node_t* node) = 0;

  // Reads "aabb.dat" of the directory; without a readable one the geometry
  // stays not loaded and every query answers null.
  void aabb_tree_load(const char* directory);
  void aabb_tree_unload_all();
  // The combined tree of the sectors with keys lo..hi, or null without any.
  aabb_tree_record_t* aabb_tree_build_range(const int32_t* lo, const int32_t* hi);
  // The grid key of a point given with z negated (as the files keep it).
  std::array<int32_t, 3> aabb_sector_key(const float* p) const;
  bool aabb_tree_refit_record(aabb_tree_record_t* record);
  void aabb_tree_unload_record(aabb_tree_record_t* record);

  bool loaded() const { return !not_loaded_; }
  bool single_sector() const { return single_sector_; }
  const std::list<aabb_tree_record_t>& records() const { return records_; }
  const std::vector<aabb_sector_entry_t>& sectors() const { return table_; }

  // Microseconds of the engine clock after which an unused record is dropped.
  double expiry = 1000000.0;
  bool expiry_on = true;

 private:
  static uint64_t pack(const std::array<uint16_t, 3>& key) {
    return uint64_t(key[0]) << 32 | uint64_t(key[1]) << 16 | key[2];
  }
  // Loads and pins the sector for one more user; false (the use taken back) when it cannot load.
  bool use_sector(aabb_sector_entry_t* entry);
  void release_sector(aabb_sector_entry_t* entry);
  static aabb_node_t* sector_leaf_writer(const aabb_work_node_t* leaf, void* context, aabb_builder_t* builder);
  static uint32_t sector_leaf_size(const aabb_work_node_t* leaf, void* context);
  void refit_combined(aabb_node_t* node, const aabb_tree_record_t& record);

  // During a combined build: the root of the i-th sector taken.
  std::vector<aabb_node_t*> sector_roots_;
  bounds5_t local_box_;
  float sphere_[4] = {0, 0, 0, 0};
  bool not_loaded_ = true;
  bool single_sector_ = false;
  std::list<aabb_tree_record_t> records_;  // newest first
  std::vector<aabb_sector_entry_t> table_;  // in the order of "aabb.dat"
  std::unordered_map<uint64_t, size_t> by_key_;
  aabb_builder_t builder_{512, 128};
  int32_t origin_[3] = {0, 0, 0};
  int32_t size_ = 1;
};
