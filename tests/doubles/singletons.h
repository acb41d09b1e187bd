// Test doubles of the world's singletons (game, editor and base controllers,
// economy, environment, traffic, editor HUD, player truck, police) under
// their real type names, and of the engine's window calls the registry
// makes. For tests only: the product never links them.
#pragma once

#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/game_entity.h"
#include "base/owned_trucks.h"
#include "base/view_calls.h"
#include "road/base_ctrl.h"
#include "vx/render.h"

// What the doubles did, in order ("base_ctrl registered", "map /maps/x.mbd").
std::vector<std::string>& doubles_trace();

// Which registry slot a double fills in its init -10.
enum double_slot_t : int {
  DOUBLE_NONE,
  DOUBLE_BASE_CTRL,
  DOUBLE_ECONOMY,
  DOUBLE_ENVIRONMENT,
  DOUBLE_TRAFFIC,
  DOUBLE_EDITOR_HUD,
};

class double_singleton_t : public game_entity_t {
 public:
  explicit double_singleton_t(double_slot_t slot) : slot_(slot) {}
  int init(int code) override;
  const level_list_t* get_destroy_list() const override;
  void destroy(int code) override;

  // Whether the registration of the init was taken.
  bool registered = false;

 private:
  double_slot_t slot_;
};

// The game or editor controller: the real base controller, registered at
// -10 (with its resource server made, loaded at 0) and loading the map the
// bridge stored at 10, as the game's controller does.
class double_base_ctrl_t : public base_ctrl_t {
 public:
  // map_required: a map that does not load stops the world (a game); an
  // editor keeps an empty map instead.
  explicit double_base_ctrl_t(int32_t segments = game_segment_count, bool map_required = true)
      : base_ctrl_t(segments), map_required_(map_required) {}
  int init(int code) override;
  void destroy(int code) override;
  int32_t get_day_minutes() const override { return 480; }
  // As the game controller will: the camera's view bounds, then the
  // segments in view and the resource server's draw; "[doubles] segments
  // built N visible M live L movers V particles P" when the figures change.
  void draw() override;
  // The camera of the last draw stands in for the player's truck.
  void get_viewer_position(float out[3]) const override { get_camera_position(out); }

  // Whether the registration of the init was taken.
  bool registered = false;

 private:
  bool map_required_;
  int32_t logged_[5] = {-1, -1, -1, -1, -1};
};

// The view bounds of the camera as the game controller makes them: the
// camera and the four corners of its far plane (field of view 50, far 55000).
bounds5_t double_view_bounds(const float position[3], const float eye_to_world[16], float width, float height);

class double_editor_ctrl_t : public double_base_ctrl_t {
 public:
  double_editor_ctrl_t() : double_base_ctrl_t(editor_segment_count, false) {}
};

// One owned truck as the economy keeps it, with the fields its icon uses.
struct double_owned_truck_t {
  char make[OWNED_TRUCK_NAME_SIZE] = {};
  char accessories[OWNED_TRUCK_ACCESSORIES][OWNED_TRUCK_NAME_SIZE] = {};
  uint32_t colour = 0xFFFFFFFFu;
  c_item_t* icon_material = nullptr;  // one reference, dropped with the economy
  uint8_t icon_dirty = 0;
  int16_t icon_index = 0;
};

// The economy with a list of owned trucks the tests fill.
class double_economy_t : public double_singleton_t, public owned_trucks_t {
 public:
  double_economy_t() : double_singleton_t(DOUBLE_ECONOMY) {}
  ~double_economy_t() override;
  int owned_truck_count() const override { return static_cast<int>(owned.size()); }
  bool owned_truck_icon(int index, owned_truck_icon_t* out) override;

  std::vector<double_owned_truck_t> owned;
};

class double_traffic_t : public double_singleton_t {
 public:
  double_traffic_t() : double_singleton_t(DOUBLE_TRAFFIC) {}
};

class double_editor_hud_t : public double_singleton_t {
 public:
  double_editor_hud_t() : double_singleton_t(DOUBLE_EDITOR_HUD) {}
};

// Hands the bridge its sun light, fog and itself as the reflection entity,
// and takes them back when it goes.
class double_environment_t : public double_singleton_t {
 public:
  double_environment_t() : double_singleton_t(DOUBLE_ENVIRONMENT) {}
  int init(int code) override;
  void destroy(int code) override;

  r_light_t sun;
  fog_params_t fog = {};
  bool handed_over = false;
};

// The player's truck and the police: plain entities the bridge registers.
class double_vehicle_t : public game_entity_t {};

// A vehicle standing at a place it keeps, counting its physics steps.
class double_moving_t : public double_vehicle_t, public vehicle_calls_t {
 public:
  void get_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = at[k];
  }
  void get_orientation(orvex::quat_t* out) const override { out->set_identity(); }
  void physics_step() override { ++steps; }
  void on_contact(const dContactGeom&, uint32_t) override {}
  void set_damage(float value) override { damage = value; }
  // Logged "[doubles] vehicle repair AMOUNT"; the damage goes down, not below 0.
  void repair(float amount) override;
  float get_damage() const override { return damage; }
  float speed_mph() const override { return speed; }
  void get_fuel(float* tank, float* fraction) const override {
    if (tank) *tank = fuel_tank;
    if (fraction) *fraction = fuel_fraction;
  }
  void set_fuel_fraction(float fraction) override { fuel_fraction = fraction; }
  bool place_on_ground() override { return false; }
  float at[3] = {0, 0, 0};
  int steps = 0;
  float damage = 0.0f;
  float speed = 0.0f;  // mph
  float fuel_tank = 100.0f, fuel_fraction = 0.5f;
  std::vector<float> repairs;
};

// The police car: waiting when a test says so; what it is asked to build is
// logged "[doubles] police ..." and kept in built.
class double_police_t : public double_moving_t, public police_calls_t, public vehicle_build_calls_t {
 public:
  bool is_waiting() const override { return waiting; }
  // Kept in pursuits as "OFFENCE FINE" and logged "[doubles] police pursuit ...".
  void begin_pursuit(int32_t offence, int32_t fine, int32_t, int32_t) override;
  bool create_truck(const char* make, const char (*)[32], int, uint32_t, const orvex::vec_t&,
                    const orvex::quat_t&) override;
  bool create_from_desc(const char* description, const orvex::vec_t&, const orvex::quat_t&) override;
  void destroy_physics_model() override;
  void disable_geoms() override;
  bool waiting = false;
  std::vector<std::string> built;
  std::vector<std::string> pursuits;
};

// The player's truck as the mirrors reach it: the camera mode its placement
// follows, and what was asked of it ("set M") and what its camera and its
// draw saw ("mode M pass P", "draw pass P").
class double_player_truck_t : public double_vehicle_t, public camera_mode_holder_t {
 public:
  int get_camera_mode() const override { return camera_mode; }
  void set_camera_mode_quiet(int mode) override;
  void get_camera_placement(placement_t* out) const override;
  void draw() override;

  int camera_mode = 0;
  mutable std::vector<std::string> seen;
};

// Registers the doubles' class records (through the module's create
// protocol, so each instance holds a guard lock) after forgetting every class.
void register_double_classes();

// ---- windows ----

// A window the double UI made: its names, whether it is shown, and whether
// the UI still holds it.
struct double_window_t {
  std::string group;
  std::string name;
  std::string script;
  bool visible = false;
};

// Installs the double window calls into the registry (and removes them).
void install_double_ui();
void remove_double_ui();
// The calls made, in order ("insert menu_bgr/background", "show background",
// "hide x", "focus x", "pointer 0", "remove x").
std::vector<std::string>& ui_trace();
// The window behind an item the double UI inserted, or null.
double_window_t* double_window(c_item_t* item);
// A window inserted straight into the UI, not through the registry.
c_item_t* double_ui_insert(const char* group, const char* name, bool visible);
// Windows the double UI still holds.
int double_ui_window_count();
