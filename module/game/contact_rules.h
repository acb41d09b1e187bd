// How the bodies of a game world touch: the near callback of the main
// collision space.
#pragma once

struct dxGeom;

// dSpaceCollide's callback; data is the game controller. A space on either
// side is opened with dSpaceCollide2.
void world_near_callback(void* data, dxGeom* g1, dxGeom* g2);
