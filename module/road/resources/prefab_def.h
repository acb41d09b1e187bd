// Prefabs: pre-built pieces of road world (junctions, yards, stations) read
// from their binary files, and the looks that bind a prefab to the materials
// of its parts.
//
// A prefab file (".pfb"), little-endian, 4-byte words, floats IEEE single,
// quaternions w x y z:
//   version (10); counts of nodes N (at most prefab_max_nodes), parts P,
//   curves K, signs S, points T, light points L, boxes B;
//   per part its vertex and index counts; per node its boundary point count;
//   per curve its point count;
//   the parts: vertex count, index count (both as in the header), flags,
//     name (16 bytes), material name (16 bytes), the vertices (position,
//     normal, uv: 32 bytes each), the u16 indices (each below the vertex count);
//   the nodes: position, direction, 32 times entry k of tables 0 to 3,
//     boundary point count (as in the header), the boundary points (3 f32),
//     3 times lane k of the first and of the second lane curve group;
//   the signs: 8 bytes, position, quaternion, sign index, 3 times board-row
//     word k and node-pair word k;
//   the boxes: size, position, quaternion;
//   the curves: 16 bytes, point count (as in the header), a word, per point
//     its four vectors and a word, 3 times next-curve word k and other-curve word k;
//   the light points, then the points: position, quaternion, type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/math.h"

inline constexpr uint32_t prefab_version = 10;
inline constexpr int32_t prefab_max_nodes = 32;
// Part material codes 0 .. prefab_look_slots - 1 have a slot in a look.
inline constexpr int prefab_look_slots = 33;

enum : uint32_t {
  PREFAB_PART_NO_COLLISION = 0x1,
  PREFAB_PART_COLLISION_ONLY = 0x2,  // not drawn; collides as static world
};

enum : uint32_t {
  PREFAB_POINT_SPAWN = 1,
  PREFAB_POINT_DOCK = 2,
  PREFAB_POINT_WEIGH_STATION = 6,
};

struct prefab_part_t {
  float* positions;  // 3 a vertex
  float* normals;    // 3 a vertex
  float* uvs;        // 2 a vertex
  uint16_t* indices;
  int32_t vertex_count;
  int32_t index_count;
  uint32_t flags;    // PREFAB_PART_*
  int32_t material;  // parse_part_material of its material name
  float centre[3];   // of the vertices' bounding box
  float radius;      // half its diagonal
};

// A connection of the prefab to the road network.
struct prefab_node_t {
  float position[3];
  float direction[3];
  // 0 and 1: heights and steps of the terrain on one side, 2 and 3 on the other.
  float tables[4][32];
  int32_t boundary_count;
  int32_t lanes[2][3];  // curve indices of road lanes 1 to 3, -1 none
  float (*boundary)[3];
};

struct prefab_sign_t {
  uint8_t raw[8];
  float position[3];
  orvex::quat_t orientation;
  int32_t sign;  // into the sign table
  uint32_t board_rows[3];
  uint32_t node_pairs[3];  // low byte and second byte: two node slots; -1 an empty row
};

struct prefab_box_t {
  float size[3];
  float position[3];
  orvex::quat_t orientation;
};

struct prefab_curve_t {
  uint8_t raw[16];
  int32_t point_count;
  uint32_t flags;
  int32_t next[3];  // -1 none
  int32_t other[3];
  uint32_t* words;        // one a point
  float (*vectors[4])[3];  // start point, start tangent, end point, end tangent; one a point
};

struct prefab_point_t {
  float position[3];
  orvex::quat_t orientation;
  uint32_t type;  // PREFAB_POINT_* for the points; for the light points their kind
};

struct prefab_def_t {
  char path[64];  // empty when the file could not be read
  void* block;    // every array below; owned, freed by free_prefab
  int32_t part_count;
  int32_t total_vertices;
  int32_t total_indices;
  prefab_part_t* parts;
  int32_t node_count;
  prefab_node_t* nodes;
  int32_t sign_count;
  prefab_sign_t* signs;
  int32_t box_count;
  prefab_box_t* boxes;
  int32_t curve_count;
  prefab_curve_t* curves;
  int32_t point_count;
  prefab_point_t* points;
  int32_t light_count;
  prefab_point_t* lights;
};

struct prefab_look_t {
  char name[32];
  int32_t prefab;                        // into the prefabs
  int32_t materials[prefab_look_slots];  // into the prefab materials, one a part material code; -1 none
};

// The code of a part material name: category x 8 + number for "terrain" 0,
// "road" 1, "railing" 2, "misc" 3, "blocker" 4 followed by a number (none
// reads 0); numbers above 7, and above 0 for "blocker", would alias another
// category's code and give -1, as any other name does.
int32_t parse_part_material(const char* name);

// Reads a prefab file whole from the file system; the size of the record's
// block, or 0 (logged, the record empty) when it cannot be read.
int32_t load_prefab_file(prefab_def_t& record, const char* path);
// The same on the file's bytes.
int32_t read_prefab(prefab_def_t& record, const char* path, const uint8_t* data, size_t size);
// Frees the record's block and empties it.
void free_prefab(prefab_def_t& record);

// The prefab nodes that a car entering at the node can leave by: bit m for
// node m, the union of the exit bits of the node's entry curves. Bits past
// the node count are other curve flags and are not nodes; a node without
// entry curves leads nowhere.
uint32_t prefab_reach_mask(const prefab_def_t& prefab, int32_t node);
