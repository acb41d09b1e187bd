// The collision object of a world map: the sector tree of its directory,
// whose item words name triangles of the map's meshes (entry of "mesh.dat"
// in the high half, the triangle's first index position in the low half).
// Triangles are read in place from the acquired meshes, never copied.
#pragma once

#include <cstdint>

#include "world/aabb_tree_geo.h"

struct c_item_t;
class map_e;

class map_collision_geo_t : public aabb_tree_geo_t {
 public:
  // owner: the map entity's own item, whose data is the map_e; reads the
  // directory's "aabb.dat".
  explicit map_collision_geo_t(c_item_t* owner);
  ~map_collision_geo_t() override;

  // A record whose mesh cannot be had keeps the fields its caller left;
  // its kind is still a triangle.
  void get_item(cd_item_rec_t* rec, int one) override;
  int32_t intersect_segment(const float* start, const float* delta, uint32_t item, float* t,
                            uint32_t flags) override;
  // False when a mesh had to load, here or in a child.
  bool refit_node(aabb_node_t* node) override;
  // The data stays in world coordinates.
  void rotate_data(const float* orientation);

 private:
  map_e* acquire_owner();
  void release_owner();
  // Fills rec from the acquired map; false without the triangle.
  bool fill(map_e* map, cd_item_rec_t* rec);

  c_item_t* owner_;
};
