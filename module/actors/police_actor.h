// The police car, "actors.police": one per game world, kept in the bridge
// registry. Parked out of sight until the player's truck posts it at a
// roadside spot; a truck passing it too fast, or an offence raised
// elsewhere, starts a pursuit along the truck's trail of past placements,
// then straight at the truck. A caught truck is fined in a short ticket
// scene; a truck 200,000 away escapes.
#pragma once

#include <cstdint>

#include "actors/driven_vehicle.h"
#include "base/actor_calls.h"

struct snd_handle_t;
class car_actor_t;

class police_actor_t : public driven_vehicle_t, public police_calls_t, public pursuit_ticket_calls_t {
 public:
  police_actor_t();

  // 12: engine running, the two sirens.
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  // 0: the sirens go.
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  // None while it is idle: parked, it takes no part in the world.
  void physics_step() override;
  // Only while it pursues, waits or stands in the ticket scene.
  void draw() override;
  void update_cabin() override {}
  virtual const char* get_type_name() const { return "actors.police"; }
  // A plain make name or its "/makes/police/NAME/description.def".
  void load_description(const char* description, const char* make, const char* kind) override;
  // Ramming it fines the player at most once a minute.
  void on_impact(const float point[3], uint32_t other_category) override;

  // ---- police_calls_t ----
  bool is_waiting() const override { return waiting; }
  bool is_pursuing() const override { return pursuing; }
  // close: chase the truck itself at once.
  void begin_pursuit(int32_t offence, int32_t fine, int32_t close, int32_t unused) override;
  void post_at(const float position[3], const orvex::quat_t& orientation) override;
  void end_ticket() override;
  // ---- pursuit_ticket_calls_t: what a saved game keeps of a pursuit ----
  bool pursuit_ticket(int32_t* offence_out, int32_t* fine_out) const override {
    if (!pursuing) return false;
    *offence_out = offence;
    *fine_out = fine;
    return true;
  }

  // One frame of chasing: steering, throttle and brake towards the target.
  void drive();

  // ---- fields ----
  bool direct_chase = false;
  int32_t trail_index = 0;
  uint8_t offence = 0;
  int32_t fine = 0;
  bool ticket_scene = false;
  bool reversing = false;
  float reverse_timer = 0.0f;
  float light_bar_timer = 0.0f;
  float reverse_steering = 0.0f;
  snd_handle_t* road_siren = nullptr;
  snd_handle_t* field_siren = nullptr;
  float pursuit_timer = 0.0f;
  float since_last_fine = 0.0f;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  void flash_light_bar(float dt);
  bool idle() const { return !pursuing && !waiting && !ticket_scene; }
  // Bodies still and out of the contacts, or back in them.
  void park();
  void wake();
  void sound_sirens();
  // Both bodies' placement at rest.
  void place_stopped(const orvex::vec_t& position, const orvex::quat_t& orientation);
  // The player's truck, pinned for the call; false without one.
  template <class F>
  bool with_truck(F&& fn);
};

extern const entity_reg_t police_actor_record;
