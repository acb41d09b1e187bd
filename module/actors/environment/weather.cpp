// The weather transitions between the steady day skies, the per-frame fog
// blend and the rain and snow ramps.
#include <cmath>

#include "actors/environment/environment.h"

namespace {

// The two states a blend runs between, for states 5..13.
struct blend_pair_t {
  int first, second;
};
const blend_pair_t blend_pairs[SKY_STATE_COUNT] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                                                   {2, 4},   {3, 4},   {4, 0},   {4, 1},   {0, 3},
                                                   {1, 3},   {0, 1},   {0, 2},   {1, 2}};

constexpr float weather_seconds = 20.0f;
constexpr float fade_per_second = 0.5f;

bool is_weather_transition(int s) { return s >= 11 && s <= 13; }

}  // namespace

void environment_t::request_weather(int k) {
  const int s = sky_state;
  if (s == k) return;
  // Only a steady day sky starts a transition; a running one is left as it
  // runs (clearing its direction would make the sky jump and settle opposite
  // to the request). The blend asks again once it settles.
  if (s > 2) return;
  reverse = false;
  int transition = 0;
  if (s == 0) {
    transition = k == 1 ? 11 : 12;
  } else if (s == 1) {
    transition = k == 2 ? 13 : 11;
    reverse = k != 2;
  } else {
    transition = k == 1 ? 13 : 12;
    reverse = true;
  }
  set_sky_state(transition);
  blend_timer = weather_seconds;
  blend_t = reverse ? 1.0f : 0.0f;
}

void environment_t::blend_sky() { blend_sky(get_process() ? get_process()->get_frame_time() : 0.0f); }

void environment_t::blend_sky(float dt) {
  const int s = sky_state;
  if (s >= 5 && s < SKY_STATE_COUNT) {
    const blend_pair_t p = blend_pairs[s];
    const float t = blend_t;
    for (int i = 0; i < 3; ++i)
      fog_colour[i] = fog_colours[p.first][i] + (fog_colours[p.second][i] - fog_colours[p.first][i]) * t;
    if (fog) fog->density = fog_densities[p.first] + (fog_densities[p.second] - fog_densities[p.first]) * t;
  }
  if (editor_mode && fog) fog->density = 0.0f;

  if (blend_timer > 0.0f) {
    blend_timer -= dt;
    if (blend_timer <= 0.0f) {
      blend_timer = 0.0f;
      if (is_weather_transition(sky_state)) {
        const blend_pair_t p = blend_pairs[sky_state];
        set_sky_state(reverse ? p.first : p.second);
      }
      blend_t = 1.0f;
      reverse = false;
    } else {
      blend_t = reverse ? blend_timer * 0.05f : 1.0f - blend_timer * 0.05f;
    }
  }

  if (!weather_active) return;
  const float w = weather_intensity;
  const int now = sky_state;
  if (w < 0.31f) {
    if (now != 0 && now != 11 && now != 12) request_weather(0);
    fade_rain(dt);
    fade_snow(dt);
    return;
  }
  if (w <= 0.61f) {
    if (now != 1 && now != 13 && now != 11) request_weather(1);
    fade_rain(dt);
    fade_snow(dt);
    return;
  }
  if (now != 2 && now != 12 && now != 13) request_weather(2);
  // No rain or snow while the sky is still turning.
  if (blend_timer > 0.0f) return;
  const float a = (w - 0.61f) * 2.5641026f;
  if (w < 1.0f) weather_intensity = std::fmin(w + dt * 0.2f, 1.0f);
  auto ramp = [&](float v) { return std::fabs(v - a) <= 0.1f ? a : std::fmin(v + dt * fade_per_second, a); };
  if (area_type == 1) {
    fade_rain(dt);
    set_snow(ramp(snow_intensity));
  } else {
    fade_snow(dt);
    set_rain(ramp(rain_intensity));
  }
}

void environment_t::fade_rain(float dt) {
  if (rain_intensity <= 0.0f) return;
  const float v = rain_intensity - dt * fade_per_second;
  set_rain(v < 0.0f ? 0.0f : v);
}

void environment_t::fade_snow(float dt) {
  if (snow_intensity <= 0.0f) return;
  const float v = snow_intensity - dt * fade_per_second;
  set_snow(v < 0.0f ? 0.0f : v);
}
