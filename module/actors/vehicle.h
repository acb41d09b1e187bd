// The base of every road vehicle that exists as rigid bodies in the game
// controller's physics world: a chassis body with two boxes, wheel bodies on
// hinge-2 suspension (two for trailers, which stand on a support sphere
// under their coupling point), the tyre model of each physics step, and the
// placements, wheel points, marks and wheel particles drawing follows.
// Local chassis axes: x to the side, y up, z backwards.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "base/actor_calls.h"
#include "base/game_entity.h"
#include "base/kept_cast.h"
#include "base/ode_runtime.h"
#include "base/world_calls.h"
#include "vx/math.h"

struct truck_model_t;
struct particle_system_t;
struct projected_mark_t;
struct misc_item_t;
class base_ctrl_t;
class vehicle_world_t;
struct road_probe_t;

// Position and orientation of one moment.
struct vehicle_placement_t {
  orvex::vec_t position;
  orvex::quat_t orientation;
};

enum : uint8_t {
  LIGHT_HEAD = 1,
  LIGHT_BRAKE = 2,
  LIGHT_REVERSE = 4,
  LIGHT_LEFT_BLINKER = 8,
  LIGHT_RIGHT_BLINKER = 16,
};

enum : uint32_t {
  CAT_ROAD_SURFACE = 0x10,
  CAT_RAY = 0x20,
  CAT_WHEEL = 0x40,
  CAT_SIGN = 0x100,
  CAT_CHASSIS = 0x400,
  CAT_SUPPORT = 0x1000,
  CAT_PLAYER_CHASSIS = 0x10000,
};

inline constexpr float wheel_radius = 58.999996f;
inline constexpr float truck_wheel_drop = -190.0f;
inline constexpr float light_wheel_drop = -120.00001f;
inline constexpr float physics_step_seconds = 0.033f;
// The first x (or z) beyond which a placement counts as a runaway.
inline constexpr float runaway_limit = 5000000.0f;

// An ODE vector as the module's floats.
inline orvex::vec_t ode_vec(const dReal* p) {
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// Inside the place's box (its minimum and maximum corner), edges included.
bool point_in_box(const misc_item_t& place, const float point[3]);

class vehicle_t : public game_entity_t,
                  public velocity_source_t,
                  public vehicle_calls_t,
                  public vehicle_build_calls_t {
 public:
  vehicle_t();
  ~vehicle_t() override;

  // -2: the world's base controller; 0: the ground ray, the decal materials
  // and the wheel particle systems.
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  // -1: the physics model; 0: marks, ray, materials and particles.
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  // Per frame: overturned, the interpolated placement, the marks, the
  // wheels' rolling and the place the vehicle stands in.
  void handler() override;
  // Parts, flares, wheels, particles, the headlight pool and the marks.
  void draw() override;

  // ---- vehicle operations ----

  // Finds the ground under the wheels and applies the tyre model; after each world step.
  void physics_step() override;
  virtual void update_cabin() = 0;
  void destroy_physics_model() override;
  virtual void build_torque_table() {}
  // Puts the bodies at a placement; with reset, every velocity becomes zero.
  // False (logged, nothing moved) for a placement that is not finite.
  virtual bool place_bodies(const orvex::vec_t& position, const orvex::quat_t& orientation, bool reset);
  virtual orvex::vec_t get_position() const;
  virtual orvex::vec_t get_forward() const;
  virtual orvex::quat_t get_orientation() const;
  virtual void add_damage(float amount);
  virtual void set_light_bits(uint8_t bits) { light_bits = bits; }
  virtual void on_impact(const float point[3], uint32_t other_category);
  // vehicle_calls_t, as the game controller and its contact rules ask.
  void get_position(float out[3]) const override {
    const orvex::vec_t p = get_position();
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
  }
  void get_orientation(orvex::quat_t* out) const override { *out = get_orientation(); }
  void on_contact(const dContactGeom& contact, uint32_t other_category) override {
    const float p[3] = {static_cast<float>(contact.pos[0]), static_cast<float>(contact.pos[1]),
                        static_cast<float>(contact.pos[2])};
    on_impact(p, other_category);
  }
  virtual void leave_space() {}
  virtual void release_hitch() {}
  virtual void load_description(const char* description, const char* make, const char* kind);
  // Where a runaway or non-finite player truck goes: its safe placement, stopped.
  virtual void recover();

  // ---- creation: each builds the physics model at a placement ----

  bool create_truck(const char* make, const char (*variants)[32], int count, uint32_t colour,
                    const orvex::vec_t& position, const orvex::quat_t& orientation) override;
  bool create_from_desc(const char* description, const orvex::vec_t& position,
                        const orvex::quat_t& orientation) override;
  // The caller keeps the model.
  bool create_with_model(truck_model_t* m, const orvex::vec_t& position, const orvex::quat_t& orientation);

  // ---- drawing ----

  // 1 in a service place, 2 at night beside a roadside, -1 by day in a
  // city's shadow, 0 otherwise (the model's own lighting).
  int lighting_queue() const;
  void draw_part(const float eye[3], int index, int lighting);
  void draw_wheels();
  void draw_light(base_ctrl_t* ctrl, const float eye[3]);
  // One proto per visible part of m into the module's queue (RQ_*).
  void draw_model_in_queue(int queue, c_item_t* m, const float* matrix, uint32_t colour);
  // The headlight pool's brightness from the world's ambient light: 0.2 .. 1.
  static float headlight_intensity();

  // ---- fuel and damage ----

  float speed_mph() const override;
  void get_fuel(float* tank, float* fraction) const override;
  void set_fuel_fraction(float fraction) override;
  float get_damage() const override { return damage; }
  // Damage less amount, within 0 .. 1; shown on the HUD but for police cars.
  void repair(float amount) override;
  // The HUD's damage bar; the player's truck has one.
  virtual void show_damage(float) {}

  // ---- queries ----

  orvex::vec_t get_velocity() const override;
  dBodyID get_chassis_body() const { return chassis; }
  bool is_overturned() const { return overturned; }
  bool is_player_truck() const { return engine_driven && !police_car && !computer_truck; }
  bool has_bodies() const { return chassis != nullptr; }
  void set_damage(float value) override;
  void disable_geoms() override;
  void enable_geoms();
  orvex::vec_t hitch_world_point();
  // (0, 135, -shadow box length) turned by the orientation.
  orvex::vec_t hitch_point(const orvex::quat_t& orientation) const;
  void get_traffic_info(orvex::vec_t* front, orvex::vec_t* back, orvex::vec_t* trailer_position, float* out_speed);
  // Drops the bodies onto the road below the chassis; false (nothing moved) without a hit.
  bool place_on_ground() override;
  // The wheel drop of the kind: -190 for an engine-driven truck, -120.00001 otherwise.
  float wheel_drop() const;
  // The controller's physics services, or null.
  vehicle_world_t* world() const;
  base_ctrl_t* controller() const;

  // ---- fields ----

  bool pursuing = false, waiting = false;
  truck_model_t* model = nullptr;
  bool model_owned = false;
  float steering_angle = 0.0f;  // degrees
  orvex::vec_t front_wheel_heading, chassis_heading;
  float wheel_spin_angle = 0.0f;
  float wheel_rolling_angle = 0.0f;
  dBodyID chassis = nullptr;
  dBodyID wheels[4] = {};
  dGeomID boxes[2] = {};    // offset geoms of the chassis
  dGeomID spheres[4] = {};  // wheel spheres
  dJointID wheel_joints[4] = {};
  orvex::vec_t corners[4];
  dGeomID support = nullptr;  // trailers: the sphere under the coupling point
  dJointID hitch_joint = nullptr;
  vehicle_placement_t current, previous, drawn;
  orvex::vec_t current_points[8], previous_points[8], drawn_points[8];
  dGeomID ground_ray = nullptr;
  bool engine_driven = false, police_car = false, computer_truck = false;
  float speed = 0.0f;
  float wheel_rpm = 0.0f;
  orvex::vec_t hitch_world;
  c_item_t* coupled_trailer = nullptr;
  c_item_t* remembered_trailer = nullptr;
  uint8_t light_bits = 0;
  c_item_t* game_ctrl = nullptr;  // one reference
  // Its entity's casts: the wheels and the step ask for them many times a frame.
  kept_cast_t<base_ctrl_t> ctrl_cast_;
  kept_cast_t<vehicle_world_t> world_cast_;
  int32_t rear_kinds[2] = {0, 0};
  int32_t previous_rear_kinds[2] = {1, 1};
  uint32_t rear_category = 0;
  float brake_input = 0.0f, throttle_input = 0.0f;
  projected_mark_t* shadow_mark = nullptr;
  projected_mark_t* light_mark = nullptr;
  orvex::vec_t shadow_box, light_box;
  float light_distance = 0.0f;
  c_item_t* shadow_material = nullptr;
  c_item_t* light_material = nullptr;
  void* last_road_data = nullptr;
  bool drive_contact = false;
  int32_t gear = 1;
  int32_t joystick = -1;
  bool force_feedback = false;
  uint8_t ff_effects[4] = {};
  particle_system_t** surface_particles = nullptr;  // 2 per matter: left, right
  particle_system_t* spray_particles[2] = {};
  void* hud = nullptr;
  bool wet = false;
  enum : int { TYRE_MARKS = 256 };
  projected_mark_t* tyre_marks[TYRE_MARKS] = {};
  c_item_t* tyre_mark_materials[TYRE_MARKS] = {};
  orvex::vec_t tyre_anchors[3];
  float skid_timers[2] = {0.0f, 0.0f};
  orvex::vec_t last_shadow_position;
  orvex::vec_t impact_point;
  int32_t matter_count = 0;
  vehicle_placement_t truck_safe, trailer_safe;
  bool overturned = false;
  bool hold = false;
  float extra_light_distance = 0.0f;
  float fuel = 100.0f;
  float damage = 0.0f;
  orvex::vec_t last_drawn_position;
  bool in_place = false, in_service_place = false;
  // The side grips of the last step: front (a) and rear (b) limits of the
  // sideways wheel speed.
  float front_grip = 0.0f, rear_grip = 0.0f;
  // Places the body's matrix at this frame's drawn placement; every path that
  // draws a part calls it first.
  void place_body();
  // What the last draw did.
  float body_matrix[16];
  int last_lighting = 0;
  int parts_drawn = 0, wheels_drawn = 0, flares_drawn = 0, particles_drawn = 0;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // Lays down the physics model at a placement: bodies, boxes, wheels,
  // joints, trailers asleep. False (logged) when the model is unfit or the
  // controller has no physics world.
  bool setup_physics(const orvex::vec_t& position, const orvex::quat_t& orientation);
  // The step's ray from 100 above a point straight down; true on a hit.
  bool probe_below(const orvex::vec_t& point, road_probe_t* hit);
  // Wheel points from the bodies; with probe, heights follow the ground.
  void update_wheel_points(bool probe);
  void drive_side_particles(int side, float speed2);
  void update_particles();
  // The environment's rain, 0 without one.
  float rain_intensity() const;
  void update_grip(float dt);
  particle_system_t* surface_system(int kind, int side) const;
  float frame_time() const;
  void draw_colbox();

 private:
  bool build_physics_model(const orvex::vec_t& position);
  ode_hold_t ode_;
  orvex::vec_t ground_hits[2];
};
