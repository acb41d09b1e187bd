// The store of every world definition of one loaded map and of the lists
// that hold its live world objects. Each definition file is read twice: a
// counting pass sizes every table, one block holds them all, and a loading
// pass fills them. The tables never change after the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <string>
#include <vector>

#include "road/resources/instances.h"
#include "road/resources/model_records.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "road/resources/sprite_draw.h"
#include "vx/containers.h"
#include "world/zba_player.h"

struct c_item_t;
struct particle_system_t;
struct misc_item_t;
struct dxSpace;  // ODE's dSpaceID
class base_ctrl_t;
class resource_draw_target_t;

// Map items on a live list, by index (as the base controller keeps them).
using live_list_t = vdatalist_t<int32_t>;

// The record counts, in this order.
enum resource_count_t : int {
  RS_ROAD_MATERIALS,
  RS_ROAD_LOOKS,
  RS_ROAD_PROPS,
  RS_ROAD_MODELS,
  RS_DECALS,
  RS_FLARES,
  RS_SIDEWALK_MATERIALS,
  RS_TRAFFIC_LIGHT_MODELS,
  RS_TERRAIN_MATERIALS,
  RS_TERRAIN_PROFILES,
  RS_STAMPS,
  RS_STAMP_CELLS,  // width x height summed over all stamps
  RS_RAILING_MODELS,
  RS_RAILING_LOOKS,
  RS_BUILDING_MODELS,
  RS_BUILDING_MATERIALS,
  RS_BUILDING_LOOKS,
  RS_BUILDING_SCHEMES,
  RS_MODELS,
  RS_MODEL_MATERIALS,
  RS_MODEL_LOOKS,
  RS_MODEL_FLARES,
  RS_PREFABS,
  RS_PREFAB_MATERIALS,
  RS_PREFAB_LOOKS,
  RS_SIGN_MODELS,
  RS_SIGNS,
  RS_MOVER_MODELS,
  RS_MOVER_LOOKS,
  RS_PARTICLE_LOOKS,
  RS_HINGES,
  RS_CITIES,
  RS_COMPANIES,
  RS_VEGETATION_LOOKS,
  RS_COUNT_KINDS  // 34
};

// Largest count a definition file may give; larger or negative ones read 0.
inline constexpr int32_t max_record_count = 65535;
inline constexpr int random_table_size = 256;
inline constexpr uint32_t random_table_seed = 730403;
inline constexpr const char* notfound_material_path = "/materials/specials/notfound.mat";

// Board windows made at every load, one stack each.
inline constexpr int sign_text_board_count = 40;
inline constexpr int right_board_count = 80;
inline constexpr int left_board_count = 60;

// The turn-arrow material (accessory material 4) of the loaded roads, for
// the segment drawing; null without one.
extern c_item_t* published_arrow_material;

// Colour components 0 .. 1 (clamped) to red in bits 0-7, green 8-15, blue 16-23.
uint32_t pack_rgb(float red, float green, float blue);
// The memory report's figure: bytes / 1024, rounded toward zero.
int32_t memory_report_kb(int64_t bytes);

class resource_server_t {
 public:
  resource_server_t();
  ~resource_server_t();
  resource_server_t(const resource_server_t&) = delete;
  resource_server_t& operator=(const resource_server_t&) = delete;

  // The whole load: boards, counting pass, the block, loading pass, random
  // table, memory report. Returns the byte total it reports. Only once.
  int32_t load();
  // Drops every reference the tables hold, removes the board windows, frees
  // the block and clears the instances.
  void unload();
  // Releases every live instance: particle systems, movers, targets,
  // flares, headquarters (their boxes too), hinges and signs (their boards
  // back to the stacks).
  void clear_instances();

  // ---- live instances; handles are record addresses ----

  using particle_handle_t = vptrlist_t<particle_system_t>::pos_t;

  placed_instance_t* spawn_road_model(int32_t model, const float p[3], const orvex::quat_t& q);
  void release_road_model(base_ctrl_t* ctrl, placed_instance_t* inst);
  traffic_light_instance_t* spawn_traffic_light(int32_t model, const float p[3], const orvex::quat_t& q,
                                                uint32_t group_b, uint32_t same_signal);
  void release_traffic_light(traffic_light_instance_t* inst);
  // Null, logged once per index and load, for a definition outside the table.
  sign_instance_t* spawn_sign(int32_t sign_def, const float p[3], const orvex::quat_t& q);
  void release_sign(sign_instance_t* inst);
  placed_instance_t* spawn_target(int32_t kind, const float p[3]);
  void move_target(placed_instance_t* inst, const float p[3]);
  void release_target(placed_instance_t* inst);
  placed_instance_t* spawn_flare(int32_t flare, const float point[3], const float matrix[16]);
  void release_flare(placed_instance_t* inst);
  sprite_instance_t* spawn_sprite(int32_t look, const float p[3], float scale, int32_t variant, uint32_t word);
  void set_sprite_active(sprite_instance_t* sprite, uint8_t active);
  uint32_t get_sprite_word(const sprite_instance_t* sprite) const { return sprite->word; }
  void set_sprite_word(sprite_instance_t* sprite, uint32_t word) {
    sprite->word = word;
    sprite_colours_changed();
  }
  void set_sprite_normal(sprite_instance_t* sprite, const float normal[3]);
  void release_sprite(sprite_instance_t* sprite);
  // Null, logged, when the look is outside the table or no system can be had.
  particle_handle_t spawn_particle_system(int32_t look, const float p[3], const float dir[3]);
  void move_particle_system(particle_handle_t handle, const float p[3], const float dir[3]);
  void release_particle_system(particle_handle_t handle);
  // Placement left to the caller.
  placed_instance_t* spawn_mover(int32_t look);
  void release_mover(placed_instance_t* inst);
  hinge_instance_t* spawn_hinge(const misc_item_t& item);
  void place_instance_at_item(hinge_instance_t* inst, const misc_item_t& item);
  void release_hinge(hinge_instance_t* inst);
  // With a space, one static box per bone box of the level.
  placed_instance_t* spawn_headquarters(int32_t level, const float p[3], const float dir[3], dxSpace* space);
  // The stored position stays; the matrix takes p.
  void orient_instance(placed_instance_t* inst, const float p[3], const float dir[3]);
  void release_headquarters(placed_instance_t* inst, dxSpace* space);

  // Records live in the instance lists.
  int live_instance_count() const;

  // ---- per frame, from the controller's handler ----

  void update_animated_models(float dt);
  // items: the map's item array; entries of the list outside it are skipped.
  void update_movers(float dt, misc_item_t* items, int32_t item_count, const live_list_t& list);
  void update_particles(float dt, misc_item_t* items, int32_t item_count, const live_list_t& list);

  // ---- drawing, once per rendered view ----

  // Every pass over the live instances into to, waking and putting to sleep
  // the physics of signs, traffic lights and hinges by their distance from
  // the viewer; t interpolates between the last two physics steps.
  void draw_resources(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t);
  // The vegetation pass of draw_resources, into this render pass's buffer.
  void draw_sprites(resource_draw_target_t& to, const float camera[3]);
  // -1 when a is farther from the sort camera than b, 1 when nearer, else 0.
  int compare_sprite_distance(const sprite_instance_t* a, const sprite_instance_t* b) const;
  // The buffer of a render pass (mirror_pass 0 .. 3).
  const sprite_frame_buffer_t& sprite_buffer(int pass) const { return sprite_buffers_[pass]; }
  int32_t sprite_batches = 0;  // protos of the last sprite pass
  uint64_t sprite_builds = 0;  // passes that built their quads (the others replayed them)

  // ---- the loaders; counting fills only the counts ----
  int32_t load_roads(bool counting);
  int32_t load_terrains(bool counting);
  // The next four return the bytes their geometry blocks took.
  int32_t load_railings(bool counting);
  int32_t load_buildings(bool counting);
  int32_t load_models(bool counting);
  int32_t load_prefabs(bool counting);
  int32_t load_signs(bool counting);
  int32_t load_hinges(bool counting);
  // mode 0 counts stamps and cells, 1 reads names and sizes, 2 the cells.
  int32_t load_stamps(int mode);
  // Counting returns the material words the looks need; loading takes the
  // area carved for them.
  int32_t load_movers(bool counting, c_item_t** area = nullptr, int32_t area_words = 0);
  int32_t load_city_props(bool counting);
  int32_t load_company_props(bool counting);
  int32_t load_vegetation(bool counting);
  int32_t load_particles(bool counting);
  int32_t load_targets();
  int32_t load_headquarters();

  // Sizes the block by the counts and carves every table from it; false
  // (logged, every count 0, no table) when it cannot be had. The stamps'
  // names and sizes are read in between, since their cells are carved too.
  bool carve_tables(int32_t mover_words);
  size_t table_block_size() const { return block_size_; }

  int32_t count(resource_count_t kind) const { return counts[kind]; }
  // Whether what a generator reports under key is new since the load (it
  // is remembered then): a bad map index is said once, not at every build.
  bool first_report(const std::string& key);

  int32_t counts[RS_COUNT_KINDS] = {};
  float random_table[random_table_size] = {};

  // Material tables indexed from -1 (entry -1: the not-found material).
  c_item_t** road_materials = nullptr;
  c_item_t** sidewalk_materials = nullptr;
  c_item_t** terrain_materials = nullptr;
  c_item_t** building_materials = nullptr;
  c_item_t** model_materials = nullptr;
  c_item_t** prefab_materials = nullptr;

  c_item_t* acc_materials[5] = {};  // 4: the turn-arrow material of the road segments
  road_look_t* road_looks = nullptr;
  road_prop_t* road_props = nullptr;
  road_model_t* road_models = nullptr;
  road_decal_t* decals = nullptr;
  c_item_t** flare_materials = nullptr;
  c_item_t* transition_textures[3] = {};
  traffic_light_model_t* traffic_light_models = nullptr;
  c_item_t* light_colors[3] = {};  // red, yellow, green

  terrain_profile_t* terrain_profiles = nullptr;
  stamp_def_t* stamps = nullptr;

  railing_look_t* railing_looks = nullptr;
  railing_model_t* railing_models = nullptr;
  building_model_t* building_models = nullptr;
  building_look_t* building_looks = nullptr;
  building_scheme_t* building_schemes = nullptr;
  model_def_t* models = nullptr;
  model_look_t* model_looks = nullptr;
  model_flare_t* model_flares = nullptr;
  prefab_def_t* prefabs = nullptr;
  prefab_look_t* prefab_looks = nullptr;
  sign_model_t* sign_models = nullptr;
  sign_def_t* signs = nullptr;
  hinge_def_t* hinges = nullptr;

  c_item_t** mover_models = nullptr;
  mover_look_t* mover_looks = nullptr;
  particle_look_t* particle_looks = nullptr;
  city_def_t* cities = nullptr;
  company_def_t* companies = nullptr;
  vegetation_look_t* vegetation_looks = nullptr;
  c_item_t* target_models[TARGET_SLOTS] = {};
  headquarters_level_t headquarters[HEADQUARTERS_LEVELS] = {};

  // Pre-built sign-board windows; a sign takes its boards from here and gives them back.
  vptrlist_t<c_item_t> sign_text_boards{64};
  vptrlist_t<c_item_t> right_boards{64};
  vptrlist_t<c_item_t> left_boards{64};
  // Model instances whose animations the frame advances.
  vptrlist_t<c_item_t> animated_models{64};
  // Mover models that play a behaviour file: the file's item (pinned, one
  // reference) and the player on the model's instance.
  struct behaviour_binding_t {
    c_item_t* item = nullptr;
    zba_player_t player;
  };
  std::vector<std::unique_ptr<behaviour_binding_t>> mover_behaviours;
  bool play_behaviours(c_item_t* inst, const char* path);
  void drop_behaviours();
  vptrlist_t<particle_system_t> particle_systems{64};

  vdatalist_t<sign_instance_t> sign_pool{64};
  std::vector<vdatalist_t<traffic_light_instance_t>> traffic_light_pools;  // by traffic-light model
  vdatalist_t<hinge_instance_t> hinge_pool{16};
  // The records stay in sprite_store; the two lists name them, so a sprite
  // changes lists without changing its handle.
  vdatalist_t<sprite_instance_t> sprite_store{64};
  vptrlist_t<sprite_instance_t> active_sprites{64};
  vptrlist_t<sprite_instance_t> inactive_sprites{64};
  std::vector<vdatalist_t<placed_instance_t>> road_model_pools;  // by road model
  vdatalist_t<placed_instance_t> mover_pool{64};
  vdatalist_t<placed_instance_t> target_pool{64};
  vdatalist_t<placed_instance_t> flare_pool{64};
  vdatalist_t<placed_instance_t> headquarters_pool{64};
  uint8_t sprite_sort_pending = 1;

 private:
  void build_board_stacks();
  void drop_board_stack(vptrlist_t<c_item_t>& stack);
  void counting_pass(int32_t* mover_words);
  int64_t loading_pass(c_item_t** mover_area, int32_t mover_words);
  void fill_random_table();
  void clear_looks();
  // One warning for each fixed index the generators use that its table lacks.
  void check_fixed_indices() const;
  void size_instance_pools();
  // Every live instance, the segments' ones too.
  void drop_instances();
  void release_mover_parts(placed_instance_t& mover);
  void destroy_headquarters_boxes(placed_instance_t& hq, dxSpace* space);
  // Boards back to their stacks, flares released; the record stays.
  void return_sign_parts(sign_instance_t& sign);
  c_item_t* take_board(vptrlist_t<c_item_t>& stack, const char* exhausted);
  // Whether the definition index was already reported since the load.
  bool reported_sign_def(int32_t index);
  // Places a mover and carries its sound, particle systems and flare along.
  void place_mover(placed_instance_t& inst, const float position[3], const orvex::quat_t& q);
  void draw_signs(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t);
  void draw_movers(resource_draw_target_t& to);
  void draw_flares(resource_draw_target_t& to, const float camera[3]);
  void draw_road_models(resource_draw_target_t& to, base_ctrl_t* ctrl, const float camera[3]);
  void draw_traffic_lights(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t,
                           const float camera[3]);
  void draw_hinges(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t);
  // A pass's kept sprite protos released, with their materials.
  void drop_sprite_protos(sprite_frame_buffer_t& buf);

  sprite_frame_buffer_t sprite_buffers_[sprite_pass_count];
  float sort_camera_[3] = {0, 0, 0};
  // Counts every change a pass's quads depend on (the active list, its
  // order, a sprite's colour): a buffer built at the same count for the
  // same camera is replayed as it is.
  uint64_t sprite_revision_ = 1;
  uint64_t sorted_revision_ = 0;  // the count the last sort left
  // A colour changes no order: a list sorted before stays sorted.
  void sprite_colours_changed() {
    const bool sorted = sorted_revision_ == sprite_revision_;
    ++sprite_revision_;
    if (sorted) sorted_revision_ = sprite_revision_;
  }

  void* block_ = nullptr;
  c_item_t** mover_area_ = nullptr;  // the looks' material words
  std::vector<int32_t> reported_sign_defs_;
  std::vector<std::string> reported_keys_;
  size_t block_size_ = 0;
  bool loaded_ = false;
};
