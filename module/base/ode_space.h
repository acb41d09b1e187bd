// Putting a geom into an ODE space.
#pragma once

struct dxSpace;
struct dxGeom;

// dSpaceAdd in a form that keeps every moved geom's box refreshed. ODE keeps
// a space's moved geoms at the front of its list and refreshes boxes only
// from the front up to the first unmoved geom, while dSpaceAdd puts the geom
// in front without marking it moved: a geom taken out unmoved and put back
// would hide the moved ones behind it, their boxes stale for good (ODE
// aborts at the next collide against them). Refreshing the space first
// leaves no moved geom for it to hide.
void space_add(dxSpace* space, dxGeom* geom);
