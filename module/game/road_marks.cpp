/*
 * Finds the road point nearest a geom's position, and cuts road triangles into flat textured
 * meshes that are drawn until they fade out with distance. A projection keeps its frame on the
 * stack and hangs it on the probe geom as user data. Colliding the probe with the road space then
 * leads through the near callback and dCollide into the trimesh's triangle callback, which clips
 * each up-facing triangle into the mark. Drawing queues packets that point back at the mark's own
 * arrays. Released marks are kept in spare lists, within limits, and reused by later projections.
 */
#include "game/road_marks.h"

#include <cmath>
#include <cstring>

#include "base/engine_api.h"
#include "base/geom_category.h"
#include "base/world_calls.h"
#include "game/game_ctrl.h"
#include "game/space_index.h"
#include "vx/render.h"

namespace {

constexpr int max_clip_vertices = 12;  // a triangle cut by six planes has at most nine

// The mark under construction and its frame: its first two axes lie on the
// ground along the box's yaw, the third is the world's up.
struct projection_t {
  projected_mark_t* mark;
  float origin[3];
  float e1[3], e2[3];
  float half[3];  // along the frame's axes: h.x, h.z, h.y
};

// e1 and e2 are level unit vectors at right angles, so dot products give the first two coordinates
// and the third is just the height difference. to_world relies on the same property to invert
// this.
void to_frame(const projection_t& p, const float w[3], float out[3]) {
  const float d[3] = {w[0] - p.origin[0], w[1] - p.origin[1], w[2] - p.origin[2]};
  out[0] = d[0] * p.e1[0] + d[1] * p.e1[1] + d[2] * p.e1[2];
  out[1] = d[0] * p.e2[0] + d[1] * p.e2[1] + d[2] * p.e2[2];
  out[2] = d[1];
}

void to_world(const projection_t& p, const float f[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = p.origin[k] + f[0] * p.e1[k] + f[1] * p.e2[k];
  out[1] += f[2];
}

// Keeps the part of poly on the inner side of axis = value (sign +1: at
// most value, -1: at least); a vertex on the plane stays.
int clip_polygon(const float (*in)[3], int n, float (*out)[3], int axis, float value, float sign) {
  // Walks the edges in order: a kept start vertex is written first, then the crossing if the edge
  // changes side. With sign +1 and value 2, an edge from 1 to 3 writes 1 and 2, and the edge back
  // from 3 to 1 writes only the crossing at 2. The winding of the input is therefore kept.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const float* a = in[i];
    const float* b = in[(i + 1) % n];
    const bool a_in = sign * (a[axis] - value) <= 0.0f;
    const bool b_in = sign * (b[axis] - value) <= 0.0f;
    if (a_in && m < max_clip_vertices) std::memcpy(out[m++], a, sizeof(float) * 3);
    if (a_in != b_in && m < max_clip_vertices) clip_segment_at_plane(a, b, axis, value, out[m++]);
  }
  return m;
}

// Clips one road triangle against the six planes of the box and appends what is left as a triangle
// fan. The corners go in as a, c, b, and queue_mark's clockwise flag depends on that order.
void add_triangle(const projection_t& p, const float a[3], const float b[3], const float c[3]) {
  projected_mark_t& mark = *p.mark;
  // A nearly full mark takes no more triangles: with 512 vertices of room, work stops from 509 on.
  if (mark.vertex_count >= mark.capacity - 3) return;
  float poly[2][max_clip_vertices][3];
  to_frame(p, a, poly[0][0]);
  to_frame(p, c, poly[0][1]);
  to_frame(p, b, poly[0][2]);
  int n = 3, cur = 0;
  for (int axis = 0; axis < 3 && n >= 3; ++axis)
    for (float sign : {-1.0f, 1.0f}) {
      n = clip_polygon(poly[cur], n, poly[1 - cur], axis, sign * p.half[axis], sign);
      // The two buffers swap roles after each plane, so cur names the latest result, also when the
      // loop ends early.
      cur = 1 - cur;
      if (n < 3) break;
    }
  // A polygon goes in whole or not at all. The index array needs no test of its own: n vertices
  // use 3 * (n - 2) indices, and there is room for three per vertex.
  if (n < 3 || mark.vertex_count + n > mark.capacity) return;
  const int32_t base = mark.vertex_count;
  for (int k = 0; k < n; ++k) {
    const float* f = poly[cur][k];
    float* uv = mark.uvs + 2 * (base + k);
    // Maps -half..half to 0..1 across the box: with half 2, a vertex at -2 gets 0, at 0 gets 0.5
    // and at 2 gets 1.
    uv[0] = (f[0] / p.half[0] + 1.0f) * 0.5f;
    uv[1] = (f[1] / p.half[1] + 1.0f) * 0.5f;
    to_world(p, f, mark.positions + 3 * (base + k));
  }
  // A fan is enough because a triangle cut by planes stays convex. Five vertices give (0,1,2),
  // (0,2,3) and (0,3,4), each offset by base. Sixteen bits hold the indices, as the larger
  // capacity is 2048.
  for (int k = 0; k + 2 < n; ++k) {
    uint16_t* t = mark.indices + mark.index_count;
    t[0] = static_cast<uint16_t>(base), t[1] = static_cast<uint16_t>(base + k + 1),
    t[2] = static_cast<uint16_t>(base + k + 2);
    mark.index_count += 3;
  }
  mark.vertex_count += n;
}

// The owner is the mark that queue_mark passes when it allocates the packet, so the getters below
// read the mark's current arrays and counts.
const projected_mark_t& mark_of(const r_packet_t* p) { return *static_cast<const projected_mark_t*>(p->owner); }

// Built once, on the first call, and the same object from then on; queue_mark compares its drivers
// by address and needs that.
const r_packet_driver_t& decal_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "decal_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3,
                                    [](const r_packet_t* p) -> const void* { return mark_of(p).positions; }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t* p) -> const void* { return mark_of(p).uvs; }};
    // One packed colour serves the whole mark, so a fade changes a single field and leaves the
    // vertices alone.
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED,
                                 [](const r_packet_t* p) -> const void* { return &mark_of(p).colour; }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<uint32_t>(mark_of(p).vertex_count); };
    return v;
  }();
  return d;
}

const r_packet_driver_t& decals_ipd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "decals_ipd";
    v.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t* p) -> const void* { return mark_of(p).indices; }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<uint32_t>(mark_of(p).index_count); };
    return v;
  }();
  return d;
}

}  // namespace

void clip_segment_at_plane(const float a[3], const float b[3], int axis, float value, float out[3]) {
  // Starting from the lower end makes the result independent of the edge's direction. Neighbouring
  // triangles walk a shared edge opposite ways and still get the same crossing, with no crack
  // between them. For a at 4, b at 0 and value 1, lo is b and t is 0.25.
  const float* lo = a[axis] <= b[axis] ? a : b;
  const float* hi = lo == a ? b : a;
  const float span = hi[axis] - lo[axis];
  const float t = span > 0.0f ? (value - lo[axis]) / span : 0.0f;
  for (int k = 0; k < 3; ++k) out[k] = lo[k] + t * (hi[k] - lo[k]);
  // Written exactly, so that rounding in the interpolation cannot leave the vertex just off the
  // plane.
  out[axis] = value;
}

void collect_probe_triangles(dGeomID trimesh, dGeomID other, const int* indices, int count) {
  // ODE runs this callback for whatever meets the mesh; only a geom whose category is exactly the
  // probe's goes on.
  if (dGeomGetCategoryBits(other) != GEOM_PROBE) return;
  if (dGeomGetCategoryBits(trimesh) & GEOM_BRAKING) return;
  // The data is set only while project_onto_road collides the probe; outside that it is null and
  // nothing is collected.
  const auto* p = static_cast<const projection_t*>(dGeomGetData(other));
  if (!p || !p->mark) return;
  for (int i = 0; i < count; ++i) {
    dVector3 a, b, c;
    dGeomTriMeshGetTriangle(trimesh, indices[i], &a, &b, &c);
    // Facing up in plan view; vertical and downward triangles carry no mark.
    const dReal w = (b[2] - a[2]) * (c[0] - a[0]) - (c[2] - a[2]) * (b[0] - a[0]);
    // w is the y component of (b - a) x (c - a): a (0,0,0), b (0,0,1), c (1,0,0) gives 1 and is
    // kept. The negated test also drops triangles with no area in plan view and NaN.
    if (!(w > 0)) continue;
    const float fa[3] = {float(a[0]), float(a[1]), float(a[2])}, fb[3] = {float(b[0]), float(b[1]), float(b[2])},
                fc[3] = {float(c[0]), float(c[1]), float(c[2])};
    add_triangle(*p, fa, fb, fc);
  }
}

namespace {

// Turns down every triangle's contact with the probe.
int no_probe_contact(dGeomID, dGeomID, int) { return 0; }

}  // namespace

void probe_near_callback(void*, dGeomID g1, dGeomID g2) {
  // The contacts are not wanted: the trimesh's triangle-array callback sees
  // the probe, and its per-triangle callback turns the contacts down for the
  // call, so that none is worked out.
  dGeomID mesh = dGeomGetClass(g1) == dTriMeshClass ? g1 : dGeomGetClass(g2) == dTriMeshClass ? g2 : nullptr;
  dTriCallback* own = mesh ? dGeomTriMeshGetCallback(mesh) : nullptr;
  if (mesh) dGeomTriMeshSetCallback(mesh, no_probe_contact);
  dContactGeom c[5];
  dCollide(g1, g2, 5, c, sizeof(dContactGeom));
  // The mesh's own callback goes back even when it was null. Left in place, no_probe_contact would
  // suppress this mesh's contacts in later collisions too.
  if (mesh) dGeomTriMeshSetCallback(mesh, own);
}

void probe_ray_callback(void* data, dGeomID g1, dGeomID g2) {
  auto* ctrl = static_cast<game_ctrl_t*>(data);
  const uint32_t c1 = static_cast<uint32_t>(dGeomGetCategoryBits(g1));
  const uint32_t c2 = static_cast<uint32_t>(dGeomGetCategoryBits(g2));
  if ((c1 | c2) & GEOM_PROBE_SKIPPED) return;
  dContactGeom c;
  if (dCollide(g1, g2, 1, &c, sizeof(dContactGeom)) <= 0) return;
  // The road geom is the one that is not probing.
  dGeomID road = g1 == ctrl->probe_subject ? g2 : g1;
  uint32_t category = static_cast<uint32_t>(dGeomGetCategoryBits(road));
  // Only the exact value 15 is reported as 0; any other combination of bits passes unchanged, so 7
  // stays 7.
  if (category == 15) category = 0;
  const float hit[3] = {float(c.pos[0]), float(c.pos[1]), float(c.pos[2])};
  ctrl->probe_keep_nearest(hit, category, dGeomGetData(road));
}

// ---- the controller's side ----

bool game_ctrl_t::probe_road(dGeomID geom, road_probe_t* out) {
  const dReal* p = dGeomGetPosition(geom);
  probe.origin[0] = float(p[0]), probe.origin[1] = float(p[1]), probe.origin[2] = float(p[2]);
  probe_found = false;
  // Close to the largest float, so the first hit at any ordinary distance replaces it.
  probe.distance2 = 3.37e38f;
  // Must be set before the collision: the callback compares against it to tell which geom of the
  // pair is the road.
  probe_subject = geom;
  // The index answers only for rays, and only while it was read from the current road space.
  // Otherwise ODE searches the space itself.
  if (probe_index_.space() && probe_index_.space() == road_collision_world && dGeomGetClass(geom) == dRayClass)
    probe_index_.collide(this, geom, false, probe_ray_callback);
  else if (road_collision_world)
    dSpaceCollide2(geom, reinterpret_cast<dGeomID>(road_collision_world), this, probe_ray_callback);
  probe_subject = nullptr;
  // out is left untouched when nothing was hit.
  if (probe_found && out) *out = probe;
  return probe_found;
}

void game_ctrl_t::begin_road_probes() {
  // A refused read leaves the index without a space, and probe_road then falls back to ODE. The
  // index holds copies of the boxes and bits, so end_road_probes must come before the road space
  // changes.
  if (road_collision_world) probe_index_.read(road_collision_world);
}

void game_ctrl_t::end_road_probes() { probe_index_.drop(); }

void game_ctrl_t::probe_keep_nearest(const float hit[3], uint32_t category, void* data) {
  const float d[3] = {hit[0] - probe.origin[0], hit[1] - probe.origin[1], hit[2] - probe.origin[2]};
  const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Strictly nearer wins, so of squared distances 9, 4 and 4 the second is kept and the third
  // ignored. A NaN distance is refused as well.
  if (!(d2 < probe.distance2)) return;
  for (int k = 0; k < 3; ++k) probe.point[k] = hit[k];
  probe.category = category;
  probe.data = data;
  probe.distance2 = d2;
  probe_found = true;
}

// Returns null only when no record can be had. Without a probe geom or a road space the mark comes
// back empty, which the draw calls skip.
projected_mark_t* game_ctrl_t::project_onto_road(const float p[3], const float h[3], const orvex::quat_t& q,
                                                 bool large) {
  vdatalist_t<projected_mark_t>& list = large ? large_marks : small_marks;
  std::vector<projected_mark_t*>& spare = large ? spare_large_marks : spare_small_marks;
  projected_mark_t* mark = nullptr;
  if (!spare.empty()) {
    mark = spare.back();
    spare.pop_back();
  } else {
    mark = list.append();
  }
  if (!mark) return nullptr;
  const int32_t n = large ? large_mark_capacity : small_mark_capacity;
  char* arrays = static_cast<char*>(vdatalist_t<projected_mark_t>::extra(mark));
  // The arrays share one block, floats before 16-bit indices so that each is aligned. For 512
  // vertices that is 1536 floats of positions, 1024 of uvs and 1536 indices, the layout
  // mark_record_size allows for.
  mark->positions = reinterpret_cast<float*>(arrays);
  mark->uvs = mark->positions + 3 * n;
  mark->indices = reinterpret_cast<uint16_t*>(mark->uvs + 2 * n);
  mark->vertex_count = mark->index_count = 0;
  mark->colour = 0xFFFFFFFFu;
  // The capacity also tells release_decal which list the mark belongs to.
  mark->capacity = n;
  for (int k = 0; k < 3; ++k) mark->position[k] = p[k];
  if (!probe_geom || !road_collision_world) return mark;

  projection_t proj{};
  proj.mark = mark;
  for (int k = 0; k < 3; ++k) proj.origin[k] = p[k];
  // The box's heading on the ground; a box looking straight up keeps the world's.
  float fwd[3] = {0, 0, 1};
  point_rotate(fwd, q);
  fwd[1] = 0;
  const float len = std::sqrt(fwd[0] * fwd[0] + fwd[2] * fwd[2]);
  if (len > 1e-6f) {
    proj.e2[0] = fwd[0] / len, proj.e2[2] = fwd[2] / len;
  } else {
    proj.e2[2] = 1;
  }
  // e1 = up x e2.
  proj.e1[0] = proj.e2[2], proj.e1[2] = -proj.e2[0];
  // The frame's third axis is up, so the box's y half-size moves to the last place.
  proj.half[0] = h[0], proj.half[1] = h[2], proj.half[2] = h[1];

  // The box only picks candidate triangles; the clipping uses half. With h (1, 2, 3) it measures 2
  // x 10 x 6, so it reaches 5 either way along its own y while the clip keeps 2.
  dGeomBoxSetLengths(probe_geom, 2 * h[0], 5 * h[1], 2 * h[2]);
  const dQuaternion dq = {q.w, q.x, q.y, q.z};
  dGeomSetQuaternion(probe_geom, dq);
  dGeomSetPosition(probe_geom, p[0], p[1], p[2]);
  dGeomSetData(probe_geom, &proj);
  prepare_segments_around(probe_geom);
  dSpaceCollide2(probe_geom, reinterpret_cast<dGeomID>(road_collision_world), this, probe_near_callback);
  // proj dies with this call, so the geom must not keep its address.
  dGeomSetData(probe_geom, nullptr);
  return mark;
}

namespace {

bool mark_in_reach(const projected_mark_t* mark, const float camera[3], float far2, float* d2) {
  // d2 stays unset here, so callers must return on false before reading it.
  if (!mark || mark->vertex_count == 0) return false;
  const float d[3] = {mark->position[0] - camera[0], mark->position[1] - camera[1], mark->position[2] - camera[2]};
  *d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  return !(*d2 > far2);
}

// Opaque grey: 0.5 becomes 127 and 0xFF7F7F7F. Only the low eight bits are kept, so v must lie in
// 0 to 1.
uint32_t grey(float v) { return (static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 255u) * 0x010101u + 0xFF000000u; }

}  // namespace

void game_ctrl_t::draw_decal_tinted(projected_mark_t* mark, c_item_t* material, const uint32_t* colour) {
  float d2;
  if (!mark_in_reach(mark, decal_camera, decal_far2, &d2)) return;
  if (d2 > decal_near2) {
    // The fade is linear in squared distance and reaches 0 at decal_far2. With decal_far2 200,
    // decal_fade 0.01 and d2 150, a is 127: a tint 0x112233 becomes 0x7F112233, and no tint gives
    // 0xFF7F7F7F.
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>((decal_far2 - d2) * decal_fade * 255.0f));
    mark->colour = colour ? (a << 24) | (*colour & 0xFFFFFFu) : (a & 255u) * 0x010101u + 0xFF000000u;
  } else if (colour) {
    mark->colour = *colour;
  }
  queue_mark(mark, material);
}

void game_ctrl_t::draw_decal_faded(projected_mark_t* mark, c_item_t* material, float factor) {
  float d2;
  if (!mark_in_reach(mark, decal_camera, decal_far2, &d2)) return;
  // Nearer than the fade range the factor alone sets the grey; beyond it the factor scales the
  // distance fade.
  const float v = d2 > decal_near2 ? (decal_far2 - d2) * decal_fade * factor : factor;
  mark->colour = grey(v);
  queue_mark(mark, material);
}

// The colour must be set before this call, as the vertex packet points at the mark's own field.
void game_ctrl_t::queue_mark(projected_mark_t* mark, c_item_t* material) {
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return;
  // Every triangle is stored a, c, b of an up-facing road triangle: seen from
  // above it winds clockwise, and the passes cull the other side.
  proto->flags |= GFX_PROTO_CLOCKWISE;
  proto->flags2 = 0;
  proto->draw = GFX_DRAW_TRIANGLES;
  for (const r_packet_driver_t* d : {&decal_vpd_vertex(), &decals_ipd()}) {
    r_packet_t* packet = vxapi::gfx_alloc_packet(d, mark, 0);
    if (!packet) continue;
    if (d == &decals_ipd())
      proto->set_ipacket(packet);
    else
      proto->set_vpacket(0, packet);
    vxapi::gfx_free_packet(packet);
  }
  proto->set_material(material);
  world_queue_proto(this, proto);
  vxapi::gfx_free_proto(proto);
}

void game_ctrl_t::release_decal(projected_mark_t* mark) {
  if (!mark) return;
  const bool large = mark->capacity != small_mark_capacity;
  std::vector<projected_mark_t*>& spare = large ? spare_large_marks : spare_small_marks;
  if (spare.size() < (large ? max_spare_large_marks : max_spare_small_marks)) {
    // Zero counts make mark_in_reach refuse a mark that waits among the spares.
    mark->vertex_count = mark->index_count = 0;
    spare.push_back(mark);
    return;
  }
  (large ? large_marks : small_marks).remove(mark);
}

// Spare marks stay in their list, so they are subtracted: 10 records with 3 spare are 7 live.
int game_ctrl_t::live_marks(bool large) const {
  return large ? large_marks.count() - static_cast<int>(spare_large_marks.size())
               : small_marks.count() - static_cast<int>(spare_small_marks.size());
}
