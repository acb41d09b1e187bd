// What rain and snow share: the box ahead of the view, the clamped move of
// its centre and the no-weather areas of the base controller.
#include "actors/environment/precipitation.h"

#include "base/bridge_registry.h"
#include "base/item_lock.h"
#include "road/base_ctrl.h"
#include "road/map/map_records.h"
#include "vx/gfx.h"
#include "vx/math.h"

void precip_centre(float out[3], const float range[3], const float inverse[16]) {
  const orvex::vec_t e = mult_zero_matrix(inverse);
  const float ahead[3] = {0.0f, 0.0f, -1.0f};
  float f[3];
  _mult_point_matrix_fast(f, ahead, inverse);
  const float eye[3] = {e.x, e.y, e.z};
  // f - eye is the unit step along the view. From an eye at the origin looking down -z, a z range
  // of 2000 puts the centre at z = -2001.
  for (int a = 0; a < 3; ++a) out[a] = f[a] + (f[a] - eye[a]) * range[a];
}

void precip_delta(float out[3], const float previous[3], const float centre[3], const float range[3]) {
  for (int a = 0; a < 3; ++a) {
    const float limit = 2.0f * range[a];
    // A camera jump counts as at most one full box width: with range 1000, a difference of 5000
    // becomes 2000.
    const float d = previous[a] - centre[a];
    out[a] = d < -limit ? -limit : d > limit ? limit : d;
  }
}

no_weather_probe_t::no_weather_probe_t(const entity_t* entity) {
  bridge_registry_t* registry = registry_of(entity);
  if (!registry || !registry->base_ctrl) return;
  if (!citem_acquire(registry->base_ctrl)) return;
  // Set only after the acquire succeeded, so the destructor releases exactly what was taken, even
  // when the cast below gives null.
  item_ = registry->base_ctrl;
  ctrl_ = dynamic_cast<const base_ctrl_t*>(entity_of_item(item_));
}

no_weather_probe_t::~no_weather_probe_t() {
  if (item_) citem_release(item_);
}

const misc_item_t* no_weather_probe_t::nearest(const float p[3]) const {
  return ctrl_ ? ctrl_->nearest_no_weather_area(p) : nullptr;
}

bool precip_hide(float* ys[], int count, uint8_t& hidden, const float world[3], const misc_item_t& area) {
  return precip_hide(ys, count, hidden, world, no_weather_box_t(area));
}

bool precip_hide(float* ys[], int count, uint8_t& hidden, const float world[3], const no_weather_box_t& box) {
  const bool inside = box.contains(world);
  // Acting only on a change applies the shift once per crossing; repeated each frame it would add
  // up. world has to be the unshifted position, since the lowered y would test a point 1e6 further
  // down.
  if (inside != (hidden != 0)) {
    const float shift = inside ? -1e6f : 1e6f;
    for (int k = 0; k < count; ++k) *ys[k] += shift;
    hidden = inside ? 1 : 0;
  }
  return hidden != 0;
}
