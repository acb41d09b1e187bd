// A hired driver's truck on the road, "actors.ai": a driven vehicle with no
// engine or controls of its own whose chassis is pulled after traffic car
// record 0 every frame, a trailer on a ball joint, a horn for the player
// nearby, and hazard lights once its trailer has overturned (it then stands
// for good). The traffic spawns and removes it with its trailer.
#pragma once

#include <cstdint>

struct snd_handle_t;

#include "actors/driven_vehicle.h"
#include "actors/traffic/traffic_world.h"

class ai_actor_t : public driven_vehicle_t, public ai_truck_calls_t {
 public:
  ai_actor_t();
  ~ai_actor_t() override;

  virtual const char* get_type_name() const { return "actors.ai"; }
  // The vehicle's phases; in 12 the engine runs with no throttle.
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  // Only where a sphere of 1000 around it can be seen.
  void draw() override;
  void update_cabin() override {}
  // The make's description as a truck; the gear's ratio from its transmission.
  void load_description(const char* make, const char* unused, const char* kind) override;

  // Couples the trailer behind the truck (its bodies moved to the coupling).
  virtual void hitch_trailer(c_item_t* trailer);
  bool is_stopped() const override { return stopped; }
  // The pull towards record 0, or the jump after it beyond 5000.
  void follow_traffic_car();

  bool stopped = false;
  float horn_timer = 0.0f;
  float hazard_timer = 0.0f;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  void sound_horn(const orvex::vec_t& at, float dt);
  snd_handle_t* horn_sound() const;
  void stop_horn();
  float frame_time() const;
};

extern const entity_reg_t ai_actor_record;
