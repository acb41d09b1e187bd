// Models: the records behind the model functions of libzsm.so ("lib/zsm",
// bound names in vx/api/14_zsm.inc). A model file is read once and shared by
// every instance of it (zsm_model_t); an instance is an item whose pinned data
// is its zsm_inst_t: its own part visibility, materials, colours and pose.
// Formats: engine/zsm/format.md. Matrices follow vx/math.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

// Flags and part bits: vx/codes.h, "models".
enum : int { ZSM_NAME_SIZE = 32, ZSM_PATH_SIZE = 64 };

// One part's geometry, shared by the instances: 16-bit triangle lists.
struct zsm_mesh_part_t {
  char name[ZSM_NAME_SIZE];
  int bone;        // the bone it rides on, -1: none (never moves)
  int material;    // the model's material slot, -1: none
  uint32_t flags;  // ZSM_MESH_*
  uint32_t vertex_count;
  uint32_t index_count;  // 3 per triangle
  uint32_t triangle_count;
  const float* positions;  // 3 floats a vertex, model space
  const float* normals;    // 3 floats a vertex
  const float* uvs;        // 2 floats a vertex
  const uint16_t* indices;
  float bs_centre[3];  // bounding sphere of the positions
  float bs_radius;
  r_packet_t* vpacket;  // null until the graphics family makes packets
  r_packet_t* ipacket;
};

enum : uint32_t { ZSM_MESH_HIDDEN = 0x01 };  // instances start with the part hidden

// The data of a model's geometry item.
struct zsm_mesh_t {
  int part_count;
  zsm_mesh_part_t* parts;
};

struct zsm_bone_t {
  char name[ZSM_NAME_SIZE];
  int parent;          // lower index, or -1
  float local_pos[3];  // rest pose relative to the parent
  float local_rot[4];  // w x y z
  float rest[16];      // rest pose in model space
  float rest_inverse[16];
};

struct zsm_model_t {
  char path[ZSM_PATH_SIZE * 2];
  c_item_t* geometry;  // data: zsm_mesh_t
  zsm_mesh_t* mesh;
  int bone_count;
  const zsm_bone_t* bones;
  int material_count;
  c_item_t* const* materials;  // per slot, null where the file names none
};

// What a drawn part's proto reaches through zsm_get_ppd: where the pose has
// the part now.
struct zsm_part_data_t {
  float pose[16];  // model space rest -> posed (identity when unmoved)
  uint32_t color;  // the instance's colour word of the part
  int part;
  c_item_t* inst;
};

struct zsm_inst_t {
  zsm_model_t* model;
  c_item_t* item;      // the instance's own item
  c_item_t* geometry;  // the model's geometry item (zsm_mesh_t)
  int part_count;
  uint8_t* part_flags;         // ZSM_PART_*
  c_item_t** part_materials;   // the part's material now (the model's slot unless overridden)
  r_packet_t** part_vpackets;  // the instance's own vertex packet of a part (posed arrays), or null
  zsm_part_data_t* part_data;
  float** posed_positions;  // per part, null until the pose first moves it
  float** posed_normals;
  void* user;
  // A drawer's proto of each part, kept while the part stands (null: none):
  // the drawer replaces them, the instance frees what is left when it goes.
  r_proto_t** part_protos;
};

// The data of a ".zsx" item (a ".zsm" mapped as an item reads as one too):
// the model and the variants its instances may take.
struct zsx_info_t {
  char name[ZSM_PATH_SIZE * 2];  // the file's name for itself, or its path
  zsm_model_t* model;
  int variant_count;
};


// ---- the geometry of precompiled world maps (".gdt", engine/zsm/format.md) ----

enum : uint8_t {
  GDATA_PART_LIGHTMAPPED = 0x02,  // uses the second texture coordinates and a lightmap
  GDATA_PART_NO_VTREE = 0x04,     // drawn when the map has no visibility tree
};

// One drawable part of a map mesh. Its arrays lie in the table's block.
struct gdata_part_t {
  uint32_t distance_limit;  // draw-distance limit of the visibility test; 0: none
  uint32_t frame_mark;      // the map entity's
  uint32_t material_index;  // into the map's material list, as the file gives it
  c_item_t* material;       // the material item (its owner sets it, with a reference)
  c_item_t* lightmap;       // the part's lightmap texture item, or null
  uint32_t surface;         // handed to collision requests
  float centre[3];          // bounding sphere
  float radius;
  uint8_t* colors;     // 4 bytes a vertex, alpha last; or null
  float* uv0;          // 2 floats a vertex; or null
  float* uv1;          // the lightmap's, 2 floats a vertex; or null
  float* normals;      // 3 floats a vertex; or null
  float* uv3;          // texture-coordinate set 3, 4 floats a vertex; or null
  float* positions;    // 3 floats a vertex
  uint16_t* indices;   // three a triangle
  uint32_t vertex_count;
  uint32_t index_count;
  uint8_t flags;  // GDATA_PART_*
};

// The data of a map geometry item: one block holding this header, the part
// pointers, the part records and their arrays.
struct gdata_table_t {
  uint32_t part_count;
  gdata_part_t** parts;
};

extern "C" {
// The parts of a geometry file (the whole file, magic included), or -1 with
// the cause when the bytes are not one.
int gdata_mesh_count(const void* file, size_t size, const char** cause);
// The bytes of the file's table; 0 when the bytes are not a geometry file.
size_t gdata_table_size(const void* file, size_t size);
// Lays the file out as a table in block (zeroed, block_size bytes from
// gdata_table_size); null when the bytes or the block do not fit.
gdata_table_t* gdata_table_read(const void* file, size_t size, void* block, size_t block_size);
}

#pragma GCC visibility pop
