/*
 * Manages one edge's built geometry: handing it to the renderer, showing and hiding its instances,
 * moving its collision in and out of the physics space, and giving everything back. The packet
 * drivers turn a packet's owner and index into pointers to the segment's arrays, so geometry is
 * read in place and must outlive the reading. draw picks what to queue by the segment's kind, not
 * the edge's type. release is the shared teardown: collision goes first, then render objects, then
 * instances, and the geometry block last, because the earlier steps still walk arrays inside it.
 */
#include "road/segments/segment.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "base/debug_lines.h"
#include "base/draw_switches.h"
#include "base/item_lock.h"
#include "base/ode_space.h"
#include "base/text_util.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment_local.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

int live_segments = 0;

// Indexed by entry, then by the odd flag, then four u,v pairs. The u runs to 1, 2 or 4 so the
// texture repeats that often across the quad, and the odd row has v flipped.
const float transition_uv_tables[3][2][8] = {
    {{0, 1, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 1}},
    {{0, 1, 2, 1, 0, 0, 2, 0}, {0, 0, 2, 0, 0, 1, 2, 1}},
    {{0, 1, 4, 1, 0, 0, 4, 0}, {0, 0, 4, 0, 0, 1, 4, 1}},
};
const uint16_t arrow_indices[24] = {0, 1, 2, 2, 3, 1, 4, 5, 6, 6, 7, 5, 8, 9, 10, 10, 11, 9, 12, 13, 14, 14, 15, 13};

// The cast is unchecked: a packet using one of these drivers must have been allocated with a
// segment_t as its owner.
const segment_t& owner(const r_packet_t* p) { return *static_cast<const segment_t*>(p->owner); }

template <auto member>
const void* part_array(const r_packet_t* p) {
  const segment_t& s = owner(p);
  // The template argument picks the array. An index equal to part_count gives null, so the extra
  // position pointers after the last part cannot be reached through a packet.
  return s.*member && p->index >= 0 && p->index < s.part_count ? (s.*member)[p->index] : nullptr;
}
uint32_t part_vertex_count(const r_packet_t* p) {
  const segment_t& s = owner(p);
  return s.part_vertex_counts && p->index >= 0 && p->index < s.part_count
             ? static_cast<uint32_t>(s.part_vertex_counts[p->index])
             : 0;
}

r_packet_driver_t vertex_driver(bool uv, bool colour) {
  r_packet_driver_t d{};
  d.name = "segment_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, &part_array<&segment_t::part_positions>};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, &part_array<&segment_t::part_normals>};
  if (colour) d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, &part_array<&segment_t::part_colours>};
  if (uv) d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, &part_array<&segment_t::part_uvs>};
  d.count = &part_vertex_count;
  return d;
}

// Looks at the first character alone: "0.5" is off too, and an empty value is on.
bool off(const cvar_t& v) { return cvar_string_value(&v)[0] == '0'; }

}  // namespace

const r_packet_driver_t segment_vpd_plain = vertex_driver(false, false);
const r_packet_driver_t segment_vpd_textured = vertex_driver(true, false);
const r_packet_driver_t segment_vpd_coloured = vertex_driver(false, true);
const r_packet_driver_t segment_vpd_textured_coloured = vertex_driver(true, true);

const r_packet_driver_t segment_vpd_arrows = [] {
  r_packet_driver_t d{};
  d.name = "segment_vpd_arrows";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3,
                                  [](const r_packet_t* p) -> const void* { return owner(p).arrow_positions; }};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3,
                                [](const r_packet_t* p) -> const void* { return owner(p).arrow_normals; }};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2,
                                   [](const r_packet_t* p) -> const void* { return owner(p).arrow_uvs; }};
  d.count = [](const r_packet_t* p) { return static_cast<uint32_t>(owner(p).arrow_vertex_count); };
  return d;
}();

// The packet index carries two choices: index / 2 picks the uv table and the low bit picks the end
// of part 3. Index 3 means table 1, with u up to 2, at the start of the part.
const r_packet_driver_t segment_vpd_transition = [] {
  r_packet_driver_t d{};
  d.name = "segment_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {
      GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* { return owner(p).transition_positions(p->index); }};
  d.places[GFX_FIBRE_NORMAL] = {
      GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* { return owner(p).transition_normals(p->index); }};
  d.places[GFX_FIBRE_TEXCOORD0] = {
      GFX_FMT_FLOAT2, [](const r_packet_t* p) -> const void* { return owner(p).transition_uvs(p->index); }};
  d.places[GFX_FIBRE_TEXCOORD0 + 1] = {GFX_FMT_FLOAT2, [](const r_packet_t* p) -> const void* {
                                         return segment_t::transition_quad_uvs(p->index / 2, (p->index & 1) != 0);
                                       }};
  d.count = [](const r_packet_t*) { return 4u; };
  return d;
}();

const r_packet_driver_t segment_ipd = [] {
  r_packet_driver_t d{};
  d.name = "segment_ipd";
  d.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t* p) -> const void* {
                   const segment_t& s = owner(p);
                   return s.piece_indices && p->index >= 0 ? s.piece_indices[p->index] : nullptr;
                 }};
  d.count = [](const r_packet_t* p) {
    const segment_t& s = owner(p);
    return s.piece_index_counts && p->index >= 0 ? static_cast<uint32_t>(s.piece_index_counts[p->index]) : 0u;
  };
  return d;
}();

const r_packet_driver_t segment_ipd_arrows = [] {
  r_packet_driver_t d{};
  d.name = "segment_ipd_arrows";
  d.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t*) -> const void* { return segment_t::arrow_quad_indices(); }};
  d.count = [](const r_packet_t* p) { return static_cast<uint32_t>(owner(p).arrow_index_count); };
  return d;
}();

const float segment_random_table[64] = {
    0.781579f, 0.391697f, 0.819287f, 0.588013f, 0.937586f, 0.231174f, 0.473923f, 0.609246f, 0.259574f, 0.578196f,
    0.878901f, 0.710041f, 0.039723f, 0.218771f, 0.388132f, 0.997392f, 0.10108f,  0.099401f, 0.590092f, 0.99805f,
    0.649406f, 0.956712f, 0.381902f, 0.8437f,   0.23614f,  0.724859f, 0.48784f,  0.567265f, 0.499143f, 0.387381f,
    0.088977f, 0.176976f, 0.34788f,  0.940165f, 0.230581f, 0.17489f,  0.259717f, 0.13218f,  0.673968f, 0.186521f,
    0.353995f, 0.65067f,  0.859468f, 0.368248f, 0.910551f, 0.417445f, 0.647162f, 0.259166f, 0.999343f, 0.662959f,
    0.502072f, 0.744049f, 0.88786f,  0.444823f, 0.790452f, 0.794089f, 0.892976f, 0.277442f, 0.853867f, 0.652085f,
    0.343907f, 0.539416f, 0.527706f, 0.128737f};

// ---- helpers shared by the segment files ----

ctrl_pin_t::ctrl_pin_t(base_ctrl_t* ctrl) : item_(ctrl ? ctrl->get_item() : nullptr) {
  // A failed acquire clears the pointer, so the destructor releases only what was really acquired.
  // A null controller gives a pin that does nothing.
  if (item_ && !citem_acquire(item_)) item_ = nullptr;
}
ctrl_pin_t::~ctrl_pin_t() {
  if (item_) citem_release(item_);
}

int32_t edge_index_of(const base_ctrl_t* ctrl, const edge_t* edge) {
  if (!ctrl || !edge) return -1;
  const edge_t* first = ctrl->map.edge_array.data();
  // Works by pointer distance, so the edge must be an element of this array. An edge at or past
  // the count gives -1.
  const ptrdiff_t i = first ? edge - first : -1;
  return i >= 0 && i < ctrl->map.edge_array.count() ? static_cast<int32_t>(i) : -1;
}

// The server is bound as a reference, so the controller and its resource server must both exist
// before a build starts.
edge_build_t::edge_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e, bool no_edge)
    : s(s), ctrl(ctrl), e(e), no_edge(no_edge), rs(*ctrl->resource_server), index(edge_index_of(ctrl, e)) {}

node_t* slot_node_of(base_ctrl_t* ctrl, int32_t node, bool no_edge) {
  if (!ctrl) return nullptr;
  auto& nodes = ctrl->map.node_array;
  // A build without an edge may name node -1, the record just before the array's first, provided
  // the array has storage. In other builds -1 gives null, as does an index at or past the count.
  if (node == -1 && no_edge) return nodes.data() ? &nodes[-1] : nullptr;
  return node >= 0 && node < nodes.count() ? &nodes[node] : nullptr;
}

// Takes the pointer by reference and clears it, so dropping the same one twice is harmless.
void drop_packet(r_packet_t*& p) {
  if (p) vxapi::gfx_free_packet(p);
  p = nullptr;
}
void drop_proto(r_proto_t*& p) {
  if (p) vxapi::gfx_free_proto(p);
  p = nullptr;
}

// ---- the record ----

segment_t::segment_t() { ++live_segments; }

segment_t::~segment_t() {
  // A cache slot that still holds geometry gives it back without a controller.
  release(nullptr);
  --live_segments;
}

int segment_t::live_count() { return live_segments; }

// Used in two steps. With a null buffer it only measures: the size comes back and the members stay
// as they are. With a buffer of that size and the same counts it sets them. extra adds entries to
// the positions alone: 15 parts and 1 extra give 16 position pointers but 15 of each other kind.
size_t segment_t::carve_part_arrays(void* buffer, int32_t parts, int32_t extra) {
  block_carver_t c{static_cast<char*>(buffer)};
  const size_t n = static_cast<size_t>(parts > 0 ? parts : 0);
  const size_t e = static_cast<size_t>(extra > 0 ? extra : 0);
  float** positions = c.take<float*>(n + e);
  float** normals = c.take<float*>(n);
  float** uvs = c.take<float*>(n);
  r_packet_t** packets = c.take<r_packet_t*>(n);
  r_proto_t** protos = c.take<r_proto_t*>(n);
  uint32_t** colours = c.take<uint32_t*>(n);
  int32_t* counts = c.take<int32_t>(n);
  if (buffer) {
    part_count = static_cast<int32_t>(n);
    part_vertex_counts = counts;
    part_positions = positions;
    part_normals = normals;
    part_uvs = uvs;
    part_packets = packets;
    part_protos = protos;
    part_colours = colours;
    // Zeroed so that a part the generator never fills reads as null, which the draw and release
    // loops test for.
    std::memset(buffer, 0, c.offset);
  }
  return c.offset;
}

bool segment_t::alloc_arrow_arrays() {
  if (arrow_positions) return true;
  const size_t floats = arrow_block_vertices * (3 + 3 + 2);
  auto* block = static_cast<float*>(vxapi::mem_sys_alloc(floats * sizeof(float)));
  if (!block) return false;
  std::memset(block, 0, floats * sizeof(float));
  // One block serves three arrays: for 16 vertices it has 128 floats, with normals from 48 and uvs
  // from 96. Only arrow_positions may be freed; the other two point inside it.
  arrow_positions = block;
  arrow_normals = block + arrow_block_vertices * 3;
  arrow_uvs = block + arrow_block_vertices * 6;
  return true;
}

const float* segment_t::transition_quad_uvs(int entry, bool odd) {
  if (entry < 0 || entry > 2) entry = 0;
  return transition_uv_tables[entry][odd ? 1 : 0];
}

const uint16_t* segment_t::arrow_quad_indices() { return arrow_indices; }

namespace {

// The road generator lays parts 2, 3 and 4 one after another: an odd quad
// starts two vertices before part 3, an even one two before its end.
template <class T>
const T* around_part3(const segment_t& s, T* const* arrays, int index, int width) {
  // For a part 3 of 40 vertices, an even index starts at vertex 38 and runs two vertices into part
  // 4. An odd index starts two vertices back in part 2. The four vertices read there depend on the
  // parts being adjacent, hence the demand for five parts. width is the floats per vertex.
  if (!arrays || s.part_count < 5 || !arrays[3] || !s.part_vertex_counts) return nullptr;
  const int32_t start = (index & 1) ? -2 : s.part_vertex_counts[3] - 2;
  return arrays[3] + start * width;
}

}  // namespace

const float* segment_t::transition_positions(int index) const { return around_part3(*this, part_positions, index, 3); }
const float* segment_t::transition_normals(int index) const { return around_part3(*this, part_normals, index, 3); }
const float* segment_t::transition_uvs(int index) const { return around_part3(*this, part_uvs, index, 2); }

// ---- release ----

void segment_t::release_instances(base_ctrl_t* ctrl, edge_t& e) {
  resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  const int32_t index = edge;
  if (ctrl) {
    // The controller hears of the release while the signs, lights and objects are still in place.
    if (kind == SEGMENT_ROAD) ctrl->on_road_segment_released(&e, index);
    if (kind == SEGMENT_PREFAB) ctrl->on_prefab_segment_released(&e, index);
  }
  for (int32_t i = 0; i < sign_count && signs; ++i) {
    // Physics goes before the instance it belongs to returns to its pool.
    if (ctrl) ctrl->destroy_sign_physics(signs[i]);
    if (rs) rs->release_sign(signs[i]);
  }
  sign_count = 0;
  signs = nullptr;
  for (int32_t i = 0; i < traffic_light_count && traffic_lights; ++i) {
    if (ctrl) ctrl->destroy_traffic_light_physics(traffic_lights[i]);
    if (rs) rs->release_traffic_light(traffic_lights[i]);
  }
  traffic_light_count = 0;
  traffic_lights = nullptr;
  // By the segment's kind: the editor may have changed the edge's type since
  // the build, and the instances belong to the pools the build took them from.
  for (int32_t i = 0; i < object_count && objects && rs; ++i) {
    if (kind == SEGMENT_PREFAB)
      rs->release_target(objects[i]);
    else if (kind == SEGMENT_MODEL)
      rs->release_flare(objects[i]);
    else
      rs->release_road_model(ctrl, objects[i]);
  }
  object_count = 0;
  objects = nullptr;
  for (sprite_instance_t* sp : sprites)
    if (rs) rs->release_sprite(sp);
  sprites.remove_all();
}

void segment_t::release_render() {
  // For kinds other than prefab, parts 8 and 9 keep their index packets after those of the pieces:
  // with 12 pieces, in entries 12 and 13. Their protos tell whether the packets exist, so this
  // must run before the loop below clears the protos.
  if (kind != SEGMENT_PREFAB && piece_index_packets && part_protos && part_count > 9) {
    if (part_protos[8]) drop_packet(piece_index_packets[piece_count]);
    if (part_protos[9]) drop_packet(piece_index_packets[piece_count + 1]);
  }
  for (int32_t i = 0; i < part_count; ++i) {
    if (part_protos) drop_proto(part_protos[i]);
    if (part_packets) drop_packet(part_packets[i]);
  }
  if (piece_index_packets)
    for (int32_t i = 0; i < piece_count; ++i) {
      if (piece_protos) drop_proto(piece_protos[i]);
      drop_packet(piece_index_packets[i]);
      if (piece_materials && piece_materials[i]) {
        vxapi::ci_dec_refs(piece_materials[i]);
        piece_materials[i] = nullptr;
      }
    }
  piece_protos = nullptr;
  piece_materials = nullptr;
  part_packets = nullptr;
  part_protos = nullptr;
  piece_index_packets = nullptr;
  // The counts are cleared last, since the loops above are bounded by them.
  piece_count = 0;
  gen_count = 0;
}

void segment_t::release(base_ctrl_t* ctrl) {
  ctrl_pin_t pin(ctrl);
  for (int32_t& w : gen_words) w = 0;
  railing_collision_indices[0] = railing_collision_indices[1] = nullptr;
  for (c_item_t*& m : materials) {
    if (m) vxapi::ci_dec_refs(m);
    m = nullptr;
  }
  // ODE's mesh data keeps pointers to the arrays it was built from, so the meshes go before any
  // block is freed.
  destroy_collision(ctrl);
  if (sound) vxapi::snd_delete(sound);
  sound = nullptr;
  // The arrow block is an allocation of its own: a generator that stopped
  // before its geometry may have made it.
  if (arrow_positions) vxapi::mem_sys_free(arrow_positions);
  arrow_positions = arrow_normals = arrow_uvs = nullptr;
  arrow_vertex_count = arrow_index_count = 0;
  // What comes before this can exist without geometry, as when a generator stopped early. What
  // follows depends on the block. On this early return edge and the visible flag keep their
  // values.
  if (!geometry) return;
  release_render();
  // Needs the edge number, and arrays that may lie in the block, so it comes before both are given
  // up.
  if (edge != -1 && ctrl && edge < ctrl->map.edge_array.count()) release_instances(ctrl, ctrl->map.edge_array[edge]);
  vxapi::mem_sys_free(geometry);
  geometry = nullptr;
  part_count = 0;
  part_vertex_counts = nullptr;
  part_positions = part_normals = part_uvs = nullptr;
  part_colours = nullptr;
  piece_centres = nullptr;
  piece_radii = nullptr;
  piece_index_counts = nullptr;
  piece_indices = nullptr;
  for (float& c : centre) c = 0;
  last_use = 0;
  edge = -1;
  flags &= static_cast<uint8_t>(~SEGMENT_VISIBLE);
}

void segment_t::detach(base_ctrl_t* ctrl) {
  release(ctrl);
  // release returns early when there is no geometry and then leaves the edge number set, so it is
  // cleared here for that case.
  edge = -1;
}

void segment_t::set_visible(base_ctrl_t* ctrl, bool visible) {
  ctrl_pin_t pin(ctrl);
  // The flag is recorded even for a segment without an edge; the instances are touched only when
  // there is one.
  flags = static_cast<uint8_t>(visible ? flags | SEGMENT_VISIBLE : flags & ~SEGMENT_VISIBLE);
  if (edge == -1) return;
  auto set_bit = [&](uint8_t& f) { f = static_cast<uint8_t>(visible ? f | INSTANCE_VISIBLE : f & ~INSTANCE_VISIBLE); };
  for (int32_t i = 0; i < sign_count && signs; ++i) set_bit(signs[i]->flags);
  for (int32_t i = 0; i < traffic_light_count && traffic_lights; ++i) set_bit(traffic_lights[i]->flags);
  // A model edge's flare keeps its own visibility.
  if (kind != SEGMENT_MODEL)
    for (int32_t i = 0; i < object_count && objects; ++i) objects[i]->visible = visible ? 1 : 0;
  if (resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr)
    for (sprite_instance_t* sp : sprites) rs->set_sprite_active(sp, visible ? 1 : 0);
}

// ---- collision ----

void segment_t::add_collision(base_ctrl_t* ctrl, uint64_t time) {
  // The flag keeps the geoms from being added twice. A repeated call only renews last_use, which
  // puts off their removal.
  if (!(flags & SEGMENT_IN_SPACE)) {
    ctrl_pin_t pin(ctrl);
    dSpaceID space = ctrl ? ctrl->road_collision_world : nullptr;
    if (space)
      for (dxGeom* g : geoms) space_add(space, g);
    flags |= SEGMENT_IN_SPACE;
  }
  last_use = time;
}

void segment_t::remove_collision(base_ctrl_t* ctrl, uint64_t now) {
  // The geoms stay until the hold has fully passed: with a hold of 100 and a last use at 500, time
  // 600 keeps them and 601 takes them out. Written as a sum because now - last_use would wrap for
  // an unsigned time earlier than the last use.
  if (!(flags & SEGMENT_IN_SPACE) || !(now > last_use + collision_hold)) return;
  ctrl_pin_t pin(ctrl);
  dSpaceID space = ctrl ? ctrl->road_collision_world : nullptr;
  if (space)
    for (dxGeom* g : geoms)
      if (dSpaceQuery(space, g)) dSpaceRemove(space, g);
  flags &= static_cast<uint8_t>(~SEGMENT_IN_SPACE);
  last_use = 0;
}

void segment_t::destroy_collision(base_ctrl_t* ctrl) {
  dSpaceID space = ctrl ? ctrl->road_collision_world : nullptr;
  // The meshes go before the data they read.
  for (dxGeom* g : geoms) {
    // The query comes first because a geom may not be in the space, and ODE expects dSpaceRemove
    // to be given a member.
    if (space && dSpaceQuery(space, g)) dSpaceRemove(space, g);
    dGeomDestroy(g);
  }
  geoms.remove_all();
  for (dxTriMeshData* d : trimesh_data) dGeomTriMeshDataDestroy(d);
  trimesh_data.remove_all();
  // Freed after the mesh data, which may still point at these indices.
  if (collision_indices) vxapi::mem_sys_free(collision_indices);
  collision_indices = nullptr;
  flags &= static_cast<uint8_t>(~(SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE));
}

// ---- draw ----

void segment_t::queue_transition(const segment_draw_t& to, int index) {
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return;
  r_packet_t* packet = vxapi::gfx_alloc_packet(&segment_vpd_transition, this, index);
  proto->flags |= GFX_PROTO_CLOCKWISE;  // laid as the carriageway it covers
  proto->flags2 = 0;
  proto->set_vpacket(0, packet);
  proto->set_material(materials[3]);
  // Four vertices drawn as a strip make the two triangles, so no index packet is needed.
  proto->draw = GFX_DRAW_TRIANGLE_STRIP;
  to.queue(to.context, proto);
  // Both handles are given up as soon as the queue call returns; a callback that uses the proto
  // later needs its own reference.
  drop_packet(packet);
  drop_proto(proto);
}

void segment_t::queue_arrows(const segment_draw_t& to) {
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return;
  r_packet_t* vertices = vxapi::gfx_alloc_packet(&segment_vpd_arrows, this, 0);
  r_packet_t* indices = vxapi::gfx_alloc_packet(&segment_ipd_arrows, this, 0);
  proto->flags2 = 0;
  proto->set_vpacket(0, vertices);
  proto->set_ipacket(indices);
  proto->set_material(published_arrow_material);
  proto->draw = GFX_DRAW_TRIANGLES;
  to.queue(to.context, proto);
  drop_packet(vertices);
  drop_packet(indices);
  drop_proto(proto);
}

bool colbox_asked() {
  const cvar_t* colbox = vxapi::cvar_get("g_colbox");
  // A missing variable means no boxes, and so does a value that does not begin with 1.
  return colbox && cvar_string_value(colbox)[0] == '1';
}

void segment_t::draw(const segment_draw_t& to) {
  if (off(g_draw_segment) || !to.queue) return;
  // release_render clears part_protos, so a released segment that is still drawn ends here with a
  // message.
  if (!part_protos) {
    road_error("Empty segment ! (edge %d)", edge);
    return;
  }
  auto queue = [&](r_proto_t* p) {
    if (p) to.queue(to.context, p);
  };
  auto sphere_visible = [&](int32_t i) {
    return piece_centres && piece_radii && gfx_sphere_visible(piece_centres[i], piece_radii[i]);
  };
  switch (kind) {
    case SEGMENT_ROAD:
      if (off(g_draw_segment_road)) break;
      // Only the first 11 parts are queued as parts. Later ones are not drawn by themselves; the
      // pieces are queued separately below, and those without indices are skipped.
      for (int32_t i = 0; i < 11 && i < part_count; ++i) queue(part_protos[i]);
      for (int32_t i = 0; i < piece_count && piece_protos; ++i)
        if (piece_index_counts && piece_index_counts[i] != 0) queue(piece_protos[i]);
      if (materials[3]) {
        // The road generator keeps the repeat code (0, 2 or 4) in the item's word.
        const int repeat = static_cast<int>(materials[3]->user_word);
        // repeat is even, so adding 1 keeps the uv table and selects the quad at the start of part
        // 3. A repeat of 2 queues index 3, then index 2 for the far end if part 7 has a proto.
        queue_transition(to, repeat + 1);
        if (part_count > 7 && part_protos[7]) queue_transition(to, repeat);
      }
      if (arrow_positions) queue_arrows(to);
      break;
    case SEGMENT_TERRAIN:
      if (off(g_draw_segment_terrain)) break;
      if (part_count > 8) queue(part_protos[8]);
      for (int32_t i = 0; i < piece_count && piece_protos; ++i) queue(piece_protos[i]);
      break;
    case SEGMENT_PREFAB:
      if (off(g_draw_segment_prefab)) break;
      // A prefab's piece i and part i share an index, so the piece's sphere decides whether the
      // part is drawn. The loop stops at the smaller count.
      for (int32_t i = 0; i < piece_count && i < part_count; ++i)
        if (part_protos[i] && sphere_visible(i)) queue(part_protos[i]);
      break;
    default:
      if (off(g_draw_segment_other)) break;
      for (int32_t i = 0; i < piece_count && piece_protos; ++i)
        if (piece_protos[i] && sphere_visible(i)) queue(piece_protos[i]);
      break;
  }
  // A negative colbox leaves the choice to the console variable; 1 draws the boxes and 0 does not,
  // whatever the variable says.
  if (to.colbox >= 0 ? to.colbox == 1 : colbox_asked()) draw_collision_boxes(to);
}

void segment_t::draw_collision_boxes(const segment_draw_t& to) {
  auto line = to.line ? to.line : &debug_line_add;
  float viewer[3] = {0, 0, 0};
  if (to.ctrl) {
    ctrl_pin_t pin(to.ctrl);
    to.ctrl->get_viewer_position(viewer);
  }
  auto near = [&](const float p[3]) {
    const float dx = p[0] - viewer[0], dy = p[1] - viewer[1], dz = p[2] - viewer[2];
    // Compared squared to avoid a root: 2.5e7 is 5000 squared. Without a controller the distance
    // is measured from the origin.
    return dx * dx + dy * dy + dz * dz <= 2.5e7f;
  };
  for (dxGeom* g : geoms) {
    const int cls = dGeomGetClass(g);
    if (cls == dBoxClass) {
      const dReal* pos = dGeomGetPosition(g);
      const float c[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]), static_cast<float>(pos[2])};
      if (!near(c)) continue;
      dQuaternion q;
      dGeomGetQuaternion(g, q);
      dVector3 len;
      dGeomBoxGetLengths(g, len);
      // ODE gives the quaternion as w, x, y, z, and it is passed on in that order.
      const orvex::quat_t r(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                            static_cast<float>(q[3]));
      float corner[8][3];
      for (int k = 0; k < 8; ++k) {
        // Bit 0 of the corner number picks the x side, bit 1 the z side and bit 2 the y side.
        // Corner 5 is +x, +y, -z, so corners 0 to 3 form the bottom face.
        const orvex::vec_t local((k & 1 ? 0.5f : -0.5f) * static_cast<float>(len[0]),
                                 (k & 4 ? 0.5f : -0.5f) * static_cast<float>(len[1]),
                                 (k & 2 ? 0.5f : -0.5f) * static_cast<float>(len[2]));
        const orvex::vec_t w = r.rotate(local) + orvex::vec_t(c);
        w.store(corner[k]);
      }
      // Bottom face, up, round the top face: one polyline; three edges left over.
      const int path[10] = {0, 1, 3, 2, 0, 4, 5, 7, 6, 4};
      // Ten path entries give nine lines; with the three below that makes the box's twelve edges.
      for (int k = 0; k + 1 < 10; ++k) line(corner[path[k]], corner[path[k + 1]], 0xFFFFFF00u);
      line(corner[1], corner[5], 0xFFFFFF00u);
      line(corner[3], corner[7], 0xFFFFFF00u);
      line(corner[2], corner[6], 0xFFFFFF00u);
    } else if (cls == dTriMeshClass && dGeomIsEnabled(g)) {
      // A disabled mesh is not drawn, unlike a box, which is drawn whatever its state.
      const int n = dGeomTriMeshGetTriangleCount(g);
      for (int t = 0; t < n; ++t) {
        dVector3 v[3];
        dGeomTriMeshGetTriangle(g, t, &v[0], &v[1], &v[2]);
        orvex::vec_t p[3];
        for (int k = 0; k < 3; ++k)
          p[k] = orvex::vec_t(static_cast<float>(v[k][0]), static_cast<float>(v[k][1]), static_cast<float>(v[k][2]));
        const orvex::vec_t mid = (p[0] + p[1] + p[2]) / 3.0f;
        if (!near(mid.data())) continue;
        for (int k = 0; k < 3; ++k) line(p[k].data(), p[(k + 1) % 3].data(), 0xFF0000FFu);
        // A line of 100 units along the normal shows which way the triangle faces; swapping two
        // corners would turn it round.
        const orvex::vec_t tip = mid + (p[1] - p[0]).cross(p[2] - p[1]).normalized() * 100.0f;
        line(mid.data(), tip.data(), 0xFF0000FFu);
      }
    }
  }
}

// ---- bounds, stamps, looks ----

bool segment_t::compute_edge_bounds(base_ctrl_t* ctrl, edge_t* e) {
  if (!e) return false;
  if (ctrl) ctrl->edges_changed();
  bounds5_reset(e->bounds);
  bool found = false;
  auto extend = [&](int32_t part) {
    // A part counts only if it has a vertex packet, so parts the generator left out do not affect
    // the bounds.
    if (part >= part_count || !part_packets || !part_packets[part] || !part_positions[part]) return;
    for (int32_t v = 0; v < part_vertex_counts[part]; ++v) {
      bounds5_extend(e->bounds, part_positions[part] + v * 3);
      found = true;
    }
  };
  if (kind == SEGMENT_PREFAB) {
    for (int32_t i = 0; i < part_count; ++i) extend(i);
  } else {
    // Outside prefabs these four parts stand for the whole segment. Kinds with fewer parts are
    // handled by the range check in extend.
    for (int32_t i : {3, 0, 1, 13}) extend(i);
  }
  auto widen = [&](float by) {
    for (int a = 0; a < 5; ++a) {
      e->bounds.min[a] -= by;
      e->bounds.max[a] += by;
    }
  };
  if (found) {
    // The margin gives even a flat segment some depth: an axis running from 10 to 10 becomes -40
    // to 60.
    widen(50.0f);
    return true;
  }
  ctrl_pin_t pin(ctrl);
  // With nothing to measure, the bounds become a huge box around the edge's first node. The edge
  // still has usable bounds, and the false result tells the caller that they are not measured.
  if (ctrl) bounds5_extend(e->bounds, ctrl->map.node_array[e->nodes[0]].position);
  widen(500000.0f);
  road_error("Empty edge : %d", edge_index_of(ctrl, e));
  return false;
}

// Numbers the terrain layers first, then gives each accepted stamp two consecutive parts, and
// returns how many parts were assigned. With two layers and two good stamps, the stamps start at
// parts 2 and 4 and the result is 6.
int32_t segment_t::assign_stamp_parts(const resource_server_t& rs, const edge_t& e, const stamp_t* stamps) {
  side_layer_parts[0] = side_layer_parts[1] = 0;
  int32_t n = 0;
  const side_block_t& right = e.road.right;
  const side_block_t& left = e.road.left;
  if (side_quads(right) != 0) {
    n = 1;
    // A second layer is needed only on a road whose two sides both have quads but differ in
    // material. Otherwise both sides stay on layer 0.
    if (kind == SEGMENT_ROAD && left.terrain_material != right.terrain_material && side_quads(left) != 0) {
      side_layer_parts[1] = 1;
      n = 2;
    }
  } else if (side_quads(left) != 0) {
    n = 1;
  }
  // Without stamps, stamp_defs and stamp_parts keep their earlier contents.
  if (!stamps) return n;
  for (int k = 0; k < segment_stamps; ++k) {
    const int32_t d = stamps[k].stamp_def;
    auto on_grid = [](int32_t cell) { return cell >= -map_stamp_cell_limit && cell <= map_stamp_cell_limit; };
    if (d < 0 || d >= rs.count(RS_STAMPS) || !rs.stamps || !on_grid(stamps[k].cell_x) || !on_grid(stamps[k].cell_z)) {
      // A stamp the table lacks, or off any grid, is no stamp.
      stamp_defs[k] = nullptr;
      // A refused stamp takes no parts, so the next good one gets the numbers it would have had.
      stamp_parts[k] = -1;
      continue;
    }
    stamp_defs[k] = &rs.stamps[d];
    stamp_parts[k] = n;
    n += 2;
  }
  return n;
}

road_look_dims_t road_look_dimensions(const resource_server_t& rs, int32_t look) {
  road_look_dims_t d{};
  // An unknown look gives zero sizes and false flags, not an error.
  if (!rs.road_looks || look < 0 || look >= rs.count(RS_ROAD_LOOKS)) return d;
  const road_look_t& l = rs.road_looks[look];
  for (int k = 0; k < 3; ++k) d.dims[k] = l.dims[k];
  // The third and fourth sizes together: 300 and 50 give 350, while dims[2] still holds 300.
  d.outer = l.dims[2] + l.dims[3];
  d.wide = (l.flags & ROAD_LOOK_WIDE) != 0;
  d.divided = (l.flags & ROAD_LOOK_DIVIDED) != 0;
  return d;
}

float clamp_float(float value, float lower, float upper) {
  // A NaN fails both tests and comes back unchanged.
  if (value < lower) return lower;
  if (value > upper) return upper;
  return value;
}

float terrain_shade(const segment_t& s, const float p[3]) {
  const float* b = value_noise_tables.table_b;
  float base = 1.0f;
  if (b) {
    // Nearest with ties to even; the low 8 bits wrap negative coordinates.
    const uint32_t row = noise_cell(p[0] * 0.002f);
    const uint32_t col = noise_cell(p[2] * 0.002f);
    // The factor 0.002 makes one noise cell 500 units wide: an x of 1300 gives 2.6, hence row 3. A
    // table value of 0.5 gives a shade of 0.8, and without a table the base stays 1.
    base = 0.6f + 0.4f * b[row * 256 + col];
  }
  if (!s.shadow_map) return base;
  const float sx = (p[0] - s.shadow_origin_x) * s.shadow_scale_x;
  const float sz = (p[2] - s.shadow_origin_z) * s.shadow_scale_z;
  // Written as a positive test so that a NaN is refused as well. Points outside the shadow map get
  // the noise shade alone.
  if (!(sx >= 0 && sx <= 1 && sz >= 0 && sz <= 1)) return base;
  const float X = sx * 255.0f, Z = sz * 255.0f;
  const int x0 = static_cast<int>(std::floor(X)), z0 = static_cast<int>(std::floor(Z));
  const float fx = X - static_cast<float>(x0), fz = Z - static_cast<float>(z0);
  // At the far border sx is 1 and x0 is 255, so the neighbour is held at 255 to stay inside the
  // 256 x 256 map.
  const int x1 = x0 + 1 < 255 ? x0 + 1 : 255, z1 = z0 + 1 < 255 ? z0 + 1 : 255;
  const uint8_t* m = s.shadow_map;
  const float value = (((1 - fx) * m[z0 * 256 + x0] + fx * m[z0 * 256 + x1]) * (1 - fz) +
                       ((1 - fx) * m[z1 * 256 + x0] + fx * m[z1 * 256 + x1]) * fz) /
                      256.0f;
  // The lower limit keeps full shadow from turning black: a base of 0.8 falls to 0.04, not 0.
  return base * clamp_float(value, 0.05f, 1.0f);
}

// ---- the editor's wireframe ----

void draw_segment_wireframe(base_ctrl_t* ctrl, const segment_t& s, const edge_t& e,
                            void (*line)(const float* from, const float* to, uint32_t colour)) {
  if (!s.part_protos) {
    road_error("Empty segment ! (edge %d)", s.edge);
    return;
  }
  if (!line) line = &debug_line_add;
  ctrl_pin_t pin(ctrl);
  constexpr uint32_t colour = 0xFF0000FFu;
  auto tri = [&](const float* v, int a, int b, int c) {
    line(v + a * 3, v + b * 3, colour);
    line(v + b * 3, v + c * 3, colour);
    line(v + c * 3, v + a * 3, colour);
  };
  if (e.flags & EDGE_NO_BOUNDARY) return;
  if (s.kind == SEGMENT_ROAD && s.part_count > 14 && s.part_positions[14]) {
    const float* v = s.part_positions[14];
    // Part 14 holds a strip of gen_count + 1 vertex pairs for each side. Quad i uses pairs i and i
    // + 1, and a side without columns is not drawn.
    if (s.gen_words[0])
      for (int32_t i = 0; i < s.gen_count; ++i) {
        tri(v, 2 * i, 2 * i + 1, 2 * i + 2);
        tri(v, 2 * i + 1, 2 * i + 3, 2 * i + 2);
      }
    if (s.gen_words[1]) {
      // The left strip starts after the right one's pairs: for a gen_count of 10, at vertex 22.
      // The offset is the same when the right side is not drawn.
      const int32_t first = 2 * s.gen_count + 2;
      for (int32_t i = 0; i < s.gen_count; ++i) {
        const int32_t b = first + 2 * i;
        tri(v, b, b + 2, b + 1);
        tri(v, b + 2, b + 3, b + 1);
      }
    }
  } else if (s.kind == SEGMENT_PREFAB && ctrl && ctrl->resource_server) {
    const prefab_def_t* prefab = ctrl->get_edge_prefab(&e);
    const float* v = s.part_positions[s.part_count];  // the boundary pairs after the last part
    if (!prefab || !v) return;
    const int32_t nc = prefab->node_count;
    if (nc <= 0) return;
    int32_t start = 0;
    for (int32_t j = 0; j < nc && j < 6; ++j) {
      // Slots count from the prefab's origin node: with origin 2 and 4 nodes, slots 0 to 3 are
      // nodes 2, 3, 0 and 1. The terrain setting is looked up by slot, the boundary by node.
      const int32_t node = (e.prefab.origin + j) % nc;
      const int32_t n = prefab->nodes[node].boundary_count;
      // A skipped slot leaves start alone, so this relies on the stored pairs having no gap for
      // it.
      if (n <= 0 || prefab_slot_quad_count(e.prefab.slot_terrain[j]) == 0) continue;
      for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t b = start + 2 * i;
        tri(v, b, b + 1, b + 2);
        tri(v, b + 1, b + 3, b + 2);
      }
      // n pairs are 2n vertices: a boundary of 5 draws 4 quads and moves start on by 10.
      start += 2 * n;
    }
  }
}
