// The environment's section of a saved game and the clock command's step.
#include <cmath>
#include <cstring>

#include "actors/environment/environment.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "road/base_ctrl.h"

namespace {

// Writes the sky, weather, sun and precipitation state to a save, reads it back in the same order,
// and passes the clock command on to the game controller. load fills and checks a staging copy,
// and apply moves that copy into the live fields, so a rejected section leaves the live state as
// it was. after_load then settles the sky and restarts rain and snow from the live values.
bool finite_all(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Both ends count as inside; NaN fails because its comparisons are false.
bool is_unit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

// The values carry no names, so the order and type of each write must match the reads in load; a
// field added here needs its read at the same place there.
bool environment_t::save(save_writer_t& out) {
  out.write_tag(save_tag_environment);
  for (const weather_region_t& r : regions) {
    out.write_float(r.x);
    out.write_float(r.z);
    out.write_float(r.dir_x);
    out.write_float(r.dir_z);
    out.write_float(r.speed);
    out.write_i32(r.kind);
  }
  out.write_float(blend_timer);
  out.write_float(blend_t);
  out.write_u32(weather_active ? 1u : 0u);
  for (float v : sun_point) out.write_float(v);
  out.write_u32(sun_colour);
  out.write_float(sun_size_factor);
  out.write_i32(area_type);
  out.write_float(rain_intensity);
  out.write_float(snow_intensity);
  out.write_u32(area_mask);
  return out.ok();
}

bool environment_t::load(save_reader_t& in, uint32_t /*version*/) {
  // Cleared first, so a load that fails also discards a section staged earlier and apply then does
  // nothing.
  has_staged_ = false;
  if (!in.expect_tag(save_tag_environment)) {
    vxapi::error("Environment header not found ! Save file corrupted.");
    return false;
  }
  saved_t s{};
  for (weather_region_t& r : s.regions) {
    in.read_float(r.x);
    in.read_float(r.z);
    in.read_float(r.dir_x);
    in.read_float(r.dir_z);
    in.read_float(r.speed);
    in.read_i32(r.kind);
  }
  in.read_float(s.blend_timer);
  in.read_float(s.blend_t);
  // The weather-active flag follows from the time of day at the next minute.
  uint32_t active = 0;
  // Read only to keep the stream in step with save; the value is dropped.
  in.read_u32(active);
  for (float& v : s.sun_point) in.read_float(v);
  in.read_u32(s.sun_colour);
  in.read_float(s.sun_size_factor);
  in.read_i32(s.area_type);
  in.read_float(s.rain);
  in.read_float(s.snow);
  in.read_u32(s.area_mask);
  const char* fault = nullptr;
  if (!in.ok()) {
    fault = "the section is cut short";
  } else {
    // The pointer calls walk neighbouring members: blend_t must directly follow blend_timer, and
    // the five floats from x to speed must stay adjacent in weather_region_t.
    bool finite = finite_all(&s.blend_timer, 2) && finite_all(s.sun_point, 3) && std::isfinite(s.sun_size_factor) &&
                  std::isfinite(s.rain) && std::isfinite(s.snow);
    for (const weather_region_t& r : s.regions) finite = finite && finite_all(&r.x, 5);
    if (!finite)
      fault = "a value is not a number";
    else if (s.area_type < 0 || s.area_type > 2)
      fault = "the area type is not 0, 1 or 2";
    else if (!is_unit(s.rain) || !is_unit(s.snow))
      fault = "a rain or snow intensity lies outside 0 .. 1";
  }
  if (fault) {
    vxapi::error("Environment section corrupted: %s.", fault);
    return false;
  }
  staged_ = s;
  has_staged_ = true;
  return true;
}

void environment_t::apply() {
  if (!has_staged_) return;
  has_staged_ = false;
  const saved_t& s = staged_;
  std::memcpy(regions, s.regions, sizeof regions);
  blend_timer = s.blend_timer;
  blend_t = s.blend_t;
  std::memcpy(sun_point, s.sun_point, sizeof sun_point);
  sun_colour = s.sun_colour;
  sun_size_factor = s.sun_size_factor;
  area_type = s.area_type;
  // They take effect through the next sky blend.
  rain_intensity = s.rain;
  snow_intensity = s.snow;
  area_mask = s.area_mask;
}

void environment_t::set_clock(uint32_t minutes) {
  set_time_of_day(minutes);
  // An editor world has no game controller: only the time of day moves.
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->base_ctrl || registry->mode == WORLD_EDITOR) return;
  citem_lock_t pin;
  citem_lock(pin, registry->base_ctrl);
  // A null pin or an entity of another type only skips the call; citem_unlock still runs.
  if (pin.data)
    if (auto* game = dynamic_cast<player_area_source_t*>(entity_of_item(registry->base_ctrl)))
      game->set_clock_next_day(minutes);
  citem_unlock(pin);
}

void environment_t::after_load() {
  restore_area_parts();
  settle_loaded_weather();
}

void environment_t::settle_loaded_weather() {
  // The sky state is not saved: were it left to the next minute, the loaded
  // weather would start its 20 s blend from whatever sky the world had before.
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->base_ctrl || registry->mode == WORLD_EDITOR || !light) return;
  citem_lock_t pin;
  citem_lock(pin, registry->base_ctrl);
  auto* ctrl = pin.data ? dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl)) : nullptr;
  if (ctrl) {
    last_minute = static_cast<uint32_t>(ctrl->get_day_minutes());
    set_time_of_day(last_minute, 0u);
  }
  citem_unlock(pin);
  // ctrl is used only while pinned; here it is just tested for null.
  if (!ctrl) return;
  if (weather_active) {
    update_weather_intensity();
    const float w = weather_intensity;
    // An intensity of 0.30 gives state 0, 0.31 to 0.61 gives 1, and 0.62 gives 2.
    set_sky_state(w < 0.31f ? 0 : w <= 0.61f ? 1 : 2);
    // Replaces the loaded blend position with its end value, so the state chosen above stands at
    // once.
    blend_t = 1.0f;
    reverse = false;
  }
  // The saved rain or snow falls from the first frame.
  set_rain(rain_intensity);
  set_snow(snow_intensity);
}
