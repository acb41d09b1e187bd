// Downward rays onto a collision space and counts of its geoms by category
// and class, for the collision tests of the segment generators.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct ray_hit_t {
  bool hit = false;
  float y = 0;
  uint32_t category = 0;
  dGeomID geom = nullptr;
};

// A downward ray from high above (x, z) onto the space: the highest contact,
// passing over geoms of the skipped categories.
inline ray_hit_t cast_down(dSpaceID space, float x, float z, uint32_t skipped = 0) {
  dGeomID ray = dCreateRay(nullptr, 20000);
  dGeomRaySet(ray, x, 10000, z, 0, -1, 0);
  ray_hit_t best;
  const int n = dSpaceGetNumGeoms(space);
  for (int i = 0; i < n; ++i) {
    dGeomID g = dSpaceGetGeom(space, i);
    const auto category = static_cast<uint32_t>(dGeomGetCategoryBits(g));
    if (category & skipped) continue;
    dContactGeom c[4];
    const int k = dCollide(ray, g, 4, c, sizeof(dContactGeom));
    for (int j = 0; j < k; ++j)
      if (!best.hit || c[j].pos[1] > best.y) best = {true, static_cast<float>(c[j].pos[1]), category, g};
  }
  dGeomDestroy(ray);
  return best;
}

inline int count_category(dSpaceID space, uint32_t category) {
  int n = 0;
  for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) n += dGeomGetCategoryBits(dSpaceGetGeom(space, i)) == category;
  return n;
}

inline int count_class(dSpaceID space, int geom_class) {
  int n = 0;
  for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) n += dGeomGetClass(dSpaceGetGeom(space, i)) == geom_class;
  return n;
}
