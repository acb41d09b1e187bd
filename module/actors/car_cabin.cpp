// The player truck's cabin: the camera-mode switch as far as the cabin goes,
// its instrument materials, needles and steering wheel, the two windshield
// drop layers with their weather and wipers, and the radar-detector lamp.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/car_actor.h"
#include "actors/car_glass.h"
#include "actors/car_hud.h"
#include "actors/environment/environment.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_calls.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "vx/zsm.h"

namespace {

// Keeps the truck's interior model and windshield in step with the driving state. set_camera_mode
// prepares the cabin on entry and silences it on exit; after that update_needles and update_wipers
// move the parts by frame time. The interior is reached through interior_model, whose null answer
// makes the callers skip their work, so a truck without a cabin needs no branch of its own. Part
// and bone indices come from the truck model, and a negative one means there is nothing to show or
// turn.
constexpr float needle_rate = 150.0f;
// Degrees per second, like needle_rate: the 120 degree sweep takes two thirds of a second.
constexpr float wiper_rate = 180.0f;
float cruise_needle_of(float cm_per_s) { return cm_per_s * 0.01f * 0.0006213711f * 11781.818f; }
// Readings under 300 count as 300, so the result is at least 21.6 degrees; 1000 rpm gives 72.
float rpm_needle_of(float rpm) { return static_cast<float>(std::max(static_cast<int>(rpm), 300)) * 0.072f; }

float towards(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// The sign of x picks the way the bone turns. A null model or negative bone is ignored, so callers
// can pass lookups unchecked.
void turn_bone(c_item_t* model, int bone, float x, float degrees) {
  if (!model || bone < 0) return;
  orvex::quat_t q;
  q.set(orvex::vec_t(x, 0.0f, 0.0f), degrees);
  vxapi::zsm_bone_set_ext_rot(model, bone, &q);
}

// The environment's rain or snow, whichever is heavier; 0 without one.
float weather_of(const entity_t* e) {
  bridge_registry_t* r = registry_of(e);
  float v = 0.0f;
  if (r)
    with_pinned<environment_t>(r->environment, [&](environment_t& env) {
      v = std::max(env.rain_intensity, env.snow_intensity);
    });
  return v;
}

}  // namespace

// A non-null answer also proves that model and its interior part exist; update_needles and
// load_interior dereference both on the strength of it.
c_item_t* car_actor_t::interior_model() const {
  if (!model || model->interior_part < 0 || model->interior_part >= static_cast<int>(model->parts.size())) return nullptr;
  const truck_part_t* p = model->parts[static_cast<size_t>(model->interior_part)].get();
  return p ? p->model : nullptr;
}

void car_actor_t::show_interior_part(int part, bool show) {
  if (c_item_t* m = interior_model(); m && part >= 0) vxapi::zsm_part_set_visible(m, part, show);
}

void car_actor_t::stop_cabin_sounds() {
  for (int slot : {5, 6, 7})
    if (snd_handle_t* s = model_sound(slot); s && vxapi::snd_playing(s)) vxapi::snd_stop(s);
}

void car_actor_t::set_camera_mode(int32_t m) {
  if (ticket_message != -1) return;
  // A truck without a cabin has no cabin view: the chase camera and its panels.
  if (m == 4 && !interior_model()) m = 3;
  if (m != camera_mode) {
    // camera_mode still holds the old mode here, which is how leaving the cabin is told from
    // entering it; it is assigned only after this block.
    if (camera_mode == 4) {
      refresh_hud_gauges();
      stop_cabin_sounds();
    }
    if (m == 4) {
      rpm_needle = rpm_needle_of(engine_speed);
      // Needles jump straight to their readings on entry, because update_needles does not run
      // outside the cabin and they would otherwise sweep up from stale angles.
      speed_needle = speed_mph() * 3.2727273f;
      cruise_needle = cruise_needle_of(cruise_speed);
      // The lamp key swaps these materials only while the cabin is in view, so entry has to catch
      // up with the lamps.
      load_interior((light_bits & LIGHT_HEAD) != 0);
      stop_cabin_sounds();
      if (model) {
        show_interior_part(model->interior_part_d, false);
        show_interior_part(model->interior_part_dr, false);
        show_interior_part(model->interior_part_dl, false);
      }
    }
    if (hud_) hud_->set_camera_panels(m == 4, instruments_shown);
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<environment_t>(r->environment, [&](environment_t& env) { env.set_rain_inside(m == 4); });
  }
  camera_mode = m;
  extra_light_distance = m == 4 ? 1000.0f : 0.0f;
}

void car_actor_t::load_interior(bool lights_on) {
  c_item_t* m = interior_model();
  if (!m) return;
  citem_lock_t pin;
  citem_lock(pin, m);
  zsm_model_t* info = vxapi::zsm_get_info(m);
  // The suffix picks the lit set of materials: with lights on, "mph" loads mph_nl.mat.
  const char* suffix = lights_on ? "_nl" : "";
  char path[256];
  for (const char* part : {"mph", "rpm", "fuel", "brake"}) {
    const int index = info ? vxapi::zsm_part_find(info, part) : -1;
    if (index < 0) continue;
    std::snprintf(path, sizeof path, "/makes/truck/%s/interior/%s%s.mat", model->make, part, suffix);
    if (c_item_t* mat = vxapi::mm_precache(path)) {
      vxapi::zsm_set_material(m, index, mat);
      // Pairs with mm_precache, which hands back a counted reference.
      vxapi::ci_dec_refs(mat);
    }
  }
  std::snprintf(path, sizeof path, "/makes/truck/%s/interior/int_basic%s.mat", model->make, suffix);
  if (c_item_t* mat = vxapi::mm_precache(path)) {
    // The needles share one material, so it is released once, after the loop.
    for (const char* part : {"h_brake", "h_fuel", "h_mph", "h_rpm"}) {
      const int index = info ? vxapi::zsm_part_find(info, part) : -1;
      if (index >= 0) vxapi::zsm_set_material(m, index, mat);
    }
    vxapi::ci_dec_refs(mat);
  }
  citem_unlock(pin);
}

void car_actor_t::update_cabin() {
  c_item_t* m = interior_model();
  for (int side = 0; side < 2; ++side) {
    car_glass_t* g = glass[side].get();
    if (!g) continue;
    const int bone = model ? model->interior_wiper_bones[side] : -1;
    zsm_model_t* info = m ? vxapi::zsm_get_info(m) : nullptr;
    // Elements 12 to 14 are the bone matrix's translation. Without the bone the side keeps its
    // previous centre.
    if (const float* b = info && bone >= 0 ? vxapi::zsm_bone_get_matrix(info, bone) : nullptr)
      // The bone is in the interior's space, which stands at its offset in the truck.
      glass_centres[side] = orvex::vec_t(b[12], b[13], b[14]) + interior_offset();
    g->release();
    g->build_packets(glass_centres[side], 60.0f, 60.0f, 0.5f, 0.05f, 300);
  }
  refresh_hud_gauges();
}

void car_actor_t::set_glass_weather(float v) {
  // While in_place is set the glass stays dry whatever the weather.
  for (const std::unique_ptr<car_glass_t>& g : glass)
    if (g) g->intensity = in_place ? 0.0f : v;
}

void car_actor_t::update_wipers() {
  const float t = dt();
  // The drops are advanced before the early returns below, so they keep moving while the wipers
  // are parked.
  for (const std::unique_ptr<car_glass_t>& g : glass)
    if (g) {
      g->speed = std::min(speed_mph(), 50.0f);
      g->update(t);
    }
  // States: 1 is parked, 2 sweeps on, 3 finishes the sweep and parks. In automatic mode weather of
  // 0.1 or more forces 2, and anything less lets a moving wiper run out through 3.
  if (cvar_string_value(vxapi::cvar_get("g_wipers_auto"))[0] == '1') {
    if (weather_of(this) >= 0.1f)
      wiper_state = 2;
    else if (wiper_state == 1)
      return;
    else
      wiper_state = 3;
  } else if (wiper_state == 1) {
    return;
  }
  wiper_angle += t * wiper_direction * wiper_rate;
  // Clamping to the limit as the direction flips keeps the next, perhaps shorter, step from still
  // being outside and flipping again. From 119 degrees a 0.02 s frame reaches 122.6, which becomes
  // 120.
  if (wiper_angle > 120.0f) {
    wiper_direction = -wiper_direction;
    wiper_angle = 120.0f;
    if (camera_mode == 4 && wiper_sounds[0]) vxapi::snd_play(wiper_sounds[0].get());
  } else if (wiper_angle < 0.0f) {
    wiper_direction = -wiper_direction;
    wiper_angle = 0.0f;
    // Only the return to 0 parks the wipers, so they never stop halfway across the glass.
    if (wiper_state == 3) wiper_state = 1;
    if (camera_mode == 4 && wiper_sounds[1]) vxapi::snd_play(wiper_sounds[1].get());
  }
  if (model) {
    c_item_t* inside = interior_model();
    const truck_part_t* base = model->base_part >= 0 && model->base_part < static_cast<int>(model->parts.size())
                                   ? model->parts[static_cast<size_t>(model->base_part)].get()
                                   : nullptr;
    for (int side = 0; side < 2; ++side) {
      turn_bone(inside, model->interior_wiper_bones[side], -1.0f, wiper_angle);
      turn_bone(base ? base->model : nullptr, model->wiper_bones[side], -1.0f, wiper_angle);
    }
  }
  for (const std::unique_ptr<car_glass_t>& g : glass)
    if (g) g->wipe((wiper_angle + 6.0f) * 0.017453292f);
}

void car_actor_t::update_needles() {
  c_item_t* m = interior_model();
  if (!m) return;
  const int* bone = model->parts[static_cast<size_t>(model->interior_part)]->indices;  // sw, h_rpm, h_mph, h_brake, h_fuel, cc
  const float t = dt();
  // A stopped engine eases to 0, below the floor rpm_needle_of keeps for a running one.
  rpm_needle = towards(rpm_needle, engine_state == ENGINE_RUNNING ? rpm_needle_of(engine_speed * 0.8f) : 0.0f,
                       needle_rate * t);
  speed_needle = towards(speed_needle, speed_mph() * 3.2727273f, needle_rate * t);
  cruise_needle = towards(cruise_needle, cruise_needle_of(cruise_speed), needle_rate * t);
  turn_bone(m, bone[0], 1.0f, steering_wheel_angle());
  turn_bone(m, bone[1], -1.0f, rpm_needle);
  turn_bone(m, bone[2], -1.0f, speed_needle);
  // Set directly, without easing: a gauge of 0 stands at -60 degrees and 100 at 0.
  turn_bone(m, bone[3], -1.0f, brake_gauge * 0.59999996f - 60.0f);
  turn_bone(m, bone[4], -1.0f, fuel_needle());
  turn_bone(m, bone[5], -1.0f, cruise_needle);
}

void car_actor_t::show_cabin_indicators(bool left, bool right) {
  if (!model) return;
  show_interior_part(model->interior_part_dl, left);
  show_interior_part(model->interior_part_dr, right);
}

bool car_actor_t::map_window_open() const {
  bool open = false;
  if (bridge_registry_t* r = registry_of(this))
    with_pinned<game_ctrl_calls_t>(r->base_ctrl, [&](const game_ctrl_calls_t& g) { open = g.map_window_shown(); });
  return open;
}

// The wheel turns nine degrees for each degree of steering. fmod keeps the sign, so 50 gives 90
// and -50 gives -90.
float car_actor_t::steering_wheel_angle() const { return std::fmod(steering_angle * 9.0f, 360.0f); }

// Full is 0 degrees, half is -35 and empty is -70; a missing or zero tank reads as empty instead
// of dividing by zero.
float car_actor_t::fuel_needle() const {
  const float tank = model ? model->fuel_tank : 0.0f;
  return (tank > 0.0f ? fuel / tank : 0.0f) * 70.0f - 70.0f;
}

void car_actor_t::set_detector_period(float p) {
  detector_period = p;
  // update_detector leaves the lamp alone once the period is 0, so a lit lamp has to be put out
  // here.
  if (p == 0.0f && model) show_interior_part(model->interior_part_d, false);
}

// Both timers run even with no period set, so a detector that was quiet for long beeps on the
// first update after a period is given.
void car_actor_t::update_detector() {
  const float t = dt();
  if (detector_period > 0.0f && detector_blink_timer > detector_period) {
    detector_blink_timer = 0.0f;
    if (model) show_interior_part(model->interior_part_d, true);
    if (radar_sound) vxapi::snd_play(radar_sound.get());
    detector_light_timer = 0.0f;
  }
  // The lamp stays lit about 0.3 s per beep. A period of 0.2 restarts the light timer before that,
  // which leaves the lamp on steadily.
  if (detector_period > 0.0f && detector_light_timer > 0.3f && model) show_interior_part(model->interior_part_d, false);
  detector_blink_timer += t;
  detector_light_timer += t;
}
