// Stream binders, fibre maps and the transform loaders of the passes.
#include <cstring>

#include "base/engine_api.h"
#include "render/shdlib_local.h"
#include "vx/gfx.h"
#include "vx/math.h"

namespace {

// Builds a proto's vertex and index streams, binds them to the device, and loads its transforms
// into vertex constants. Neither binder binds anything until the vertex stream is complete. The
// mapped binder derives the fibre mask from its map, then has the built stream rearranged slot by
// slot, with these unit vectors serving map entries that ask for a constant.
const float unit_vectors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

bool is_proto_fibre(uint32_t source) {
  return source == GFX_FIBRE_POSITION || source == GFX_FIBRE_NORMAL || source == GFX_FIBRE_COLOR ||
         source == GFX_FIBRE_ATTRIBUTE || (source >= GFX_FIBRE_TEXCOORD0 && source < GFX_MAX_FIBRES);
}

}  // namespace

bool shd_bind_streams(r_context_t* context, r_proto_t* proto, uint32_t fibre_mask, uint32_t flags) {
  vertex_stream_t vertices;
  if (!shd_build_vertex_stream(&vertices, proto, fibre_mask, flags)) return false;
  vxapi::gfx_vertex_stream(context, &vertices);
  index_stream_t indices;
  // A proto without index data draws its vertices in order: the stream is bound as built.
  shd_build_index_stream(&indices, proto);
  vxapi::gfx_index_stream(context, &indices);
  return true;
}

bool shd_bind_mapped_streams(r_context_t* context, r_proto_t* proto, const fibre_map_t* map, uint32_t flags) {
  uint32_t mask = 0;
  // Bit n asks the builder for proto fibre n, so sources 0 and 3 give mask 0x9. A null map gives
  // mask 0.
  for (const fibre_map_t* m = map; m && m->source != SHD_FIBRE_END; ++m)
    if (m->source < GFX_MAX_FIBRES) mask |= 1u << m->source;
  vertex_stream_t built, mapped;
  if (!shd_build_vertex_stream(&built, proto, mask, flags)) return false;
  // Runs before the first bind, so a bad map leaves the bound streams as they were.
  if (!shd_check_vertex_stream(&mapped, &built, map)) return false;
  vxapi::gfx_vertex_stream(context, &mapped);
  index_stream_t indices;
  shd_build_index_stream(&indices, proto);
  vxapi::gfx_index_stream(context, &indices);
  return true;
}

bool shd_check_vertex_stream(vertex_stream_t* out, const vertex_stream_t* built, const fibre_map_t* map) {
  // Slots that no map entry targets stay zero. If two entries name one target, the later one wins.
  std::memset(out, 0, sizeof *out);
  out->vertex_count = built->vertex_count;
  for (const fibre_map_t* m = map; m && m->source != SHD_FIBRE_END; ++m) {
    // A target past the stream's slots is as wrong as an unknown source.
    if (m->target >= GFX_MAX_FIBRES) {
      vxapi::error("shd_build_vertex_stream: wrong fibre mapping");
      return false;
    }
    vertex_fibre_t& slot = out->fibres[m->target];
    if (is_proto_fibre(m->source)) {
      slot = built->fibres[m->source];
    } else if (m->source >= SHD_FIBRE_UNIT_X && m->source <= SHD_FIBRE_UNIT_Z) {
      slot = vertex_fibre_t{};
      // Points into the static table, so the slot stays valid after return. Source 18 picks row 1,
      // (0, 1, 0).
      slot.data = unit_vectors[m->source - SHD_FIBRE_UNIT_X];
      slot.format = GFX_FMT_CONST_FLOAT3;
    } else {
      vxapi::error("shd_build_vertex_stream: wrong fibre mapping");
      return false;
    }
  }
  return true;
}

void shd_load_mvp_constants(r_context_t* context, const r_proto_t* proto, int first) {
  float view[16], model_view[16], t[16];
  gfx_view_matrix(view);
  // Without a model matrix the proto counts as already in world space, and camera times view is
  // the whole transform.
  if (proto && proto->matrix) {
    mult_matrix_matrix_no(model_view, proto->matrix, gfx_camera_matrix());
    mult_matrix_matrix_lo(t, model_view, view);
  } else {
    mult_matrix_matrix_no(t, gfx_camera_matrix(), view);
  }
  vxapi::gfx_vertex_const_block(context, first, 4, t);
}

void shd_load_modelview_constants(r_context_t* context, const r_proto_t* proto, int first) {
  float t[16];
  if (proto && proto->matrix)
    mult_matrix_matrix_no(t, proto->matrix, gfx_camera_matrix());
  else
    std::memcpy(t, gfx_camera_matrix(), sizeof t);
  // Sixteen floats fill four constants: first = 4 writes 4 to 7.
  vxapi::gfx_vertex_const_block(context, first, 4, t);
}
