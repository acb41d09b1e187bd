/*
 * Runs a world's environment from start-up to teardown: init creates the fog, light, sky and
 * weather in three steps, and destroy takes the fog and light back from the world before freeing
 * them. Each frame, handler animates the sky models, drifts the weather regions, follows the base
 * controller's clock and blends the sky. A changed minute goes through set_time_of_day, while the
 * frames between move the sun by real time. set_rain and set_snow pass an intensity to the
 * windshield, the stored field and the spawned entity together.
 */
#include "actors/environment/environment.h"

#include "actors/car_actor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actors/car_actor.h"
#include "actors/environment/precipitation.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/text_util.h"
#include "road/resources/def_loading.h"
#include "vx/gfx.h"

namespace {

const int32_t default_start_hour = 8;
const int init_codes[] = {-10, 0, 10};
const int destroy_codes[] = {0};

const char* const sun_material_path = "/materials/effects/sun.mat";
const char* const halo_material_path = "/materials/effects/sun_halo.mat";
const char* const rain_script = "/scripts/game/rain.esc";
const char* const snow_script = "/scripts/game/snow.esc";

// Game minutes per real second: one minute lasts 0.75 s.
constexpr float minutes_per_second = 1.3333334f;
constexpr float one_minute = 0.016666668f;

// g_view_dist, where a value that is negative, not finite or missing counts
// as 1.0 so the far plane stays beyond the near one.
float view_distance() {
  const char* text = cvar_string_value(vxapi::cvar_get("g_view_dist"));
  if (!text || !*text) return 1.0f;
  // Text without a number reads as 0, which is accepted and gives init a far plane of 20000.
  const float d = static_cast<float>(std::atof(text));
  return std::isfinite(d) && d >= 0.0f ? d : 1.0f;
}

}  // namespace

// ---- colour utilities ----

uint32_t scale_colour_bytes(uint32_t colour, uint32_t factor) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t b = (colour >> (8 * i)) & 0xFF;
    // Each byte is scaled alone, so nothing carries into its neighbour: 0x80 with factor 128 gives
    // 0x40. Factor 256 keeps a byte as it is, while 255 turns 0xFF into 0xFE.
    out |= (((b * factor) >> 8) & 0xFF) << (8 * i);
  }
  return out;
}

uint32_t pack_colour(float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    long n = std::lround(v[i] * 255.0f);
    // Holding n to one byte before the shift keeps it out of the other channels; 0.5 gives 127.5,
    // rounded to 128.
    if (!(n > 0)) n = 0;
    if (n > 255) n = 255;
    out |= static_cast<uint32_t>(n) << (8 * i);
  }
  return out;
}

void vec_mul(float out[3], const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] * b[i];
}

// ---- the record ----

void skybox_model_t::release() {
  for (c_item_t* m : materials)
    if (m) vxapi::ci_dec_refs(m);
  // With the list empty and the model null a second call does nothing, so the destructor can
  // follow destroy(0).
  materials.clear();
  if (model) vxapi::zsm_free(model);
  model = nullptr;
}

const evalue_def_t environment_t::evd_start_hour = {
    .prev = &entity_t::evd_rid,
    .name = "start_hour",
    .def = &default_start_hour,
    .type = EV_INT,
    .size = 4,
    .offset = VX_OFFSETOF(environment_t, start_hour),
    .me = &me_int,
};

// The counts, 3 here and 1 below, must match the lengths of the code arrays.
const level_list_t environment_t::init_list = {&entity_t::init_list, 3, init_codes};
const level_list_t environment_t::destroy_list = {&entity_t::destroy_list, 1, destroy_codes};

const entity_reg_t environment_record = class_record<environment_t>("environment", ENT_REG_WORLD);

environment_t::environment_t() = default;

environment_t::~environment_t() {
  // An environment that never reached its destroy still gives back what it holds.
  for (skybox_model_t& m : sky_models) m.release();
  delete fog;
  delete light;
}

const evalue_def_t* environment_t::get_evalue_root() const { return &evd_start_hour; }
const char* environment_t::get_default_name() const { return "environment"; }
const char* environment_t::get_type() const { return "environment"; }
const level_list_t* environment_t::get_init_list() const { return &init_list; }
const level_list_t* environment_t::get_destroy_list() const { return &destroy_list; }

int environment_t::init(int code) {
  if (int r = entity_t::init(code)) return r;
  if (code == -10) {
    env_handle = get_item();
    if (bridge_registry_t* registry = registry_of(this)) registry->register_environment(get_item());
    world_set_reflection_entity(this, get_item());
  } else if (code == 0) {
    fog = new fog_params_t{};
    light = new r_light_t();
    // The world gets pointers to records this entity still owns; handed_over_ makes destroy reset
    // them there before the delete.
    world_set_fog(this, fog);
    world_set_sun_light(this, light);
    handed_over_ = true;
    load_sky();
    gfx_view_t view{};
    // Reading the current view first keeps its other fields. With g_view_dist at 1.0 the far plane
    // is 35000 + 20000 = 55000.
    get_view_params(&view);
    view_far_distance = view_distance() * 35000.0f + 20000.0f;
    view.z_near = 64.0f;
    view.z_far = view_far_distance;
    view.fov = 50.0f;
    set_view_params(&view);
    sun_material = material_item(sun_material_path);
    halo_material = material_item(halo_material_path);
    set_sky_state(sky_state);
    // The light record must exist by now; start_hour 8 becomes minute 480.
    set_time_of_day(static_cast<uint32_t>(start_hour) * 60u, 0u);
  } else if (code == 10) {
    rain = spawn_weather(rain_script, "env.rain");
    set_rain(0.0f);
    snow = spawn_weather(snow_script, "env.snow");
    set_snow(0.0f);
  }
  return 0;
}

c_item_t* environment_t::spawn_weather(const char* script, const char* type) {
  // Until the class exists its script would only be refused.
  if (!entity_find_class(type)) return nullptr;
  eblock_t* block = world_spawn_entity(this, script);
  if (!block) return nullptr;
  // A block whose init fails is destroyed here, so the caller gets either an initialised item or
  // null.
  if (!get_process()->init_eblock(block)) {
    get_process()->destroy_eblock(block);
    return nullptr;
  }
  return block->item();
}

void environment_t::destroy(int code) {
  if (code == 0) {
    if (handed_over_) {
      world_reset_fog(this);
      world_reset_sun_light(this);
      handed_over_ = false;
    }
    delete fog;
    fog = nullptr;
    delete light;
    light = nullptr;
    world_reset_reflection_entity(this, get_item());
    for (skybox_model_t& m : sky_models) m.release();
    drop_item(sun_material);
    drop_item(halo_material);
    // Another environment may have set env_handle since, so it is cleared only while it still
    // names this one.
    if (env_handle == get_item()) env_handle = nullptr;
  }
  entity_t::destroy(code);
}

void environment_t::handler() {
  const float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  // The sky's clouds move with the light of the transitions: still at night.
  float sky_dt = dt;
  // blend_t is still the value from before this frame's update_time_of_day. At 0.25, states 5 and
  // 6 run the clouds at 0.75 of dt, states 7 and 8 at 0.25 of it.
  if (sky_state == 4)
    sky_dt = 0.0f;
  else if (sky_state == 5 || sky_state == 6)
    sky_dt = (1.0f - blend_t) * dt;
  else if (sky_state == 7 || sky_state == 8)
    sky_dt = blend_t * dt;
  for (skybox_model_t& m : sky_models)
    if (m.model) vxapi::zsm_add_time(m.model, sky_dt);
  move_weather_regions(dt);
  update_time_of_day();
  blend_sky(dt);
}

void environment_t::update_time_of_day() {
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->base_ctrl) return;
  citem_lock_t pin;
  // The pin holds the controller's item while ctrl is in use, so every way out from here on has to
  // unlock it.
  citem_lock(pin, registry->base_ctrl);
  auto* ctrl = pin.data ? dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl)) : nullptr;
  if (!ctrl) {
    citem_unlock(pin);
    return;
  }
  const bool editor = registry->mode == WORLD_EDITOR;
  const uint32_t m = static_cast<uint32_t>(ctrl->get_day_minutes());
  if (m != last_minute) {
    last_minute = m;
    set_time_of_day(m, 0u);
    if (!editor && weather_active) {
      float p[3];
      ctrl->get_viewer_position(p);
      update_weather_intensity_at(p[0], p[2]);
    }
    // A controller that is no player_area_source_t leaves area_type as it was.
    if (!editor)
      if (auto* game = dynamic_cast<player_area_source_t*>(ctrl)) area_type = game->get_player_area_type(area_type);
  } else if (!editor && light) {
    const float dt = get_process()->get_frame_time();
    const float k = dt * minutes_per_second;
    if (!weather_active && blend_t < 1.0f) {
      // k is the frame's game minutes, so blend_t goes from 0 to 1 in 60 game minutes, 45 real
      // seconds.
      blend_t += k * one_minute;
      if (blend_t > 1.0f) blend_t = 1.0f;
      const float w = weather_intensity;
      if (w >= 0.61f) {
        // Rain and snow fade out with the evening and morning transitions.
        const float a = (w - 0.61f) * 2.5641026f * (1.0f - blend_t);
        if (snow_intensity > 0.0f) set_snow(a);
        if (rain_intensity > 0.0f) set_rain(a);
      }
    }
    minute_seconds += dt;
    const float f = minute_seconds * minutes_per_second;
    // f is the part of the minute that has passed: 0.375 s gives 0.5, halfway between the two
    // directions.
    for (int i = 0; i < 3; ++i) light->position[i] = direction_now[i] + (direction_next[i] - direction_now[i]) * f;
    sun_size_factor += k * sun_size_rate * one_minute;
  }
  if (light) {
    float p[3] = {light->position[0], light->position[1], 0.0f};
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    // Only the heading in x and y counts, stretched to length 400: (0.3, 0.4) gives (240, 320).
    // The test on len avoids a division by zero.
    for (int i = 0; i < 2; ++i) sun_point[i] = len > 0.0f ? p[i] / len * 400.0f : 0.0f;
    sun_point[2] = 1500.0f;
  }
  citem_unlock(pin);
}

void environment_t::show_area_parts(uint32_t mask) {
  // Stored before the sky is checked, so restore_area_parts can apply it once a model exists.
  area_mask = mask;
  c_item_t* sky = sky_models[SKY_MODEL_SKY].model;
  if (!sky || !citem_acquire(sky)) return;
  if (zsm_model_t* info = vxapi::zsm_get_info(sky)) {
    static const char* const names[4] = {"a0", "a1", "a2", "a3"};
    for (int i = 0; i < 4; ++i) {
      const int part = vxapi::zsm_part_find(info, names[i]);
      // Mask 5 shows a0 and a2 and hides a1 and a3; a part the model lacks is skipped.
      if (part >= 0) vxapi::zsm_part_set_visible(sky, part, (mask >> i) & 1u);
    }
  }
  citem_release(sky);
}

void environment_t::restore_area_parts() { show_area_parts(area_mask); }

void environment_t::set_editor_mode(bool on) {
  editor_mode = on;
  if (!on) return;
  if (fog) fog->density = 0.0f;
  // This also overwrites area_mask, so a later restore_area_parts shows all four parts too.
  show_area_parts(0xFFFFFFFFu);
}

void environment_t::set_rain_inside(bool inside) {
  if (auto* r = rain ? dynamic_cast<env_rain_t*>(entity_of_item(rain)) : nullptr) r->set_inside(inside);
}

void environment_t::get_lit_colour(float out[3]) const {
  if (!light) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float y = std::fabs(light->position[1]);
  for (int i = 0; i < 3; ++i) {
    // Ambient 0.3, diffuse 0.8 and a y of -0.5 give 0.7.
    const float c = light->ambient[i] + y * light->diffuse[i];
    out[i] = c > 1.0f ? 1.0f : c;
  }
}

// The player truck's windshield, outside the editor.
void environment_t::glass_weather(float x) {
  bridge_registry_t* r = registry_of(this);
  if (!r || r->mode == WORLD_EDITOR) return;
  with_pinned<car_actor_t>(r->avatar, [&](car_actor_t& car) { car.set_glass_weather(x); });
}

void environment_t::set_rain(float x) {
  glass_weather(x);
  // Kept even when no rain entity was spawned, because the fade in update_time_of_day tests this
  // field.
  rain_intensity = x;
  if (auto* r = rain ? dynamic_cast<env_rain_t*>(entity_of_item(rain)) : nullptr) r->set_intensity(x);
}

void environment_t::set_snow(float x) {
  // One signed number serves the glass: rain is positive and snow negative, so set_snow(0.4) sends
  // -0.4.
  glass_weather(-x);
  snow_intensity = x;
  if (auto* s = snow ? dynamic_cast<env_snow_t*>(entity_of_item(snow)) : nullptr) s->set_intensity(x);
}
