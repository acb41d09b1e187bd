// What the game controller and the economy ask of the vehicles, traffic and
// environment of their world: one interface per class, implemented by that
// class and reached from the registry slot that holds it (the avatar, the
// police, the traffic controller, the environment), pinned for the call.
// An entity without the interface is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/item_lock.h"
#include "vx/entity.h"
#include "vx/math.h"

struct c_item_t;
struct edge_t;
struct job_t;
struct driver_t;
struct dContactGeom;
struct truck_model_t;

// Accessory names as makes list them.
using accessory_names_t = char[][32];

// The driving HUD of the player's truck.
class car_hud_calls_t {
 public:
  // pager: the pager sound plays with the line.
  virtual void add_message(const char* text, bool pager) = 0;
  virtual void set_money(int32_t money, c_item_t* window) = 0;
  virtual void set_prestige(int32_t prestige, bool shown, c_item_t* window) = 0;
  virtual void cb_driver_chatter(driver_t* driver) = 0;
  virtual void set_clock(uint32_t minutes, c_item_t* view) = 0;
  virtual void show_fatigue_panel(bool show) = 0;
  // 0 .. 1.
  virtual void set_fatigue(float value) = 0;
  virtual void show_info_panel(bool show) = 0;
  virtual void set_info_title(const char* text) = 0;
  virtual void set_info_text(const char* text) = 0;
  virtual void set_info_footer(const char* text) = 0;
  virtual void show_map(bool show) = 0;

 protected:
  ~car_hud_calls_t() = default;
};

// The job card of the driving HUD, where the HUD has one.
class hud_job_card_calls_t {
 public:
  // The card's view; null without one.
  virtual c_item_t* job_card_view() = 0;
  // Whether the HUD shows its job card at all.
  virtual void set_job_card_flag(bool on) = 0;

 protected:
  ~hud_job_card_calls_t() = default;
};

// Any vehicle: the player's truck, the police car, a trailer.
class vehicle_calls_t {
 public:
  virtual void get_position(float out[3]) const = 0;
  virtual void get_orientation(orvex::quat_t* out) const = 0;
  // Once per physics step, after the world stepped.
  virtual void physics_step() = 0;
  // A contact of its chassis with a geom of the other category.
  virtual void on_contact(const dContactGeom& contact, uint32_t other_category) = 0;
  virtual void set_damage(float damage) = 0;
  virtual void repair(float amount) = 0;
  // What the services on the map ask; a vehicle that does not answer stands
  // still, undamaged, with a tank of no size.
  // 0 .. 1.
  virtual float get_damage() const { return 0.0f; }
  virtual float speed_mph() const { return 0.0f; }
  // The tank's size in gallons and how full it is (0 .. 1).
  virtual void get_fuel(float* tank, float* fraction) const {
    if (tank) *tank = 0.0f;
    if (fraction) *fraction = 1.0f;
  }
  virtual void set_fuel_fraction(float) {}
  // Onto the road below; false without one.
  virtual bool place_on_ground() = 0;

 protected:
  ~vehicle_calls_t() = default;
};

// How the economy builds a vehicle's physics model and sets it aside.
class vehicle_build_calls_t {
 public:
  // From the make's parts (variants, count of them) and colour at a placement.
  virtual bool create_truck(const char* make, const char (*variants)[32], int count, uint32_t colour,
                            const orvex::vec_t& position, const orvex::quat_t& orientation) = 0;
  virtual bool create_from_desc(const char* description, const orvex::vec_t& position,
                                const orvex::quat_t& orientation) = 0;
  virtual void destroy_physics_model() = 0;
  // Its collision geoms stop taking part in contacts.
  virtual void disable_geoms() = 0;

 protected:
  ~vehicle_build_calls_t() = default;
};

// The player's truck.
class car_actor_calls_t {
 public:
  // Null without a HUD.
  virtual car_hud_calls_t* hud() = 0;
  // The map edge under the truck; null when none.
  virtual edge_t* current_edge() const = 0;
  virtual void replace_truck(const char* make, const accessory_names_t names, uint32_t colour) = 0;
  virtual void new_truck(const char* make, const accessory_names_t names, uint32_t colour, const float position[3],
                         const orvex::quat_t& orientation) = 0;
  virtual void rebuild_model(const char* make, const accessory_names_t names, uint32_t colour) = 0;
  virtual void reset_safe_placements() = 0;
  virtual void hitch_trailer(c_item_t* trailer) = 0;
  // Releases the hitch joint.
  virtual void unhitch_trailer() = 0;
  // The hitched trailer; null when none.
  virtual c_item_t* get_trailer() const = 0;
  virtual job_t* get_trailer_job() const = 0;
  virtual bool can_hitch_trailer() const = 0;
  virtual bool can_unhitch_trailer() const = 0;
  virtual void show_message(const char* text) = 0;

 protected:
  ~car_actor_calls_t() = default;
};

class truck_model_calls_t;

// What a job's trailer asks of the economy about its job.
class trailer_economy_calls_t {
 public:
  // False for null; in the employee career only the jobs of the player's own driver record.
  virtual bool job_allowed(const job_t* job) const = 0;
  // 1 employee, 2 owner-operator, 3 boss.
  virtual int32_t get_career_mode() const = 0;
  virtual int32_t get_prestige() const = 0;
  // The job card view filled from the job; nothing without either.
  virtual void fill_job_card(c_item_t* card, const job_t* job, bool in_trailer_window, bool pickup_card) const = 0;
  virtual void on_trailer_hitched(job_t* job) = 0;
  virtual void on_trailer_unhitched(job_t* job, const float position[3]) = 0;

 protected:
  ~trailer_economy_calls_t() = default;
};

// What the truck's CB radio asks of the economy about the people on it.
class cb_crew_calls_t {
 public:
  // The display name (and image) of a driver definition; the player's name for null.
  virtual void get_driver_name(const char* driver, char* name, size_t name_size, char* image,
                               size_t image_size) const = 0;
  virtual int32_t get_player_voice() const = 0;

 protected:
  ~cb_crew_calls_t() = default;
};

// What the player's truck asks of the economy about its hauled job's target.
class job_target_calls_t {
 public:
  // The job's target is set and the position lies within 700 of it.
  virtual bool near_target(const float position[3]) const = 0;

 protected:
  ~job_target_calls_t() = default;
};

// A job's trailer.
class trailer_calls_t {
 public:
  virtual void setup(truck_model_calls_t* model, const float position[3], const orvex::quat_t& orientation, job_t* job) = 0;
  // Null when it carries none.
  virtual job_t* get_job() const = 0;
  virtual void change_model(truck_model_calls_t* model) = 0;
  // Set once a picked-up job's trailer is far from the truck's hitch.
  virtual bool has_left_start() const = 0;
  // The truck's coupling point in front of it for that orientation, from its position.
  virtual void hitch_point(const orvex::quat_t& orientation, float out[3]) const = 0;
  // Its bodies to that placement, at rest.
  virtual void place_bodies(const float position[3], const orvex::quat_t& orientation) = 0;
  // The job moved to another list: the trailer carries it at its new place.
  virtual void set_job(job_t* job) = 0;
  // Its own info window with the job card; null without one.
  virtual c_item_t* card_view() const = 0;

 protected:
  ~trailer_calls_t() = default;
};

class police_calls_t {
 public:
  // Standing at a roadside spot near the player.
  virtual bool is_waiting() const = 0;
  virtual void begin_pursuit(int32_t offence, int32_t fine, int32_t arg, int32_t edge) = 0;
  virtual bool is_pursuing() const { return false; }
  // Waiting at that spot, its bodies there at rest.
  virtual void post_at(const float[3], const orvex::quat_t&) {}
  // The ticket scene is over: back out of sight.
  virtual void end_ticket() {}

 protected:
  ~police_calls_t() = default;
};

// What a police fine takes from the player's career.
class police_fine_calls_t {
 public:
  virtual void take_fine(int32_t money, int32_t prestige) = 0;

 protected:
  ~police_fine_calls_t() = default;
};

struct car_path_t;

// The traffic controller.
class traffic_calls_t {
 public:
  virtual void register_road(int32_t road, edge_t* edge, float length) = 0;
  virtual void unregister_road(int32_t road, edge_t* edge, float length) = 0;
  // After each physics step: body placements into the near cars.
  virtual void post_physics_step() = 0;
  virtual void stop_car(int32_t car) = 0;
  virtual void remove_ai_truck_car() = 0;

  // What the lane paths ask of it; each call names the car by its path.
  // Starts a forced change to that lane; a lane of 0 or beyond -2 .. 2 is refused.
  virtual void force_lane(car_path_t& car, int32_t lane) = 0;
  // Off the stopped list, stop flags cleared: a lane change has ended.
  virtual void resume_car(car_path_t& car) = 0;
  // Off its lane, as it leaves a road for a junction curve.
  virtual void pop_lane_leader(car_path_t& car) = 0;
  // At the end of that lane of the registered road; the car's road and lane
  // follow. An unregistered road removes the car (its edge becomes -1).
  virtual void append_to_lane(car_path_t& car, int32_t road, int32_t lane) = 0;

 protected:
  ~traffic_calls_t() = default;
};

// How the economy puts a hired driver's truck on the road: a computer-driven
// truck at that place of his route (next index along it); false when none
// could be made.
class driver_truck_spawn_calls_t {
 public:
  virtual bool spawn_ai_truck(driver_t* driver, truck_model_calls_t* trailer, const char* make,
                              const accessory_names_t names, uint32_t colour, const uint16_t* edges,
                              uint16_t edge_count, bool from_end, uint16_t next_index) = 0;

 protected:
  ~driver_truck_spawn_calls_t() = default;
};

// The environment, as the game asks it.
class environment_calls_t {
 public:
  virtual void set_time_of_day(uint32_t minutes, uint32_t flag) = 0;
  virtual void place_weather_regions(float x0, float z0, float x1, float z1) = 0;
  // x0, z0, x1, z1 each: where weather is snow, and where there is none.
  virtual void set_weather_rects(const float snow[4], const float dry[4]) = 0;

 protected:
  ~environment_calls_t() = default;
};

// An assembled truck or trailer model, made by new_truck_model.
class truck_model_calls_t {
 public:
  virtual ~truck_model_calls_t() = default;
  // kind "truck" or "trailer"; variant the paint variant of every part.
  virtual void build(const char* make, const accessory_names_t names, int count, uint32_t colour, const char* kind,
                     int variant) = 0;
  // Of every shared wheel model.
  virtual void set_wheel_detail(bool high) = 0;
  virtual void release() = 0;
  // Parts loaded by the last build.
  virtual int part_count() const = 0;
  // The vehicles' own model behind the calls; null for a model of another kind.
  virtual truck_model_t* vehicle_model() { return nullptr; }
};

// The vehicles' subsystem hands its model maker over when the module
// starts; without one no model is made.
using truck_model_factory_t = truck_model_calls_t* (*)();
void set_truck_model_factory(truck_model_factory_t make);
// An empty model (delete it when done); null without a factory.
truck_model_calls_t* new_truck_model();
// Hands the vehicles' truck model to the economy (part of registering the game's classes).
void register_truck_model_factory();

// Runs fn on item's T, pinned for the call, through a cast kept for the last
// entity asked about; false when the item is gone or is no T.
template <class T, class F>
bool with_kept_calls(c_item_t* item, const kept_cast_t<T>& cast, F&& fn) {
  if (!item) return false;
  citem_lock_t lock;
  citem_lock(lock, item);
  T* calls = lock.data ? cast(static_cast<entity_t*>(lock.data)) : nullptr;
  if (calls) fn(*calls);
  citem_unlock(lock);
  return calls != nullptr;
}

// As with_kept_calls, through one cast kept for each T, as with_pinned's.
template <class T, class F>
bool with_calls(c_item_t* item, F&& fn) {
  static kept_cast_t<T> cast;
  return with_kept_calls(item, cast, std::forward<F>(fn));
}

// What a saved game keeps of a police pursuit: the offence it would charge
// (a byte) and its fine; false when the police car is not pursuing.
class pursuit_ticket_calls_t {
 public:
  virtual bool pursuit_ticket(int32_t* offence, int32_t* fine) const = 0;

 protected:
  ~pursuit_ticket_calls_t() = default;
};
