// The packets of model parts: the shared geometry of a part (positions,
// normals, texture coordinates; 16-bit indices) and an instance's own
// vertices of a part, which follow its pose.
#include "vx/api.h"
#include "vx/render.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

// Feeds the renderer model geometry through packets whose drivers call back for data at the time
// of use. A shared packet has the mesh part as its owner, while an instance packet has the
// instance as its owner and finds the part by the packet's index. Instance vertices come from the
// posed arrays once update_part_geometry has made them. The owners must therefore outlive their
// packets, and the parts array must not move while packets point into it.
const zsm_mesh_part_t& mesh_part(const r_packet_t* p) { return *static_cast<const zsm_mesh_part_t*>(p->owner); }
const void* mesh_positions(const r_packet_t* p) { return mesh_part(p).positions; }
const void* mesh_normals(const r_packet_t* p) { return mesh_part(p).normals; }
const void* mesh_uvs(const r_packet_t* p) { return mesh_part(p).uvs; }
const void* mesh_indices(const r_packet_t* p) { return mesh_part(p).indices; }
uint32_t mesh_vertices(const r_packet_t* p) { return mesh_part(p).vertex_count; }
uint32_t mesh_index_count(const r_packet_t* p) { return mesh_part(p).index_count; }
const float* mesh_bounds(const r_packet_t* p) { return mesh_part(p).bs_centre; }

const inst_t& inst(const r_packet_t* p) { return *static_cast<const inst_t*>(p->owner); }
// Until the pose first moves the part its vertices are the shared ones.
const void* inst_positions(const r_packet_t* p) {
  const inst_t& in = inst(p);
  return in.posed_positions[p->index] ? in.posed_positions[p->index] : in.model->mesh->parts[p->index].positions;
}
const void* inst_normals(const r_packet_t* p) {
  const inst_t& in = inst(p);
  return in.posed_normals[p->index] ? in.posed_normals[p->index] : in.model->mesh->parts[p->index].normals;
}
uint32_t inst_vertices(const r_packet_t* p) { return inst(p).model->mesh->parts[p->index].vertex_count; }
const float* inst_bounds(const r_packet_t* p) { return inst(p).model->mesh->parts[p->index].bs_centre; }

// Places not named here stay zeroed by the empty braces. An instance driver passes no uv callback,
// because a pose moves positions and normals but leaves texture coordinates as they are.
r_packet_driver_t make_vertex_driver(const char* name, r_packet_data_fn pos, r_packet_data_fn nrm, r_packet_data_fn uv,
                                     r_packet_count_fn count, r_packet_bounds_fn bounds) {
  r_packet_driver_t d{};
  d.name = name;
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, pos};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, nrm};
  if (uv) d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, uv};
  d.count = count;
  d.bounds = bounds;
  return d;
}

const r_packet_driver_t mesh_vdesc =
    make_vertex_driver("zsm_part_vertices", mesh_positions, mesh_normals, mesh_uvs, mesh_vertices, mesh_bounds);
const r_packet_driver_t inst_vdesc =
    make_vertex_driver("zsm_instance_vertices", inst_positions, inst_normals, nullptr, inst_vertices, inst_bounds);
const r_packet_driver_t mesh_idesc = [] {
  r_packet_driver_t d{};
  d.name = "zsm_part_indices";
  d.places[0] = {GFX_FMT_INDEX16, mesh_indices};
  d.count = mesh_index_count;
  d.bounds = mesh_bounds;
  return d;
}();

}  // namespace

void make_mesh_packets(zsm_mesh_t* mesh) {
  for (int i = 0; i < mesh->part_count; ++i) {
    zsm_mesh_part_t& p = mesh->parts[i];
    p.vpacket = gfx_alloc_packet(&mesh_vdesc, &p, i);
    p.ipacket = gfx_alloc_packet(&mesh_idesc, &p, i);
  }
}

// Either packet may be null, since allocation can give none. Clearing both pointers makes a second
// call harmless.
void free_mesh_packets(zsm_mesh_t* mesh) {
  for (int i = 0; i < mesh->part_count; ++i) {
    zsm_mesh_part_t& p = mesh->parts[i];
    if (p.vpacket) gfx_free_packet(p.vpacket);
    if (p.ipacket) gfx_free_packet(p.ipacket);
    p.vpacket = p.ipacket = nullptr;
  }
}

// A part without a bone never follows the pose, so it gets no packet of its own and its slot is
// left as it was.
void make_instance_packets(inst_t* in) {
  for (int i = 0; i < in->part_count; ++i)
    if (in->model->mesh->parts[i].bone >= 0) in->part_vpackets[i] = gfx_alloc_packet(&inst_vdesc, in, i);
}

void free_instance_packets(inst_t* in) {
  for (int i = 0; i < in->part_count; ++i)
    if (in->part_vpackets[i]) {
      gfx_free_packet(in->part_vpackets[i]);
      in->part_vpackets[i] = nullptr;
    }
}

// The driver's address tells what the owner is: only with inst_vdesc is it an instance, and
// reading a shared packet's owner, a mesh part, as one would go wrong. A null proto, an empty slot
// 1 or another driver gives null.
const zsm_part_data_t* part_data_of_proto(const r_proto_t* proto) {
  const r_packet_t* p = proto ? proto->vpackets[1] : nullptr;
  if (!p || p->driver != &inst_vdesc) return nullptr;
  return &inst(p).part_data[p->index];
}

}  // namespace zsm
