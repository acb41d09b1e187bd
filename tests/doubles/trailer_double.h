// The job trailer while the trailer actor is not built: "actors.trailer",
// spawned from "/scripts/game/trailer.esc". It keeps what it is set up and
// placed with, couples 800 units behind the truck's hitch, and logs each
// call ("[doubles] trailer ...").
#pragma once

#include "base/actor_calls.h"
#include "doubles/singletons.h"

class double_trailer_t : public double_moving_t, public trailer_calls_t {
 public:
  void setup(truck_model_calls_t* m, const float position[3], const orvex::quat_t& q, job_t* j) override;
  job_t* get_job() const override { return job; }
  void change_model(truck_model_calls_t* m) override { model = m; }
  bool has_left_start() const override { return left_start; }
  // (0, 135, -hitch distance) turned by the orientation.
  void hitch_point(const orvex::quat_t& q, float out[3]) const override;
  void place_bodies(const float position[3], const orvex::quat_t& q) override;
  void set_damage(float value) override { damage = value; }
  void get_orientation(orvex::quat_t* out) const override { *out = orientation; }
  void set_job(job_t* j) override { job = j; }
  c_item_t* card_view() const override { return view; }

  // As the real trailer reports to the world's economy: the player's truck
  // hitched it; its braces went down at its position; it was left behind.
  void report_hitched();
  void report_uncoupled();
  void report_left_behind() { left_start = true; }

  static constexpr float hitch_distance = 800.0f;
  truck_model_calls_t* model = nullptr;
  job_t* job = nullptr;
  float damage = 0.0f;
  bool left_start = false;
  orvex::quat_t orientation;
  c_item_t* view = nullptr;
};

extern const entity_reg_t double_trailer_record;
