// The base of every vehicle with an engine: the player's truck, the police
// car and the computer-driven truck. An engine with a torque table built from
// the parts' power, a gearbox with the transmission's ratios and an automatic
// mode, the brakes, drag and cruise control turned into forces on the chassis
// after each physics step, and fuel with its warnings.
#pragma once

#include <cstdint>
#include <functional>

#include "actors/vehicle.h"

enum engine_state_t : int32_t {
  ENGINE_OFF = 1,
  ENGINE_START_REQUESTED = 2,
  ENGINE_STARTING = 3,
  ENGINE_RUNNING = 4,
  ENGINE_STOP_REQUESTED = 5,
  ENGINE_STOPPING = 6,
};

inline constexpr int torque_entries = 60;
// The rev limit and the top of the engine speed after every tick.
inline constexpr float rev_limit = 3100.0f;

class driven_vehicle_t : public vehicle_t {
 public:
  driven_vehicle_t();

  // The vehicle's handler, then the fuel use and its warnings.
  void handler() override;
  // The vehicle's step, then the drivetrain tick (but for the computer truck).
  void physics_step() override;
  void build_torque_table() override;
  // Only while the engine runs: one gear up (to the gear count) or down (to reverse).
  virtual void shift_up();
  virtual void shift_down();

  // The forces of one physics step.
  void drivetrain_tick();
  // Torque at an engine speed, between the table's entries.
  float engine_torque(int32_t rpm) const;

  // The driver's messages; the player's truck shows them on its HUD, others have none.
  virtual void show_center_text(const char*) {}
  virtual void show_message(const char*) {}

  float drag_coefficient = 0.01f;
  float resistance_coefficient = 0.0f;
  bool handbrake = false;
  float engine_speed = 0.0f;
  float previous_engine_speed = 0.0f;
  int32_t engine_state = ENGINE_OFF;
  float gear_ratio = 0.0f;
  int32_t torque_table[torque_entries] = {};
  bool cruise_control = false;
  float cruise_speed = 0.0f;
  float shift_up_timer = 10.0f, shift_down_timer = 10.0f;
  float fuel_low_timer = 0.0f;
  bool engine_brake = false;
  // What the last tick did, for the driver code and tests.
  float brake_factor = 0.0f;
  orvex::vec_t drive_force;
  bool wrong_direction = false;

 protected:
  // Joins the trailer item with a ball joint at the hitch point, the trailer's
  // bodies moved so its coupling meets it, and runs done on it while the item
  // is still locked. With a joint standing only the hitch point is refreshed.
  // True when a joint was made.
  bool couple_trailer(c_item_t* item, const std::function<void(vehicle_t&)>& done);
};
