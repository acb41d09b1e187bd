// The controller of one loaded road map: the entity that owns the map
// records, the live lists of map items, the traffic-light phase and, as they
// come, the segment cache, the bounding trees and the resource server. It is
// abstract: the game controller and the editor controller derive from it and
// register themselves as the world's base controller, through which the rest
// of the world reaches the map.
#pragma once

#include <cstdint>
#include <vector>

#include "base/game_entity.h"
#include "road/map/map_data.h"
#include "vx/containers.h"
#include "vx/math.h"

struct c_item_t;
struct aabb_node_t;
struct segment_t;
class resource_server_t;
struct road_look_t;
struct prefab_def_t;
struct sign_instance_t;
struct sign_t;
struct traffic_light_instance_t;
struct hinge_instance_t;
struct projected_mark_t;
struct dxSpace;  // ODE's dSpaceID
struct dxGeom;
struct segment_draw_t;
class aabb_builder_t;
struct aabb_work_node_t;

inline constexpr int32_t game_segment_count = 256;
inline constexpr int32_t editor_segment_count = 1024;

// What the controller asks of the world's environment entity: the area parts
// (desert, hills, mountains, sea) of its sky model. The environment class
// implements it; an environment without it is left alone.
class environment_area_parts_t {
 public:
  virtual void show_area_parts(uint32_t mask) = 0;

 protected:
  ~environment_area_parts_t() = default;
};

// Map items currently active near the camera; each entry holds an item
// index, and the item's list_node points back at its entry.
using live_list_t = vdatalist_t<int32_t>;

// The side of a plan position to a Cut plane item: -1 beyond either end of
// its line, else 0 or 1; y plays no part.
int cut_plane_side(float x, float y, float z, const misc_item_t& plane);

// Whether one of the prefab's first 102 points is a spawn or dock point.
bool prefab_has_dock_point(const prefab_def_t* prefab);

inline constexpr int32_t hazard_max_looks = 8;

// A prefab edge whose look changes over time.
struct hazard_entry_t {
  int32_t edge;
  int32_t look_count;  // 0 .. hazard_max_looks
  int32_t looks[hazard_max_looks];
  int32_t slot;  // 0 .. look_count - 1
};

class base_ctrl_t : public game_entity_t {
 public:
  // segment_count: slots of the segment cache, game_segment_count in a game,
  // editor_segment_count in the editor.
  explicit base_ctrl_t(int32_t segment_count);
  ~base_ctrl_t() override;

  // ---- entity life cycle ----

  // -10: cache, node storage; 0: the world definitions. Non-zero when the
  // controller cannot hold a map.
  int init(int code) override;
  // -10, 0 and 10, after game_entity_t's.
  const level_list_t* get_init_list() const override;
  // 0 releases the map, 10 the cache and the trees; then the engine's.
  void destroy(int code) override;
  // 0 and 10, after the engine entity's.
  const level_list_t* get_destroy_list() const override;
  // The traffic-light phase and the world objects' animations.
  void handler() override;
  // No mem_move of its own: the lists keep their nodes on the heap and point
  // nowhere into the controller, so a moved controller needs no fix-up.

  // ---- operations a derived controller may replace ----

  // Appends the map file's records (at an offset: an import); the byte count
  // at which the editor and route-plan sections follow, or -1.
  virtual int32_t load_map(const char* path, const float* offset);
  // The byte count written, or -1.
  virtual int32_t save_map(const char* path);
  virtual void on_road_segment_built(edge_t* edge, int32_t index);
  virtual void on_road_segment_released(edge_t* edge, int32_t index);
  virtual void on_prefab_segment_built(edge_t* edge, int32_t index);
  virtual void on_prefab_segment_released(edge_t* edge, int32_t index);
  // The new sign's index; -1 where signs are not edited.
  virtual int32_t add_edge_sign(edge_t* edge);
  virtual void remove_edge_sign(edge_t* edge, int32_t sign);
  // Where the last frame was drawn from.
  virtual void get_camera_position(float out[3]) const;
  // Who the world is seen by: the player's truck in a game; the origin here.
  virtual void get_viewer_position(float out[3]) const;
  virtual void get_viewer_orientation(orvex::quat_t* out) const;
  // Minutes of the day that the lights and the economy follow.
  virtual int32_t get_day_minutes() const = 0;
  // Physics of the world objects; only a game gives them bodies.
  virtual void create_sign_physics(sign_instance_t* sign);
  virtual void destroy_sign_physics(sign_instance_t* sign);
  virtual void create_traffic_light_physics(traffic_light_instance_t* light);
  virtual void destroy_traffic_light_physics(traffic_light_instance_t* light);
  virtual void create_hinge_physics(misc_item_t* hinge);
  virtual void destroy_hinge_physics(hinge_instance_t* hinge);
  // Whether an active Mover or Particles item gets its instance.
  virtual bool accept_mover(const misc_item_t& item) const;
  virtual bool accept_particles(const misc_item_t& item) const;
  // Road-projected marks; only a game makes them.
  virtual projected_mark_t* project_onto_road(const float position[3], const float size[3],
                                              const orvex::quat_t& orientation, bool large);
  virtual void set_decal_fade(float far_distance2, float near_distance2, const float camera[3]);
  virtual void draw_decal_faded(projected_mark_t* mark, c_item_t* material, float factor);
  // colour null: the mark's own.
  virtual void draw_decal_tinted(projected_mark_t* mark, c_item_t* material, const uint32_t* colour);
  virtual void release_decal(projected_mark_t* mark);
  virtual vdatalist_t<hazard_entry_t>* get_hazard_list();
  virtual bool is_point_enabled(int32_t point) const;
  // Streams the segments of the edges in view.
  virtual void update_visible_segments(const bounds5_t& view);
  // Gives every edge below node that overlaps b its segment with collision
  // in the road space; whether node's own box overlapped.
  virtual bool walk_collision_tree(aabb_node_t* node, const bounds5_t& b);

  // ---- the world ----

  // Takes the world's base-controller slot (with a reference to the own
  // item); false, logged by the registry, when the slot is taken or the
  // controller runs outside a world. Derived controllers call it in init -10.
  bool register_in_bridge_registry();
  // Advances the traffic-light phase by dt seconds.
  void update_light_phase(double dt);
  uint8_t light_mask() const { return map.light_phase.mask; }

  // ---- map records ----

  int32_t find_or_add_node(const float p[3]) { return map.find_or_add_node(p); }
  int32_t alloc_edge() { return map.alloc_edge(); }
  int32_t alloc_sign() { return map.alloc_sign(); }
  int32_t alloc_misc_item() { return map.alloc_misc_item(); }
  int32_t alloc_stamp_block() { return map.alloc_stamp_block(); }
  // An empty map with the definitions still loaded; the arrays keep their storage.
  void clear_map();

  // ---- queries ----

  int32_t get_edge_type(int32_t edge) const { return map.get_edge_type(edge); }
  // The road look the edge's look index names; null for -1 or an index outside the table.
  const road_look_t* get_edge_road_look(const edge_t* edge) const;
  // The prefab a prefab edge's look names; null for another edge type, an
  // index -1 or one outside its table.
  const prefab_def_t* get_edge_prefab(const edge_t* edge) const;
  // A prefab edge whose prefab has a spawn or dock point.
  bool is_loading_dock(const edge_t* edge) const;
  // The cities the running map places that have a definition, in index order: what every list
  // of cities a player reads names, and nothing else.
  std::vector<int32_t> placed_cities() const;
  // Welcome text of the active city whose box holds p.
  const char* city_welcome_text(const float p[3]) const;
  // The service place (a map item with a marker kind) whose point is nearest
  // p, by squared distance from below 1e13; null when none is that near.
  const misc_item_t* nearest_place(const float p[3]) const;
  // Switches the environment's area parts by the active sky switches near p.
  void update_area_bits(const float p[3]);
  // The live "No weather area" item whose centre lies nearest to p (squared
  // distance); null when none is live.
  const misc_item_t* nearest_no_weather_area(const float p[3]) const;
  // The start place of the named city and the nearest Headquarters item (see map_data_t).
  int32_t find_place_by_name(const char* name, float pos[3], orvex::quat_t* orientation);

  // Spawns the sign of a map sign record with its boards filled and its
  // physics made; null when its definition does not exist.
  sign_instance_t* compose_sign_board(const float p[3], const orvex::quat_t& q, const sign_t& s);

  // ---- streaming (map_streaming.cpp) ----

  // Rebuilds both bounding trees from the current records.
  void rebuild_item_trees();
  // Activates and prunes map items against the view widened by 30000.
  void stream_misc_items(const bounds5_t& view, bool refresh);
  // Activates the unlisted items overlapping bounds; whether the node's box overlapped.
  bool activate_misc_items(aabb_node_t* node, const bounds5_t& bounds);
  // Unlists the items of one list that left bounds (kinds 0 to 5), releasing their instances.
  void prune_live_list(live_list_t& list, int kind, const bounds5_t& bounds);
  // Gives every edge overlapping bounds a visible segment, unless a cut plane hides it.
  bool walk_visual_tree(aabb_node_t* node, const bounds5_t& bounds);
  // A visible segment for the edge, built in a free or the least recently used slot.
  void get_segment(int32_t edge);
  // Makes sure the edge has a segment (hidden when built for this) whose
  // collision is in the road space, and holds it there.
  void get_col_segment(int32_t edge);
  // Takes a slot for the edge (logging reusing when it was still visible)
  // and builds it there; the slot, or -1.
  int32_t build_in_taken_slot(int32_t edge, const char* reusing);
  // The LRU entry of a slot to build in (*slot its index), or null (-1) when
  // every slot holds collision in the space.
  int32_t* take_segment_slot(int32_t* slot);
  // Nearer the camera of the last sort first, equal distances by slot: -1, 0 or 1.
  int compare_segment_distance(int32_t a, int32_t b) const;
  // Whether segment_order is in compare_segment_distance's order now.
  bool segment_order_holds() const;
  // The segment draws of this frame: the world's queues by default.
  virtual segment_draw_t segment_draw_target();
  // Counters of the last update_visible_segments, for the tests and benches.
  struct stream_stats_t {
    int32_t built = 0;    // segments built this frame
    int32_t visible = 0;  // segments drawn this frame
  };
  stream_stats_t stream_stats;

  // The nine live lists in a fixed order, for walks over all of them.
  static constexpr int live_list_count = 9;
  live_list_t* live_list(int k);

  int32_t segment_count;
  segment_t* segments = nullptr;
  int32_t* segment_order = nullptr;  // 0 .. segment_count - 1 at allocation
  // Each slot's squared distance from the camera of the last sort, by slot:
  // worked out once a frame, not in every comparison. In segment_order's block.
  float* segment_distance = nullptr;
  resource_server_t* resource_server = nullptr;
  live_list_t live_sky_switches{32};
  live_list_t live_targets{32};
  live_list_t live_cut_planes{32};
  live_list_t live_movers{32};
  live_list_t live_particles{32};
  live_list_t live_no_weather{32};
  live_list_t live_cities{32};
  live_list_t live_headquarters{32};
  live_list_t live_hinges{32};
  live_list_t segment_lru{32};  // cache slot indices, most recently used first
  map_data_t map;
  aabb_node_t* edge_tree = nullptr;  // one block each, from mem_sys_alloc
  aabb_node_t* item_tree = nullptr;
  dxSpace* road_collision_world = nullptr;  // a game creates both spaces
  dxSpace* collision_world = nullptr;
  // The triangle-array callback of the road trimeshes; a game sets it.
  void (*probe_triangles)(::dxGeom* trimesh, ::dxGeom* other, const int* indices, int count) = nullptr;
  float camera_position[3] = {0, 0, 0};  // stored by the derived controller's draw
  // The edges' boxes or the trees over them changed: kept collision walks go.
  void edges_changed() { ++edges_revision_; }
  // Collision walks made over the tree, not filtered from a kept one.
  uint32_t collision_tree_walks = 0;
  // View walks made over the tree by update_visible_segments.
  uint32_t visual_tree_walks = 0;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  void free_trees();
  void free_resource_server();
  void free_segments();
  // Every slot, or only those holding an edge; the visible bits cleared.
  void detach_segments(bool all);
  static aabb_node_t* write_edge_leaf(const aabb_work_node_t* leaf, void* ctx, aabb_builder_t* builder);
  static aabb_node_t* write_item_leaf(const aabb_work_node_t* leaf, void* ctx, aabb_builder_t* builder);
  bool noise_held_ = false;
  float viewer_[3] = {0, 0, 0};       // of the last refreshing stream
  float sort_camera_[3] = {0, 0, 0};  // of the last sort

  // A collision walk kept for a box widened around the one it was made for:
  // a box that stays inside (a body moving a little from frame to frame)
  // filters these edges, in the tree's order, instead of walking again.
  static constexpr int kept_walk_count = 32;
  static constexpr int kept_walk_edges = 64;
  struct kept_collision_walk_t {
    bounds5_t wide;
    const aabb_node_t* tree = nullptr;
    uint32_t revision = 0;
    int32_t count = -1;  // -1: empty
    int32_t edges[kept_walk_edges];
  };
  kept_collision_walk_t* find_kept_walk(const aabb_node_t* tree, const bounds5_t& b);
  kept_collision_walk_t* keep_collision_walk(aabb_node_t* tree, const bounds5_t& b);
  kept_collision_walk_t kept_walks_[kept_walk_count];
  // The view's walk, kept the same way (the editor walks for itself).
  struct kept_view_walk_t {
    bounds5_t wide;
    const aabb_node_t* tree = nullptr;
    uint32_t revision = 0;
    int32_t count = -1;
    std::vector<int32_t> edges;
  } kept_view_;
  void walk_view_kept(aabb_node_t* node, const bounds5_t& view);
  // One edge of a view walk: its segment shown, or hidden by a cut plane.
  void show_edge_in_view(int32_t e, const bounds5_t& bounds);
  int kept_walk_next_ = 0;
  uint32_t edges_revision_ = 1;
};
