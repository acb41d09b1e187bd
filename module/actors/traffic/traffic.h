// The road traffic of a game world: a fixed pool of computer-driven cars,
// the registry of the roads whose segments are built (with a list of cars
// per lane, front to rear), the AI car models, the spawner that fills a
// ring around the player and the maintenance that thins full roads.
// Record 0 of the pool belongs to the computer-driven truck.
#pragma once

#include <cstdint>
#include <vector>

#include "actors/police_world.h"
#include "base/actor_calls.h"
#include "base/car_path.h"
#include "base/game_entity.h"
#include "base/save_section.h"
#include "vx/math.h"

struct c_item_t;
struct snd_handle_t;
struct projected_mark_t;
struct dxBody;
struct dxGeom;
struct edge_t;
struct driver_t;
class base_ctrl_t;
struct truck_model_t;
class traffic_world_t;
class vehicle_world_t;

enum : int {
  TRAFFIC_CARS = 128,
  TRAFFIC_ROAD_CAPACITY = 1000,
  TRAFFIC_ROAD_EDGES = 32,
  TRAFFIC_LANE_SLOTS = 7,  // lanes -3 .. +3
  TRAFFIC_TAG_SIZE = 14,   // "tr4ff1ch34d3r" with its zero
};

// Car states.
enum : uint8_t { CAR_DRIVE = 1, CAR_WAIT = 2, CAR_BLOCKED = 3, CAR_FORCED_LANE = 4 };

// One model of the traffic, read from "/models/ai/NAME/car.def".
struct ai_car_model_t {
  c_item_t* model = nullptr;        // body, parts 0..2 the levels of detail; null when it did not load
  c_item_t* wheel_model = nullptr;  // shared wheel; null when it did not load
  orvex::vec_t wheel_points[4];
  orvex::vec_t blinker_points[4];  // left front, left rear, right front, right rear
  orvex::vec_t light_points[6];    // 0-1 front, 2-5 rear
  uint8_t front_light_count = 0;
  uint8_t rear_light_count = 0;
  uint8_t speed = 0;  // cruising speed in units of 100 cm/s
  orvex::vec_t size{100.0f, 100.0f, 100.0f};
  uint8_t wheel_count = 0;
  bool not_four_wheels = true;
  uint8_t happy_hour = 0;
  float day_prob = 0.0f, night_prob = 0.0f, city_prob = 0.0f, outback_prob = 0.0f;
  uint8_t sound_kind = 0;
  float half_height = 50.0f;
  orvex::vec_t shadow_size;
  orvex::vec_t light_size;
  float light_offset = 0.0f;
};

// The geom data of a car's box: the controller's item and the car's index.
struct traffic_geom_data_t {
  c_item_t* owner;
  int32_t index;
};

// A car record: its lane path (what the game controller's lane paths move)
// and what the traffic keeps of it beside.
struct traffic_car_t : car_path_t {
  float target_speed = 0.0f;
  int32_t road = -1;
  int32_t forced_lane = 0;
  orvex::vec_t last_heading;
  orvex::vec_t body_position, body_position_prev, render_position;
  float steer_angle = 0.0f;
  orvex::quat_t body_rotation, body_rotation_prev, render_rotation;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t path_flags = 0;  // bit 0: placed on an edge, its path known
  int32_t car_ahead = -1, car_behind = -1;
  // In its road's lane list (counted in the road's car_count).
  bool linked = false;
  uint8_t state = 0;
  uint8_t saved_state = 0;
  uint8_t model = 0;
  float wheel_angle = 0.0f;
  float pitch = 0.0f;
  int32_t detail = 2;
  float look_ahead_timer = 0.0f;
  float light_timer = 10.0f;
  dxGeom* geom = nullptr;
  dxBody* body = nullptr;
  traffic_geom_data_t geom_data{nullptr, 0};
  bool wrecked = false;
  uint8_t light_flags = 0;  // bit 1 headlights
  float light_switch_timer = 0.0f;
  projected_mark_t* shadow_mark = nullptr;
  projected_mark_t* light_mark = nullptr;
  int32_t index = 0;
  uint32_t edge_flags = 0;
  uint8_t lane_flags = 0;  // bit 0 no lane change here, bit 1 forced change pending
  bool blinker_left = false, blinker_right = false;
  snd_handle_t* engine_sound = nullptr;
  float follow_dist2 = 1.6e7f;
  float stop_dist2 = 2.25e6f;
  uint8_t seen_flags = 0;  // bit 0 seen in the last drawn frame, bit 1 honked
  float flash_timer = 50.0f;
  uint8_t moved = 0;
  float brake_light_timer = 0.0f;
};

struct traffic_road_t {
  int32_t id = 0;
  int32_t edge_count = 0;
  int32_t edges[TRAFFIC_ROAD_EDGES] = {};
  int32_t lane_first[TRAFFIC_LANE_SLOTS];  // index lane + 3; -1 empty
  int32_t lane_last[TRAFFIC_LANE_SLOTS];
  // Cars linked into the road's lanes (kept exact by every list operation).
  int32_t car_count = 0;
  float length = 0.0f;
  int32_t lanes = 1;
  bool removed = false;

  traffic_road_t() { clear_lanes(); }
  void clear_lanes() {
    for (int k = 0; k < TRAFFIC_LANE_SLOTS; ++k) lane_first[k] = lane_last[k] = -1;
  }
  // By signed lane -3 .. +3.
  int32_t& first(int32_t lane) { return lane_first[lane + 3]; }
  int32_t& last(int32_t lane) { return lane_last[lane + 3]; }
  bool lanes_empty() const {
    for (int k = 0; k < TRAFFIC_LANE_SLOTS; ++k)
      if (lane_first[k] != -1 || lane_last[k] != -1) return false;
    return true;
  }
};

// The next road edge ahead (forward: past the end node) or behind; -1 at a
// prefab, a model, a node without one or where the next is no road.
int32_t next_road_edge(const base_ctrl_t& ctrl, int32_t edge, bool forward);

class traffic_t : public game_entity_t,
                  public save_section_t,
                  public traffic_calls_t,
                  public police_traffic_calls_t,
                  public driver_truck_spawn_calls_t {
 public:
  traffic_t();
  ~traffic_t() override;

  const char* get_default_name() const override;
  const char* get_type() const override;
  // -2 the registry slot, 0 the records, models, bodies and sounds.
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;

  // The controller the traffic works on, for a traffic outside a world (a
  // benchmark); in a world it is the registry's base controller.
  void set_controller(c_item_t* ctrl);

  // The player's chassis points, trailer and speed (the viewer's position
  // without a vehicle for an avatar).
  void update_player_points();

  // ---- the pool ----

  void free_car(int32_t index);
  void remove_all_cars();
  void remove_ai_truck_car() override;
  void remove_from_loose_list(int32_t index);
  void add_to_loose_list(int32_t index);
  bool in_loose_list(int32_t index) const;
  // A random edge of a registered road that allows traffic; null after five failed draws.
  edge_t* random_traffic_edge() override;

  int32_t get_active_count() const override { return active_count; }
  bool get_active_car_position(int32_t i, float out[3]) const override;
  void get_car_position(int32_t index, float out[3]) const;
  void get_car_orientation(int32_t index, orvex::quat_t* out) const;
  void get_car_velocity(int32_t index, float out[3]) const;
  void set_target_speed(int32_t index, float speed);

  // ---- definitions ----

  void load_ai_cars();
  void load_ai_car_model(const char* name);

  // ---- spawning ----

  bool spawn();
  bool choose_model(int32_t edge, uint8_t* out);
  bool density_allows(int32_t index, bool* in_range);
  void place_car(int32_t edge, int32_t road, int32_t index, int32_t lane);
  void maintain_roads();
  // A hired driver's truck (and trailer, with a model) on record 0 at that
  // index of his route; false while one is on the road or where it cannot go.
  bool spawn_ai_truck(driver_t* driver, truck_model_calls_t* trailer, const char* make, const accessory_names_t names,
                      uint32_t colour, const uint16_t* route, uint16_t count, bool from_end, uint16_t index) override;
  // The cruising speed of the car's model, capped on slow edges.
  void update_target_speed(traffic_car_t& car);

  // ---- driving ----

  // The driving pass: every car of every lane list, front to rear, then the
  // lights, marks and wrecks of every active car.
  void drive();
  void drive_car(int32_t index, float dt);
  // The computer-driven truck stands (record 0 then keeps its place on its path).
  bool ai_truck_stopped();
  void update_speed(traffic_car_t& car, float dt);
  bool point_clear(const orvex::vec_t& p, const orvex::vec_t& c, const orvex::vec_t& h, float speed);
  bool check_obstacles(int32_t index);
  void run_state(int32_t index);
  void drive_state(int32_t index);
  void wait_state(int32_t index);
  void blocked_state(int32_t index);
  void change_lane(int32_t index, int32_t lane, bool check_player);
  bool lane_change_allowed(int32_t index, int32_t lane, bool check_player);
  void force_lane(int32_t index, int32_t lane);
  void resume_car(int32_t index);
  // Near cars within 8000: their geom in the dynamic space and the body dragged along.
  void near_and_far(int32_t index, float dt);
  // After each physics step: the near bodies read back.
  void post_physics_step() override;
  // The contact callback: the car becomes a wreck.
  void stop_car(int32_t index) override;

  // ---- drawing ----

  void draw() override;
  // Whether the car's blinkers show lit now: half of each second, each car
  // at its own phase (indices 10 apart half a second apart).
  bool blinkers_lit(const traffic_car_t& car) const;
  // What the last draw put out, for tests and benchmarks.
  struct draw_stats_t {
    int parts = 0, wheels = 0, headlights = 0, tail_lights = 0, brake_lights = 0, blinkers = 0, shadows = 0,
        light_pools = 0;
  } draw_stats;

  // ---- roads and lanes ----

  // traffic_calls_t: the game controller names an edge by its record, the
  // lane paths a car by its path (a car record's base).
  void register_road(int32_t road, edge_t* edge, float length) override;
  void unregister_road(int32_t road, edge_t* edge, float length) override;
  void force_lane(car_path_t& car, int32_t lane) override;
  void resume_car(car_path_t& car) override;
  void pop_lane_leader(car_path_t& car) override;
  void append_to_lane(car_path_t& car, int32_t road, int32_t lane) override;
  // The record of a path, or -1 when it is none of this traffic's.
  int32_t index_of(const car_path_t& car) const;
  // The edge's index in the world's map; -1 outside it.
  int32_t edge_index(const edge_t* edge);

  void register_road(int32_t id, int32_t edge, float length);
  void unregister_road(int32_t id, int32_t edge, float length);
  void append_to_lane(int32_t index, int32_t id, int32_t lane);
  bool pop_lane_leader(int32_t index);
  void unlink_car(int32_t index, bool free);
  // The ordered insertion of a placed car; false when the map is inconsistent
  // (every car was removed).
  bool insert_in_lane(int32_t index, int32_t road, int32_t lane);
  bool move_to_lane(int32_t index, int32_t lane);
  int32_t find_lane_neighbour(int32_t a, int32_t b, int32_t first, bool* behind) const;
  int32_t find_road(int32_t id) const;

  // ---- save section ----

  const char* section_name() const override { return "traffic"; }
  bool save(save_writer_t& out) override;
  bool load(save_reader_t& in, uint32_t version) override;
  void apply() override {}
  void discard() override {}

  // ---- state ----

  std::vector<traffic_car_t> cars;  // TRAFFIC_CARS records once init 0 ran
  int32_t free_cars[TRAFFIC_CARS] = {};
  int32_t free_count = 0;
  int32_t active_cars[TRAFFIC_CARS] = {};
  int32_t active_count = 0;
  std::vector<traffic_road_t> roads;  // road_capacity records
  int32_t road_count = 0;
  int32_t road_capacity = 0;
  int32_t maintenance_cursor = 0;
  bool running = true;
  std::vector<ai_car_model_t> models;  // room for "car_count"
  int32_t model_count = 0;
  float spawn_timer = 0.0f;
  float spawn_period = 1.0f;
  bool ai_truck_active = false;
  driver_t* ai_truck_driver = nullptr;
  // The last route place refused for the computer-driven truck: asked again
  // every few seconds, it is logged once.
  uint32_t refused_route_place = UINT32_MAX;
  orvex::vec_t player_rear, player_front, player_trailer, player_heading;
  float player_speed = 0.0f;
  float obstacle_dist2 = 0.0f;
  float obstacle_speed = 0.0f;
  c_item_t* shadow_material = nullptr;
  c_item_t* light_material = nullptr;
  c_item_t* bike_light_material = nullptr;
  c_item_t* flare_materials[3] = {};
  float blink_timer = 0.0f;
  int32_t loose_cars[TRAFFIC_CARS] = {};
  int32_t loose_count = 0;
  truck_model_t* debug_truck_model = nullptr;
  c_item_t* ai_trailer = nullptr;
  c_item_t* ai_truck = nullptr;
  bool dark = false;
  uint8_t current_hour = 0;
  uint8_t happy_model = 0xFF;
  snd_handle_t* horns[3] = {};

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // The world's base controller, pinned while the traffic uses it; null
  // outside a world or without one.
  base_ctrl_t* pin_ctrl();
  void unpin_ctrl();
  traffic_world_t* traffic_world();
  vehicle_world_t* vehicle_world();

 private:
  friend class traffic_ctrl_pin_t;
  void create_records();
  void destroy_records();
  void release_marks(traffic_car_t& car);
  // Links c ahead of or behind x in lane's list of road.
  void link_ahead(traffic_road_t& road, int32_t lane, int32_t c, int32_t x);
  void link_behind(traffic_road_t& road, int32_t lane, int32_t c, int32_t x);
  // Steps x back over the following cars on edge that are nearer to x's path end than c.
  int32_t step_back_on_edge(int32_t x, int32_t c, int32_t edge) const;
  // The neighbour search of an insertion when no car of the lane stands on
  // the car's edge; false after an inconsistent map (every car removed).
  bool link_by_neighbours(traffic_road_t& road, int32_t lane, int32_t c, int32_t edge);
  // Links c into lane of road r in driving order: by the distance to the
  // path end as placed cars are, or (along_edge) by the distance along the
  // edge as a car from another lane is. False after an inconsistent map.
  bool link_in_lane(int32_t c, int32_t r, int32_t lane, bool along_edge);
  // queue -1: the queues of the part's own material.
  void draw_part(int queue, c_item_t* model, int part, const float* m, uint32_t colour);
  void add_flare(c_item_t* material, const orvex::vec_t& point, const float* m, const float eye[3],
                 const float* facing, int& counter);
  // The shown pitch and steering.
  void animate(traffic_car_t& car, float dt);
  void draw_lights(traffic_car_t& car, const ai_car_model_t& model, const float* m, const float eye[3], float dt);
  void draw_debug_lines(const traffic_car_t& car, uint8_t light_mask);
  c_item_t* ctrl_item_ = nullptr;
  int ctrl_pins_ = 0;
  // The controller entity last pinned and its casts (see pin_ctrl).
  entity_t* cast_entity_ = nullptr;
  base_ctrl_t* cast_base_ = nullptr;
  traffic_world_t* cast_traffic_world_ = nullptr;
  vehicle_world_t* cast_vehicle_world_ = nullptr;
  // The lane-change error is logged once per car and lane, not every frame.
  uint8_t lane_error_logged_[TRAFFIC_CARS] = {};
  float interpolation() ;
};

extern const entity_reg_t traffic_record;
