// Joysticks and force feedback. A joystick's device code is INP_JOYSTICK + its
// number; its trigger record carries the axis positions. Force-feedback calls
// keep each effect's state and are recorded in order.
#include <cmath>
#include <cstring>

#include "inp/inp_state.h"
#include "vx/api.h"
#include "vx/text.h"

namespace vx::inp {

namespace {

// Keeps each joystick's raw positions and dead zones in the shared state and derives its trigger's
// axes from them in apply_dead_zones, so a change to either shows only after that call. Axis
// positions from the host go through the event queue instead of straight into the raw values. The
// force-feedback functions log each call, even for a device or handle that does not exist, while
// the effects map holds just the effects created and not yet destroyed.
joystick_t* joy_of(int device_code) {
  int n = device_code - INP_JOYSTICK;
  if (n < 0 || n >= INP_JOYSTICK_COUNT || !state().joys[n].present) return nullptr;
  return &state().joys[n];
}

// A long run keeps the recent calls only.
constexpr size_t max_ff_calls = 1 << 16;

// At 65536 entries the oldest 32768 go in one erase, so the cost of shifting the rest is paid once
// per 32768 calls and the order is kept.
void record(vx_inp_ff_call_t c) {
  auto& v = state().ff_calls;
  if (v.size() >= max_ff_calls) v.erase(v.begin(), v.begin() + max_ff_calls / 2);
  v.push_back(c);
}

// Null for a handle that was not created or is already destroyed. Map nodes do not move, so the
// pointer outlives the creation of other effects.
effect_t* effect_of(int device_code, uint8_t effect) {
  auto& m = state().effects;
  auto it = m.find({device_code, effect});
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

// Positions inside the dead zone read 0; the rest of the travel is spread
// over 0..1 so that an axis still reaches its end.
void apply_dead_zones(int n) {
  joystick_t& j = state().joys[n];
  inp_trigger_t* t = _inp_get_trigger_code(INP_JOYSTICK + n);
  for (int a = 0; a < INP_JOY_AXES; ++a) {
    float v = j.raw[a], dz = j.dead_zone[a], m = std::fabs(v);
    // With a dead zone of 0.2, a raw -0.6 gives -(0.4 / 0.8) = -0.5 and a raw 1 still gives 1.
    t->axes[a] = m <= dz ? 0.0f : std::copysign((m - dz) / (1.0f - dz), v);
  }
}

}  // namespace vx::inp

using namespace vx::inp;

extern "C" bool vx_inp_add_joystick(int number, const char* name) {
  if (number < 0 || number >= INP_JOYSTICK_COUNT || !name) return false;
  joystick_t& j = state().joys[number];
  // Adding a number again starts it afresh: dead zones set earlier for it return to 0.
  j = joystick_t{};
  j.present = true;
  j.name = name;
  apply_dead_zones(number);
  return true;
}

extern "C" void vx_inp_set_joy_axis(int number, int axis, float position) {
  inp_event_t ev{INP_EV_JOY_AXIS, INP_JOYSTICK + number, axis, position, 0, 0};
  push_event(ev);
}

extern "C" bool inp_joy_switch(int joystick) {
  // -1 selects no joystick and needs no lookup. A refused number leaves the current choice as it
  // was.
  if (joystick != -1 && !joy_of(INP_JOYSTICK + joystick)) return false;
  state().joystick = joystick;
  return true;
}

extern "C" bool inp_joy_get_name(int device_code, char* buffer, size_t size) {
  joystick_t* j = joy_of(device_code);
  if (!j || !buffer || !size) return false;
  v_stpncpy(buffer, j->name.c_str(), size);
  return true;
}

extern "C" bool inp_joy_get_axis_name(int device_code, int axis, char* buffer, size_t size) {
  if (!joy_of(device_code) || axis < 0 || axis >= INP_JOY_AXES || !buffer || !size) return false;
  v_snprintf0(buffer, size, "Axis %d", axis);
  return true;
}

// One past the highest joystick plugged in: a gap reads as a joystick without a name.
extern "C" int inp_joy_get_count(void) {
  for (int n = INP_JOYSTICK_COUNT - 1; n >= 0; --n)
    if (state().joys[n].present) return n + 1;
  return 0;
}

extern "C" void _inp_joy_set_dead_zone(int device_code, float dead_zone, int axis) {
  int n = device_code - INP_JOYSTICK;
  // NaN has to be refused here: it fails both comparisons of the clamp below and would be stored.
  if (n < 0 || n >= INP_JOYSTICK_COUNT || !std::isfinite(dead_zone)) return;
  // The cap of 0.99 keeps the divisor 1 - dz in apply_dead_zones above zero.
  float dz = dead_zone < 0.0f ? 0.0f : dead_zone > 0.99f ? 0.99f : dead_zone;
  joystick_t& j = state().joys[n];
  if (axis == -1)
    for (float& d : j.dead_zone) d = dz;
  else if (axis >= 0 && axis < INP_JOY_AXES)
    j.dead_zone[axis] = dz;
  else
    return;  // 16 is the "no axis" of the game's settings
  apply_dead_zones(n);
}

extern "C" float inp_joy_get_dead_zone(int device_code, int axis) {
  int n = device_code - INP_JOYSTICK;
  if (n < 0 || n >= INP_JOYSTICK_COUNT || axis < 0 || axis >= INP_JOY_AXES) return 0.0f;
  return state().joys[n].dead_zone[axis];
}

// Returns the lowest free handle of the device, so with 1 and 3 in use the next is 2. 0 means no
// effect: the joystick is not plugged in or all 255 handles are taken.
extern "C" uint8_t inp_force_create(int device_code, int kind) {
  vx_inp_ff_call_t c{};
  c.op = VX_FF_CREATE;
  c.device_code = device_code;
  c.kind = kind;
  if (joy_of(device_code)) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop could not end.
    for (int h = 1; h <= 255; ++h)
      if (!effect_of(device_code, static_cast<uint8_t>(h))) {
        state().effects[{device_code, h}].kind = kind;
        c.effect = static_cast<uint8_t>(h);
        break;
      }
  }
  record(c);
  return c.effect;
}

extern "C" void inp_force_change(int device_code, uint8_t effect, const int32_t* words) {
  vx_inp_ff_call_t c{};
  c.op = VX_FF_CHANGE;
  c.device_code = device_code;
  c.effect = effect;
  // Copies the whole record, so the caller must supply that many words. Null logs zeros and leaves
  // the effect's own record unchanged.
  if (words) std::memcpy(c.record, words, sizeof c.record);
  record(c);
  if (effect_t* e = effect_of(device_code, effect); e && words) std::memcpy(e->record, words, sizeof e->record);
}

extern "C" void inp_force_play(int device_code, uint8_t effect, int count, int flags) {
  vx_inp_ff_call_t c{};
  c.op = VX_FF_PLAY;
  c.device_code = device_code;
  c.effect = effect;
  c.count = count;
  c.flags = flags;
  record(c);
  // The count is only logged; it does not end the playing state, which lasts until a stop or
  // destroy.
  if (effect_t* e = effect_of(device_code, effect)) e->playing = true;
}

extern "C" void inp_force_stop(int device_code, uint8_t effect) {
  vx_inp_ff_call_t c{};
  c.op = VX_FF_STOP;
  c.device_code = device_code;
  c.effect = effect;
  record(c);
  if (effect_t* e = effect_of(device_code, effect)) e->playing = false;
}

extern "C" void inp_force_destroy(int device_code, uint8_t effect) {
  vx_inp_ff_call_t c{};
  c.op = VX_FF_DESTROY;
  c.device_code = device_code;
  c.effect = effect;
  record(c);
  // Frees the handle for the next create; an unknown handle erases nothing.
  state().effects.erase({device_code, effect});
}

// The pointer leads into the live log, so a later force-feedback call or a clear can invalidate
// it.
extern "C" const vx_inp_ff_call_t* vx_inp_ff_calls(int* count) {
  auto& v = state().ff_calls;
  if (count) *count = static_cast<int>(v.size());
  return v.data();
}

extern "C" void vx_inp_ff_clear(void) { state().ff_calls.clear(); }

extern "C" bool vx_inp_ff_playing(int device_code, uint8_t effect) {
  effect_t* e = effect_of(device_code, effect);
  return e && e->playing;
}
