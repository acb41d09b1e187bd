#include "game/space_index.h"

#include <cstring>

namespace {

// ODE leaves a geom of no size out of every test; the read cannot see that
// flag, so it takes only the classes whose sizes it can read, and only when
// they are positive (NaN included among the refused).
bool sized(dGeomID g) {
  switch (dGeomGetClass(g)) {
    case dTriMeshClass:
      return true;
    case dBoxClass: {
      dVector3 l;
      dGeomBoxGetLengths(g, l);
      return l[0] > 0 && l[1] > 0 && l[2] > 0;
    }
    case dSphereClass:
      return dGeomSphereGetRadius(g) > 0;
    case dCapsuleClass: {
      dReal r = 0, len = 0;
      dGeomCapsuleGetParams(g, &r, &len);
      return r > 0 && len > 0;
    }
    default:
      return false;
  }
}

}  // namespace

bool space_index_t::read(dSpaceID space) {
  space_ = nullptr;
  entries_.clear();
  if (!space) return false;
  // In order: dSpaceGetGeom walks the list step by step when asked 0, 1, 2 ...
  const int n = dSpaceGetNumGeoms(space);
  for (int i = 0; i < n; ++i) {
    dGeomID g = dSpaceGetGeom(space, i);
    if (!g) {
      entries_.clear();
      return false;
    }
    // A disabled geom takes no part whatever it is.
    if (!dGeomIsEnabled(g)) continue;
    if (!sized(g)) {  // a nested space among them
      entries_.clear();
      return false;
    }
    entry_t e;
    dGeomGetAABB(g, e.aabb);
    e.geom = g;
    e.body = dGeomGetBody(g);
    e.category = dGeomGetCategoryBits(g);
    e.collide = dGeomGetCollideBits(g);
    entries_.push_back(e);
  }
  space_ = space;
  return true;
}

void space_index_t::collide(void* data, dGeomID geom, bool space_first, dNearCallback* callback) const {
  dReal b[6];
  dGeomGetAABB(geom, b);
  dBodyID body = dGeomGetBody(geom);
  const unsigned long category = dGeomGetCategoryBits(geom), collide = dGeomGetCollideBits(geom);
  // The tests of ODE's pair check: one body, the category and collide bits,
  // the boxes; the classes read have no finer box test of their own.
  // The box first: it turns away nearly every geom.
  for (const entry_t& e : entries_) {
    const dReal* a = e.aabb;
    if (a[0] > b[1] || a[1] < b[0]) continue;
    if (a[4] > b[5] || a[5] < b[4]) continue;
    if (a[2] > b[3] || a[3] < b[2]) continue;
    if (body && e.body == body) continue;
    if (!((e.category & collide) || (category & e.collide))) continue;
    if (space_first)
      callback(data, e.geom, geom);
    else
      callback(data, geom, e.geom);
  }
}
