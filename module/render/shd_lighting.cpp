// What the lit records share: the vertex-program light constants and the
// world texture coordinates of texgen0.
#include <algorithm>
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

// True the first time a topic is said of a material (by name) in the module's life.
bool first_time_for(const char* topic, const r_proto_t* proto, const material_t* material, std::string* name) {
  // Nothing clears this set, so shd_next_start, which lets the path messages be said again, does
  // not renew these.
  static std::set<std::string> said;
  // The name is missing when the proto, its material or the item's name is null; the material's
  // address then stands in for it.
  const char* item = proto && proto->material ? vxapi::ci_get_name(proto->material) : nullptr;
  if (item) {
    *name = item;
  } else {
    char key[64];
    std::snprintf(key, sizeof key, "material %p", static_cast<const void*>(material));
    *name = key;
  }
  // insert reports whether the entry is new. The topic is part of the key, so "repeat" and
  // "inverse" are each said once for the same material.
  return said.insert(std::string(topic) + " " + *name).second;
}

}  // namespace

// Works one component at a time, so out may be the same array as a or b. Returning out lets the
// call sit inside another call's arguments.
float* shd_color_product(float out[4], const float a[4], const float b[4]) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] * b[i];
  return out;
}

// Transforms the position of light 0 by the camera matrix and scales the result to unit length.
void shd_light_vector(float out[4]) {
  float v[4];
  _mult_vector_matrix_fast(v, shdlib_light_table[0].position, gfx_camera_matrix());
  std::copy(v, v + 4, out);
  shd_normalise4(out);
}

// The length takes in all four components, so v[3] counts as well: (0, 3, 4, 0) has length 5 and
// becomes (0, 0.6, 0.8, 0). An all-zero vector stays zero.
void shd_normalise4(float v[4]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  // A light without a direction gives no light rather than a NaN the programs would spread.
  const float scale = length > 0.0f && std::isfinite(length) ? 1.0f / length : 0.0f;
  for (int i = 0; i < 4; ++i) v[i] *= scale;
}

// The vertex programs must read the same places: the modelview from 4, the light vector at 8, the
// ambient product at 9 and the diffuse product at 10. material is read without a test and must not
// be null.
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

// Holds one result together with the camera x and z and the repeat sizes it was made from.
shd_kept_planes_t shd_kept_planes{};

// Subtracts the whole repeats up to the camera, which keeps the coordinates near it small without
// shifting the pattern. With camera x 105 and a 10, fmod gives 5, repeats_x is 10 and the plane is
// (0.1, 0, 0, -10), so world x 107 maps to 0.7 rather than 10.7. Both sizes are divisors and must
// not be zero.
const shd_texgen_planes_t& shd_make_texgen_planes(const float camera[3], float a, float b) {
  const float repeats_x = (camera[0] - std::fmod(camera[0], a)) * (1.0f / a);
  const float repeats_z = (camera[2] - std::fmod(camera[2], b)) / b;
  const shd_texgen_planes_t planes{{1.0f / a, 0.0f, 0.0f, -repeats_x}, {0.0f, 0.0f, 1.0f / b, -repeats_z}};
  shd_kept_planes = {camera[0], camera[2], a, b, planes, true};
  // Refers to the kept copy, so the next call changes what an earlier caller still holds.
  return shd_kept_planes.planes;
}

// Does not test size itself; the caller has already rejected it. The message is said once per
// material name, whatever the prefix or option.
float shd_bad_repeat_size(float size, const char* prefix, const char* option, const r_proto_t* proto,
                          const material_t* material) {
  std::string name;
  if (first_time_for("repeat", proto, material, &name))
    vxapi::error("%s %s: repeat size %g of %s taken as 1", prefix, option, static_cast<double>(size), name.c_str());
  return 1.0f;
}

void shd_reflection_matrix(r_context_t* context, int unit, shd_reflection_t source) {
  float m[16];
  matrix_set_identity(m);
  if (source == shd_reflection_t::camera)
    matrix_copy(m, gfx_camera_inverse());
  else if (!vxapi::gfx_query(context, GFX_Q_REFLECTION_MATRIX, m))
    matrix_set_identity(m);
  // Directions only: the camera's position must not move the reflection.
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
  // Relies on the texture matrix numbers following one another by unit.
  vxapi::gfx_matrix_load(context, GFX_MATRIX_TEXTURE0 + unit, m);
}

void shd_texgen_str(r_context_t* context, int unit, int mode) {
  for (int coord : {GFX_COORD_S, GFX_COORD_T, GFX_COORD_R}) vxapi::gfx_texgen(context, unit, coord, mode);
}

// Colours 0 and 1 are the ones shd_light_constants multiplies by ambient and diffuse light; 2 and
// 3 stay untinted. The caller's material is not changed.
material_t shd_tinted_copy(const material_t& material, const float paint[4]) {
  material_t copy = material;
  for (int c = 0; c < 2; ++c) shd_color_product(copy.color[c], material.color[c], paint);
  return copy;
}

// The counterpart of shd_specular_copy: this keeps colours 0 and 1, the other keeps 2 and 3, so
// the two passes together add up to the whole material.
material_t shd_diffuse_copy(const material_t& material) {
  material_t copy = material;
  for (int c = 2; c < 4; ++c) std::fill(copy.color[c], copy.color[c] + 4, 0.0f);
  return copy;
}

material_t shd_specular_copy(const material_t& material) {
  material_t copy = material;
  for (int c = 0; c < 2; ++c) std::fill(copy.color[c], copy.color[c] + 4, 0.0f);
  return copy;
}

// Under black fog, a pass added to the picture fades out with distance instead of adding the fog
// colour again. shdlib_fog itself is left alone.
fog_params_t shd_black_fog() {
  fog_params_t fog = shdlib_fog;
  std::fill(fog.color, fog.color + 3, 0.0f);
  fog.spare = 0;
  return fog;
}

// Fills out in every case. A missing proto or matrix means identity without a message; a matrix
// that cannot be inverted means identity with one message per material.
void shd_model_inverse(float out[16], const char* prefix, const r_proto_t* proto, const material_t* material) {
  if (!proto || !proto->matrix) {
    matrix_set_identity(out);
    return;
  }
  // A flattened model (a zero scale) has no inverse: the identity keeps NaN out of the constants.
  if (matrix_get_inverse(out, proto->matrix)) return;
  matrix_set_identity(out);
  std::string name;
  if (first_time_for("inverse", proto, material, &name))
    vxapi::error("%s the model matrix of %s has no inverse: identity used", prefix, name.c_str());
}

// Takes the inverse from shd_model_inverse; when that is the identity, the result is the camera's
// world position.
void shd_object_camera(float out[4], const float inverse[16]) {
  float camera[3];
  gfx_get_camera(camera);
  _mult_point_matrix(out, camera, inverse);
  out[3] = 1.0f;
}
