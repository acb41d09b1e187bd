#include "game/contact_rules.h"

#include <ode/ode.h>

// Later: the contact rules between the geom categories.
void world_near_callback(void* data, dxGeom* g1, dxGeom* g2) {
  if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) dSpaceCollide2(g1, g2, data, world_near_callback);
}
