// The item loaders of a world map directory: the material list, the mesh
// geometry, the lightmaps and the visibility tree (formats in map_files.h
// and, for the geometry, engine/zsm/format.md). Each item's context word is
// its owner, the world entity that mapped it.
#pragma once

#include <cstdint>

#include "vx/render.h"
#include "vx/zsm.h"
#include "world/map_files.h"

struct c_item_t;

// What the loaders need of the entity that owns a map directory.
class map_owner_t {
 public:
  virtual ~map_owner_t() = default;
  // The directory ("mesh.dat", "textures" ... are found in it).
  virtual const char* map_path() const = 0;
  // The entries of its "mesh.dat", or null before it read them.
  virtual const map_mesh_list_t* mesh_list() const = 0;
  // The geometry item of a mesh (no reference for the caller), or null.
  virtual c_item_t* mesh_geometry(uint32_t mesh) = 0;
};

void* map_material_list_load(c_item_t* item);
void map_material_list_free(c_item_t* item);

// Data: a gdata_table_t whose parts hold their material items (one reference each).
void* map_geometry_load(c_item_t* item);
void map_geometry_free(c_item_t* item);
void map_geometry_relocate(c_item_t* item, void* new_address);

// Data: the hbmp_t records of the file; each group is a child item whose
// data is its first record, and the lightmap of its part. Group items load
// through it too.
void* map_lmap_load(c_item_t* item);
void map_lmap_relocate(c_item_t* item, void* new_address);
void map_lmap_destroy(c_item_t* item);

// Data: the visibility tree (vtree_header_t first).
void* map_vtree_load(c_item_t* item);
void map_vtree_relocate(c_item_t* item, void* new_address);

// Data: the tree of a collision sector ("aabb%04x%04x%04x.btr") in the flat
// form of aabb_builder.h. Its links are offsets: it moves as it is.
void* btr_sector_load(c_item_t* item);
void btr_sector_relocate(c_item_t* item, void* new_address);

// The packet descriptions of map parts: plain and lightmapped vertices, and
// the indices. A packet's item is the geometry item, its index the part.
extern const r_packet_driver_t map_vpd_vertex;
extern const r_packet_driver_t map_vpd_lmap;
extern const r_packet_driver_t map_ipd;
