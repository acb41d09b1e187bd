// The daily cycle: the light of the hour from the tables, the sun's path,
// the hour schedule of the sky states, the published colours, the dark test
// and the sun's size.
#include <cmath>

#include "actors/environment/environment.h"
#include "base/light_values.h"

namespace {

constexpr float pi = 3.1415927f;
constexpr float one_minute = 0.016666668f;

// Towards the sun at a point of its path: a low arc by day, a lower one by night.
void sun_direction(float angle, float out[3]) {
  const float v[3] = {0.4f * std::cos(angle), 0.4f * std::sin(angle), (1.0f - std::cos(angle - 1.5707964f)) * 0.2f + 0.5f};
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) out[i] = v[i] / len;
}

// The path's angle a hours (with the minute's fraction) into its arc.
float path_angle(uint32_t hour, float a) {
  if (hour >= 5 && hour <= 20) return a * 0.19634955f;
  return a * 0.44879895f + pi;
}

float path_hours(uint32_t hour, float f) {
  if (hour >= 5 && hour <= 20) return static_cast<float>(hour) - 5.0f + f;
  if (hour < 5) return static_cast<float>(hour) + 2.0f + f;
  return static_cast<float>(hour) - 21.0f + f;
}

void lerp_rgb(float out[3], const float a[3], const float b[3], float f) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}

uint8_t byte_of(float x) {
  uint8_t b;
  unit_to_byte(&b, x);
  return b;
}

}  // namespace

void environment_t::set_time_of_day(uint32_t m, uint32_t unused) {
  (void)unused;
  if (!light) return;
  const uint32_t h = (m / 60) % 24;
  const float f = static_cast<float>(m % 60) * one_minute;
  const uint32_t h1 = (h + 1) % 24;

  // The cubes follow the light at their own pace: the world cube every
  // 8 minutes, the water cube after 21 in the minutes the other leaves free.
  if (m - cube_stamp_world > 7) {
    cube_stamp_world = m;
    world_refresh_cube(this, 1);
  } else if (m - cube_stamp_water > 20) {
    cube_stamp_water = m;
    world_refresh_cube(this, 2);
  }

  lerp_rgb(light->ambient, ambient_table[h], ambient_table[h1], f);
  lerp_rgb(light->diffuse, diffuse_table[h], diffuse_table[h1], f);
  lerp_rgb(light->specular, specular_table[h], specular_table[h1], f);

  const float a = path_hours(h, f);
  sun_direction(path_angle(h, a), direction_now);
  sun_direction(path_angle(h, a + one_minute), direction_next);
  for (int i = 0; i < 3; ++i) light->position[i] = direction_now[i];
  light->position[3] = 0.0f;
  minute_seconds = 0.0f;

  sky_schedule(h, f);
  publish_colours();
  sun_by_hour(h, f);

  float c[3];
  get_lit_colour(c);
  const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // A black light has no colour to normalise: the sun stays black.
  if (len > 0.0f)
    for (float& v : c) v /= len;
  sun_colour = pack_colour(c[0], c[1], c[2], 1.0f);
}

void environment_t::sky_schedule(uint32_t h, float f) {
  const float w = weather_intensity;
  const int s = sky_state;
  if (h <= 4 || h >= 22) {
    if (s != 4) set_sky_state(4);
    blend_t = 1.0f;
    weather_active = false;
    set_rain(0.0f);
    set_snow(0.0f);
  } else if (h == 5) {
    if (s != 7 && s != 8) set_sky_state(w < 0.3f ? 7 : 8);
    blend_t = f;
    weather_active = false;
    set_rain(0.0f);
    set_snow(0.0f);
  } else if (h <= 18) {
    if (s >= 3 && s <= 10) {
      if (w <= 0.6f) {
        set_sky_state(w < 0.3f ? 0 : 1);
      } else if (s == 8) {
        set_sky_state(1);
        request_weather(2);
      } else {
        set_sky_state(2);
      }
      blend_t = 1.0f;
    }
    weather_active = h < 18 || f <= 0.5f;
  } else if (h == 19) {
    if (s != 10 && s != 9 && s != 2 && w < 0.6f) set_sky_state(w < 0.3f ? 9 : 10);
    blend_t = f;
    weather_active = false;
  } else {
    if (h == 20) {
      if (s != 3 && s != 2) set_sky_state(w > 0.6f ? 2 : 3);
      blend_t = 1.0f;
    } else {
      if (s != 5 && s != 6) set_sky_state(w > 0.6f ? 5 : 6);
      blend_t = f;
    }
    weather_active = false;
    if (rain_intensity > 0.0f) set_rain((1.0f - f) * rain_intensity);
    if (snow_intensity > 0.0f) set_snow((1.0f - f) * snow_intensity);
  }
}

void environment_t::publish_colours() {
  float c[3];
  get_lit_colour(c);
  if (fog) vec_mul(fog->color, c, fog_colour);
  for (int i = 0; i < 3; ++i) {
    env_sun_direction[i] = light->position[i];
    env_sun_diffuse[i] = light->diffuse[i];
    env_sun_ambient[i] = light->ambient[i];
  }
  const uint32_t word = byte_of(c[0]) | byte_of(c[1]) << 8 | byte_of(c[2]) << 16 | 0xFF000000u;
  env_skybox_model_colour = word;
  env_light_changed = 1;
  vegetation_light_colour = word;

  // Headlights come on when any channel of the sky's light is below 72;
  // during a flash the colour says nothing.
  if (!lightning_flash) {
    dark = false;
    for (int i = 0; i < 3; ++i)
      if (((word >> (8 * i)) & 0xFF) < 72) dark = true;
  }
  if (rain_intensity > 0.3f) dark = true;
}

void environment_t::sun_by_hour(uint32_t h, float f) {
  const uint32_t b = env_skybox_model_colour;
  auto scaled = [b](float x) { return scale_colour_bytes(b, byte_of(x)) | 0xFF000000u; };
  if (h <= 4 || h == 22 || h == 23) {
    sun_size_factor = 0.0f;
    sun_size_rate = 0.0f;
    env_skybox_model_colour = 0;
  } else if (h == 5) {
    sun_size_factor = f;
    sun_size_rate = 1.0f;
    env_skybox_model_colour = scaled(blend_t);
  } else if (h == 6) {
    sun_size_factor = 1.0f;
    sun_size_rate = 0.0f;
    env_skybox_model_colour = scaled(blend_t);
  } else if (h <= 18) {
    sun_size_factor = 1.0f;
    sun_size_rate = 0.0f;
  } else if (h == 19 || h == 20) {
    sun_size_factor = f + static_cast<float>(h - 18);
    sun_size_rate = 1.0f;
  } else {
    sun_size_factor = 3.0f;
    sun_size_rate = 0.0f;
    env_skybox_model_colour = scaled(1.0f - blend_t);
  }
}
