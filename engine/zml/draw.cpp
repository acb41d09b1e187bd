// Quads into render queues: one proto per run of quads of one material, over
// arrays in the frame cache, so a buffer may change once it has been queued.
#include <cstring>

#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "zml/zml_private.h"

namespace vx::zml {

namespace {

// 16-bit indices reach 65536 vertices.
constexpr int max_quads = 16384;

// Every run's triangles index its quads the same way: runs up to this many
// quads share one table that never changes, longer ones get their own.
constexpr int shared_quads = 2048;

const uint16_t* shared_indices() {
  static const auto* table = [] {
    static uint16_t t[shared_quads * 6];
    for (int q = 0; q < shared_quads; ++q) {
      const auto b = static_cast<uint16_t>(q * 4);
      const uint16_t tri[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
      std::memcpy(t + q * 6, tri, sizeof tri);
    }
    return t;
  }();
  return table;
}

}  // namespace

void emit_quads(r_queue_t* queue, c_item_t* material, int count, const float* xy, const float* uv,
                const uint32_t* colors, float dx, float dy, const float* m, uint32_t tint) {
  if (!queue || !material || count <= 0) return;
  while (count > 0) {
    const int n = count < max_quads ? count : max_quads;
    const auto nv = static_cast<size_t>(n) * 4;
    auto* pos = static_cast<float*>(gfx_cache_alloc(nv * 3 * sizeof(float)));
    auto* tex = static_cast<float*>(gfx_cache_alloc(nv * 2 * sizeof(float)));
    auto* col = static_cast<uint32_t*>(gfx_cache_alloc(nv * sizeof(uint32_t)));
    uint16_t* own = n > shared_quads ? static_cast<uint16_t*>(gfx_cache_alloc(static_cast<size_t>(n) * 6 * sizeof(uint16_t)))
                                     : nullptr;
    if (!pos || !tex || !col || (n > shared_quads && !own)) return;
    // Corners clockwise from the top left: (x0 y0) (x1 y0) (x1 y1) (x0 y1).
    if (m) {
      for (int q = 0; q < n; ++q) {
        const float* r = xy + q * 4;
        const float cx[4] = {r[0], r[2], r[2], r[0]};
        const float cy[4] = {r[1], r[1], r[3], r[3]};
        for (int k = 0; k < 4; ++k) {
          float* p = pos + (q * 4 + k) * 3;
          p[0] = m[0] * cx[k] + m[1] * cy[k] + m[3];
          p[1] = m[4] * cx[k] + m[5] * cy[k] + m[7];
          p[2] = m[8] * cx[k] + m[9] * cy[k] + m[11];
        }
      }
    } else {
      for (int q = 0; q < n; ++q) {
        const float* r = xy + q * 4;
        const float x0 = r[0] + dx, y0 = r[1] + dy, x1 = r[2] + dx, y1 = r[3] + dy;
        const float corners[12] = {x0, y0, 0.0f, x1, y0, 0.0f, x1, y1, 0.0f, x0, y1, 0.0f};
        std::memcpy(pos + q * 12, corners, sizeof corners);
      }
    }
    for (int q = 0; q < n; ++q) {
      const float* t = uv + q * 4;
      const float corners[8] = {t[0], t[1], t[2], t[1], t[2], t[3], t[0], t[3]};
      std::memcpy(tex + q * 8, corners, sizeof corners);
      const uint32_t c = tint == 0xFFFFFFFFu ? colors[q] : rgb_scale(colors[q], tint);
      col[q * 4] = col[q * 4 + 1] = col[q * 4 + 2] = col[q * 4 + 3] = c;
      if (own) {
        const auto b = static_cast<uint16_t>(q * 4);
        const uint16_t tri[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                 b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        std::memcpy(own + q * 6, tri, sizeof tri);
      }
    }
    gfx_cache_desc_t d{};
    d.type = GFX_CACHE_POSITIONS | GFX_CACHE_INDICES | GFX_CACHE_COLORS | GFX_CACHE_UVS | GFX_CACHE_TRIANGLES;
    d.material = material;
    d.positions = pos;
    d.uvs = tex;
    d.colors = col;
    d.indices = own ? own : shared_indices();
    d.vertex_count = static_cast<uint32_t>(nv);
    d.index_count = static_cast<uint32_t>(n) * 6;
    d.color = 0xFFFFFFFFu;
    if (r_proto_t* proto = gfx_cache_data(&d)) {
      gfx_queue_insert(queue, proto);
      gfx_free_proto(proto);
    }
    xy += n * 4;
    uv += n * 4;
    colors += n;
    count -= n;
  }
}

}  // namespace vx::zml
