// The player truck's cameras: where each mode stands and looks, the heading
// that follows the truck smoothly, and the pull towards the truck while the
// road hides it.
#include <algorithm>
#include <cmath>

#include "actors/car_actor.h"
#include "actors/car_hud.h"
#include "actors/vehicle_world.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/truck_model.h"

namespace {

// Works out the camera's position and rotation for the current mode from the truck's drawn
// position and orientation. place_camera runs a short search: camera_mode_placement proposes a
// spot and says whether it should be tested, and while the truck is hidden pull_in grows and the
// spot is tried again. pull_in and view_clear carry over between frames, so the camera closes in
// and drifts back gradually. Modes that use pull_in set pull_in_max as they place the camera,
// before the search raises pull_in against it.
constexpr float chase_height = 419.99997f;
// Bounds the work of one frame; a search that runs out goes on in the next frame from the pull_in
// it reached.
constexpr int max_passes = 12;

orvex::quat_t about(float x, float y, float z, float degrees) {
  orvex::quat_t q;
  q.set(orvex::vec_t(x, y, z), degrees);
  return q;
}

orvex::quat_t ypr(float pitch, float yaw, float roll) {
  orvex::quat_t q;
  q.set_ypr(pitch, yaw, roll);
  return q;
}

orvex::quat_t ypr(const orvex::vec_t& v) { return ypr(v.x, v.y, v.z); }

// Turns a view along -z to look straight down. Built once, on first use.
const orvex::quat_t& down_rotation() {
  static const orvex::quat_t q = about(1.0f, 0.0f, 0.0f, -90.0f);
  return q;
}

const orvex::quat_t& back_rotation() {
  static const orvex::quat_t q = about(0.0f, 1.0f, 0.0f, 180.0f);
  return q;
}

// Towards target by step without passing it.
float approach(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace

// Not a plain query: a call advances pull_in and the eased headings by dt(), so asking twice in a
// frame moves them twice.
void car_actor_t::get_camera_placement(placement_t* out) const {
  // The bridge asks through the const slot; the camera's own state moves with the frame.
  const_cast<car_actor_t*>(this)->place_camera(out);
}

// A missing interior gives a zero offset, which puts the cabin-based cameras at the truck's own
// origin.
orvex::vec_t car_actor_t::interior_offset() const {
  if (!model || model->interior_part < 0 || model->interior_part >= static_cast<int>(model->parts.size()) ||
      !model->parts[static_cast<size_t>(model->interior_part)])
    return {};
  return model->parts[static_cast<size_t>(model->interior_part)]->offset;
}

// Eases only the yaw, along the shorter way round. After camera_reset it takes the new heading at
// once, so a newly chosen view does not swing in from an old one.
void car_actor_t::smooth_heading(const orvex::vec_t& h, float t) {
  if (camera_reset) {
    camera_heading = h;
    camera_reset = false;
  } else {
    const float target = std::fmod(h.y, 360.0f);
    // The extra 360 puts current above target, so adding turns below is enough to bring the
    // difference to the short way. Heading 350 and target 10 give 10 - 710 = -700, which becomes
    // 20.
    const float current = std::fmod(camera_heading.y, 360.0f) + 360.0f;
    float d = target - current;
    while (d < -180.0f) d += 360.0f;
    // The rate grows with the gap: 20 degrees off closes at 20 degrees per second, 100 degrees off
    // at 500. Gaps up to 0.1 are left alone to avoid jitter.
    if (std::fabs(d) > 0.1f) camera_heading.y += t * std::max(std::fabs(d) * 0.05f, 1.0f) * d;
  }
  // Wraps the yaw into 0 to 360, the range the difference above counts on.
  camera_heading.y = std::fmod(camera_heading.y + 360.0f, 360.0f);
}

void car_actor_t::place_camera(placement_t* out) {
  citem_lock_t pin;
  if (game_ctrl) citem_lock(pin, game_ctrl);
  const float t = dt();
  // The chase views move at a quarter of the speed: 200 units per second for each pass instead of
  // 800.
  const float k = camera_mode == 3 || camera_mode == 6 || camera_mode == 8 ? 0.25f : 1.0f;
  out->scale = 1.0f;
  bool first_pass = false;
  if (view_clear) {
    // After a clear frame the camera tries one step further out. If that hides the truck, the loop
    // takes the step back and tests again.
    pull_in = std::max(pull_in - t * k * 800.0f, 0.0f);
    first_pass = true;
  }
  camera_passes = 0;
  for (int pass = 1;; ++pass) {
    camera_passes = pass;
    orvex::vec_t f = drawn.orientation.rotate(orvex::vec_t(0.0f, 0.0f, -1.0f));
    // Dropping the vertical part leaves a level heading, so slopes do not tilt the cameras built
    // on it.
    f.y = 0.0f;
    const orvex::vec_t h = cartes_2_ypr(f.data());
    const bool probed = camera_mode_placement(out, h, t);
    if (!probed) break;
    view_clear = camera_sees_truck(out->position.data());
    if (view_clear) break;
    // At 60 frames per second a chase view gains about 3.3 units a pass, so 12 passes pull it in
    // by at most 40 in a frame.
    pull_in = std::min(pull_in + t * k * 800.0f, pull_in_max);
    if (first_pass) {
      first_pass = false;
      continue;
    }
    if (pass >= max_passes) break;
  }
  if (game_ctrl) citem_unlock(pin);
}

// Returns true when place_camera should test the view of the truck, and false to accept the
// placement as it is. An unknown mode leaves position and rotation untouched.
bool car_actor_t::camera_mode_placement(placement_t* out, const orvex::vec_t& h, float t) {
  const orvex::vec_t& at = drawn.position;
  const orvex::quat_t& q = drawn.orientation;
  switch (camera_mode) {
    case 1:
      out->position = fly_position;
      out->rotation = ypr(fly_angles[0], fly_angles[1], fly_angles[2]);
      return false;
    case 3: {
      smooth_heading(h, t);
      const bool behind = !(orbit.y > 90.0f && orbit.y < 270.0f);
      const float base = trailer_hitched && behind ? 2500.0f : 1500.0f;
      orbit.y = std::fmod(orbit.y + 360.0f, 360.0f);
      const float c = std::fabs(std::cos(orbit.y * 0.017453292f));
      // Going round to the side brings the camera nearer, but never under 1200: with a base of
      // 2500 it stands at 2500 behind, 1768 at 45 degrees and 1200 at 90.
      const float distance = std::max(c * base, 1200.0f);
      // Lowers the camera as it orbits: by 0 behind the truck, 75 at the side and 225 in front.
      // Both halves give 0.5 at 90 degrees, so the height does not jump.
      const float g = orbit.y <= 90.0f || orbit.y >= 270.0f ? (1.0f - c) * 0.5f : c + 0.5f;
      const orvex::quat_t r = about(0.0f, 1.0f, 0.0f, orbit.y) * ypr(camera_heading);
      out->position = at + r.rotate(orvex::vec_t(0.0f, chase_height, distance - pull_in));
      out->position.y -= g * 150.0f;
      out->rotation = r * ypr(-12.0f, 0.0f, 0.0f);
      pull_in_max = distance;
      return true;
    }
    case 4:
      // Replaced or restored without a cabin: the chase camera with its panels.
      if (!interior_model()) {
        if (hud_) hud_->set_camera_panels(false, instruments_shown);
        camera_mode = 3;
        extra_light_distance = 0.0f;
        // Goes one level deep only, since camera_mode is now 3.
        return camera_mode_placement(out, h, t);
      }
      // Uses the full orientation, so the view pitches and rolls with the truck.
      out->rotation = q * about(0.0f, 1.0f, 0.0f, cabin_yaw);
      out->position = at + q.rotate(interior_offset());
      return true;
    case 5: {
      const orvex::quat_t r = ypr(h) * ypr(-5.0f, 0.0f, 0.0f);
      const orvex::vec_t& roof = model ? model->roof_camera_point : orvex::vec_t{};
      out->position = at + r.rotate(orvex::vec_t(roof.x, roof.y - 50.0f, roof.z + 275.0f));
      // r already pitches by -5, so the view looks 10 degrees down while the offset is tilted by
      // 5.
      out->rotation = r * ypr(-5.0f, 0.0f, 0.0f);
      return true;
    }
    case 6: {
      smooth_heading(h, t);
      const orvex::quat_t r = ypr(camera_heading);
      out->position = at + r.rotate(orvex::vec_t(0.0f, chase_height, 2700.0f - pull_in));
      out->rotation = r * ypr(-12.0f, 0.0f, 0.0f);
      pull_in_max = 2700.0f;
      return true;
    }
    case 7: {
      // Keeping only w and y leaves the turn about the vertical. After down_rotation, local z is
      // height and local y runs along the heading.
      const orvex::quat_t flat = orvex::quat_t(q.w, 0.0f, q.y, 0.0f) * down_rotation();
      // The fully pulled-in camera still stands 3000 - 3 * 900 = 300 above the truck.
      out->position =
          at + flat.rotate(orvex::vec_t(0.0f, overhead_trailer_offset + overhead_gear_offset + 100.0f, 3000.0f - 3.0f * pull_in));
      out->rotation = flat;
      overhead_trailer_offset = trailer_hitched ? std::max(overhead_trailer_offset - t * 1000.0f, -500.0f)
                                                : std::min(overhead_trailer_offset + t * 1000.0f, 0.0f);
      // Reversing shifts the view back and other gears shift it ahead. Settled without a trailer,
      // a forward gear gives 0 + 200 + 100 = 300 ahead; reversing with one gives -900.
      overhead_gear_offset = gear == -1 ? std::max(overhead_gear_offset - t * 1000.0f, -500.0f)
                                        : std::min(overhead_gear_offset + t * 1000.0f, 200.0f);
      pull_in_max = 900.0f;
      return true;
    }
    case 8: {
      smooth_heading(h, t);
      // Targets change only while moving, so picking a gear at a standstill does not swing the
      // view. The half turn then takes 0.9 s.
      if (speed > 5.0f) {
        auto_camera_yaw_target = gear == -1 ? 180.0f : 0.0f;
        auto_camera_distance_target = gear == -1 ? 1900.0f : trailer_hitched ? 3000.0f : 2000.0f;
      }
      auto_camera_yaw = approach(auto_camera_yaw, auto_camera_yaw_target, t * 200.0f);
      auto_camera_distance = approach(auto_camera_distance, auto_camera_distance_target, t * 1000.0f);
      const orvex::quat_t r = ypr(camera_heading.x, camera_heading.y + auto_camera_yaw, camera_heading.z);
      out->position = at + r.rotate(orvex::vec_t(0.0f, chase_height, 2700.0f - pull_in));
      out->rotation = r * ypr(-12.0f, 0.0f, 0.0f);
      pull_in_max = 2700.0f;
      return true;
    }
    case 9:
      out->position = at + q.rotate(orvex::vec_t(0.0f, -10.0f, 0.0f));
      out->rotation = q;
      return true;
    case 12:
      out->rotation = q * back_rotation();
      out->position = at + q.rotate(interior_offset());
      return false;
    case 13:
      // The rotation comes from mirror_keys, which turns it within 20 degrees of straight back.
      out->rotation = q * left_mirror_rotation;
      out->position = at + q.rotate(interior_offset() - orvex::vec_t(100.0f, 0.0f, 0.0f));
      return false;
    case 14:
      out->rotation = q * right_mirror_rotation;
      out->position = at + q.rotate(interior_offset() + orvex::vec_t(200.0f, 0.0f, 0.0f));
      return false;
    case 15:
      place_roadside_camera(out);
      return true;
    default:
      return false;
  }
}

void car_actor_t::place_roadside_camera(placement_t* out) {
  orvex::vec_t& s = kept_roadside_spot;
  // Taken before the spot can move, so a spot changed in this call is noticed through roadside_key
  // in the next one.
  const float key = s.length_sq();
  vehicle_world_t* w = world();
  const bool road = w && w->edge_is_road(last_road_data);
  // Squared distances: a new spot is sought once the truck is over 7000 away, and a new random
  // height is drawn only if that spot is over 15000 from the last one that got a height.
  if ((drawn.position - s).length_sq() > 4.9e7f) {
    float spot[3] = {s.x, s.y, s.z};
    if (w && w->roadside_spot(last_road_data, spot)) s = orvex::vec_t(spot);
    if ((roadside_spot - s).length_sq() > 2.25e8f) {
      roadside_height = vxapi::sys_rand() * 400.0f;
      roadside_spot = s;
    }
    s.y += roadside_height + 150.0f;
    if (!road) s.y = drawn.position.y + 100.0f;
  }
  if (key != roadside_key && !road) s.y = drawn.position.y + 100.0f;
  roadside_key = key;
  // The camera stands 300 above the kept spot and is aimed from there at the truck, so the
  // position must be set first.
  out->position = s + orvex::vec_t(0.0f, 300.0f, 0.0f);
  out->rotation.set_cartes(drawn.position - out->position);
}
