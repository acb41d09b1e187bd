// The resource server's model, railing, building, sign and hinge records:
// geometry copied out of the engine's models at load, so that the segment
// generators can bend, repeat and transform it, and the looks that dress it.
// Texts are cut to their width less one and always terminated; -1 means none.
#pragma once

#include <cstddef>
#include <cstdint>

struct c_item_t;
struct zsm_mesh_part_t;

enum : int { MODEL_PARTS = 8, LOOK_MATERIALS = 8, RAILING_PIECES = 3 };

// One visible part's arrays, carved from its record's block.
struct model_part_t {
  int32_t vertex_count;
  int32_t index_count;  // 3 a triangle
  float* positions;     // 3 a vertex
  float* normals;       // 3 a vertex
  float* uvs;           // 2 a vertex
  uint16_t* indices;
  float* z_params;  // one a vertex; null where the record keeps none
};

// A collision mesh: triangles as u32 indices in the model's own order. Our
// model and prefab files wind their triangles counter-clockwise seen from
// outside, which is ODE's front side: collision keeps that order.
struct collision_mesh_t {
  int32_t vertex_count;
  int32_t index_count;
  float* vertices;
  uint32_t* triangles;
};

enum : int { COLL_MESH = 0, WCOLL_MESH = 1 };

// A model of model edges: visible parts ("coll" and "wcoll" apart) and the
// collision ("coll") and drivable-surface ("wcoll") meshes.
struct model_def_t {
  char path[64];
  void* block;  // owned, mem_sys_alloc
  int32_t part_count;
  int32_t total_vertices;
  int32_t total_indices;
  model_part_t parts[MODEL_PARTS];
  collision_mesh_t meshes[2];  // COLL_MESH, WCOLL_MESH
};

struct model_look_t {
  char name[32];
  int32_t model;
  int32_t materials[LOOK_MATERIALS];  // into the model materials, one a visible part
  int32_t flare;                      // into the model flares
  float flare_point[3];
  float no_weather[2][3];  // both zero unless the model has both corners
  char sound[128];         // empty for none
  uint8_t sound_flag;
};

enum : uint8_t {
  MODEL_FLARE_FIXED = 0x01,  // drawn with the fixed parameter set
  MODEL_FLARE_BLINK = 0x02,
  MODEL_FLARE_DAY = 0x04,  // shown by day as well
};

struct model_flare_t {
  c_item_t* material;
  uint8_t flags;  // MODEL_FLARE_*
  float on_time;  // seconds
  float off_time;
  float extra_off_time;  // a random fraction of it adds to each off time
  float size[2];
  int32_t value;  // handed to the flare drawing
};

// One piece of a railing (start, centre or end): its visible part and its
// collision part, each vertex with its z parameter over its own z range.
struct railing_piece_t {
  model_part_t visible;  // z_params set
  int32_t coll_vertex_count;
  int32_t coll_index_count;
  float* coll_vertices;
  float* coll_z_params;
  uint32_t* coll_indices;  // the model's order
};

struct railing_model_t {
  void* block;  // owned
  railing_piece_t pieces[RAILING_PIECES];
};

enum : uint8_t {
  RAILING_ONE_FIELD_MATERIAL = 0x01,  // the material entry is a path alone
  RAILING_LOOK_FLAG = 0x02,           // the look's fourth field
};

struct railing_look_t {
  char name[32];
  int32_t model;  // into the railing models
  c_item_t* material;
  uint8_t flags;  // RAILING_*
};

// A building model: visible parts with z parameters over their common z
// range, and a collision mesh or, without one, the bone boxes as vertex pairs.
struct building_model_t {
  char path[64];
  void* block;  // owned
  int32_t part_count;
  int32_t total_vertices;
  int32_t total_indices;
  model_part_t parts[MODEL_PARTS];
  float length;     // z extent of the visible parts
  float width;      // x extent, or |d1.x - d0.x| with both bones
  uint8_t variant;  // 0 for a model entry of exactly two fields, else 1
  int32_t coll_vertex_count;
  int32_t coll_index_count;  // 0 for box vertices
  float* coll_vertices;
  uint16_t* coll_indices;
  float* coll_z_params;
};

struct building_look_t {
  char name[32];
  int32_t model;
  int32_t materials[LOOK_MATERIALS];  // into the building materials
};

enum : int { SCHEME_LOOKS = 16 };

struct building_scheme_t {
  char name[32];
  float look_count;  // looks stored, in steps of 1.0
  // Into the building looks; a reported index outside them is kept, and
  // readers skip it.
  int32_t looks[SCHEME_LOOKS];
};

enum : int { SIGN_ROWS = 3, SIGN_BOXES = 2, SIGN_FLARES = 2, SIGN_MATERIALS = 4 };
enum : int32_t { SIGN_KIND_FLAT = 3 };  // laid flat by the sign instances

// A sign model: board rows, kind, its bone boxes and flares.
struct sign_model_t {
  int32_t board_rows;  // rows of boards; -1 a text board, 0 none
  int32_t kind;        // the sign's type and shape kind
  c_item_t* model;     // static
  int32_t arrow_parts[SIGN_ROWS];  // -1 none
  int32_t road_parts[SIGN_ROWS];
  float board_positions[SIGN_ROWS][3];
  // The part count: 1, or 2 when the maximum bone of box 1 exists. Box 0
  // gives the body size (its size) and the model offset (its centre).
  int32_t box_count;
  float box_sizes[SIGN_BOXES][3];
  float box_centres[SIGN_BOXES][3];
  int32_t flare;  // the flare the sign draws, -1 none
  int32_t flare_count;
  float flare_points[SIGN_FLARES][3];
  uint8_t upright;
};

struct sign_def_t {
  char name[16];
  // Into the sign models; a reported index outside them is kept, and
  // readers skip it.
  int32_t model;
  c_item_t* materials[SIGN_MATERIALS];  // null for names not given
};

// A hinged object: its model and the box of "bmn0" and "bmx0" (zero
// without both).
struct hinge_def_t {
  char name[32];
  c_item_t* model;
  float box_size[3];
  float box_centre[3];
};

// ---- the geometry routines the builders share ----

// Copies the part's positions (normals and uvs where given) and, with
// with_params, each vertex's z parameter over the part's own z range.
void copy_part_vertices(const zsm_mesh_part_t& part, float* z_params, float* positions, float* normals, float* uvs,
                        bool with_params);
// Widens the x/z rectangle over the vertices.
void widen_xz_rect(int32_t count, const float* positions, float* min_x, float* max_x, float* min_z, float* max_z);
// The parameter of each vertex over zmin .. zmax: exactly 1 within 0.001 of
// 1, exactly 0 below 0.001, all 0 over a range under 1e-6.
void compute_z_params(int32_t count, const float* positions, float* out, float zmin, float zmax);

// The builders: each frees what the record held, fills it and returns the
// size of its block (0 when the engine yields no model; the record then
// keeps its path and zero counts).
int32_t load_collision_shapes(model_def_t& record, const char* path);
// Start, centre and end pieces; 0 (logged, the record empty) when a piece
// is refused.
int32_t build_railing_model(railing_model_t& record, const char* start, const char* centre, const char* end);
int32_t build_building_model(building_model_t& record, const char* path);
// Frees a builder's block and empties the record; the path stays.
void free_model_geometry(model_def_t& record);
void free_model_geometry(railing_model_t& record);
void free_model_geometry(building_model_t& record);
