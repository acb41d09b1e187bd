// Decals: marks laid onto a world's static collision geometry. A rectangle
// is projected onto the triangles under a contact, clipped to a box, and
// kept as a small mesh (a piece) on that geom. One decal entity, spawned once
// per script and world by the placement manager, carries many pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "base/game_entity.h"
#include "vx/containers.h"
#include "vx/math.h"

class cd_geo_t;
class cd_query_t;
struct cd_contact_t;
struct c_item_t;
struct r_proto_t;

// decal_params_t::flags.
enum : uint32_t {
  DECAL_SHADE_BY_DEPTH = 0x2,
  DECAL_ALPHA_ZERO = 0x4,
};

// How a caller shapes one projection; the defaults change nothing.
struct decal_params_t {
  float angle = 0.0f;  // degrees about the projection axis
  float u_scale = 1.0f;
  float v_scale = 1.0f;
  float x_factor = 1.0f;  // times x_scale and y_scale
  float y_factor = 1.0f;
  float depth = -1.0f;          // the clip box's extent along the projection when positive
  float angle_limit = 180.0f;   // degrees from facing past which triangles are skipped
  float facing[3] = {0.0f, 1.0f, 0.0f};
  float reach = 1.0f;  // 0..1 of the box's largest half extent
  int32_t skip_count = 0;
  const uint32_t* skip_list = nullptr;  // surface codes whose triangles are skipped
  uint32_t colour = 0xFFFFFFFFu;        // ARGB
  uint32_t flags = 0;                   // DECAL_*
};

// One projected mesh on one geom; its arrays follow the record in the same
// list entry (max_points vertices, uvs and colours, 3 x max_points indices).
struct decal_piece_t {
  float* vertices;  // relative to the geom's position
  float* uvs;
  uint32_t* colours;  // ARGB
  uint16_t* indices;
  uint32_t vertex_count;
  uint32_t index_count;
  cd_geo_t* geom;  // one reference
  float radius;    // the farthest vertex from the first
  float matrix[16];
  bool keep;  // never taken by remove_pieces
};

// A Sutherland-Hodgman step: keeps the part of the polygon on the side of
// coordinate axis >= value (<= with reverse). The result replaces points and
// its count is returned: 0 when fewer than 3 points are left or when it would
// take capacity - 1 points or more (checked while the points are written).
// Edges not wholly inside set *clipped.
int clip_polygon_at_plane(int axis, float value, bool reverse, int count, float* points, int capacity,
                          bool* clipped);
// The decal frame of a surface normal: x along V, y along U, depth along n.
axial_t frame_from_normal(const float* normal);

class decal_generic_t : public game_entity_t {
 public:
  decal_generic_t();
  ~decal_generic_t() override;

  // "type_class", then the game entity's fields.
  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  // Counts a positive life down and ends the block at 0.
  void handler() override;
  // At 0: one use of the placement manager.
  int init(int code) override;
  // At 0: out of the placement lists and cache, the manager's use given back.
  void destroy(int code) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // Adds a piece at the contact; false when nothing was laid.
  virtual bool wrap(const cd_contact_t& contact, const decal_params_t* params, bool keep);
  virtual bool wrap_reserved(const cd_contact_t& contact, const decal_params_t* params, bool keep);
  // Takes n of the oldest pieces not kept; false when n could not be taken.
  virtual bool remove_pieces(int n);
  // Three seconds to live, out of the placement lists.
  virtual void expire();

  enum : int { SCRIPT_SIZE = 64 };
  enum : uint8_t { NO_CLASS = 255 };

  uint32_t type_class = 0;
  float life = -1.0f;
  char script[SCRIPT_SIZE] = {};

  static const evalue_def_t evd_type_class;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // The world's frame time.
  virtual float frame_time() const;

 private:
  // The manager's use is given back only when one was taken.
  bool placement_held_ = false;
};

class decal_wrap_t : public decal_generic_t {
 public:
  decal_wrap_t();
  ~decal_wrap_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  // At 0: refuses a max_points the index arrays cannot hold.
  int init(int code) override;
  void destroy(int code) override;
  void draw() override;
  // The piece list links its own nodes: nothing points into the entity.
  void mem_move(ptrdiff_t delta) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  bool wrap(const cd_contact_t& contact, const decal_params_t* params, bool keep) override;
  bool remove_pieces(int n) override;
  void expire() override;

  void update_piece_size();
  decal_piece_t* alloc_piece();
  void release_piece(decal_piece_t* piece);
  void release_all_pieces();
  const vdatalist_t<decal_piece_t>& piece_list() const { return pieces; }

  enum : int { MATERIAL_SIZE = 64 };

  char material[MATERIAL_SIZE] = {};
  float color[4] = {255.0f, 255.0f, 255.0f, 0.0f};
  float x_scale = 1.0f;
  float y_scale = 1.0f;
  float alpha = 1.0f;
  float angle = 0.0f;
  uint32_t max_points = 72;
  uint32_t piece_size = 0;
  uint32_t wrap_type = 1;
  c_item_t* material_item = nullptr;

  static const evalue_def_t evd_material, evd_color, evd_x_scale, evd_y_scale, evd_alpha, evd_angle, evd_max_points,
      evd_wrap_type;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // Hands a proto to the world's queues (the caller keeps its reference).
  virtual void insert_proto(r_proto_t* proto);
  // The half extents of the rectangle and the clip box; false (logged once)
  // for scales that are zero or not finite.
  bool half_extents(const decal_params_t* params, bool plane_depth, float* h);
  // Clips the triangle at the piece's vertex count to the box and adds its fan.
  void add_triangle(const axial_t& m, const float* h, decal_piece_t* piece, const decal_params_t* params);
  // The frame at a local point facing along normal, with the params' turn and scale.
  static axial_t projection_frame(const float* point, const float* normal, const decal_params_t* params);
  // Begins the box query of reach d round the contact and a new piece;
  // null (the query reset) when either cannot be had.
  decal_piece_t* begin_piece(const cd_contact_t& contact, float d, cd_query_t& query);
  // Keeps a piece that received vertices; drops an empty one. The result of wrap.
  bool finish_piece(decal_piece_t* piece, const cd_contact_t& contact, bool keep);

  vdatalist_t<decal_piece_t> pieces;

 private:
  bool scale_logged_ = false;
};

class decal_plain_t : public decal_wrap_t {
 public:
  const char* get_default_name() const override;
  // Only the triangles in the plane of the one that was hit.
  bool wrap(const cd_contact_t& contact, const decal_params_t* params, bool keep) override;
};

extern const entity_reg_t decal_wrap_record;
extern const entity_reg_t decal_plain_record;
