// The controller of a running game world ("game.ctrl"): on top of the base
// controller's map it owns the rigid-body world with its main collision space
// and the road space nested in it, steps that world at a fixed rate, runs the
// game clock and the player's fatigue, answers the edge queries of vehicles,
// traffic and economy, draws the segments in view and keeps its section of a
// saved game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/environment_calls.h"
#include "base/game_calls.h"
#include "base/kept_cast.h"
#include "base/game_window_calls.h"
#include "base/save_section.h"
#include "actors/police_world.h"
#include "actors/traffic/traffic_world.h"
#include "game/contact_rules.h"
#include "game/lane_paths.h"
#include "game/road_marks.h"
#include "game/space_index.h"
#include "road/base_ctrl.h"
#include "vx/containers.h"
#include "vx/math.h"

struct dxWorld;
struct dxGeom;
struct dxJointGroup;
struct snd_handle_t;
struct placed_instance_t;
class area_map_view_t;
class economy_ctrl_t;

// A dealer of the map; also its 20-byte record in a saved game.
struct dealer_point_t {
  float position[3];
  uint32_t flags;  // DEALER_VISITED once the player stood at it
  uint32_t brand;
};
enum : uint32_t { DEALER_VISITED = 0x1 };

inline constexpr float hazard_period = 600.0f;  // seconds between hazard looks
inline constexpr float switch_period = 900.0f;  // seconds between prefab switches

// The physics runs in fixed steps; a long frame runs at most
// physics_max_steps of them and drops the rest of its time.
inline constexpr float world_step_seconds = 0.033f;
inline constexpr int physics_max_steps = 5;
inline constexpr int physics_iterations = 10;

// Music file names kept at most.
inline constexpr size_t music_name_max = 55;
// The impulse that opens the notebook (the key n by default).
inline constexpr int notebook_impulse_code = 181;

inline constexpr uint32_t clock_new_game = 480;  // 08:00 of day 0
inline constexpr uint32_t minutes_per_day = 1440;
// Game minutes per real second: 80 times real time.
inline constexpr float clock_minutes_per_second = 80.0f / 60.0f;
// Fatigue per game minute awake: 1.0 after 720.
inline constexpr float fatigue_per_minute = 1.0f / 720.0f;

// A dealer-point count a save may hold.
inline constexpr int32_t max_dealer_points = 128;

// The category of the road probe's geom.
inline constexpr uint32_t probe_category = 0x800;

// 1 from 21:00 to 05:59 of the clock.
bool clock_is_night(uint32_t clock);

// One edge's curve through its two nodes, at t: point and unit tangent.
void edge_curve_at(const map_data_t& map, const edge_t& edge, float t, float point[3], float tangent[3]);

// Edge queries on records alone.
bool edge_is_road(const edge_t* edge);
// A road whose right or left side block names a railing.
bool edge_has_side_index(const edge_t* edge);

// What the controller saves of itself; staged by a load until it is applied.
struct game_saved_t {
  float clock_fraction = 0.0f;
  uint32_t clock = clock_new_game;
  float impulse_guard = 0.0f;
  bool map_shown = false;
  bool map_zoomed_in = true;
  float map_camera_height = 140000.0f;
  int32_t current_city = -1;
  float fatigue = 0.0f;
  uint32_t fatigue_clock = clock_new_game;
  float weigh_position[2] = {0, 0};
  bool reserved = false;
  bool weigh_pending = false;
  bool weighed = false;
  bool custom_stop = false;
  float hazard_timer = 0.0f;
};

class bridge_registry_t;
struct job_t;
// The map edge under the player's truck in the registry's world, or null.
edge_t* player_edge_of(const bridge_registry_t* registry);

class game_ctrl_t : public base_ctrl_t,
                    public save_section_t,
                    public game_ctrl_calls_t,
                    public vehicle_world_t,
                    public traffic_world_t,
                    public lane_world_t,
                    public game_window_calls_t,
                    public police_world_t,
                    public player_area_source_t {
 public:
  game_ctrl_t();
  ~game_ctrl_t() override;

  // ---- entity life cycle ----

  const char* get_default_name() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  // No mem_move of its own: its lists and pools live on the heap and point
  // nowhere into the controller.

  // ---- the base controller's operations ----

  void on_road_segment_built(edge_t* edge, int32_t index) override;
  void on_road_segment_released(edge_t* edge, int32_t index) override;
  void on_prefab_segment_built(edge_t* edge, int32_t index) override;
  void on_prefab_segment_released(edge_t* edge, int32_t index) override;
  void get_viewer_position(float out[3]) const override;
  void get_viewer_orientation(orvex::quat_t* out) const override;
  int32_t get_day_minutes() const override;
  bool accept_mover(const misc_item_t& item) const override;
  void set_decal_fade(float far_distance2, float near_distance2, const float camera[3]) override;
  vdatalist_t<hazard_entry_t>* get_hazard_list() override;
  projected_mark_t* project_onto_road(const float position[3], const float half_size[3],
                                      const orvex::quat_t& orientation, bool large) override;
  // colour null: a grey of the fade.
  void draw_decal_tinted(projected_mark_t* mark, c_item_t* material, const uint32_t* colour) override;
  void draw_decal_faded(projected_mark_t* mark, c_item_t* material, float factor) override;
  void release_decal(projected_mark_t* mark) override;
  // Marks handed out and not released, small or large.
  int live_marks(bool large) const;
  bool is_point_enabled(int32_t point) const override;
  // The world objects' bodies (without a physics world only their flags change).
  void create_sign_physics(sign_instance_t* sign) override;
  void destroy_sign_physics(sign_instance_t* sign) override;
  void create_traffic_light_physics(traffic_light_instance_t* light) override;
  void destroy_traffic_light_physics(traffic_light_instance_t* light) override;
  void create_hinge_physics(misc_item_t* hinge) override;
  void destroy_hinge_physics(hinge_instance_t* hinge) override;
  // Every live sign, traffic light and hinge loses its body; before the world goes.
  void destroy_all_object_physics();

  // ---- the physics step ----

  // Adds dt to the accumulator and runs the steps it holds (at most
  // physics_max_steps; the rest drops); the steps run.
  int step_physics(float dt);
  // After every step: the vehicles, job trailers, traffic and world objects.
  void physics_step_update();
  // Activates the map items near geom's box and gives the edges under it
  // their collision segments.
  void prepare_segments_around(dxGeom* geom) override;

  // ---- the road probe ----

  // The nearest road hit under geom; false (out unchanged) when none.
  bool probe_road(dGeomID geom, road_probe_t* out) override;
  void begin_road_probes() override;
  void end_road_probes() override;
  // Keeps the hit when it is nearer the probe than the best so far.
  void probe_keep_nearest(const float hit[3], uint32_t category, void* data);

  // ---- clock and fatigue ----

  // Advances the clock by dt seconds of frame time.
  void advance_clock(float dt);
  // minute of the next day; the fatigue clock follows.
  void set_clock_next_day(uint32_t minute) override;
  void update_fatigue();
  int32_t get_sleep_minutes() const;
  void show_clock(uint32_t minutes, c_item_t* view);
  // game_ctrl_calls_t
  void show_hud_panel(bool show) override;
  bool map_window_shown() const override { return saved.map_shown; }
  // The map window redraws at its next update (a hitch or a delivery changed what it shows).
  virtual void reset_map_position();
  void grant_all_dealers() override;

  // ---- the game's small windows and its music (game_windows.cpp) ----

  // game_window_calls_t
  void sleep(int32_t minutes) override;
  bool music_is_on() const override { return music_on; }
  snd_handle_t* music_stream() const override { return music_track; }
  uint32_t current_track() const override { return music_index; }
  void set_current_track(uint32_t index) override { music_index = index; }
  uint32_t track_count() const override { return music_count; }
  const char* track_name(uint32_t index) const override;
  void play_track(int32_t index) override;
  void stop_music() override;
  bool advance_track() override;
  // Stops the current track; name "" only forgets the index. A name that
  // is not an ogg or wav file under "/music/" puts "@@ui_wrong_track@@" on
  // the HUD.
  void play_music_file(const char* name);
  // The radio, emergency call and bug report impulses.
  void window_impulses();

  // ---- the map window, the game's impulses and the city sounds (game_map_window.cpp) ----

  // The map key: shows the map zoomed in, widens it, or hides it.
  void map_impulse();
  // The police ticket on the truck's HUD; message -1 hides it.
  void show_police_ticket(int32_t message, int32_t fine) override;
  void release_city_shadow();
  // Takes component 1000 of the map window as the map view.
  void attach_map_view();
  void drop_map_view_ref();
  // The map window's view (its component 1000); tests put their own.
  area_map_view_t* map_area = nullptr;
  // Where the map was last rebuilt around; reset_map_position forces the next.
  float map_drawn_at[3] = {0.0f, -6.6666669e8f, 0.0f};
  // The city whose shadow image is held, or -1.
  int32_t shadow_city = -1;
  // Set while the truck stands on a loading dock.
  bool dock_sound_on = false;
  float dock_volume = 0.0f;
  float city_volume = 0.0f;
  // The sleeping dialog, found or inserted, shown with the pointer.
  void open_sleeping_dialog();

  // ---- cities ----

  int32_t get_player_city() const;
  bool in_city_shadow(const float position[3]) const override;
  edge_t* get_player_edge() const;
  // Every live Cut plane takes the camera's side of it.
  void update_cut_plane_sides();

  // ---- edge queries ----

  bool edge_has_roadside(const edge_t* edge) const;
  // vehicle_world_t: of a road geom's data, its edge record.
  bool edge_has_roadside(const void* data) const override {
    return edge_has_roadside(static_cast<const edge_t*>(data));
  }
  bool edge_is_road(const void* data) const override { return ::edge_is_road(static_cast<const edge_t*>(data)); }
  bool roadside_spot(const void* data, float position[3]) override {
    if (!data) return false;
    orvex::quat_t facing;
    get_roadside_spot(static_cast<const edge_t*>(data), position, &facing);
    return true;
  }
  dxWorld* physics_world() override { return world; }
  dxSpace* physics_space() override { return collision_world; }
  float time_into_step() const override { return step_accumulator; }
  bool is_night() const override;
  int32_t get_edge_lanes(int32_t edge) const override;
  int32_t get_edge_lanes_of(const edge_t* edge) const override;
  bool edge_side_indexed(const edge_t* edge) const override { return ::edge_has_side_index(edge); }
  bool edge_slow_road(const edge_t* edge) const override { return edge && (edge->flags & EDGE_IN_CITY); }
  // cm/s.
  int32_t get_edge_speed_limit(int32_t edge) const override;
  // Unchanged for an edge outside the table.
  void get_edge_start_pos(int32_t edge, float out[3]) const override;
  bool get_edge_traffic_bits(int32_t edge) const override;
  bool is_road_edge(int32_t edge) const override;
  bool road_edge_flagged(int32_t edge) const override;
  void get_roadside_spot(const edge_t* edge, float position[3], orvex::quat_t* orientation) const override;
  void get_roadside_pose(int32_t edge, int32_t neighbour, float position[3], orvex::quat_t* orientation) const;
  int32_t get_player_area_type(int32_t fallback) const override;
  bool heading_matches_side(const edge_t* edge, const float position[3], const float heading[3]) const override;

  // ---- traffic on the lane paths ----

  bool place_car_on_edge(traffic_car_t& car, int32_t edge, float speed, int32_t lane, float fraction) override;
  bool place_car_from_edge(traffic_car_t& car, int32_t edge, int32_t neighbour, float speed, int32_t* side,
                           float fraction) override;
  void update_car_path(traffic_car_t& car, float dt) override;
  void look_ahead_junction(traffic_car_t& car) override;
  void plan_lane_change(traffic_car_t& car) override;
  // lane_world_t
  const map_data_t& lane_map() const override { return map; }
  const road_look_t* lane_road_look(const edge_t& edge) const override { return get_edge_road_look(&edge); }
  const prefab_def_t* lane_prefab(const edge_t& edge) const override { return get_edge_prefab(&edge); }
  const traffic_light_model_t* lane_light_model(int32_t model) const override;
  const float* lane_segment_matrix(const edge_t& edge) const override;
  float lane_random() override { return randomizer.rand(); }
  traffic_calls_t* lane_traffic() override { return lane_traffic_; }

  // ---- map features ----

  // Once the map is loaded: hazards, switching prefabs, No weather areas,
  // the environment's weather boxes and the dealer points.
  void load_prefab_hazards();
  // Hazard looks every hazard_period, prefab states every switch_period,
  // only on edges whose segment is not in view.
  void update_road_hazards(float dt);
  // Rows of "/defs/world/prefabs.def": the marking look first, at most eight.
  std::vector<std::vector<int32_t>> read_hazard_rows() const;
  // A prefab edge's dealer points (placed) and its No weather area.
  void prefab_points(int32_t edge, const prefab_def_t& prefab, std::vector<std::pair<int32_t, orvex::vec_t>>* dealers);
  // A No weather area item over the box of the two corners.
  void add_no_weather_area(const float a[3], const float b[3]);
  // The first dealer point within sqrt(10) of p, or -1.
  int32_t find_dealer_point(const float p[3]) const;
  bool edge_segment_visible(int32_t edge) const;
  // A cached segment of the edge goes, to be built again when needed.
  void drop_edge_segment(int32_t edge);

  // ---- services on the map (map_services.cpp) ----

  // Once a frame: the area bits, the weigh-station check and the service
  // panel of the place the truck stands at.
  void handle_points_of_interest();
  void pursue_unweighed(bridge_registry_t* registry, const float p[3], const job_t* job);
  // One tick of the pump every 0.3 s while the use key is held.
  void pump_gas(float dt);
  // One step of the repair every 0.3 s while the use key is held.
  void repair_step(float dt);
  // One of the dock company's ambience sounds, at volume 0; none without a list.
  void start_dock_ambience(const edge_t& edge);
  // Every field of the open transaction cleared, the panel hidden, every marker shown.
  void close_service_panel();
  // The key bound to the impulse, or "@@ui_na@@".
  static std::string impulse_key_name(int code);
  // Of the service panel: shown, and the marker it hides.
  bool panel_shown = false;
  placed_instance_t* panel_marker = nullptr;
  int32_t player_dealer_point = -1;
  float gas_price = 0.0f;  // per gallon; set while the gas panel shows
  int32_t gas_ticks = 0;
  int32_t gas_paid = 0;
  float gas_timer = 0.0f;
  int32_t repair_remaining = 0;
  int32_t repair_step_price = 0;
  float repair_damage_shown = 0.0f;
  float repair_timer = 0.0f;
  bool repair_price_set = false;  // while a repair panel shows
  bool sleeping_here = false;
  bool hotel_charge_due = false;

  // ---- save section ----

  const char* section_name() const override { return "game controller"; }
  bool save(save_writer_t& out) override;
  bool load(save_reader_t& in, uint32_t version) override;
  void apply() override;
  void discard() override;
  void after_load() override;
  uint32_t day_minutes() const override { return saved.clock; }

  // ---- fields ----

  dealer_point_t* dealer_points = nullptr;
  int32_t dealer_point_count = 0;
  c_item_t* traffic = nullptr;  // with a reference
  randomizer_t randomizer{666};
  game_saved_t saved;
  bool notebook_pending = false;
  c_item_t* notebook_window = nullptr;
  c_item_t* map_window = nullptr;  // with a reference
  c_item_t* map_view = nullptr;    // with a reference
  c_item_t* city_shadow = nullptr;
  const uint8_t* city_shadow_bytes = nullptr;  // 256 x 256
  float city_shadow_transform[4] = {0, 0, 0, 0};  // x origin, x scale, z origin, z scale
  float switch_timer = 0.0f;
  vdatalist_t<hazard_entry_t> hazards{32};
  vptrlist_t<edge_t> switching_prefabs;
  bool music_on = false;
  uint32_t music_index = 0;
  uint32_t music_count = 0;
  snd_handle_t* music_track = nullptr;
  // Sorted without case; at most music_name_max characters each.
  std::vector<std::string> music_names;
  float decal_far2 = 6.25e8f;
  float decal_near2 = 2.25e8f;
  float decal_fade = 2.5e-9f;
  float decal_camera[3] = {0, 0, 0};
  snd_handle_t* dock_sound = nullptr;
  snd_handle_t* city_sound = nullptr;
  snd_handle_t* gas_flow_sound = nullptr;
  dxGeom* probe_geom = nullptr;
  bool probe_found = false;
  road_probe_t probe{};
  dxGeom* probe_subject = nullptr;  // the geom being probed, during probe_road
  vdatalist_t<projected_mark_t> small_marks{32};
  vdatalist_t<projected_mark_t> large_marks{4};
  // Released marks kept for the next projection: most marks are released and
  // projected again each frame, and a record taken from its list comes cleared
  // in full (tens of kilobytes) although a projection writes only what it fills.
  std::vector<projected_mark_t*> spare_small_marks;
  std::vector<projected_mark_t*> spare_large_marks;
  dxJointGroup* contact_group = nullptr;
  dxWorld* world = nullptr;
  contact_world_t contact_world;  // the world and the contact group, for the near callback
  float step_accumulator = 0.0f;
  // Of the last handler: physics steps run.
  int last_steps = 0;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // Hooks of the parts still to come: route plans, music, map features,
  // the map window, impulses, services, hazards, city sounds, the
  // economy's career and job trailers, and the world objects' bodies.
  virtual void read_route_plans(int32_t offset);
  virtual void build_music_list();
  virtual void prepare_map_features();
  virtual void start_new_career();
  virtual void update_impulses();
  virtual void update_map_window();
  virtual void update_services();
  virtual void update_hazards(float dt);
  virtual void update_city_sounds(float dt);
  virtual void update_music();
  // The use key at a gas pump and a repair shop, each frame while its price
  // is set (fired: the key is down), and whether sleeping is allowed here:
  // the services' part.
  virtual void gas_impulse(bool fired, float dt);
  virtual void repair_impulse(bool fired, float dt);
  virtual bool sleeping_allowed() const;
  virtual void step_job_trailers();
  virtual void dock_shown(edge_t* edge, bool shown);
  // What sleeping does beyond the clock, fatigue, traffic, time of day and
  // yawn: the hotel charge comes with the services.
  virtual void after_sleep();
  virtual void update_physical_instances();

 public:
  // The ODE world, its spaces, contact group and probe (init -10 makes
  // them; a bench may make them alone). False when ODE cannot be set up.
  bool create_physics_world();
  void destroy_physics_world();

 private:
  void compute_view_bounds(bounds5_t& out) const;
  // The draw's blend between the last two physics steps, 0 .. 1.
  float interpolation_factor() const;
  void prefab_roads(edge_t* edge, int32_t index, bool built);
  // A proto of the mark's packets with the material, into the world's queues.
  void queue_mark(projected_mark_t* mark, c_item_t* material);
  // fn on the player truck's HUD, pinned; nothing without one.
  template <class F>
  void with_hud(F&& fn) const;
  std::vector<dxGeom*> moving_geoms_;
  space_index_t road_index_;
  space_index_t probe_index_;  // read while a batch of probes is open
  // Staged by load, made live by apply.
  game_saved_t staged_;
  std::vector<int32_t> staged_slots_;
  std::vector<dealer_point_t> staged_dealers_;
  bool has_staged_ = false;
  bool ode_held_ = false;
  // The traffic, pinned while a lane-path call of it runs; else null.
  traffic_calls_t* lane_traffic_ = nullptr;
  kept_cast_t<traffic_calls_t> traffic_cast_;  // every car's path step pins the traffic
  template <class F>
  void with_lane_traffic(F&& fn);
  // The player's truck and the police car are asked many times a frame (the
  // viewer, the HUD, each physics step): their casts are kept per entity.
  kept_cast_t<vehicle_calls_t> avatar_vehicle_cast_, police_vehicle_cast_;
  kept_cast_t<car_actor_calls_t> avatar_car_cast_;
  kept_cast_t<economy_ctrl_t> economy_cast_;  // each physics step steps the job trailers
};


// The type name and default entity name, and the class record.
extern const entity_reg_t game_ctrl_record;
