// The player's controls turned into steering, pedals, gear changes and engine
// start and stop, and the force effects of a steering wheel.
#include <algorithm>
#include <cmath>

#include "actors/car_actor.h"
#include "actors/car_hud.h"
#include "base/engine_api.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "vx/inp.h"

namespace {

enum : int { IMP_FORWARD = 100, IMP_BACKWARD = 101, IMP_LEFT = 102, IMP_RIGHT = 103 };
enum : int { IMP_MLEFT = 110, IMP_MRIGHT = 111, IMP_MLOOKUP = 112, IMP_MLOOKDOWN = 113 };
enum : int { SOUND_STARTER = 3, SOUND_STOP = 4, SOUND_GEAR_UP = 10, SOUND_GEAR_DOWN = 11 };

float value(int code) { return vxapi::inp_impulse_value(code); }

float sign_of(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// An axis number from a variable: 0..15, anything else none.
int axis_number(int n) { return n >= 0 && n < INP_JOY_AXES ? n : NO_AXIS; }

}  // namespace

bool car_actor_t::automatic_gearbox() const { return cvar_string_value(vxapi::cvar_get("g_trans_auto"))[0] == '1'; }

bool car_actor_t::standing() const {
  const orvex::vec_t d = drawn.position - previous_position;
  return d.dot(d) < 5.0f;
}

// Handles repeated calls: the effects are destroyed under the old joystick number before it is
// overwritten. The joystick wins over the mouse, and the mouse over the keyboard. A missing axis
// variable leaves the earlier axis in force, while a number out of range switches the axis off.
void car_actor_t::setup_joystick() {
  if (force_feedback && joystick >= 0)
    for (int e : {FF_STEADY, FF_RUMBLE, FF_SPEED, FF_CRASH})
      vxapi::inp_force_destroy(INP_JOYSTICK + joystick, ff_effects[e]);
  force_feedback = false;
  int n = 0;
  if (cvar_int("i_joystick1", &n)) {
    int ff = 0;
    force_feedback = cvar_int("g_joy_axis_ff", &ff) && ff == 1;
    joystick = n >= 0 && n < INP_JOYSTICK_COUNT ? n : -1;
  }
  int mouse = 0;
  const bool mouse_wanted = cvar_int("g_mouse_control", &mouse) && mouse == 1;
  control_mode = joystick != -1 ? CONTROL_JOYSTICK : mouse_wanted ? CONTROL_MOUSE : CONTROL_KEYBOARD;
  if (hud_) hud_->show_mouse_steering(control_mode == CONTROL_MOUSE);
  joystick_state = joystick >= 0 ? vxapi::_inp_get_trigger_code(INP_JOYSTICK + joystick) : nullptr;
  // A joystick that the engine does not know has no axes and no effects.
  if (!joystick_state) {
    force_feedback = false;
    if (control_mode == CONTROL_JOYSTICK) control_mode = mouse_wanted ? CONTROL_MOUSE : CONTROL_KEYBOARD;
  }
  const int device = INP_JOYSTICK + std::max(joystick, 0);
  const auto axis = [&](const char* name, const char* dz_name, int32_t* out) {
    int a = 0;
    if (!cvar_int(name, &a)) return;
    *out = axis_number(a);
    float dz = 0.0f;
    if (*out != NO_AXIS && cvar_float(dz_name, &dz) && joystick_state) vxapi::_inp_joy_set_dead_zone(device, dz, *out);
  };
  axis("g_joy_axis_throttle", "g_joy_axis_throttle_dz", &throttle_axis);
  axis("g_joy_axis_brake", "g_joy_axis_brake_dz", &brake_axis);
  axis("g_joy_axis_steer", "g_joy_axis_steer_dz", &steering_axis);
  cvar_float("g_joy_axis_steer_sens", &steering_sensitivity);
  int combine = 0;
  // Combined pedals share one axis with opposite signs: at -0.6 the throttle gets 0.6 and the
  // brake -0.6, which counts as released. Separate pedals map -1 to fully pressed and 1 to
  // released.
  if (cvar_int("g_joy_axis_combine", &combine) && combine != 0) {
    brake_axis = throttle_axis;
    throttle_offset = 0.0f;
    throttle_scale = -1.0f;
    brake_offset = 0.0f;
    brake_scale = 1.0f;
  } else {
    throttle_offset = 0.5f;
    throttle_scale = -0.5f;
    brake_offset = 0.5f;
    brake_scale = -0.5f;
  }
  setup_force_feedback();
  float shape = 0.0f;
  cvar_float("g_steering_func_param", &shape);
  // This needs the final control_mode. A shape of 0.2 gives an exponent of 1.2 with the keyboard
  // and 2 with a joystick.
  if (control_mode == CONTROL_JOYSTICK) shape *= 5.0f;
  // At or below zero the curve would divide by zero at the centre.
  steering_exponent = std::max(shape + 1.0f, 0.1f);
  // A NaN or an infinity passes through std::max above unchanged, so both end here as a linear
  // curve.
  if (!std::isfinite(steering_exponent)) steering_exponent = 1.0f;
}

// Relies on setup_joystick having checked the joystick. The steady and speed effects start playing
// here, while rumble and crash are just prepared. The gain scales those last two alone: 0.5 gives
// 2500 and 11000.
void car_actor_t::setup_force_feedback() {
  if (!force_feedback || joystick < 0) return;
  const int device = INP_JOYSTICK + joystick;
  float gain = 1.0f;
  cvar_float("g_joy_ff_gain", &gain);
  int32_t steady[10] = {3000, 3000, 0, 0, 0, 8000, 8000, 10000, 10000, 0};
  ff_effects[FF_STEADY] = vxapi::inp_force_create(device, INP_FF_STEADY);
  vxapi::inp_force_change(device, ff_effects[FF_STEADY], steady);
  vxapi::inp_force_play(device, ff_effects[FF_STEADY], 1, 0);
  int32_t rumble[10] = {3000, 3000, 200000, static_cast<int32_t>(gain * 5000.0f), 0, 70000, 0, 10000, 10000, 0};
  ff_effects[FF_RUMBLE] = vxapi::inp_force_create(device, INP_FF_RUMBLE);
  vxapi::inp_force_change(device, ff_effects[FF_RUMBLE], rumble);
  int32_t crash[10] = {15000, 15000, 200000, static_cast<int32_t>(gain * 22000.0f), 0, 70000, 0, 10000, 10000, 0};
  ff_effects[FF_CRASH] = vxapi::inp_force_create(device, INP_FF_CRASH);
  vxapi::inp_force_change(device, ff_effects[FF_CRASH], crash);
  const int32_t speed_record[10] = {1000, 1000, 0, 0, 0, 2000, 2000, 10000, 10000, 0};
  std::copy(speed_record, speed_record + 10, speed_effect);
  ff_effects[FF_SPEED] = vxapi::inp_force_create(device, INP_FF_SPEED);
  vxapi::inp_force_change(device, ff_effects[FF_SPEED], speed_effect);
  vxapi::inp_force_play(device, ff_effects[FF_SPEED], 1, 0);
}

// Moves key_steering, in degrees with left positive, and derives steering_angle from it. A key
// against the present side first brings the wheel back at 300 degrees a second and stops at zero:
// from -5, a left key and a frame of 0.02 seconds give 0, and the next frame builds up to the left
// at `rate`.
void car_actor_t::steer_by_keys(float left, float right, float rate) {
  const float t = dt();
  float& a = key_steering;
  if (left != 0.0f) {
    if (a >= 0.0f) a += left * rate * t;
    else a = std::min(a + 300.0f * t, 0.0f);
    a = std::min(a, 30.0f);
    no_steering_key = false;
  }
  if (right != 0.0f) {
    if (a <= 0.0f) a -= right * rate * t;
    else a = std::max(a - 300.0f * t, 0.0f);
    a = std::max(a, -30.0f);
    no_steering_key = false;
  }
  // The slow return of 25 degrees a second applies while no_steering_key is set; this method
  // clears that flag but does not set it.
  if (no_steering_key) {
    if (a > 0.0f) a = std::max(a - 25.0f * t, 0.0f);
    else if (a < 0.0f) a = std::min(a + 25.0f * t, 0.0f);
  }
  // The curve shapes the output alone, since applying it to key_steering would compound it frame
  // by frame. With exponent 2, 15 degrees becomes 30 * 0.25 = 7.5.
  steering_angle = sign_of(a) * 30.0f * std::pow(std::fabs(a / 30.0f), steering_exponent);
}

void car_actor_t::steer_keyboard() {
  const float mph = speed_mph();
  // This gives 25 degrees a second at rest, 16.5 at 20 mph and 8 from 40 mph up, with no jump at
  // 40.
  const float rate = mph <= 40.0f ? (40.0f - mph) * 0.425f + 8.0f : 8.0f;
  steer_by_keys(value(IMP_LEFT), value(IMP_RIGHT), rate);
}

void car_actor_t::steer_mouse() {
  const float mph = speed_mph();
  const float q = mph <= 40.0f ? (40.0f - mph) * 0.0002f + 0.0006f : 0.0006f;
  // The mouse moves a position that is kept between frames and does not spring back to the centre.
  // The power of 1.5 below softens the middle: 0.25 becomes 0.125, or 3.75 degrees.
  mouse_steering = std::clamp(
      mouse_steering + (2.0f * steering_sensitivity + 1.0f) * q * (value(IMP_MLEFT) - value(IMP_MRIGHT)), -1.0f, 1.0f);
  const float t = sign_of(mouse_steering) * std::pow(std::fabs(mouse_steering), 1.5f);
  if (hud_) hud_->set_steering(1.0f - t);
  steering_angle = t * 30.0f;
}

// Moves the wheel towards the axis at a limited speed, or falls back to the keys where there is no
// steering axis. A pedal value of 0.1 or less leaves the throttle and brake inputs as they were.
void car_actor_t::read_joystick() {
  const float mph = speed_mph();
  float rate = mph <= 40.0f ? (40.0f - mph) * 0.375f + 10.0f : 10.0f;
  if (steering_sensitivity > 0.95f) rate *= 10.0f;
  const float* axes = joystick_state ? joystick_state->axes : nullptr;
  const auto axis_value = [&](int32_t a) { return axes && a >= 0 && a < INP_JOY_AXES ? axes[a] : 0.0f; };
  const bool have_steering = axes && steering_axis >= 0 && steering_axis < INP_JOY_AXES;
  if (have_steering) {
    const float v = axis_value(steering_axis);
    // A positive axis value steers right, which is a negative angle. With exponent 2, an axis at
    // 0.5 gives -7.5 degrees.
    const float target = sign_of(v) * std::pow(std::fabs(v), steering_exponent) * -30.0f;
    const float step = (1.5f * steering_sensitivity + 1.0f) * (rate * 0.5f) * dt();
    float& c = steering_angle;
    if (c < target) {
      // Below a sensitivity of 0.95 a change of side jumps to the centre first and then goes on in
      // steps; above it the wheel sweeps through.
      if (target > 0.0f && c < 0.0f && steering_sensitivity < 0.95f) c = 0.0f;
      else c = std::min(c + step, target);
    } else if (c > target) {
      if (target < 0.0f && c > 0.0f && steering_sensitivity < 0.95f) c = 0.0f;
      else c = std::max(c - step, target);
    }
    no_steering_key = false;
  } else {
    steer_by_keys(value(IMP_LEFT) > 0.0f ? 1.0f : 0.0f, value(IMP_RIGHT) > 0.0f ? 1.0f : 0.0f, rate);
  }
  const bool automatic = automatic_gearbox();
  if (axes && throttle_axis >= 0 && throttle_axis < INP_JOY_AXES) {
    float p = axis_value(throttle_axis) * throttle_scale + throttle_offset;
    // The cube makes the first part of the travel finer: 0.5 gives 0.125, and the threshold of 0.1
    // is passed at about 0.46.
    p = p * p * p;
    if (p > 1.0f) p = 1.0f;
    if (p > 0.1f && drive_contact) {
      cruise_control = false;
      cruise_speed = 0.0f;
      // With an automatic gearbox in neutral or reverse, the throttle pedal brakes until the truck
      // stands and then asks for the next gear up.
      if (automatic && gear <= 0) {
        brake_input = p;
        if (standing()) shift_up();
      } else {
        throttle_input = p;
      }
      if (engine_state == ENGINE_OFF) start_engine();
    }
  }
  if (axes && brake_axis >= 0 && brake_axis < INP_JOY_AXES) {
    float b = axis_value(brake_axis) * brake_scale + brake_offset;
    if (b > 1.0f) b = 1.0f;
    if (b > 0.1f && drive_contact) {
      cruise_control = false;
      cruise_speed = 0.0f;
      if (automatic) {
        // The reverse of the throttle case: the pedal brakes in neutral and forward gears, shifts
        // down once the truck stands, and drives it when in reverse.
        if (gear >= 0) {
          brake_input = b;
          if (standing()) shift_down();
        } else {
          throttle_input = b;
        }
        if (gear == 0) brake_input = b;
      } else {
        brake_input = b;
      }
      if (engine_state == ENGINE_OFF) start_engine();
    }
  }
}

void car_actor_t::start_engine() {
  // Ten exceeds the waits of up to 4 that shift_up sets on this timer, so a start does not hold
  // back the first gear change.
  shift_down_timer = 10.0f;
  handbrake_hint_timer = 0.0f;
  gear_ratio = model ? model->gear_ratio(gear) : 0.0f;
  engine_state = ENGINE_STARTING;
  engine_fade = 0.0f;
  if (snd_handle_t* s = model_sound(SOUND_STARTER)) vxapi::snd_play(s);
  else engine_state = ENGINE_RUNNING;
}

void car_actor_t::stop_engine() {
  engine_state = ENGINE_STOPPING;
  engine_fade = 0.0f;
  play_model_sound(SOUND_STOP);
}

void car_actor_t::cancel_blinkers() {
  if (hazard_lights) return;
  if (!left_blinker) light_bits &= static_cast<uint8_t>(~LIGHT_LEFT_BLINKER);
  if (!right_blinker) light_bits &= static_cast<uint8_t>(~LIGHT_RIGHT_BLINKER);
}

void car_actor_t::shift_up() {
  // From reverse or neutral, 0.5 after a down-shift is enough. From a forward gear it takes 4,
  // which together with the like wait in shift_down keeps the gears from swinging back and forth.
  const float needed = gear < 1 ? 0.5f : 4.0f;
  if (shift_down_timer < needed || shift_up_timer < 0.25f) return;
  if (camera_mode == 4) play_model_sound(SOUND_GEAR_UP);
  cancel_blinkers();
  driven_vehicle_t::shift_up();
}

void car_actor_t::shift_down() {
  if (shift_up_timer < 4.0f || shift_down_timer < 0.2f) return;
  if (camera_mode == 4) play_model_sound(SOUND_GEAR_DOWN);
  driven_vehicle_t::shift_down();
}

void car_actor_t::fly_camera() {
  const float d = vxapi::sys_get_lastdelta();
  float k = 5000.0f;
  cvar_float("g_flyspeed", &k);
  k = std::trunc(k);
  // The angles change before the movement, so the keys push along the new view. A key counts as on
  // or off whatever its value, and two directions add up, which makes a diagonal faster than a
  // single key.
  fly_angles[0] += value(IMP_MLOOKUP) - value(IMP_MLOOKDOWN);
  fly_angles[1] += value(IMP_MLEFT) - value(IMP_MRIGHT);
  orvex::vec_t sum;
  const auto add = [&](int code, const orvex::vec_t& v) {
    if (value(code) == 0.0f) return;
    orvex::quat_t q;
    q.set_ypr(fly_angles[0], fly_angles[1], fly_angles[2]);
    sum = sum + q.rotate(v);
  };
  add(IMP_FORWARD, {0.0f, 0.0f, -k * d});
  add(IMP_BACKWARD, {0.0f, 0.0f, k * d});
  add(IMP_LEFT, {-k * d, 0.0f, 0.0f});
  add(IMP_RIGHT, {k * d, 0.0f, 0.0f});
  fly_position = fly_position + sum * 20.0f;
}
