// A read of one collision space, taken once and asked many times: ODE's
// hash space answers a geom against it by testing every geom it holds, with
// a call and the flag and bit tests per geom, and a physics step asks it
// once for each body geom that reaches the road. The read keeps what those
// tests look at, in the space's own order, so that a question gets the same
// pairs in the same order as dSpaceCollide2 would give, and the contacts,
// hence the step, come out the same to the bit.
//
// A read holds only while the space stands: no geom added, removed, moved,
// enabled or disabled after it. The step reads it right before its collide
// pass, in which nothing changes the road space.
#pragma once

#include <ode/ode.h>

#include <vector>

class space_index_t {
 public:
  // Reads the space as it stands; false when it holds a geom whose test the
  // read cannot make as ODE does (a nested space, a class other than
  // trimesh, box, sphere and capsule, a size that is not positive): then
  // nothing is answered from it and dSpaceCollide2 is to be used.
  bool read(dSpaceID space);
  void drop() { space_ = nullptr; }
  // The space read, or null when there is no usable read.
  dSpaceID space() const { return space_; }
  // Calls back every pair that dSpaceCollide2(geom, space) would call back,
  // in the same order; space_first: the space's geom comes first in each
  // pair, as when the space is dSpaceCollide2's first argument.
  void collide(void* data, dGeomID geom, bool space_first, dNearCallback* callback) const;
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  struct entry_t {
    dReal aabb[6];
    dGeomID geom;
    dBodyID body;
    unsigned long category, collide;
  };
  // The enabled geoms, in the space's order.
  std::vector<entry_t> entries_;
  dSpaceID space_ = nullptr;
};
