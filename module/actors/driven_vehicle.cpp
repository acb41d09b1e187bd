/*
 * Turns the driver's inputs into forces on the chassis, burns fuel and couples a trailer. The base
 * physics step comes first, then drivetrain_tick, which takes drive torque from the engine speed
 * the previous tick left behind, works out a new one from the wheels and may then change gear. The
 * frame handler burns fuel by that same engine speed and requests an engine stop when the tank
 * runs dry. Torque comes from a table, so build_torque_table has to run before the first tick that
 * drives.
 */
#include "actors/driven_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/vehicle_world.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "vx/inp.h"
#include "vx/matter.h"

namespace {

constexpr float max_engine_speed = 65535.0f;
constexpr int impulse_emergency_call = 182;
constexpr float fuel_low_level = 30.0f;
constexpr float fuel_low_interval = 60.0f;

// The name of the first key bound to an impulse, "@@ui_na@@" for none.
const char* key_name(int impulse) {
  inp_impulse_t* i = vxapi::_inp_get_impulse_code(impulse);
  inp_trigger_t* t = i ? vxapi::_inp_search_trigger_impulse(i, nullptr) : nullptr;
  return t && t->name ? t->name : "@@ui_na@@";
}

}  // namespace

driven_vehicle_t::driven_vehicle_t() {
  engine_driven = true;
  throttle_input = 1.0f;
  wheel_rpm = 0.0f;
}

// Fills a parabola with its peak at entry 30, which engine_torque reads as 3000 rpm, one entry per
// 100 rpm. With no power from parts the peak is 1000 * 5 = 5000, and entry 0 is (1000 - 900 *
// 0.45) * 5 = 2975.
void driven_vehicle_t::build_torque_table() {
  const float p = model ? model->sum_power() : 0.0f;
  for (int i = 0; i < torque_entries; ++i) {
    const float d = static_cast<float>(i - 30);
    torque_table[i] = static_cast<int32_t>((p * 150.0f + 1000.0f - d * d * 0.45f) * 5.0f);
  }
}

float driven_vehicle_t::engine_torque(int32_t rpm) const {
  if (rpm < 0) rpm = 0;
  const int i = rpm / 100, r = rpm % 100;
  // Keeps the read of entry i + 1 inside the table. Below that, 1250 rpm gives i = 12 and r = 50,
  // halfway between entries 12 and 13.
  if (i >= torque_entries - 1) return 1.0f;
  // Between two entries in proportion to the remainder (never past the next one).
  float t = static_cast<float>(torque_table[i]) +
            static_cast<float>(torque_table[i + 1] - torque_table[i]) * static_cast<float>(r) / 100.0f;
  if (coupled_trailer) t *= 1.05f;
  return t * std::max(1.0f - damage, 0.5f);
}

void driven_vehicle_t::shift_up() {
  if (engine_state != ENGINE_RUNNING || !model || gear >= model->gear_count()) return;
  ++gear;
  gear_ratio = model->gear_ratio(gear);
  shift_up_timer = 0.0f;
}

void driven_vehicle_t::shift_down() {
  if (engine_state != ENGINE_RUNNING || !model || !model->has_transmission || gear <= -1) return;
  --gear;
  gear_ratio = model->gear_ratio(gear);
  shift_down_timer = 0.0f;
}

void driven_vehicle_t::physics_step() {
  vehicle_t::physics_step();
  if (!computer_truck) drivetrain_tick();
}

void driven_vehicle_t::drivetrain_tick() {
  if (!chassis || !model || !dBodyIsEnabled(chassis)) return;
  const float dt = physics_step_seconds;
  shift_up_timer += dt;
  shift_down_timer += dt;

  // Motion along the chassis only.
  const orvex::vec_t v = ode_vec(dBodyGetLinearVel(chassis));
  // Only the chassis z component of the velocity survives, so side slip and falling count for
  // nothing: a local (50, -10, 300) gives a speed of 300. The speed has no sign; the direction of
  // travel is in d.
  dVector3 local, along;
  dBodyVectorFromWorld(chassis, v.x, v.y, v.z, local);
  dBodyVectorToWorld(chassis, 0, 0, local[2], along);
  orvex::vec_t d = ode_vec(along);
  speed = d.length();
  if (speed > 0.01f) d = d / speed;

  float b = 0.0f;
  const float mph = speed_mph();
  // The handbrake outranks the pedal. Below 10 mph its factor grows with speed, 2.0 at 4 mph, and
  // from 10 mph on it is a flat 1.0.
  if (handbrake)
    b = mph < 10.0f ? 1.0f + 0.25f * mph : 1.0f;
  else if (brake_input > 0.0f)
    b = model->brakes * 0.0011111111f * brake_input;
  if (engine_brake) b += 1.0f;
  const matter_data_t* surface = matter_get_data(rear_kinds[0]);
  if (surface && !(rear_category & 0x10)) b += 0.9f * surface->slowery;
  const float heading = d.dot(chassis_heading);
  wrong_direction = speed > 0.01f && ((gear == -1 && heading > 0.0f) || (gear >= 1 && heading < 0.0f));
  if (b < 1.0f) {
    if (engine_speed > 2990.0f && gear > 2) b = 0.3f;
    if (wrong_direction) b = 1.0f;
  }
  brake_factor = b;

  orvex::vec_t brake = d * (b * -190000.0f);
  // Nearly at rest, the velocity is zeroed instead of applying the brake force, which could
  // otherwise push the vehicle back the other way.
  if (speed < 5.0f && (handbrake || brake_input > 0.1f)) {
    brake = {};
    dBodySetLinearVel(chassis, 0, 0, 0);
  }
  const orvex::vec_t drag = d * -(drag_coefficient * speed * speed);
  const orvex::vec_t resistance = d * -(resistance_coefficient * speed);
  if (cruise_control) throttle_input = speed < cruise_speed ? 1.0f : 0.0f;

  drive_force = {};
  // A held vehicle stands (the physics step stopped it): a drive force would
  // still carry it a step further each step while its speed reads zero.
  if (!hold && !overturned && drive_contact && engine_state == ENGINE_RUNNING && gear != 0 &&
      (engine_speed < rev_limit || wrong_direction)) {
    const float grip = std::min((surface ? surface->slippery : 1.0f) + 0.8f, 1.0f);
    const float f = engine_torque(static_cast<int32_t>(engine_speed)) * gear_ratio * throttle_input *
                    (gear == -1 ? -1.0f : 1.0f) * grip * 1.1628f;
    drive_force = chassis_heading * f;
  }
  const orvex::vec_t sum = drive_force + drag + resistance;
  dBodyAddForce(chassis, sum.x, sum.y, sum.z);
  // Hard braking acts 200 below and 500 behind along the chassis axes, so it also pitches the
  // body; gentler braking acts at the centre of mass and does not turn it.
  if (brake_input > 0.5f && mph > 3.0f)
    dBodyAddForceAtRelPos(chassis, brake.x, brake.y, brake.z, 0, -200, -500);
  else
    dBodyAddForce(chassis, brake.x, brake.y, brake.z);

  // Read again because the standstill branch above may have zeroed the velocity since v was taken.
  const orvex::vec_t now = ode_vec(dBodyGetLinearVel(chassis));
  // The factor is 1 / (100 * pi), the turns per second of a wheel 100 across. A speed of 1000
  // gives about 191 rpm, and with a gear ratio of 3 an engine speed of 1959.
  wheel_rpm = std::fabs(now.dot(front_wheel_heading)) * 0.0031830987f * 60.0f;
  if (engine_state == ENGINE_RUNNING)
    // Saturated, never wrapped: a wrapped speed would lift the rev limit.
    engine_speed = std::clamp(std::trunc(wheel_rpm * gear_ratio * 3.42f), 0.0f, max_engine_speed);
  else
    engine_speed = 0.0f;
  if (wrong_direction) engine_speed = 0.0f;
  if (gear == 0) engine_speed = throttle_input * 2500.0f;

  const char* automatic = cvar_string_value(vxapi::cvar_get("g_trans_auto"));
  if (automatic[0] == '1' && !automatic[1]) {
    // Shifting at 2970 comes before the rev limit cuts the drive. Below 1500 the box always drops
    // a gear; from there to 2600 only if the speed fell by more than 2 since the last tick. First
    // gear is the lowest it drops to.
    if (engine_speed > 2970.0f && gear >= 0 && gear < model->gear_count()) shift_up();
    if (engine_speed < 1500.0f && gear > 1)
      shift_down();
    else if (engine_speed < 2600.0f && gear > 1 && engine_speed + 2.0f < previous_engine_speed)
      shift_down();
  }
  previous_engine_speed = engine_speed;
  if (engine_speed > rev_limit) engine_speed = rev_limit;
}

void driven_vehicle_t::handler() {
  vehicle_t::handler();
  if (!chassis) return;
  entity_proc_t* proc = get_process();
  const float dt = proc ? proc->get_frame_time() : 0.0f;
  if (engine_state != ENGINE_OFF && model) fuel -= dt * model->fuel_use * engine_speed;
  // Strictly below zero, so the message and the stop come as the last fuel burns. The tank is then
  // exactly 0, and later frames take the other branch until a running engine burns again.
  if (fuel < 0.0f) {
    fuel = 0.0f;
    if (engine_state == ENGINE_RUNNING && !police_car) {
      char text[160];
      std::snprintf(text, sizeof text, "@@ui_fuel_zero@@ - @@ui_key@@ [ %s ]", key_name(impulse_emergency_call));
      show_center_text(text);
      engine_state = ENGINE_STOP_REQUESTED;
    }
  } else {
    fuel_low_timer += dt;
    if (fuel < fuel_low_level && fuel_low_timer > fuel_low_interval && !police_car) {
      show_message("@@ui_fuel_low@@");
      fuel_low_timer = 0.0f;
    }
  }
}

bool driven_vehicle_t::couple_trailer(c_item_t* item, const std::function<void(vehicle_t&)>& done) {
  vehicle_world_t* w = world();
  if (!item || !chassis || !model || !w || !w->physics_world()) return false;
  scoped_item_pin_t pin(game_ctrl);
  // The ball sits 190 below the model's trailer point; the trailer lands 12 above it.
  dVector3 h;
  dBodyGetRelPointPos(chassis, model->trailer_point.x, model->trailer_point.y - 190.0f, model->trailer_point.z, h);
  hitch_world = ode_vec(h);
  if (hitch_joint) return false;
  citem_lock_t trailer_lock;
  citem_lock(trailer_lock, item);
  auto* trailer = dynamic_cast<vehicle_t*>(entity_of_item(item));
  if (!trailer || !trailer->get_chassis_body()) {
    citem_unlock(trailer_lock);
    return false;
  }
  hitch_joint = dJointCreateBall(w->physics_world(), nullptr);
  const orvex::vec_t at = trailer->get_position(), coupling = trailer->hitch_world_point();
  trailer->place_bodies(at + (hitch_world - coupling) + orvex::vec_t(0.0f, 12.0f, 0.0f), trailer->get_orientation(),
                        true);
  // ODE stores a ball anchor relative to both attached bodies, so the trailer has to be placed and
  // attached before the anchor is set.
  dJointAttach(hitch_joint, trailer->get_chassis_body(), chassis);
  dJointSetBallAnchor(hitch_joint, h[0], h[1], h[2]);
  trailer->leave_space();
  done(*trailer);
  citem_unlock(trailer_lock);
  return true;
}
