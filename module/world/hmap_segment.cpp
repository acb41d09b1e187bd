/*
 * Turns one cell of the height map into a drawable mesh and takes it down again. build_segment
 * lays all arrays out in a single block, then ties them to the renderer through a vertex packet,
 * an index packet and a proto. The driver callbacks find the arrays through the packet's owning
 * segment, so a segment must keep its address while its packets live. free_segment accepts an
 * empty or partly built segment, which lets build_segment use it both to start over and to back
 * out.
 */
#include "world/hmap_segment.h"

#include <cmath>
#include <cstring>

#include "base/engine_api.h"
#include "vx/render.h"
#include "world/height_map.h"

namespace {

const hmap_segment_t* segment_of(const r_packet_t* p) { return static_cast<const hmap_segment_t*>(p->owner); }

template <auto member>
const void* vertex_array(const r_packet_t* p) {
  const hmap_segment_t* s = segment_of(p);
  return s ? s->*member : nullptr;
}

uint32_t vertex_count(const r_packet_t* p) {
  const hmap_segment_t* s = segment_of(p);
  return s ? s->vertex_count : 0;
}

// The packet's index is signed, so it is tested for below zero before the unsigned comparison. A
// null result makes index_array and index_count report an empty mesh.
const hmap_submesh_t* submesh_of(const r_packet_t* p) {
  const hmap_segment_t* s = segment_of(p);
  if (!s || !s->submeshes || p->index < 0 || static_cast<uint32_t>(p->index) >= s->submesh_count) return nullptr;
  return &s->submeshes[p->index];
}

const void* index_array(const r_packet_t* p) {
  const hmap_submesh_t* m = submesh_of(p);
  return m ? m->indices : nullptr;
}

uint32_t index_count(const r_packet_t* p) {
  const hmap_submesh_t* m = submesh_of(p);
  return m ? m->index_count : 0;
}

void drop_packet(r_packet_t*& p) {
  if (p) vxapi::gfx_free_packet(p);
  p = nullptr;
}

}  // namespace

const r_packet_driver_t hmap_segment_vpd_vertex = [] {
  r_packet_driver_t d{};
  d.name = "hmap_segment_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, &vertex_array<&hmap_segment_t::positions>};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, &vertex_array<&hmap_segment_t::normals>};
  d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, &vertex_array<&hmap_segment_t::colours>};
  d.count = &vertex_count;
  return d;
}();

const r_packet_driver_t hmap_segment_ipd = [] {
  r_packet_driver_t d{};
  d.name = "hmap_segment_ipd";
  d.places[0] = {GFX_FMT_INDEX16, &index_array};
  d.count = &index_count;
  return d;
}();

// Packets and protos go before the block because the driver callbacks read arrays that lie in it.
// The mesh pointers and counts are reset, so a second call does nothing; cell, in_use and the list
// links are left to the caller.
void free_segment(hmap_segment_t& s) {
  drop_packet(s.vertex_packet);
  for (uint32_t i = 0; s.submeshes && i < s.submesh_count; ++i) {
    hmap_submesh_t& m = s.submeshes[i];
    if (m.proto) vxapi::gfx_free_proto(m.proto);
    m.proto = nullptr;
    drop_packet(m.index_packet);
  }
  if (s.block) vxapi::mem_sys_free(s.block);
  s.block = nullptr;
  s.submeshes = nullptr;
  s.submesh_count = 0;
  s.positions = s.normals = nullptr;
  s.colours = nullptr;
  s.vertex_count = 0;
}

bool build_segment(height_map_e& map, hmap_segment_t& s, int32_t cell) {
  free_segment(s);
  const int32_t cw = map.cell_width, ch = map.cell_height;
  int32_t xc, zc;
  map.cell_centre(cell, &xc, &zc);
  const int32_t x0 = xc - cw / 2, z0 = zc - ch / 2;
  // Cell coordinates start at the image's middle, so half the image size is added to get a column
  // and row. With an image 256 wide, x0 = -32 becomes column 96.
  const int32_t c0 = x0 + static_cast<int32_t>(map.image_width) / 2;
  const int32_t r0 = z0 + static_cast<int32_t>(map.image_height) / 2;
  // Neighbouring quads share vertices: a cell of 32 by 32 quads has 33 * 33 = 1089 of them.
  // Indices are 16 bits wide, so (cw + 1) * (ch + 1) must not pass 65536.
  const uint32_t v = static_cast<uint32_t>((cw + 1) * (ch + 1)), q = static_cast<uint32_t>(cw * ch);
  // Sub-mesh records first: they hold pointers and want the block's alignment.
  const size_t bytes = sizeof(hmap_submesh_t) + 28 * size_t{v} + 12 * size_t{q};
  // 28 bytes per vertex are two float triples and a colour word; 12 bytes per quad are six 16-bit
  // indices.
  auto* block = static_cast<uint8_t*>(vxapi::mem_sys_alloc(bytes));
  if (!block) {
    map.error("no memory for the mesh of cell %d", cell);
    return false;
  }
  s.block = block;
  s.submesh_count = 1;
  s.submeshes = reinterpret_cast<hmap_submesh_t*>(block);
  s.vertex_count = v;
  s.positions = reinterpret_cast<float*>(block + sizeof(hmap_submesh_t));
  s.normals = s.positions + 3 * v;
  s.colours = reinterpret_cast<uint32_t*>(s.normals + 3 * v);
  hmap_submesh_t& m = s.submeshes[0];
  m = hmap_submesh_t{nullptr, nullptr, reinterpret_cast<uint16_t*>(s.colours + v), 6 * q};
  std::memset(s.colours, 0xFF, 4 * size_t{v});

  s.vertex_packet = vxapi::gfx_alloc_packet(&hmap_segment_vpd_vertex, &s, 0);
  m.index_packet = vxapi::gfx_alloc_packet(&hmap_segment_ipd, &s, 0);
  m.proto = vxapi::gfx_alloc_proto();
  if (!s.vertex_packet || !m.index_packet || !m.proto) {
    map.error("no packets for the mesh of cell %d", cell);
    free_segment(s);
    return false;
  }
  m.proto->set_vpacket(0, s.vertex_packet);
  m.proto->set_ipacket(m.index_packet);
  m.proto->set_material(map.material);

  const float ws = static_cast<float>(map.cell_width_span), hs = static_cast<float>(map.cell_height_span);
  float* pos = s.positions;
  float* nor = s.normals;
  for (int32_t r = 0; r <= ch; ++r)
    for (int32_t c = 0; c <= cw; ++c) {
      const int32_t ic = c0 + c, ir = r0 + r;
      *pos++ = static_cast<float>(map.cell_width_span * (x0 + c));
      *pos++ = static_cast<float>(map.base_elevation) + map.height_at(ic, ir);
      *pos++ = static_cast<float>(map.cell_height_span * (z0 + r));
      // The normal comes from central height differences, scaled by 2 * ws * hs to avoid the
      // divisions. At a cell's rim the samples reach past the cell, so two neighbours compute the
      // same normal for a shared vertex and the lighting shows no seam.
      const float n[3] = {(map.height_at(ic - 1, ir) - map.height_at(ic + 1, ir)) * hs, 2.0f * ws * hs,
                          (map.height_at(ic, ir - 1) - map.height_at(ic, ir + 1)) * ws};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float x : n) *nor++ = len > 0.0f ? x / len : 0.0f;
    }
  const uint32_t w = static_cast<uint32_t>(cw) + 1;
  uint16_t* idx = m.indices;
  for (uint32_t r = 0; r < static_cast<uint32_t>(ch); ++r)
    for (uint32_t c = 0; c < static_cast<uint32_t>(cw); ++c) {
      const uint32_t b = w * r + c;
      // Both triangles share the edge from b + 1 to b + w. With w = 33, r = 1 and c = 2, b is 35
      // and the quad gives 35, 36, 68 and 68, 36, 69.
      for (uint32_t k : {b, b + 1, b + w, b + w, b + 1, b + w + 1}) *idx++ = static_cast<uint16_t>(k);
    }
  return true;
}

void queue_segment(height_map_e& map, hmap_segment_t& s) {
  for (uint32_t i = 0; s.submeshes && i < s.submesh_count; ++i)
    if (r_proto_t* p = s.submeshes[i].proto) map.insert_proto(p);
}
