// How the bodies of a game world touch: the near callback of the main
// collision space and the contact set it picks for a pair of geoms by their
// categories (geom_category.h).
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct c_item_t;
class space_index_t;

// Where the near callback puts its contact joints; road, while set, answers
// for its space in place of dSpaceCollide2.
struct contact_world_t {
  dWorldID world = nullptr;
  dJointGroupID group = nullptr;
  const space_index_t* road = nullptr;
};

// The geom data of a traffic car: its controller and its index there. A
// chassis geom's data is its vehicle's entity item.
struct traffic_car_geom_t {
  c_item_t* traffic;
  int32_t car;
};

// The contacts one pair may make and their surface.
struct contact_choice_t {
  int rule;      // 1 .. 9
  int contacts;  // at most 16
  dSurfaceParameters surface;
};

// The first matching rule for the pair, in either order; false when the
// pair makes no contact (a wheel against what it never touches, a chassis
// against a vehicle part).
bool choose_contact(dGeomID g1, dGeomID g2, contact_choice_t* out);

// dSpaceCollide's callback; data is a contact_world_t. A space on either
// side is opened with dSpaceCollide2. Pairs of two bodiless geoms and pairs
// whose bodies share a joint make no contact.
void world_near_callback(void* data, dGeomID g1, dGeomID g2);
