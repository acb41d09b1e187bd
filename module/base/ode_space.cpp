/*
 * Refreshes the space before adding the geom; a null argument does nothing.
 */
#include "base/ode_space.h"

#include <ode/ode.h>

void space_add(dxSpace* space, dxGeom* geom) {
  if (!space || !geom) return;
  dSpaceClean(space);
  dSpaceAdd(space, geom);
}
