#include "render/inst_callbacks.h"

#include "base/item_lock.h"
#include "render/shdlib.h"

// The family's frame: pin the material, lock the proto, build both streams,
// dispatch with the material's own option word, unlock and release.
bool inst_render_ui(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  shd_lock_proto(proto);
  vertex_stream_t vertices;
  index_stream_t indices;
  const bool built = shd_build_vertex_stream(&vertices, proto, 0x101, 0x8) && shd_build_index_stream(&indices, proto);
  if (built) ui_dispatch(path, context, proto, material, &vertices, &indices, nullptr, material->options);
  shd_unlock_proto(proto);
  citem_release(proto->material);
  return built;
}
