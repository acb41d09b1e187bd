/*
 * Fills a caller's geometry block with a flat grid or a box. Each builder empties the block,
 * pushes vertices and 16-bit indices, and calls split() last to copy positions and uvs into their
 * own arrays. Code that changes the vertices afterwards must call split() again, or the two copies
 * disagree.
 */
#include "editor/editor_geometry.h"

#include "base/engine_api.h"
#include "base/text_util.h"
#include "vx/text.h"

namespace {

int32_t cvar_int(const char* name, int32_t fallback) {
  const cvar_t* v = vxapi::cvar_get(name);
  // The fallback covers only a variable that does not exist; one that exists is parsed whatever
  // its text.
  return v ? v_atoi(cvar_string_value(v)) : fallback;
}

}  // namespace

void geometry_block_t::split() {
  positions.clear();
  uvs.clear();
  for (const editor_vertex_t& v : vertices) {
    positions.insert(positions.end(), v.position, v.position + 3);
    uvs.insert(uvs.end(), v.uv, v.uv + 2);
  }
}

background_extent_t background_extent_from_cvars() {
  background_extent_t e;
  e.size_x = cvar_int("g_bsizex", e.size_x);
  // The grid lies in the x-z plane, so the variables' y is z here.
  e.size_z = cvar_int("g_bsizey", e.size_z);
  e.offset_x = cvar_int("g_boffx", e.offset_x);
  e.offset_z = cvar_int("g_boffy", e.offset_z);
  return e;
}

void build_background_grid(geometry_block_t& out, const background_extent_t& e) {
  out.clear();
  out.vertices.reserve(81);
  out.indices.reserve(384);
  const float sx = static_cast<float>(e.size_x), sz = static_cast<float>(e.size_z);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) {
      editor_vertex_t v;
      // With the default extent the step is 375000: i = 0 gives -1500000, i = 4 gives 0 and i = 8
      // gives 1500000.
      v.position[0] = static_cast<float>(e.offset_x) - sx / 2.0f + static_cast<float>(i) * sx / 8.0f;
      v.position[1] = 0.0f;
      v.position[2] = static_cast<float>(e.offset_z) - sz / 2.0f + static_cast<float>(j) * sz / 8.0f;
      v.uv[0] = static_cast<float>(i) / 8.0f;
      v.uv[1] = static_cast<float>(j) / 8.0f;
      out.vertices.push_back(v);
    }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // A row holds 9 vertices, so k + 9 is the same column one row on. Row 1, column 2 gives k =
      // 11 and the triangles 11, 21, 20 and 11, 12, 21; the last cell reaches 80, the last of the
      // 81 vertices.
      const auto k = static_cast<uint16_t>(9 * r + c);
      for (uint16_t i : {k, static_cast<uint16_t>(k + 10), static_cast<uint16_t>(k + 9), k,
                         static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 10)})
        out.indices.push_back(i);
    }
  out.split();
}

void build_start_cube(geometry_block_t& out, const float s[3]) {
  out.clear();
  // Corner k: bit 0 picks +x, bit 1 +z, bit 2 the top.
  for (int k = 0; k < 8; ++k) {
    editor_vertex_t v;
    v.position[0] = s[0] + (k & 1 ? 128.0f : -128.0f);
    v.position[1] = s[1] + (k & 4 ? 256.0f : 0.0f);
    v.position[2] = s[2] + (k & 2 ? 128.0f : -128.0f);
    v.uv[0] = k & 1 ? 1.0f : 0.0f;
    v.uv[1] = k & 2 ? 1.0f : 0.0f;
    out.vertices.push_back(v);
  }
  // Two triangles per face: bottom, top, -z, +z, -x, +x.
  static const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Corners run around the face, so both triangles share the diagonal f[0] to f[2]: the bottom
  // becomes 0, 2, 3 and 0, 3, 1.
  for (const auto& f : faces)
    for (int i : {0, 1, 2, 0, 2, 3}) out.indices.push_back(f[i]);
  out.split();
}
