// A semitrailer, "actors.trailer": a vehicle without an engine carrying an
// economy job, standing on its braces until a truck couples it, with a
// floating job card above it while it stands.
#pragma once

#include <cstdint>

#include "actors/vehicle.h"
#include "base/actor_calls.h"

struct job_t;

class trailer_actor_t : public vehicle_t, public trailer_calls_t {
 public:
  trailer_actor_t();

  // -1: the vehicle's; 0: the job card window in the layer "3d".
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  // -10: the job card goes, and the player's truck forgets the trailer.
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  // Hints and coupling, abandonment, then the vehicle's handler.
  void handler() override;
  void draw() override;
  void update_cabin() override {}
  virtual const char* get_type_name() const { return "actors.trailer"; }

  // Fragile cargo takes five times the damage; the job's damage follows the trailer's.
  void add_damage(float amount) override;
  // The truck's hitching reaches these through the vehicle's slots.
  void leave_space() override { on_hitched(); }
  void release_hitch() override { set_braces(); }
  void on_hitched();
  // Braces down; only while hitched.
  void set_braces();

  // ---- trailer_calls_t ----
  void setup(truck_model_calls_t* model, const float position[3], const orvex::quat_t& orientation,
             job_t* job) override;
  job_t* get_job() const override { return job; }
  void change_model(truck_model_calls_t* model) override;
  bool has_left_start() const override { return abandoned; }
  using vehicle_t::hitch_point;
  using vehicle_t::place_bodies;
  void hitch_point(const orvex::quat_t& orientation, float out[3]) const override;
  void place_bodies(const float position[3], const orvex::quat_t& orientation) override;
  void set_job(job_t* moved) override { job = moved; }
  c_item_t* card_view() const override { return info_window; }

  // The vehicles' own form of setup.
  void setup(truck_model_t* model, const orvex::vec_t& position, const orvex::quat_t& orientation, job_t* job);
  void change_model(truck_model_t* model);
  void refresh_job_card();

  // ---- fields ----
  job_t* job = nullptr;
  bool abandoned = false;
  bool hitched = false;
  c_item_t* info_window = nullptr;  // one reference
  // The economy was told of the hitching, and must hear of the uncoupling.
  bool economy_told = false;
  // The job card was drawn in the last draw.
  bool card_drawn = false;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  void set_brace_parts(bool down);
};

extern const entity_reg_t trailer_actor_record;
