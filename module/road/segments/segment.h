// A road segment: everything one map edge turns into while it is near the
// camera. Render batches read the segment's arrays through packet
// descriptions; the world objects its generator placed live in the resource
// server; its collision is held in the road space for a while after its last
// use. Segments are pooled in the base controller's cache and rebuilt for
// other edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/containers.h"

struct c_item_t;
struct r_packet_t;
struct r_proto_t;
struct r_packet_driver_t;
struct snd_handle_t;
struct dxGeom;
struct dxTriMeshData;
struct dxSpace;
struct edge_t;
struct stamp_t;
struct stamp_def_t;
struct prefab_def_t;
struct railing_model_t;
struct sign_instance_t;
struct traffic_light_instance_t;
struct placed_instance_t;
struct sprite_instance_t;
class base_ctrl_t;
class resource_server_t;

enum segment_kind_t : int32_t {
  SEGMENT_ROAD = 0,
  SEGMENT_TERRAIN = 1,
  SEGMENT_BUILDINGS = 2,
  SEGMENT_PREFAB = 3,
  SEGMENT_MODEL = 4,
};

enum : uint8_t {
  SEGMENT_VISIBLE = 0x01,
  SEGMENT_COLLISION_BUILT = 0x02,
  SEGMENT_IN_SPACE = 0x04,  // the geoms are in the road collision space
};

// The engine timer counts microseconds: collision stays 1.5 s after its last use.
inline constexpr uint64_t collision_hold = 1500000;
inline constexpr int segment_gen_words = 6;
inline constexpr int segment_stamps = 4;
inline constexpr int arrow_block_vertices = 16;

// Where a segment's draw goes: the world's queues (the queue takes its own
// reference) and the controller whose viewer the collision boxes follow.
struct segment_draw_t {
  void* context = nullptr;
  void (*queue)(void* context, r_proto_t* proto) = nullptr;
  base_ctrl_t* ctrl = nullptr;
  // Lines for the collision boxes; the world's debug lines by default.
  void (*line)(const float* from, const float* to, uint32_t colour) = nullptr;
  // Whether g_colbox asks for the collision boxes, read once by whoever makes
  // the target for a frame's segments; -1: each draw reads the variable.
  int colbox = -1;
};

// The variable g_colbox is "1": the segments draw their collision boxes.
bool colbox_asked();

// An edge's curve: smooth_curve between the nodes with tangents of a third
// of the length.
struct edge_curve_t {
  float p0[3], v0[3], p1[3], v1[3];
  float length;

  edge_curve_t() = default;
  edge_curve_t(const float n0[3], const float d0[3], const float n1[3], const float d1[3], float length);
  // The same curve run backwards (N1 first, tangents negated).
  edge_curve_t reversed() const;
  // Point and unit tangent at t in 0 .. 1.
  void at(float t, float point[3], float tangent[3]) const;
};

// The road look's dimensions a neighbouring road needs.
struct road_look_dims_t {
  float dims[3];
  float outer;  // third + fourth dimension
  bool wide;    // flag bit 0
  bool divided; // flag bit 1
};

// Where the railing pieces are bent to: cursors into the segment's arrays,
// advanced by each piece.
struct railing_cursor_t {
  float* positions = nullptr;
  float* normals = nullptr;
  float* uvs = nullptr;
  uint16_t* indices = nullptr;
  float* coll_positions = nullptr;
  uint32_t* coll_indices = nullptr;
};

// One cross-section of a railing: the model, which end pieces it has, and
// the previous and this cross-section's point, side and offset.
struct railing_step_t {
  const railing_model_t* model = nullptr;
  bool start_piece = false;
  bool end_piece = false;
  int32_t steps = 0;  // S
  float prev_offset = 0, offset = 0;
  float prev_point[3] = {}, point[3] = {};
  float prev_side[3] = {}, side[3] = {};
  float tangent[3] = {};
};

// The piece (0 start, 1 centre, 2 end) of cross-section i >= 1.
int railing_piece_kind(int32_t i, const railing_step_t& step);

struct segment_t {
  segment_t();
  ~segment_t();
  segment_t(const segment_t&) = delete;
  segment_t& operator=(const segment_t&) = delete;

  // Carves the part arrays from the front of buffer: vertex counts (n),
  // positions (n + extra), normals, uvs, packets, protos and colours (n
  // each). Returns the bytes used; a null buffer only measures.
  size_t carve_part_arrays(void* buffer, int32_t parts, int32_t extra);
  // The 16-vertex arrow block; false when it cannot be had.
  bool alloc_arrow_arrays();

  // Empties the segment and its world objects; edge -1 once anything was built.
  void release(base_ctrl_t* ctrl);
  // release, then edge -1 in every case.
  void detach(base_ctrl_t* ctrl);
  void set_visible(base_ctrl_t* ctrl, bool visible);
  // Puts the geoms into the road space (once) and refreshes last_use.
  void add_collision(base_ctrl_t* ctrl, uint64_t time);
  // Takes them out when now is past last_use + collision_hold.
  void remove_collision(base_ctrl_t* ctrl, uint64_t now);
  // Destroys the trimesh data and geoms and frees the collision indices.
  void destroy_collision(base_ctrl_t* ctrl);
  // Builds the edge's geoms inside space (sets bits 1 and 2 on success);
  // false for an edge kind without collision.
  bool build_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);
  bool build_buildings_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);
  bool build_road_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);
  bool build_terrain_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);
  bool build_prefab_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);
  bool build_model_collision(base_ctrl_t* ctrl, edge_t* edge, dxSpace* space);

  // Queues the segment's batches for this frame by the draw switches.
  void draw(const segment_draw_t& to);
  // Recomputes the edge's bounds from the segment; false ("Empty edge")
  // without vertices, the bounds then a wide box around the first node.
  bool compute_edge_bounds(base_ctrl_t* ctrl, edge_t* edge);
  // The terrain layer parts; fills side_layer_parts, stamp_defs and stamp_parts.
  int32_t assign_stamp_parts(const resource_server_t& rs, const edge_t& edge, const stamp_t* stamps);

  // ---- building ----

  // Builds the segment of an edge (no_edge: a preview of an edge not in the
  // map); false when nothing could be built.
  bool build(base_ctrl_t* ctrl, edge_t* edge, bool no_edge);
  bool build_buildings(base_ctrl_t* ctrl, edge_t* edge);
  bool build_model(base_ctrl_t* ctrl, edge_t* edge, bool no_edge);
  // The generators of the edge kinds.
  bool build_road(base_ctrl_t* ctrl, edge_t* edge, bool no_edge);
  bool build_terrain(base_ctrl_t* ctrl, edge_t* edge);
  bool build_prefab(base_ctrl_t* ctrl, edge_t* edge, bool no_edge);

  // The material pieces of the terrain grids of part 13 (layers of both
  // sides, stamps with their blends): protos, and index lists carved from
  // cursor (advanced past them), which has room for capacity indices (lists
  // that would not fit stay empty); S cross-section steps; stamps the edge's
  // four entries or null. assign_stamp_parts ran before.
  void build_terrain_layers(const resource_server_t& rs, const edge_t& edge, uint16_t*& cursor, int32_t capacity,
                            int32_t steps, const stamp_t* stamps);

  // ---- roadside objects ----

  // Road models along both sides every model distance, symmetric about the
  // middle; at most capacity into objects. Sets object_count.
  void place_road_models(base_ctrl_t* ctrl, const edge_t& edge, const edge_curve_t& curve, int32_t capacity);
  // How many models place_road_models places on the edge.
  static int32_t road_model_slots(const edge_t& edge, float length);
  // Two arrow quads near a junction; whether they were written (the caller
  // then adds 8 vertices and 12 indices to the counts).
  bool add_turn_arrows(const edge_t& edge, const edge_t& prefab_edge, const prefab_def_t& prefab,
                       const edge_curve_t& curve, float d1, float ta, float tb, bool at_end);
  // The map's signs of the edge from signs[0]; the number placed.
  int32_t place_edge_signs(base_ctrl_t* ctrl, const edge_t& edge, const edge_curve_t& curve, int32_t capacity);

  // Bends the piece of cross-section i (none at i = 0) between the previous
  // and this cross-section; frame (16 floats, or null: the model's own
  // normals) turns its normals and is rebuilt for the next call. The
  // mirrored form stands on the other side of the curve.
  void place_railing_piece(int32_t i, const railing_step_t& step, railing_cursor_t& out, float* frame);
  void place_railing_piece_mirrored(int32_t i, const railing_step_t& step, railing_cursor_t& out, float* frame);

  // ---- the packets' views of the arrays ----

  // Second texture coordinates of transition quad entry (0 .. 2), even or odd table.
  static const float* transition_quad_uvs(int entry, bool odd);
  // 0, 1, 2, 2, 3, 1 for four quads.
  static const uint16_t* arrow_quad_indices();
  // The four vertices of transition packet index: positions, normals, uvs.
  const float* transition_positions(int index) const;
  const float* transition_normals(int index) const;
  const float* transition_uvs(int index) const;

  // Segments alive; the description records live while any does.
  static int live_count();

  uint64_t last_use = 0;
  uint8_t flags = 0;
  int32_t kind = SEGMENT_ROAD;
  int32_t edge = -1;
  void* lru_node = nullptr;
  traffic_light_instance_t** traffic_lights = nullptr;
  int32_t traffic_light_count = 0;
  sign_instance_t** signs = nullptr;
  int32_t sign_count = 0;
  placed_instance_t** objects = nullptr;
  int32_t object_count = 0;
  snd_handle_t* sound = nullptr;
  float centre[3] = {0, 0, 0};
  float (*piece_centres)[3] = nullptr;
  float* piece_radii = nullptr;
  int32_t piece_count = 0;
  int32_t* piece_index_counts = nullptr;
  uint16_t** piece_indices = nullptr;
  r_packet_t** piece_index_packets = nullptr;
  r_proto_t** piece_protos = nullptr;
  c_item_t** piece_materials = nullptr;
  int32_t gen_count = 0;
  int32_t gen_words[segment_gen_words] = {};
  c_item_t* materials[4] = {};  // the fourth: the road transition material
  int32_t part_count = 0;
  int32_t* part_vertex_counts = nullptr;
  float** part_positions = nullptr;
  float** part_normals = nullptr;
  float** part_uvs = nullptr;
  r_packet_t** part_packets = nullptr;
  r_proto_t** part_protos = nullptr;
  uint32_t** part_colours = nullptr;
  float shadow_origin_x = 0, shadow_scale_x = 0, shadow_origin_z = 0, shadow_scale_z = 0;
  const uint8_t* shadow_map = nullptr;  // 256 x 256 samples, or null
  int32_t arrow_vertex_count = 0;
  int32_t arrow_index_count = 0;
  float* arrow_positions = nullptr;  // all three in one block
  float* arrow_normals = nullptr;
  float* arrow_uvs = nullptr;
  float prefab_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  vptrlist_t<sprite_instance_t> sprites{64};
  vptrlist_t<dxTriMeshData> trimesh_data{16};
  vptrlist_t<dxGeom> geoms{16};
  const stamp_def_t* stamp_defs[segment_stamps] = {};
  int32_t stamp_parts[segment_stamps] = {-1, -1, -1, -1};
  int32_t side_layer_parts[2] = {0, 0};
  void* geometry = nullptr;
  uint32_t* collision_indices = nullptr;
  // The railing meshes' 32-bit indices (right, left; a terrain edge only the first).
  uint32_t* railing_collision_indices[2] = {};

 private:
  void release_instances(base_ctrl_t* ctrl, edge_t& e);
  void release_render(void);
  void queue_transition(const segment_draw_t& to, int index);
  void queue_arrows(const segment_draw_t& to);
  void draw_collision_boxes(const segment_draw_t& to);
  void bend_railing_piece(int32_t i, const railing_step_t& step, railing_cursor_t& out, float* frame, bool mirrored);
};

// A new material item blending the previous road material y into x through
// the mask ("road.transition"); the caller keeps the repeat code in its word.
c_item_t* generate_road_transition_material(c_item_t* x, c_item_t* y, c_item_t* mask);
// A new material item fading a (vertex alpha 1) into b (alpha 0) ("surface.transition").
c_item_t* generate_surface_transition_material(c_item_t* a, c_item_t* b);

// The editor's wireframe of a road or prefab segment.
void draw_segment_wireframe(base_ctrl_t* ctrl, const segment_t& segment, const edge_t& edge,
                            void (*line)(const float* from, const float* to, uint32_t colour));
// The look's dimensions; all zero for an index outside the table.
road_look_dims_t road_look_dimensions(const resource_server_t& rs, int32_t look);
float clamp_float(float value, float lower, float upper);
// The brightness factor of a vertex at p: noise table B, times the city's
// shadow map inside its square.
float terrain_shade(const segment_t& segment, const float p[3]);

// The packet descriptions the generators and the draw use.
extern const r_packet_driver_t segment_vpd_plain;
extern const r_packet_driver_t segment_vpd_textured;
extern const r_packet_driver_t segment_vpd_coloured;
extern const r_packet_driver_t segment_vpd_textured_coloured;
extern const r_packet_driver_t segment_vpd_arrows;
extern const r_packet_driver_t segment_vpd_transition;
extern const r_packet_driver_t segment_ipd;
extern const r_packet_driver_t segment_ipd_arrows;

// The 64 fractions every random choice of the buildings generator takes.
extern const float segment_random_table[64];
