// The world map: a precompiled map directory whose meshes stream in when a
// draw or a collision query first needs them and leave once idle, drawn
// through the directory's visibility tree, with a collision object over its
// sector tree in the world's physics.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "vx/gfx.h"
#include "vx/zsm.h"
#include "world/map_files.h"
#include "world/map_items.h"
#include "world/world_entity.h"

class map_collision_geo_t;
struct r_packet_t;
struct r_proto_t;
struct vtree_sphere_t;

struct map_mesh_slot_t {
  float last_use = 0.0f;
  c_item_t* geometry = nullptr;  // "mesh%04x.gdt", pinned while loaded
  c_item_t* lightmap = nullptr;  // "lmap%04x", pinned while loaded
  std::vector<r_packet_t*> vpackets;  // one per part
  std::vector<r_packet_t*> ipackets;
  uint32_t use_count = 0;  // nesting of acquire_mesh
  uint32_t kept_mark = 0;  // the kept walk that last touched it
  bool loaded = false;
  // Its files could not load: logged once, left out of draws and queries.
  bool broken = false;
};

class map_e : public world_entity_t, public map_owner_t {
 public:
  map_e();
  ~map_e() override;

  const char* get_type() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void precache() override {}
  void draw() override { draw_visible(); }
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // Loads the mesh on first use; a slot that stays not loaded is broken.
  map_mesh_slot_t* load_mesh(uint32_t m);
  // The mesh's part table (null when it cannot load); nests with release_mesh.
  gdata_table_t* acquire_mesh(uint32_t m);
  void release_mesh(uint32_t m);
  void unload_mesh(uint32_t m);

  void draw_visible();
  void draw_cluster_node(const vtree_sphere_t* node);
  void queue_part(uint32_t p, gdata_part_t* part, c_item_t* material, r_packet_t* const* vpackets,
                  r_packet_t* const* ipackets);

  // map_owner_t: for the directory's item loaders.
  const char* map_path() const override { return path; }
  const map_mesh_list_t* mesh_list() const override { return has_list_ ? &list_ : nullptr; }
  c_item_t* mesh_geometry(uint32_t mesh) override;

  c_item_t* vtree_item() const { return reinterpret_cast<c_item_t*>(world_words[WORD_VTREE]); }
  uint32_t mesh_count() const { return list_.mesh_count; }
  const std::vector<map_mesh_entry_t>& entries() const { return list_.entries; }
  map_mesh_slot_t& slot(uint32_t m) { return slots_[m]; }
  map_collision_geo_t* collision() const { return collision_; }

  // Walks made (not replayed) by the main view: a standing camera replays the last one.
  uint32_t walks = 0;

  float idle_countdown = 10.0f;
  float last_load_time = -1.0f;
  float idle_limit = 10.0f;
  uint32_t frame_counter = 0;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // The process timer's time; 0 outside a process.
  virtual float now() const;
  virtual float frame_time() const;
  // Hands a proto to the world's queues (the caller keeps its reference).
  virtual void insert_proto(r_proto_t* proto);
  // Reads "mesh.dat"; false (with the line logged) when it cannot.
  bool read_mesh_list();
  // The model matrix of the protos queue_part makes; null: world coordinates.
  const float* proto_matrix = nullptr;

 private:
  bool in_range(uint32_t m) const { return m < slots_.size(); }
  void mark_broken(map_mesh_slot_t& s, const char* file, const char* what);
  void queue_if_visible(uint32_t p, gdata_part_t* part, const map_mesh_slot_t& s);
  void drop_vtree();
  void walk();
  // The main view's walk, kept while the camera stands within a hair of
  // where it was, the view is the same and no mesh loaded or left.
  bool kept_walk_holds() const;
  void keep_walk();
  void replay_walk();
  void drop_kept_walk();
  void touch(uint32_t m);

  map_collision_geo_t* collision_ = nullptr;
  struct kept_walk_t {
    bool valid = false;
    float camera[16];  // eye to world
    gfx_view_t view;
    uint32_t meshes_revision = 0;
    std::vector<r_proto_t*> protos;  // one reference each
    std::vector<uint32_t> meshes;    // acquired by the walk: their idle clocks run from its replays
  } kept_;
  bool recording_ = false;
  uint32_t kept_serial_ = 0;
  // Every load, unload or broken mesh: the packets a kept walk queued may be gone.
  uint32_t meshes_revision_ = 0;
  map_mesh_list_t list_;
  bool has_list_ = false;
  std::vector<map_mesh_slot_t> slots_;
  // Mesh << 16 | part of the parts "gdata with 0 indices" was said for: once each.
  std::unordered_set<uint32_t> zero_index_logged_;
};

extern const entity_reg_t map_record;
