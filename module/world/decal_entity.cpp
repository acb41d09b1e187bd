/*
 * Lays marks on collision geometry by projecting a rectangle onto nearby triangles, clipping each
 * to a box and storing the result as a small mesh called a piece. A wrap call sizes the box,
 * begins a query with a new piece, feeds accepted triangles through add_triangle, and lets
 * finish_piece keep or drop the piece. Vertices stay relative to the geom's position, so draw has
 * to set a translation and nothing else when the geom moves. Removing the last piece starts a
 * countdown that handler turns into the block's destruction, while laying a new piece cancels it.
 * init and destroy tie the entity to the placement manager.
 */
#include "world/decal_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/vec_math.h"
#include "base/world_calls.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"
#include "world/cd_geo.h"
#include "world/decal_placement.h"
#include "world/geo_query.h"
#include "world/physproc.h"
#include "world/world_types.h"

namespace {

const int level_zero[] = {0};

// These defaults repeat the member initialisers in the header, so a change to one has to be made
// in both places.
const uint32_t default_type_class = 0;
const float default_color[4] = {255.0f, 255.0f, 255.0f, 0.0f};
const float default_one = 1.0f;
const float default_zero = 0.0f;
const uint32_t default_max_points = 72;
const uint32_t default_wrap_type = 1;

// Each definition links to the field before it through prev, so the fields are reached backwards
// from the one get_evalue_root returns. A field added at the end must also become that root, or
// the walk misses it.
#define DECAL_FIELD(cls, field, before, ev_type, editor, bytes, def_value)             \
  const evalue_def_t cls::evd_##field = {.prev = before,                               \
                                         .name = #field,                               \
                                         .def = def_value,                             \
                                         .type = ev_type,                              \
                                         .size = bytes,                                \
                                         .offset = VX_OFFSETOF(cls, field),            \
                                         .me = &editor};

// Bytes of a piece's arrays for m points: positions, uvs, colours, 3m indices.
constexpr uint32_t piece_array_bytes(uint32_t m) { return m * (12 + 8 + 4 + 6); }

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

DECAL_FIELD(decal_generic_t, type_class, &game_entity_t::evd_useable, EV_U32, me_u32, 4, &default_type_class)

DECAL_FIELD(decal_wrap_t, material, &decal_generic_t::evd_type_class, EV_STRING, me_string,
            decal_wrap_t::MATERIAL_SIZE, nullptr)
DECAL_FIELD(decal_wrap_t, x_scale, &evd_material, EV_REAL, me_real, 4, &default_one)
DECAL_FIELD(decal_wrap_t, y_scale, &evd_x_scale, EV_REAL, me_real, 4, &default_one)
DECAL_FIELD(decal_wrap_t, color, &evd_y_scale, EV_RECT, me_rect, 16, default_color)
DECAL_FIELD(decal_wrap_t, alpha, &evd_color, EV_REAL, me_real, 4, &default_one)
DECAL_FIELD(decal_wrap_t, angle, &evd_alpha, EV_REAL, me_real, 4, &default_zero)
DECAL_FIELD(decal_wrap_t, max_points, &evd_angle, EV_U32, me_u32, 4, &default_max_points)
DECAL_FIELD(decal_wrap_t, wrap_type, &evd_max_points, EV_U32, me_u32, 4, &default_wrap_type)

const level_list_t decal_generic_t::init_list = {&game_entity_t::init_list, 1, level_zero};
// This chain skips game_entity_t, as destroy does when it calls entity_t::destroy, while the init
// chain and init both go through game_entity_t.
const level_list_t decal_generic_t::destroy_list = {&entity_t::destroy_list, 1, level_zero};
const level_list_t decal_wrap_t::init_list = {&decal_generic_t::init_list, 1, level_zero};
const level_list_t decal_wrap_t::destroy_list = {&decal_generic_t::destroy_list, 1, level_zero};

const entity_reg_t decal_wrap_record = world_class_record<decal_wrap_t>("decals.wrap", false);
const entity_reg_t decal_plain_record = world_class_record<decal_plain_t>("decals.plain", false);

// ---- geometry ----

int clip_polygon_at_plane(int axis, float value, bool reverse, int count, float* points, int capacity,
                          bool* clipped) {
  if (count < 3) return 0;
  // The result is bounded by the capacity as it is written, never after:
  // at most capacity - 2 points.
  thread_local std::vector<float> out;
  // A plain triangle already needs five free slots, since 3 must not exceed capacity - 2. Cutting
  // a convex polygon by one plane adds at most one point, so six planes can take a triangle to 9
  // points, which needs a capacity of 11.
  const int limit = capacity - 2;
  if (limit <= 0) return 0;
  out.resize(static_cast<size_t>(limit) * 3);
  // The sign is 1 inside, -1 outside and 0 on the plane. Reverse flips it, so the edge cases below
  // serve both the lower and the upper face of the box.
  auto side = [&](const float* p) {
    const float d = p[axis] - value;
    const int s = d > 0.0f ? 1 : d < 0.0f ? -1 : 0;
    return reverse ? -s : s;
  };
  int n = 0;
  bool cut = false;
  auto emit = [&](const float* p) {
    if (n >= limit) return false;
    std::memcpy(&out[static_cast<size_t>(n) * 3], p, 12);
    ++n;
    return true;
  };
  // Each kept point is written when it is the start of its edge, so no corner appears twice. For a
  // triangle with x at -1, 1 and 1 cut at x = 0, the first edge gives a crossing, the second its
  // start, and the third its start and a crossing: 4 points.
  for (int i = 0; i < count; ++i) {
    const float* prev = points + 3 * i;
    const float* cur = points + 3 * ((i + 1) % count);
    const int sp = side(prev), sc = side(cur);
    bool ok = true;
    if (sp >= 0 && sc >= 0) {
      ok = emit(prev);
    } else {
      cut = true;
      if (sp * sc < 0) {
        if (sp > 0) ok = emit(prev);
        const orvex::vec_t x = clip_segment_at_plane(prev, cur, axis, value);
        // An edge from outside to a point on the plane writes nothing here, because that point is
        // written as the start of the next edge.
        ok = ok && emit(x.data());
      } else if (sp == 0) {
        ok = emit(prev);
      }
    }
    if (!ok) {
      if (clipped) *clipped = true;
      return 0;
    }
  }
  if (clipped && cut) *clipped = true;
  if (n < 3) return 0;
  // The source polygon is read until the last edge, so the result is copied over it only now. On a
  // return of 0 the caller's points are unchanged.
  std::memcpy(points, out.data(), static_cast<size_t>(n) * 12);
  return n;
}

axial_t frame_from_normal(const float* normal) {
  orvex::vec_t n(normal);
  n.normalize();
  orvex::vec_t u, v;
  // With y at least 0.02 the unit normal cannot be parallel to the X axis, so the cross product
  // has a length to normalise. A floor normal of (0, 1, 0) gives u = (0, 0, 1) and v = (1, 0, 0).
  if (n.y >= 0.02f) {
    u = orvex::vec_t(1, 0, 0).cross(n).normalized();
    v = n.cross(u).normalized();
  } else if (std::fabs(n.x) < std::fabs(n.z)) {
    // On a surface facing mostly along Z, the sign of n.z picks the vertical direction of u, and v
    // follows from the cross product.
    u = n.z > 0.0f ? orvex::vec_t(0, 1, 0) : orvex::vec_t(0, -1, 0);
    v = n.cross(u).normalized();
  } else {
    v = n.x > 0.0f ? orvex::vec_t(0, -1, 0) : orvex::vec_t(0, 1, 0);
    u = v.cross(n).normalized();
  }
  axial_t frame;
  frame.set(v.data(), u.data(), n.data());
  return frame;
}

// ---- decal_generic_t ----

decal_generic_t::decal_generic_t() { flags |= ENT_F_DECAL; }
decal_generic_t::~decal_generic_t() = default;

const evalue_def_t* decal_generic_t::get_evalue_root() const { return &evd_type_class; }
const char* decal_generic_t::get_default_name() const { return "decal_generic"; }
const level_list_t* decal_generic_t::get_init_list() const { return &init_list; }
const level_list_t* decal_generic_t::get_destroy_list() const { return &destroy_list; }

// Without a process the step is 0, so a life countdown stands still.
float decal_generic_t::frame_time() const { return get_process() ? get_process()->get_frame_time() : 0.0f; }

void decal_generic_t::handler() {
  // A life of 0 or less means no countdown is running, which is the normal state of -1. The block
  // is ended only on the frame in which a positive life runs out.
  if (life <= 0.0f) return;
  life -= frame_time();
  if (life <= 0.0f)
    if (entity_proc_t* p = get_process())
      if (eblock_t* b = get_block()) p->destroy_eblock(b);
}

int decal_generic_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  // The flag keeps a repeated init at code 0 from taking a second use, which the single release in
  // destroy would not give back.
  if (code == 0 && !placement_held_) {
    decal_placement_acquire(-1);
    placement_held_ = true;
  }
  return 0;
}

void decal_generic_t::destroy(int code) {
  if (code == 0) {
    // The item leaves the lists and the cache before the use is given back, because the release
    // may be the last one and discard the manager's state.
    if (c_item_t* item = get_item()) decal_placement_forget(item, true);
    if (placement_held_) decal_placement_release();
    placement_held_ = false;
  }
  entity_t::destroy(code);
}

// The base class lays nothing, and the false result keeps decal_placement_apply from adding a list
// entry for it.
bool decal_generic_t::wrap(const cd_contact_t&, const decal_params_t*, bool) { return false; }
bool decal_generic_t::wrap_reserved(const cd_contact_t&, const decal_params_t*, bool) { return false; }
bool decal_generic_t::remove_pieces(int) { return false; }

void decal_generic_t::expire() {
  // The cache entry is left in place, so a placement within these three seconds finds the same
  // decal again, and finish_piece then sets life back to -1.
  life = 3.0f;
  if (c_item_t* item = get_item()) decal_placement_forget(item, false);
}

// ---- decal_wrap_t ----

decal_wrap_t::decal_wrap_t() { update_piece_size(); }

decal_wrap_t::~decal_wrap_t() {
  release_all_pieces();
  // destroy clears material_item after dropping its reference, so the reference is not dropped
  // twice when both run.
  if (material_item) vxapi::ci_dec_refs(material_item);
  material_item = nullptr;
}

const evalue_def_t* decal_wrap_t::get_evalue_root() const { return &evd_wrap_type; }
const char* decal_wrap_t::get_default_name() const { return "decals.wrap"; }
const level_list_t* decal_wrap_t::get_init_list() const { return &init_list; }
const level_list_t* decal_wrap_t::get_destroy_list() const { return &destroy_list; }
void decal_wrap_t::mem_move(ptrdiff_t delta) { decal_generic_t::mem_move(delta); }
void decal_wrap_t::insert_proto(r_proto_t* proto) { world_queue_proto(this, proto); }

void decal_wrap_t::update_piece_size() {
  piece_size = static_cast<uint32_t>(sizeof(decal_piece_t)) + piece_array_bytes(max_points);
}

int decal_wrap_t::init(int code) {
  // The test comes before the base init, so a refused decal takes no use of the placement manager.
  // The upper bound is 21845 points, whose 65535 indices still fit 16 bits.
  if (code == 0 && (max_points < 3 || max_points > 65535 / 3)) {
    // Three indices a point are 16-bit counts and values.
    error("\"max_points\" %u is outside 3 .. %u: the decal is refused", max_points, 65535u / 3);
    return -1;
  }
  if (int r = decal_generic_t::init(code)) return r;
  if (code != 0) return 0;
  // The constructor sized pieces for the default max_points, and the field may have been set
  // since. The list is set up only while empty, because existing entries were made with the
  // earlier size.
  update_piece_size();
  if (pieces.empty()) pieces.init_mm(piece_size, 16);
  if (material[0] && !material_item) material_item = vxapi::mm_precache(material);
  return 0;
}

void decal_wrap_t::destroy(int code) {
  if (code == 0) {
    if (material_item) vxapi::ci_dec_refs(material_item);
    material_item = nullptr;
    release_all_pieces();
  }
  decal_generic_t::destroy(code);
}

decal_piece_t* decal_wrap_t::alloc_piece() {
  decal_piece_t* p = pieces.append();
  if (!p) return nullptr;
  auto* arrays = static_cast<uint8_t*>(vdatalist_t<decal_piece_t>::extra(p));
  // With 72 points the positions start at byte 0, the uvs at 864, the colours at 1440 and the
  // indices at 1728, ending at 2160. The 4-byte arrays come before the 2-byte one, so no padding
  // is needed. piece_array_bytes must change along with this layout.
  const uint32_t m = max_points;
  p->vertices = reinterpret_cast<float*>(arrays);
  p->uvs = p->vertices + 3 * m;
  p->colours = reinterpret_cast<uint32_t*>(p->uvs + 2 * m);
  p->indices = reinterpret_cast<uint16_t*>(p->colours + m);
  p->vertex_count = p->index_count = 0;
  p->geom = nullptr;
  p->radius = 0.0f;
  matrix_set_identity(p->matrix);
  p->keep = false;
  return p;
}

void decal_wrap_t::release_piece(decal_piece_t* piece) {
  // The geom is null until finish_piece takes a reference, so a piece that was never finished has
  // nothing to give back.
  if (piece->geom) piece->geom->release();
  piece->geom = nullptr;
  pieces.remove(piece);
}

void decal_wrap_t::release_all_pieces() {
  while (decal_piece_t* p = pieces.first()) release_piece(p);
}

bool decal_wrap_t::half_extents(const decal_params_t* params, bool plane_depth, float* h) {
  const float xs = x_scale * (params ? params->x_factor : 1.0f);
  const float ys = y_scale * (params ? params->y_factor : 1.0f);
  if (!std::isfinite(xs) || !std::isfinite(ys) || xs == 0.0f || ys == 0.0f) {
    // The uvs divide by both.
    if (!scale_logged_) error("\"x_scale\" %g by \"y_scale\" %g lays no decal", xs, ys);
    scale_logged_ = true;
    return false;
  }
  // A scale's sign is dropped here, so the box always has positive extents. An x_scale of 2 and a
  // y_scale of 1 give h = (1, 0.5, 1), and a depth of 0.5 makes the last one 0.25 unless
  // plane_depth is set.
  h[0] = std::fabs(xs) * 0.5f;
  h[1] = std::fabs(ys) * 0.5f;
  h[2] = !plane_depth && params && params->depth > 0.0f ? params->depth * 0.5f : std::max(h[0], h[1]);
  return true;
}

axial_t decal_wrap_t::projection_frame(const float* point, const float* normal, const decal_params_t* params) {
  axial_t m;
  m.identity();
  m.translate(point);
  m.mult(frame_from_normal(normal));
  // The turn is about the third axis, which is the depth, and its scale of 1 keeps u_scale and
  // v_scale from changing how deep the box reaches.
  if (params) {
    const float turn[3] = {0.0f, 0.0f, -params->angle};
    const float scale[3] = {params->u_scale, params->v_scale, 1.0f};
    m.rotate(turn);
    m.scale(scale);
  }
  return m;
}

void decal_wrap_t::add_triangle(const axial_t& m, const float* h, decal_piece_t* piece, const decal_params_t* params) {
  // The caller has already copied three corners to the first free slots. They are moved into box
  // space and clipped in place, and they count as part of the piece only once vertex_count is
  // raised at the end.
  float* pts = piece->vertices + 3 * piece->vertex_count;
  _mult_point_matrix_fast(pts, pts, m.inverse.m, 3);
  const int capacity = static_cast<int>(max_points - piece->vertex_count);
  int n = 3;
  bool clipped = false;
  for (int axis = 0; axis < 3 && n; ++axis) {
    n = clip_polygon_at_plane(axis, -h[axis], false, n, pts, capacity, &clipped);
    if (n) n = clip_polygon_at_plane(axis, h[axis], true, n, pts, capacity, &clipped);
  }
  // vertex_count has not moved, so the next triangle overwrites these slots.
  if (!n) return;
  const uint32_t first = piece->vertex_count;
  for (int i = 0; i < n; ++i) {
    float* p = pts + 3 * i;
    float* uv = piece->uvs + 2 * (first + static_cast<uint32_t>(i));
    // The box faces map to 0 and 1 and the centre to 0.5. With a half extent of 0.5, a coordinate
    // of 0.25 gives 0.75.
    uv[0] = (p[0] / h[0] + 1.0f) * 0.5f;
    uv[1] = (p[1] / h[1] + 1.0f) * 0.5f;
    uint32_t colour = params ? params->colour : 0xFFFFFFFFu;
    if (params && (params->flags & DECAL_SHADE_BY_DEPTH)) {
      // Brightness falls from 255 on the projection plane to 1 on a box face, and half way gives
      // 255 - 127 = 128.
      const auto g = static_cast<uint32_t>(255 - std::lround(std::fabs(p[2] / h[2]) * 254.0f));
      colour = rgb_scale(colour, 0xFF000000u + g * 0x010101u);
    }
    // Alpha is cleared after the shading so that the shading cannot bring it back.
    if (params && (params->flags & DECAL_ALPHA_ZERO)) colour &= 0x00FFFFFFu;
    piece->colours[first + static_cast<uint32_t>(i)] = colour;
    // The polygon becomes a fan round its first point. Five points give (0, 1, 2), (0, 2, 3) and
    // (0, 3, 4), offset by first, and n points need 3(n - 2) indices, which is within the three
    // reserved per point.
    if (i < n - 2)
      for (uint32_t k : {first, first + static_cast<uint32_t>(i) + 1, first + static_cast<uint32_t>(i) + 2})
        piece->indices[piece->index_count++] = static_cast<uint16_t>(k);
    // The point returns to geom space only after its uv and shade have been taken from its box
    // coordinates.
    _mult_point_matrix_fast(p, p, m.matrix.m, 1);
  }
  piece->vertex_count += static_cast<uint32_t>(n);
}

decal_piece_t* decal_wrap_t::begin_piece(const cd_contact_t& contact, float d, cd_query_t& query) {
  // d is the length of the half extents, so the query box covers the clip box however it is
  // turned. For h = (1, 0.5, 1), d is 1.5.
  const float lo[3] = {contact.point[0] - d, contact.point[1] - d, contact.point[2] - d};
  const float hi[3] = {contact.point[0] + d, contact.point[1] + d, contact.point[2] + d};
  decal_piece_t* piece = query.begin_box(contact.geom, lo, hi, nullptr) ? alloc_piece() : nullptr;
  if (!piece) query.reset();
  return piece;
}

bool decal_wrap_t::finish_piece(decal_piece_t* piece, const cd_contact_t& contact, bool keep) {
  if (piece->vertex_count == 0) {
    // No geom reference has been taken yet, so the entry can leave the list directly.
    pieces.remove(piece);
    return false;
  }
  piece->keep = keep;
  piece->geom = contact.geom;
  contact.geom->add_ref();
  // The radius is measured from the first vertex because draw uses that vertex as the centre of
  // its visibility sphere.
  float r2 = 0.0f;
  for (uint32_t i = 1; i < piece->vertex_count; ++i) {
    float d[3];
    for (int a = 0; a < 3; ++a) d[a] = piece->vertices[3 * i + a] - piece->vertices[a];
    r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  piece->radius = std::sqrt(r2);
  // This stops a countdown begun by expire, for instance when trimming took this decal's last
  // piece just before the new one was laid.
  life = -1.0f;
  return true;
}

bool decal_wrap_t::wrap(const cd_contact_t& contact, const decal_params_t* params, bool keep) {
  float h[3];
  if (!contact.geom || !half_extents(params, false, h)) return false;
  const float r = std::max({h[0], h[1], h[2]}), d = length3(h);
  cd_query_t query;
  decal_piece_t* piece = begin_piece(contact, d, query);
  if (!piece) return false;
  float cos_limit = -1.0f, reach2 = 1.0f;
  orvex::vec_t facing(0, 1, 0);
  if (params) {
    // The default of 180 degrees gives -1, which switches the facing test off below. A limit of 60
    // gives 0.5, so triangles whose normal has a smaller dot product with facing are skipped.
    cos_limit = std::cos(params->angle_limit * 0.017453292f);
    const float reach = std::clamp(params->reach, 0.0f, 1.0f);
    reach2 = reach * reach;
    facing = orvex::vec_t(params->facing);
    if (cos_limit > -1.0f) facing.normalize();
  }
  const float* gp = contact.geom->position;
  const float local[3] = {contact.point[0] - gp[0], contact.point[1] - gp[1], contact.point[2] - gp[2]};
  const orvex::vec_t back = -orvex::vec_t(contact.direction);
  axial_t m;
  // Type 0 projects all triangles through one frame facing against the contact's direction. Type 1
  // builds a frame for each triangle below, so the mark bends round corners.
  if (wrap_type == 0) m = projection_frame(local, back.data(), params);
  cd_item_rec_t rec{};
  // Three unclipped corners are written before clipping, so three slots must be free. With 72
  // points the loop runs at 69 used and stops at 70.
  while (piece->vertex_count + 2 < max_points) {
    rec.requests = CD_REQ_VERTICES | CD_REQ_PLANE | CD_REQ_SURFACE;
    if (!query.next(&rec, nullptr)) break;
    if (rec.kind != CD_KIND_TRIANGLE) continue;
    if (params && params->skip_list &&
        std::find(params->skip_list, params->skip_list + std::max(params->skip_count, 0), rec.surface_code) !=
            params->skip_list + std::max(params->skip_count, 0))
      continue;
    const orvex::vec_t foot = get_plane_normal_point(rec.plane, local);
    if (cos_limit > -1.0f && orvex::vec_t(rec.plane).dot(facing) < cos_limit) continue;
    // The distance runs from the contact to its foot on the triangle's plane. With reach 0.5 and a
    // largest half extent of 1, planes more than 0.5 away are skipped.
    if ((orvex::vec_t(local) - foot).length_sq() > reach2 * r * r) continue;
    if (wrap_type == 1) m = projection_frame(foot.data(), rec.plane, params);
    for (int c = 0; c < 3; ++c) std::memcpy(piece->vertices + 3 * (piece->vertex_count + c), rec.vertices[c], 12);
    add_triangle(m, h, piece, params);
  }
  query.reset();
  return finish_piece(piece, contact, keep);
}

bool decal_wrap_t::remove_pieces(int n) {
  decal_piece_t* first_kept = nullptr;
  while (n > 0 && !pieces.empty()) {
    decal_piece_t* p = pieces.first();
    // Kept pieces rotate to the end, and meeting the first of them again means the rest are all
    // kept. Asking for 3 from K1, A, K2, B releases A and B, then stops at K1 and returns false.
    if (p == first_kept) break;
    if (p->keep) {
      if (!first_kept) first_kept = p;
      pieces.move_to_end(p);
      continue;
    }
    release_piece(p);
    --n;
  }
  if (n > 0) return false;
  if (pieces.empty()) expire();
  return true;
}

void decal_wrap_t::expire() {
  decal_generic_t::expire();
  release_all_pieces();
}

void decal_wrap_t::draw() {
  gfx_cache_desc_t desc{};
  desc.type = GFX_CACHE_DECAL;
  desc.material = material_item;
  for (decal_piece_t& p : pieces) {
    if (!p.geom || !p.index_count) continue;
    const float* gp = p.geom->position;
    const float centre[3] = {p.vertices[0] + gp[0], p.vertices[1] + gp[1], p.vertices[2] + gp[2]};
    if (!gfx_sphere_visible(centre, p.radius)) continue;
    // alloc_piece made the matrix an identity, so the translation is the one part to refresh for a
    // geom that may have moved.
    matrix_set_translate(p.matrix, gp);
    desc.positions = p.vertices;
    desc.uvs = p.uvs;
    desc.colors = p.colours;
    desc.indices = p.indices;
    desc.vertex_count = p.vertex_count;
    desc.index_count = p.index_count;
    r_proto_t* proto = vxapi::gfx_cache_data(&desc);
    if (!proto) continue;
    proto->matrix = p.matrix;
    insert_proto(proto);
    // insert_proto leaves this reference with the caller, so it is dropped here on each pass.
    vxapi::gfx_free_proto(proto);
  }
}

// ---- decal_plain_t ----

const char* decal_plain_t::get_default_name() const { return "decals.plain"; }

bool decal_plain_t::wrap(const cd_contact_t& contact, const decal_params_t* params, bool keep) {
  float h[3];
  if (!contact.geom || !half_extents(params, true, h)) return false;
  const float d = length3(h);
  cd_item_rec_t hit{};
  // The contact names the item that was hit, and its plane is fetched again from the geom as the
  // reference for the others. params->depth, angle_limit, reach, skip_list and wrap_type play no
  // part in this version.
  hit.item = contact.item;
  hit.requests = CD_REQ_PLANE;
  contact.geom->get_item(&hit, 1);
  if (hit.kind != CD_KIND_TRIANGLE) return false;
  // Both planes as four components, so that the plane constant weighs as the normal does.
  vec4_normalize(hit.plane);
  cd_query_t query;
  decal_piece_t* piece = begin_piece(contact, d, query);
  if (!piece) return false;
  const float* gp = contact.geom->position;
  const float local[3] = {contact.point[0] - gp[0], contact.point[1] - gp[1], contact.point[2] - gp[2]};
  const axial_t m = projection_frame(local, hit.plane, params);
  cd_item_rec_t rec{};
  while (piece->vertex_count + 2 < max_points) {
    rec.requests = CD_REQ_VERTICES | CD_REQ_PLANE;
    if (!query.next(&rec, nullptr)) break;
    if (rec.kind != CD_KIND_TRIANGLE) continue;
    vec4_normalize(rec.plane);
    float diff = 0.0f;
    for (int i = 0; i < 4; ++i) diff += (rec.plane[i] - hit.plane[i]) * (rec.plane[i] - hit.plane[i]);
    // The difference is a squared distance between four-component units. Against (0, 1, 0, 0), a
    // parallel plane with constant 0.2 differs by about 0.04 and is taken, while one with constant
    // 1 differs by about 0.59 and is skipped.
    if (diff >= 0.1f) continue;
    for (int c = 0; c < 3; ++c) std::memcpy(piece->vertices + 3 * (piece->vertex_count + c), rec.vertices[c], 12);
    add_triangle(m, h, piece, params);
  }
  query.reset();
  return finish_piece(piece, contact, keep);
}
