/*
 * Turns pairs of geoms that may touch into ODE contact joints. world_near_callback opens spaces,
 * calling itself for the geoms inside, and drops pairs that cannot matter. For the rest
 * choose_contact picks a contact limit and a surface by category, and dCollide finds the points. A
 * pair that really touches then brakes a chassis or stops a traffic car before the joints are
 * made, and a vehicle hears of its contacts one by one.
 */
#include "game/contact_rules.h"

#include <cstring>

#include "base/actor_calls.h"
#include "base/geom_category.h"
#include "game/space_index.h"

namespace {

constexpr int max_contacts = 16;

bool is_chassis(uint32_t c) { return (c & GEOM_CHASSIS_MASK) != 0; }
// Compares the whole category value, so a geom with further bits set does not match; is_chassis
// tests a mask instead.
bool either(uint32_t c1, uint32_t c2, uint32_t v) { return c1 == v || c2 == v; }

// Spheres and capsules roll off what hits them.
bool is_round(dGeomID g) {
  const int k = dGeomGetClass(g);
  return k == dSphereClass || k == dCapsuleClass;
}

void stop_traffic_car(dGeomID g) {
  const auto* data = static_cast<const traffic_car_geom_t*>(dGeomGetData(g));
  if (!data) return;
  const int32_t car = data->car;
  with_calls<traffic_calls_t>(data->traffic, [car](traffic_calls_t& t) { t.stop_car(car); });
}

void tell_vehicle(dGeomID chassis, const dContactGeom& contact, uint32_t other) {
  auto* item = static_cast<c_item_t*>(dGeomGetData(chassis));
  with_calls<vehicle_calls_t>(item, [&](vehicle_calls_t& v) { v.on_contact(contact, other); });
}

// A chassis that runs into the static world loses its upward and most of
// its speed.
void brake_chassis(dGeomID chassis, uint32_t other) {
  dBodyID body = dGeomGetBody(chassis);
  if (!body) return;
  const dReal* v = dBodyGetLinearVel(body);
  // Height is the second component: a rise is cleared, a fall is kept.
  dReal w[3] = {v[0], v[1] > 0 ? 0 : v[1], v[2]};
  // The limit is a squared speed, about 632 units a second. At 1000 forward the square is 1000000,
  // so the chassis keeps 1, or 0.01 against an obstacle; at 600 it keeps its full 600.
  if (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > 400000) {
    const dReal f = other == GEOM_OBSTACLE ? 1e-5 : 0.001;
    for (dReal& c : w) c *= f;
  }
  dBodySetLinearVel(body, w[0], w[1], w[2]);
}

void set(contact_choice_t* out, int rule, int contacts, int mode, dReal mu) {
  out->rule = rule;
  out->contacts = contacts;
  // Clears the whole surface, so choose_contact must set its further fields after this call, not
  // before.
  std::memset(&out->surface, 0, sizeof out->surface);
  out->surface.mode = mode;
  out->surface.mu = mu;
}

}  // namespace

bool choose_contact(dGeomID g1, dGeomID g2, contact_choice_t* out) {
  const uint32_t c1 = static_cast<uint32_t>(dGeomGetCategoryBits(g1));
  const uint32_t c2 = static_cast<uint32_t>(dGeomGetCategoryBits(g2));
  dSurfaceParameters& s = out->surface;
  // The order of the tests decides: a wheel goes before a traffic car, that before a movable, and
  // that before a chassis. A traffic car against a movable therefore gets rule 5, not 6.
  if (either(c1, c2, GEOM_WHEEL)) {
    if ((c1 | c2) & GEOM_WHEEL_EXCLUDED) return false;
    set(out, 1, 9, dContactBounce | dContactSlip1 | dContactSlip2 | dContactApprox1_1 | dContactApprox1_2, dInfinity);
    s.mu2 = dInfinity;
    s.bounce = 0.1;
    s.bounce_vel = 0.1;
    s.slip1 = s.slip2 = 1.0;
    return true;
  }
  const int soft_bounce = dContactBounce | dContactSoftERP | dContactSoftCFM;
  if (either(c1, c2, GEOM_TRAFFIC_CAR)) {
    if (is_chassis(c1) || is_chassis(c2)) {
      set(out, 3, 9, soft_bounce, 150000);
      s.bounce_vel = 0.05, s.soft_erp = 0.9;
    } else if (c1 == GEOM_TRAFFIC_CAR && c2 == GEOM_TRAFFIC_CAR) {
      set(out, 4, 9, soft_bounce, 80000);
      s.bounce_vel = 1e-6, s.soft_erp = 1.0;
    } else {
      set(out, 5, 16, soft_bounce, 20000);
      s.bounce_vel = 1e-4, s.soft_erp = 1.0;
    }
    s.bounce = 1.0, s.soft_cfm = 0.001;
    return true;
  }
  if (either(c1, c2, GEOM_MOVABLE)) {
    const bool round = is_round(g1) || is_round(g2);
    set(out, 6, 8, soft_bounce, round ? 100000 : 1500);
    // Restitution above 1 would add energy; a chassis hit rebounds fully.
    s.bounce = 1.0;
    s.bounce_vel = 0.1, s.soft_erp = 1.0, s.soft_cfm = 0.001;
    return true;
  }
  if (is_chassis(c1) || is_chassis(c2)) {
    if (either(c1, c2, GEOM_VEHICLE_PART)) return false;
    set(out, 8, 8, dContactSoftERP | dContactSoftCFM, 30000);
    s.soft_erp = 0.9, s.soft_cfm = 0.001;
    return true;
  }
  set(out, 9, 10, dContactBounce, 2e8);
  s.bounce = 1e-8, s.bounce_vel = 0.01;
  return true;
}

namespace {

// Whether ODE's pair check of this geom is the box test alone, as the
// space index makes it.
bool plain_box_test(dGeomID g) {
  switch (dGeomGetClass(g)) {
    case dSphereClass:
    case dBoxClass:
    case dCapsuleClass:
    case dRayClass:
    case dTriMeshClass:
      return true;
    default:
      return false;
  }
}

}  // namespace

void world_near_callback(void* data, dGeomID g1, dGeomID g2) {
  const bool space1 = dGeomIsSpace(g1) != 0, space2 = dGeomIsSpace(g2) != 0;
  if (space1 || space2) {
    const space_index_t* road = static_cast<const contact_world_t*>(data)->road;
    dSpaceID read = road ? road->space() : nullptr;
    // With a space on both sides the road index is passed over and ODE opens the pair.
    if (read && space1 != space2) {
      const bool road_first = space1;
      dGeomID geom = road_first ? g2 : g1;
      // In ODE a space is itself a geom, so the handles can be compared after the cast. road_first
      // hands on which side the road was.
      if (reinterpret_cast<dGeomID>(read) == (road_first ? g1 : g2) && plain_box_test(geom)) {
        road->collide(data, geom, road_first, world_near_callback);
        return;
      }
    }
    dSpaceCollide2(g1, g2, data, world_near_callback);
    return;
  }
  dBodyID b1 = dGeomGetBody(g1), b2 = dGeomGetBody(g2);
  // Static against static (bodiless signs and lights) would join nothing.
  if (!b1 && !b2) return;
  // Contact joints are left out of the test; otherwise one contact made earlier in the step would
  // suppress further contacts between the same two bodies.
  if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
  contact_choice_t choice;
  if (!choose_contact(g1, g2, &choice)) return;
  dContact c[max_contacts];
  // The stride is that of dContact, so ODE writes into the geom member of each array element. The
  // limit from the chosen rule must stay within max_contacts or the array overflows.
  const int n = dCollide(g1, g2, choice.contacts, &c[0].geom, sizeof(dContact));
  if (n <= 0) return;
  const uint32_t c1 = static_cast<uint32_t>(dGeomGetCategoryBits(g1));
  const uint32_t c2 = static_cast<uint32_t>(dGeomGetCategoryBits(g2));
  // Either order: the chassis may come first or second.
  if (is_chassis(c2) && (c1 & GEOM_BRAKING) && b2) brake_chassis(g2, c1);
  if (is_chassis(c1) && (c2 & GEOM_BRAKING) && b1) brake_chassis(g1, c2);
  if (c1 == GEOM_TRAFFIC_CAR && (is_chassis(c2) || c2 == GEOM_TRAFFIC_CAR)) stop_traffic_car(g1);
  if (c2 == GEOM_TRAFFIC_CAR && (is_chassis(c1) || c1 == GEOM_TRAFFIC_CAR)) stop_traffic_car(g2);
  const auto* where = static_cast<const contact_world_t*>(data);
  for (int i = 0; i < n; ++i) {
    c[i].surface = choice.surface;
    dJointID j = dJointCreateContact(where->world, where->group, &c[i]);
    // A null body attaches that side of the joint to the static world.
    dJointAttach(j, b1, b2);
    if (is_chassis(c2)) tell_vehicle(g2, c[i].geom, c1);
    if (is_chassis(c1)) tell_vehicle(g1, c[i].geom, c2);
  }
}
