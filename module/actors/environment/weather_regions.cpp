// The four weather regions drifting across the map and the weather
// intensity the sky follows.
#include <cmath>

#include "actors/environment/environment.h"
#include "base/engine_api.h"
#include "base/bridge_registry.h"
#include "base/item_lock.h"

namespace {

constexpr float region_reach = 250000.0f;
constexpr float region_reach2 = region_reach * region_reach;
// Twice the reach, so regions at least this far apart do not overlap.
constexpr float push_apart = 500000.0f;

// r holds low x, low z, high x, high z, with the edges included; an inverted rectangle contains
// nothing.
bool in_rect(const float r[4], float x, float z) { return x >= r[0] && x <= r[2] && z >= r[1] && z <= r[3]; }

float plan_distance2(const weather_region_t& r, float x, float z) {
  const float dx = r.x - x, dz = r.z - z;
  return dx * dx + dz * dz;
}

// A zero-length direction keeps the one it had, or (1, 0) when that is none.
void normalise(float& x, float& z, float old_x, float old_z) {
  const float len = std::sqrt(x * x + z * z);
  if (len > 0.0f && std::isfinite(len)) {
    x /= len, z /= len;
    return;
  }
  const float old_len = std::sqrt(old_x * old_x + old_z * old_z);
  if (old_len > 0.0f && std::isfinite(old_len)) {
    x = old_x / old_len, z = old_z / old_len;
  } else {
    x = 1.0f, z = 0.0f;
  }
}

}  // namespace

void environment_t::set_weather_rects(const float snow[4], const float dry[4]) {
  for (int k = 0; k < 4; ++k) snow_rect[k] = snow[k], dry_rect[k] = dry[k];
}

void environment_t::place_weather_regions(float x0, float z0, float x1, float z1) {
  // Without road edges the box is inverted or not finite: no regions.
  if (!(x1 >= x0 && z1 >= z0) || !std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) {
    // Clearing also sets speed to 0, which regions_placed takes as "not placed", so the intensity
    // is then left alone.
    for (weather_region_t& r : regions) r = {};
    return;
  }
  // The box is drawn in by one reach on each side. The high z is first scaled: 1,000,000 becomes
  // 870,000 and then 620,000.
  drift_rect[0] = x0 + region_reach;
  drift_rect[1] = z0 + region_reach;
  drift_rect[2] = x1 - region_reach;
  drift_rect[3] = z1 * 0.87f - region_reach;
  for (weather_region_t& r : regions) r = {};
  // The engine clock, not the process clock: a fixed-step run places the
  // same regions every time.
  weather_random.seed(static_cast<uint32_t>(vxapi::tmr_read()));
  const uint32_t a = weather_random.rand_u(4), b = weather_random.rand_u(4), c = weather_random.rand_u(4),
                 d = weather_random.rand_u(4);
  const float w = x1 - x0, h = z1 - z0;
  for (uint32_t i = 0; i < WEATHER_REGION_COUNT; ++i) {
    regions[i].kind = static_cast<int32_t>(i & 1u);
    // The remainder runs through 0 to 3 once over the four turns, so each region gets its own
    // column, at 0.9, 0.67, 0.44 or 0.21 of the width, and its own row, 0.29 to 0.62 of the height
    // below z1. The random offsets only shift who gets which.
    regions[(d + i) % 4].x = x0 + (0.9f - 0.23f * static_cast<float>((a + i) % 4)) * w;
    regions[(b + i) % 4].z = z1 - (0.29f + 0.11f * static_cast<float>((c + i) % 4)) * h;
    float dz = weather_random.rand();
    float dx = weather_random.rand();
    normalise(dx, dz, 0.0f, 0.0f);
    regions[i].dir_x = dx, regions[i].dir_z = dz;
    regions[i].speed = 1000.0f;
  }
}

void environment_t::move_weather_regions(float dt) {
  for (weather_region_t& r : regions) {
    r.x += r.dir_x * r.speed * dt;
    r.z += r.dir_z * r.speed * dt;
    // Regions may drift below the low z edge, by 125,000 where x is not negative and by 375,000
    // elsewhere.
    const float z_low = drift_rect[1] + (r.x >= 0.0f ? -125000.0f : -375000.0f);
    const bool x_in = r.x >= drift_rect[0] && r.x <= drift_rect[2];
    const bool z_in = r.z >= z_low && r.z <= drift_rect[3];
    if (x_in && z_in) continue;
    const float old_x = r.dir_x, old_z = r.dir_z;
    // The component that crossed the edge is reversed and the other drawn afresh from the random
    // source, so a region does not retrace its path. If both axes are out, only x is handled in
    // this call.
    if (!x_in) {
      r.dir_x = -r.dir_x;
      r.dir_z = 2.0f * weather_random.rand() - 1.0f;
    } else {
      r.dir_z = -r.dir_z;
      r.dir_x = 2.0f * weather_random.rand() - 1.0f;
    }
    normalise(r.dir_x, r.dir_z, old_x, old_z);
    r.x += r.dir_x * r.speed * dt;
    r.z += r.dir_z * r.speed * dt;
  }
  for (int i = 0; i < WEATHER_REGION_COUNT; ++i)
    for (int j = i + 1; j < WEATHER_REGION_COUNT; ++j) {
      weather_region_t &p = regions[i], &q = regions[j];
      float dx = q.x - p.x, dz = q.z - p.z;
      if (dx * dx + dz * dz >= push_apart * push_apart) continue;
      // Close pairs are only turned apart, not moved. If both centres coincide, q keeps its
      // direction and p takes the opposite; a region in several close pairs ends with the
      // direction from the last one.
      normalise(dx, dz, q.dir_x, q.dir_z);
      q.dir_x = dx, q.dir_z = dz;
      p.dir_x = -dx, p.dir_z = -dz;
    }
}

// Writes out only when it returns true. The controller is used solely while its item is pinned.
bool environment_t::player_position(float out[3]) const {
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->base_ctrl) return false;
  citem_lock_t pin;
  citem_lock(pin, registry->base_ctrl);
  auto* ctrl = pin.data ? dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl)) : nullptr;
  if (ctrl) ctrl->get_viewer_position(out);
  citem_unlock(pin);
  return ctrl != nullptr;
}

void environment_t::update_weather_intensity() {
  if (!weather_active) return;
  float p[3];
  if (!player_position(p)) return;
  update_weather_intensity_at(p[0], p[2]);
}

bool environment_t::regions_placed() const {
  for (const weather_region_t& r : regions)
    if (r.speed != 0.0f) return true;
  return false;
}

void environment_t::update_weather_intensity_at(float x, float z) {
  // Until the game places the regions (or a save brings them) the weather
  // stays as the world started it.
  if (!regions_placed()) return;
  int nearest = 0;
  float best = plan_distance2(regions[0], x, z);
  for (int i = 1; i < WEATHER_REGION_COUNT; ++i) {
    const float d = plan_distance2(regions[i], x, z);
    if (d < best) best = d, nearest = i;
  }
  // Written as a negation so that a distance that is not a number also counts as out of reach.
  if (!(best < region_reach2)) {
    weather_intensity = 0.0f;
    return;
  }
  if (regions[nearest].kind == 1) {
    // 0.62 lies just above the 0.61 at which blend_sky turns to the wet sky. A higher value is
    // kept, since blend_sky raises it towards 1 and a reset would undo that.
    if (weather_intensity < 0.62f) weather_intensity = 0.62f;
  } else {
    weather_intensity = 0.5f;
  }
  // Comes last so that the dry rectangle overrides every region.
  if (in_rect(dry_rect, x, z)) weather_intensity = 0.0f;
}

int environment_t::weather_at(const float p[3]) const {
  for (const weather_region_t& r : regions) {
    // The first region in array order that reaches p decides, not the nearest. Dryness is judged
    // at the region's centre, snow at p: -1 is snow, 1 rain, 0 neither.
    if (!(plan_distance2(r, p[0], p[2]) < region_reach2)) continue;
    if (in_rect(dry_rect, r.x, r.z) || r.kind == 0) return 0;
    return in_rect(snow_rect, p[0], p[2]) ? -1 : 1;
  }
  return 0;
}

// Judged by the region's centre alone, with the dry rectangle ahead of the kind.
int environment_t::classify_weather_region(const weather_region_t& r) const {
  if (in_rect(dry_rect, r.x, r.z)) return 3;
  if (r.kind == 0) return 0;
  return in_rect(snow_rect, r.x, r.z) ? 2 : 1;
}

void environment_t::move_region_to_player() {
  float p[3];
  if (!player_position(p)) return;
  // Region 1 is the one used because place_weather_regions gives odd indices kind 1, the wet one.
  regions[1].x = p[0];
  regions[1].z = p[2];
  update_weather_intensity();
}
