// What the lit records share: the vertex-program light constants and the
// world texture coordinates of texgen0.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "base/engine_api.h"
#include "render/shdlib_local.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/render.h"

namespace {

// The materials whose bad repeat size was already said.
std::set<std::string>& repeat_logged() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

float* shd_color_product(float out[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] * b[i];
  return out;
}

void shd_light_vector(float out[4]) {
  float v[4];
  _mult_vector_matrix_fast(v, shdlib_light_table[0].position, gfx_camera_matrix());
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  // A light without a direction gives no light rather than a NaN the programs would spread.
  const float scale = length > 0.0f && std::isfinite(length) ? 1.0f / length : 0.0f;
  for (int i = 0; i < 4; ++i) out[i] = v[i] * scale;
}

void shd_light_constants(gfx_path_t path, r_context_t* context, const r_proto_t* proto, const material_t* material) {
  float v[4];
  shd_light_vector(v);
  shd_load_modelview(path, context, proto, 4);
  vxapi::gfx_vertex_const(context, 8, v);
  const r_light_t& light = shdlib_light_table[0];
  float product[4];
  vxapi::gfx_vertex_const(context, 9, shd_color_product(product, light.ambient, material->color[0]));
  vxapi::gfx_vertex_const(context, 10, shd_color_product(product, light.diffuse, material->color[1]));
}

shd_texgen_planes_t shd_world_texgen_planes(const float camera[3], float a, float b) {
  const float repeats_x = (camera[0] - std::fmod(camera[0], a)) * (1.0f / a);
  const float repeats_z = (camera[2] - std::fmod(camera[2], b)) / b;
  return {{1.0f / a, 0.0f, 0.0f, -repeats_x}, {0.0f, 0.0f, 1.0f / b, -repeats_z}};
}

float shd_repeat_size(float size, const char* prefix, const r_proto_t* proto, const material_t* material) {
  return shd_repeat_size(size, prefix, "texgen0", proto, material);
}

float shd_repeat_size(float size, const char* prefix, const char* option, const r_proto_t* proto,
                      const material_t* material) {
  if (size != 0.0f && std::isfinite(size)) return size;
  char key[64];
  const char* name = proto && proto->material ? vxapi::ci_get_name(proto->material) : nullptr;
  if (!name) {
    std::snprintf(key, sizeof key, "material %p", static_cast<const void*>(material));
    name = key;
  }
  if (repeat_logged().insert(name).second)
    vxapi::error("%s %s: repeat size %g of %s taken as 1", prefix, option, static_cast<double>(size), name);
  return 1.0f;
}

void shd_world_texgen(gfx_path_t path, r_context_t* context, const shd_texgen_planes_t& planes) {
  shd_world_texgen(path, context, planes, 0, 11);
}

void shd_world_texgen(gfx_path_t path, r_context_t* context, const shd_texgen_planes_t& planes, int unit, int first) {
  if (shd_is_fixed_vertex_path(path)) {
    vxapi::gfx_texgen(context, unit, GFX_COORD_S, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen(context, unit, GFX_COORD_T, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen_plane(context, unit, GFX_COORD_S, GFX_PLANE_OBJECT, planes.s);
    vxapi::gfx_texgen_plane(context, unit, GFX_COORD_T, GFX_PLANE_OBJECT, planes.t);
  } else {
    vxapi::gfx_vertex_const(context, first, planes.s);
    vxapi::gfx_vertex_const(context, first + 1, planes.t);
  }
}
