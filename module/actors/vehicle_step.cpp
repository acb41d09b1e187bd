// The vehicle's part of every physics step: ground probes under the wheels,
// the runaway guards, the tyre model's side forces, roll damping and the
// wheel particles. One ray per vehicle and no allocation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/environment/environment.h"
#include "actors/vehicle.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "vx/entity.h"
#include "vx/matter.h"
#include "world/particle_system.h"

namespace {

// Probes start this far above the point, so road lying up to 100 higher than a wheel centre is
// still found.
constexpr float ray_lift = 100.0f;
constexpr float drive_contact_range2 = 62500.0f;  // 250 from the ray's start
constexpr float max_speed2 = 190440000.0f;        // 13,800 per second
constexpr float particle_speed2 = 200000.0f;
// Stops a quarter of the chassis's sideways motion within one step.
constexpr float side_force_factor = 30.303f * 300.0f * 0.25f;

bool finite(const dReal* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

// (x, z) turned about y by degrees.
orvex::vec_t turn_y(const orvex::vec_t& v, float degrees) {
  // A positive angle swings the forward direction towards -x: (0, 0, -1) turned by 90 gives (-1,
  // 0, 0).
  const float a = degrees * static_cast<float>(M_PI / 180.0);
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

struct surface_t {
  float grip = 1.0f;     // m0
  float no_dust = 1.0f;  // m1
};

// A kind without matter data keeps 1 and 1, which means full grip and no dust.
surface_t surface_of(int kind) {
  surface_t s;
  if (const matter_data_t* m = matter_get_data(kind)) {
    s.grip = m->slippery;
    s.no_dust = m->brakery;
  }
  return s;
}

// The value must be exactly one character: for level '2', "2" matches and "20" does not.
bool details_at(char level) {
  const char* v = cvar_string_value(vxapi::cvar_get("g_game_details"));
  return v[0] == level && !v[1];
}

}  // namespace

bool vehicle_t::probe_below(const orvex::vec_t& point, road_probe_t* hit) {
  vehicle_world_t* w = world();
  if (!w || !ground_ray) return false;
  // The vehicle's single ray is re-aimed straight down on each call, so a result has to be taken
  // from hit, not from the ray afterwards.
  dGeomRaySet(ground_ray, point.x, point.y + ray_lift, point.z, 0, -1, 0);
  return w->probe_road(ground_ray, hit);
}

// Points are stored front first, then rear from index fc, with even indices on side 0 within each
// group. With fc = 2 and rc = 4 the rear points fill slots 2 to 5, and only the last pair, 4 and
// 5, sits on the rear bodies. The clamps keep the total within eight.
void vehicle_t::update_wheel_points(bool probe) {
  if (!model || !chassis) return;
  const int fc = std::clamp(model->front_wheel_point_count, 0, 4);
  const int rc = std::clamp(model->wheel_point_count, 0, 8 - fc);
  dVector3 zaxis;
  dBodyVectorToWorld(chassis, 0, 0, 1, zaxis);
  const orvex::vec_t along = ode_vec(zaxis);
  road_probe_t hit;
  // Up to eight probes, with nothing changing the road space between them.
  vehicle_world_t* w = probe ? world() : nullptr;
  if (w) w->begin_road_probes();
  for (int i = 0; i < fc; ++i) {
    previous_points[i] = current_points[i];
    const int side = i % 2;
    if (!wheels[side]) continue;
    const orvex::vec_t body = ode_vec(dBodyGetPosition(wheels[side]));
    if (i < 2) {
      current_points[i] = body;
      if (probe && probe_below(body, &hit)) ground_hits[side] = orvex::vec_t(hit.point);
    } else {
      orvex::vec_t p =
          body + along * (model->front_wheel_points[i].z - model->front_wheel_points[side].z);
      // Points 0 and 1 have already stored their ground heights in ground_hits, so a further front
      // axle moves by the full difference: ground 5 higher there lifts the point by 5.
      if (probe && probe_below(p, &hit)) p.y += hit.point[1] - ground_hits[side].y;
      current_points[i] = p;
    }
  }
  // Saved before the rear probes overwrite the kinds; update_particles compares the two to switch
  // off the system of a surface just left.
  if (probe) std::memcpy(previous_rear_kinds, rear_kinds, sizeof rear_kinds);
  // Runs from the last pair down, because that pair replaces the front heights in ground_hits with
  // its own and the extra axles below measure against those.
  for (int j = rc - 1; j >= 0; --j) {
    const int k = fc + j, side = j % 2;
    previous_points[k] = current_points[k];
    dBodyID b = wheels[2 + side];
    if (!b) continue;
    const orvex::vec_t body = ode_vec(dBodyGetPosition(b));
    if (j >= rc - 2) {
      current_points[k] = body;
      if (probe && probe_below(body, &hit)) {
        ground_hits[side] = orvex::vec_t(hit.point);
        rear_kinds[side] = static_cast<int32_t>(hit.category & 15);
        if (side == 0) rear_category = hit.category;
      }
    } else {
      // An extra axle follows the rear bodies, its height eased towards the ground.
      orvex::vec_t p = body + along * (model->wheel_points[j].z - model->wheel_points[rc - 2 + side].z);
      // Half the height difference, at most 10 either way: ground 12 higher raises the point by 6,
      // ground 30 higher by 10.
      if (probe && probe_below(p, &hit))
        p.y += std::clamp(0.5f * (hit.point[1] - ground_hits[side].y), -10.0f, 10.0f);
      current_points[k] = p;
    }
  }
  if (w) w->end_road_probes();
}

// The side grip of the front and rear wheels: the surface, the truck's
// handling, a trailer, the pedals and the rain.
void vehicle_t::update_grip(float dt) {
  // The results are limits on sideways speed, which physics_step clamps each wheel's slip to. One
  // surface, that under rear side 0, serves all wheels. On grip 1 both start at 115; with handling
  // 10 they become 120, and braking without throttle cuts them to 60 and 54. The model must not be
  // null here.
  const float m0 = surface_of(rear_kinds[0]).grip;
  float a = 70.0f * m0 + 45.0f, b = 71.0f * m0 + 44.0f;
  if (engine_driven) {
    a += 0.5f * model->handling;
    b += 0.5f * model->handling;
  }
  if (hitch_joint) {
    a *= 1.5f;
    b *= 1.5f;
  }
  if (!engine_driven) {
    b *= 0.32f;
  } else {
    if (brake_input > 0.3f) {
      const bool both = throttle_input > 0.3f;
      a *= both ? 0.8f : 0.5f;
      b *= both ? 0.75f : 0.45f;
    }
    // Visible wheel spin grows as grip falls: none at grip 1, 270 per second at 0.5, with the sign
    // flipped in gear -1.
    if (throttle_input > 0.1f && speed > 5.0f) wheel_spin_angle += dt * (1.0f - m0) * 540.0f * (gear == -1 ? 1 : -1);
  }
  const float rain = rain_intensity();
  // Two thresholds keep the flag from flickering: between 0.1 and 0.9 it holds its last state. The
  // grip cut below follows the rain itself, not this flag.
  if (rain > 0.9f) wet = true;
  if (rain < 0.1f) wet = false;
  if (rain > 0.1f) {
    a *= 0.55f;
    b *= 0.6f;
  }
  front_grip = a;
  rear_grip = b;
}

void vehicle_t::physics_step() {
  if (!chassis || !model || !dBodyIsEnabled(chassis)) return;
  vehicle_world_t* w = world();
  if (!w) return;
  citem_lock_t pin;
  // Every return after this point has to release the pin.
  citem_lock(pin, game_ctrl);
  const float dt = physics_step_seconds;

  if (coupled_trailer) {
    citem_lock_t tpin;
    if (citem_lock(tpin, coupled_trailer).data)
      if (auto* t = dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer))) t->set_light_bits(light_bits);
    citem_unlock(tpin);
  }

  // Nothing that is not finite may reach ODE: a broken body goes back to
  // where it last was whole (the player's truck to its safe placement).
  bool whole = finite(dBodyGetPosition(chassis), 3) && finite(dBodyGetQuaternion(chassis), 4) &&
               finite(dBodyGetLinearVel(chassis), 3) && finite(dBodyGetAngularVel(chassis), 3);
  for (dBodyID b : wheels)
    if (b) whole = whole && finite(dBodyGetPosition(b), 3) && finite(dBodyGetLinearVel(b), 3) &&
                   finite(dBodyGetAngularVel(b), 3) && finite(dBodyGetQuaternion(b), 4);
  // This test comes before current is overwritten below, so current still holds the last placement
  // that passed it and can be used to put the bodies back.
  if (!whole) {
    const orvex::vec_t p = ode_vec(dBodyGetPosition(chassis));
    error("Suspicious truck position <%f, %f, %f>!!!", p.x, p.y, p.z);
    if (is_player_truck())
      recover();
    else
      place_bodies(current.position, current.orientation, true);
    citem_unlock(pin);
    return;
  }

  if (engine_driven) {
    drive_contact = false;
    // These are the points of the previous step, as update_wheel_points runs later. The ray starts
    // 100 above them, so contact means road less than 150 below the midpoint. A miss clears
    // drive_contact but keeps last_road_data.
    const orvex::vec_t mid = (current_points[2] + current_points[3]) * 0.5f;
    road_probe_t hit;
    if (probe_below(mid, &hit)) {
      const orvex::vec_t d = orvex::vec_t(hit.point) - orvex::vec_t(hit.origin);
      if (d.length_sq() < drive_contact_range2) drive_contact = true;
      if (hit.data) last_road_data = hit.data;
    }
  }
  // Has to precede update_grip and the particle code, which read the rear surface kinds found
  // here.
  update_wheel_points(true);

  previous = current;
  current.position = ode_vec(dBodyGetPosition(chassis));
  const dReal* q = dBodyGetQuaternion(chassis);
  current.orientation = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                         static_cast<float>(q[3])};
  current.orientation.normalize();

  // Only x and z are tested. The player's truck is recovered and its step ends; another vehicle
  // carries on after the message.
  if (std::fabs(current.position.x) > runaway_limit || std::fabs(current.position.z) > runaway_limit) {
    error("Suspicious truck position <%f, %f, %f>!!!", current.position.x, current.position.y, current.position.z);
    if (is_player_truck()) {
      recover();
      citem_unlock(pin);
      return;
    }
  }

  const orvex::quat_t& r = current.orientation;
  chassis_heading = r.rotate(orvex::vec_t(0.0f, 0.0f, -1.0f));
  // The steering turn is applied in the chassis frame first, then the chassis orientation carries
  // it into the world.
  front_wheel_heading = r.rotate(turn_y(orvex::vec_t(0.0f, 0.0f, -1.0f), steering_angle));

  orvex::vec_t v = ode_vec(dBodyGetLinearVel(chassis));
  speed = v.length();
  // Chassis and wheels are stopped together, so the joints between them are not left pulling
  // against a fast body; v is cleared to match for speed2.
  if (v.length_sq() > max_speed2) {
    dBodySetLinearVel(chassis, 0, 0, 0);
    for (dBodyID b : wheels)
      if (b) dBodySetLinearVel(b, 0, 0, 0);
    v = {};
  }
  const float speed2 = v.length_sq();

  update_grip(dt);
  // Side grip of the front (a) and rear (b) wheels.
  const float a = front_grip, b = rear_grip;

  const float drop = wheel_drop();
  // A vehicle without an engine has side forces at its rear bodies only, so it starts at 2.
  for (int i = engine_driven ? 0 : 2; i < 4; ++i) {
    dBodyID body = wheels[i];
    if (!body) continue;
    const bool front = i < 2;
    orvex::vec_t wv = ode_vec(dBodyGetLinearVel(body));
    if (wv.length_sq() > max_speed2) {
      dBodySetLinearVel(body, 0, 0, 0);
      wv = {};
    }
    dVector3 local;
    dBodyVectorFromWorld(chassis, wv.x, wv.y, wv.z, local);
    orvex::vec_t wl = ode_vec(local);
    // Turns the velocity into the steered wheel's own frame, where x is pure sideways slip; the
    // force is turned back by the same angle below.
    if (front) wl = turn_y(wl, -steering_angle);
    const float limit = front ? a : b;
    const float wx = std::clamp(wl.x, -limit, limit);
    if (!front) {
      float& skid = skid_timers[i - 2];
      // Slip at the limit means the tyre is sliding. It adds 1.5 dt against the one dt that
      // drive_side_particles takes off, a net gain of half a dt. Starting from at least zero keeps
      // a long spell of grip from delaying the skid.
      if (std::fabs(wx) > 0.99f * b) skid = std::max(skid, 0.0f) + 1.5f * dt;
      drive_side_particles(i == 2 ? 1 : 0, speed2);
    }
    orvex::vec_t f(-wx, 0.0f, 0.0f);
    if (front) f = turn_y(f, steering_angle);
    // With a limit of 115, a slip of 150 is clamped to 115 and gives a force of about 261,000
    // against the motion.
    f *= side_force_factor;
    // The force acts on the chassis at the wheel's corner, not on the wheel body. Front wheels
    // need drive_contact, rear ones do not, and hold suppresses both.
    if (!hold && (!front || drive_contact))
      dBodyAddRelForceAtRelPos(chassis, f.x, f.y, f.z, corners[i].x, 0.5f * drop, corners[i].z);
  }

  // Roll damping about the length axis.
  const dReal* av = dBodyGetAngularVel(chassis);
  dVector3 al;
  dBodyVectorFromWorld(chassis, av[0], av[1], av[2], al);
  // Only the z part is scaled, so pitch and yaw stay as they were. At 0.5 a roll rate of 1 falls
  // to 0.125 in three steps.
  al[2] *= engine_driven && !hitch_joint ? 0.8 : 0.5;
  dVector3 aw;
  dBodyVectorToWorld(chassis, al[0], al[1], al[2], aw);
  dBodySetAngularVel(chassis, aw[0], aw[1], aw[2]);

  if (details_at('2')) update_particles();

  if (hold && !computer_truck) {
    dBodySetLinearVel(chassis, 0, 0, 0);
    // Clears the side forces and others added so far, which would otherwise move the held chassis
    // in the next world step.
    dBodySetForce(chassis, 0, 0, 0);
    for (dBodyID wb : wheels)
      if (wb) dBodySetLinearVel(wb, 0, 0, 0);
  }
  citem_unlock(pin);
}

// A missing registry, slot or environment counts as dry weather.
float vehicle_t::rain_intensity() const {
  bridge_registry_t* r = registry_of(this);
  if (!r || !r->environment) return 0.0f;
  auto* env = dynamic_cast<environment_t*>(entity_of_item(r->environment));
  return env ? env->rain_intensity : 0.0f;
}

particle_system_t* vehicle_t::surface_system(int kind, int side) const {
  // Systems lie in pairs by kind: kind 3, side 1 is entry 7.
  return surface_particles && kind >= 0 && kind < matter_count ? surface_particles[2 * kind + side] : nullptr;
}

void vehicle_t::drive_side_particles(int side, float speed2) {
  const int kind = rear_kinds[side];
  if (particle_system_t* sys = surface_system(kind, side)) {
    const surface_t m = surface_of(kind);
    bool on = false;
    // On full-grip surfaces spray needs a wet road and a speed above about 447, while the surface
    // system shows skids. Elsewhere spray is off, and the surface system runs for dust at that
    // same speed.
    if (m.grip > 0.99f) {
      if (spray_particles[side]) spray_particles[side]->emitting = wet && speed2 > particle_speed2;
      if (skid_timers[side] > 0.01f) on = true;
    } else if (spray_particles[side]) {
      spray_particles[side]->emitting = false;
    }
    if (m.no_dust < 1.0f && speed2 > particle_speed2) on = true;
    sys->emitting = on;
  }
  skid_timers[side] -= physics_step_seconds;
}

void vehicle_t::update_particles() {
  if (!model) return;
  const float dt = physics_step_seconds;
  const int fc = std::clamp(model->front_wheel_point_count, 0, 4);
  // Pushes the emitters outside the wheels: rear points 100 apart give 40, so the two surface
  // systems sit 180 apart.
  const orvex::vec_t d = (current_points[fc + 1] - current_points[fc]) * 0.4f;
  // drive_side_particles touches only the current kind's system, so the former one would go on
  // emitting without this.
  for (int side = 0; side < 2; ++side)
    if (rear_kinds[side] != previous_rear_kinds[side])
      if (particle_system_t* old = surface_system(previous_rear_kinds[side], side)) old->emitting = false;
  // All systems are updated, not just the current pair, so one switched off above still gets its
  // time step.
  for (int i = 0; surface_particles && i < 2 * matter_count; ++i)
    if (surface_particles[i]) surface_particles[i]->update(dt);
  if (particle_system_t* left = surface_system(rear_kinds[0], 0)) {
    const orvex::vec_t p = current_points[fc] - d;
    std::memcpy(left->position, p.data(), sizeof left->position);
  }
  if (particle_system_t* right = surface_system(rear_kinds[1], 1)) {
    const orvex::vec_t p = current_points[fc + 1] + d;
    std::memcpy(right->position, p.data(), sizeof right->position);
  }
  for (int side = 0; side < 2; ++side) {
    particle_system_t* spray = spray_particles[side];
    if (!spray) continue;
    spray->update(dt);
    if (wet) {
      // Spray sits at the front points, 30 lower, and is moved only while wet.
      const orvex::vec_t p = (side ? current_points[1] + d : current_points[0] - d) - orvex::vec_t(0.0f, 30.0f, 0.0f);
      std::memcpy(spray->position, p.data(), sizeof spray->position);
    }
  }
}
