// The water records. water_ocean draws the open sea only through its
// dispatcher (the water.ocean callback hands it position-only streams and
// the ocean block); water_reflective draws the other water with its own
// render. Both read the normal map (texture 8) and the environment map
// (texture 7); the r2xx paths add the normalisation cube.
#include <cmath>
#include <cstdio>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"
#include "render/water_shaders.h"
#include "vx/math.h"

namespace {

// Loads, binds and releases the programs of two water shaders and sets the textures, state and
// constants each draw needs. Each shader keeps a handle set indexed by path: init fills it in a
// fixed order, the draw reads the programs back by position, and shutdown releases it, so those
// three must agree on the order. The sea takes ready-made streams and material from its caller,
// while the other water acquires its own material and binds its own streams. Where no vertex
// program exists, the other water feeds the same effect through generated texture coordinates.
const char* const cube_map = "/materials/specials/normcube.tobj";

// The init functions append the cube to the handles on exactly these paths and texture_units binds
// it on the same ones, so both must go by this one test.
bool is_r2xx(gfx_path_t path) { return path == GFX_PATH_R2XX_FVP || path == GFX_PATH_R2XX; }
bool is_fixed_pass_path(gfx_path_t path) {
  return path == GFX_PATH_GL1X || path == GFX_PATH_ARB || path == GFX_PATH_NV1X;
}
// Paths 4 and 7 to 14: each has a partner of the same pair with vertex programs.
bool has_ocean_programs(gfx_path_t path) {
  // NV1X falls inside the numeric range but is one of the fixed-pass paths, so it has to be taken
  // out by name.
  return path >= GFX_PATH_ARB2_FVP && path <= GFX_PATH_LAST && path != GFX_PATH_NV1X;
}

// Unit 3 for the environment map is tied to reflective_program_pass, which generates reflection
// coordinates on that same unit. The cube argument is looked at only on r2xx paths; elsewhere the
// caller may pass whatever its handle slot holds.
void texture_units(gfx_path_t path, r_context_t* context, const material_t* material, c_item_t* cube) {
  vxapi::gfx_texture_object(context, 0, material->textures[8]);
  vxapi::gfx_texture_object(context, 3, material->textures[7]);
  if (is_r2xx(path)) vxapi::gfx_texture_object(context, 1, cube);
}

void camera_constant(r_context_t* context, int index) {
  float c[3];
  gfx_get_camera(c);
  const float v[4] = {c[0], c[1], c[2], 1.0f};
  vxapi::gfx_vertex_const(context, index, v);
}

// ---- water_ocean ----

const char* const ocean_prefix = "[water_ocean]";
// Per path in load order: the vertex program, the pixel program, the cube on r2xx.
shd_handle_set_t ocean_handles{};
// Shared by all ocean draws, so an unsupported path is reported once and not with every draw.
shd_once_t ocean_once;

// Both paths of a pair load the files of the one with vertex programs.
gfx_path_t ocean_source_path(gfx_path_t path) {
  // Relies on the order of the path enum: a path without vertex programs is directly followed by
  // its partner that has them. The path must be a known one, since the info is read without a null
  // check.
  return shd_path_info(path)->vertex_kind ? path : static_cast<gfx_path_t>(path + 1);
}

}  // namespace

r_shader_t shd_water_ocean = {"water_ocean", "water ocean shader", nullptr, water_ocean_init, water_ocean_shutdown,
                              nullptr};

// Fills the fixed distances and brings both colours to one range. The test looks at red, green and
// blue only, but alpha is scaled along with them: {0, 51, 102, 255} becomes about {0, 0.2, 0.4,
// 1}, while {0.5, 0.5, 1, 1} passes unchanged because nothing exceeds 1.
water_ocean_block_t water_ocean_block(const float colour_a[4], const float colour_b[4]) {
  water_ocean_block_t block{};
  block.grid = 2048.0f;
  block.near_distance = 10000.0f;
  block.far_distance = 35000.0f;
  const float* in[2] = {colour_a, colour_b};
  float* out[2] = {block.colour_a, block.colour_b};
  for (int c = 0; c < 2; ++c) {
    // A colour given as 0..255 is brought to 0..1.
    const bool bytes = in[c][0] > 1.0f || in[c][1] > 1.0f || in[c][2] > 1.0f;
    // The factor is 1/255.
    for (int i = 0; i < 4; ++i) out[c][i] = bytes ? in[c][i] * 0.003921569f : in[c][i];
  }
  return block;
}

// Works out rows that count grid cells from the camera's own cell, which keeps the results small
// far from the origin. With a grid of 2048 and the camera at x 5000, fmod leaves 904, the cell is
// 4096 / 2048 = 2, and row 0 becomes {1/2048, 0, 0, -2}; its dot product with (5000, y, z, 1) is
// about 0.44. At x -5000 the cell is -2 and the last element +2. The grid must not be zero.
void water_ocean_grid_constants(float out[3][4], const float camera[3], const water_ocean_block_t& block) {
  const float g = block.grid;
  // The camera's grid cell, truncated toward zero.
  const float sx = (camera[0] - std::fmod(camera[0], g)) / g;
  const float sz = (camera[2] - std::fmod(camera[2], g)) / g;
  const float c11[4] = {1.0f / g, 0.0f, 0.0f, 0.0f - sx};  // 0 - s: cell 0 gives 0, not -0
  const float c12[4] = {0.0f, 0.0f, 1.0f / g, 0.0f - sz};
  // The cell size and the z cell are repeated here beside the two distances, so they must stay
  // equal to those of the row above.
  const float c13[4] = {block.near_distance, block.far_distance, 1.0f / g, 0.0f - sz};
  for (int i = 0; i < 4; ++i) out[0][i] = c11[i], out[1][i] = c12[i], out[2][i] = c13[i];
}

void water_ocean_init(gfx_path_t path, r_context_t*) {
  if (!has_ocean_programs(path)) return;  // the lit record draws the sea there
  // The names come from the partner path's directory, but the handles are stored under the path
  // asked for, so drawing and shutdown look them up without mapping the path again.
  const shd_path_info_t* info = shd_path_info(ocean_source_path(path));
  char names[3][128];
  int count = 0;
  shd_program_name(names[count++], sizeof names[0], info->dir, "water_ocean", info->vertex_kind);
  shd_program_name(names[count++], sizeof names[0], info->dir, "water_ocean", info->pixel_kind);
  if (is_r2xx(path)) std::snprintf(names[count++], sizeof names[0], "%s", cube_map);
  // Outside r2xx the third name is never filled; count tells the loader how many entries hold one.
  const char* const list[3] = {names[0], names[1], names[2]};
  shd_load_handles(ocean_handles, path, ocean_prefix, list, count);
}

// The fixed-pass paths are passed over silently because init loaded nothing for them; a path in
// neither group is logged.
void water_ocean_shutdown(gfx_path_t path, r_context_t*) {
  if (has_ocean_programs(path))
    shd_release_handles(ocean_handles, path);
  else if (!is_fixed_pass_path(path))
    vxapi::error("%s shutdown: unknown path", ocean_prefix);
}

// Draws with the handles that water_ocean_init stored for this path: 0 the vertex program, 1 the
// pixel program, 2 the cube. The material must not be null and is neither acquired nor released
// here, so the caller has to keep it alive through the draw.
bool water_ocean_draw_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                           const vertex_stream_t* vertices, const index_stream_t* indices,
                           const water_ocean_block_t& block) {
  const shd_handles_t& h = shd_handles_of(ocean_handles, path);
  shd_bind_pass(context, h.items[0], h.items[1], vertices, indices);
  // Textures, state and constants are all set between begin and end, and the draw is issued only
  // after the end.
  vxapi::gfx_begin_statechange(context);
  texture_units(path, context, material, h.items[2]);
  shd_cull(context);
  vxapi::gfx_depth_func(context, GFX_CMP_LESS);
  // The vertex constants follow one another and the programs depend on the places: the combined
  // transform from 0, the modelview from 4, the eye at 8, the first light's ambient and diffuse at
  // 9 and 10, the grid rows at 11 to 13 and the two colours at 14 and 15.
  shd_load_mvp_constants(context, proto, 0);
  shd_load_modelview_constants(context, proto, 4);
  float camera[3];
  gfx_get_camera(camera);
  const float eye[4] = {camera[0], camera[1], camera[2], 1.0f};
  vxapi::gfx_vertex_const(context, 8, eye);
  vxapi::gfx_vertex_const(context, 9, shdlib_light_table[0].ambient);
  vxapi::gfx_vertex_const(context, 10, shdlib_light_table[0].diffuse);
  float grid[3][4];
  water_ocean_grid_constants(grid, camera, block);
  for (int i = 0; i < 3; ++i) vxapi::gfx_vertex_const(context, 11 + i, grid[i]);
  vxapi::gfx_vertex_const(context, 14, block.colour_a);
  vxapi::gfx_vertex_const(context, 15, block.colour_b);
  // Fog can take constant 0 because this pass sets no tint there; the reflective pass has to put
  // it at 1.
  shd_fog_constant(path, context, 0);
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// The block is cast from an untyped pointer, so the caller must pass a water_ocean_block_t and
// nothing else; a null one draws nothing and logs nothing.
void water_ocean_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                          const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                          uint32_t) {
  if (!has_ocean_programs(path)) {
    shd_unsupported_path(ocean_once, ocean_prefix, path);
    return;
  }
  if (!extra) return;  // the grid and the colours come with the block
  water_ocean_draw_pass(path, context, proto, material, vertices, indices,
                        *static_cast<const water_ocean_block_t*>(extra));
}

// ---- water_reflective ----

namespace {

const char* const reflective_prefix = "[water_reflective]";
// Per path in load order: the vertex program where the path has one, the
// pixel program, the cube on r2xx.
shd_handle_set_t reflective_handles{};
shd_once_t reflective_once;

// Texture-coordinate slots 9 to 11 take the unit axes: the nv2x_fvp program
// turns its reflection through them.
const fibre_map_t nv2x_fvp_map[] = {{0, 0},
                                    {9, SHD_FIBRE_UNIT_X},
                                    {10, SHD_FIBRE_UNIT_Y},
                                    {11, SHD_FIBRE_UNIT_Z},
                                    {0, SHD_FIBRE_END}};

// Names the handles by role, because their positions shift with the path.
struct reflective_programs_t {
  c_item_t* vertex;
  c_item_t* pixel;
  c_item_t* cube;
};

// Undoes the packing of water_reflective_init: with a vertex program the slots are vertex, pixel,
// cube; without one everything moves down by one, so the pixel program is at 0 and the cube at 1.
// The cube member means something only on r2xx paths.
reflective_programs_t reflective_programs(gfx_path_t path) {
  const shd_handles_t& h = shd_handles_of(reflective_handles, path);
  if (shd_path_info(path)->vertex_kind) return {h.items[0], h.items[1], h.items[2]};
  return {nullptr, h.items[0], h.items[1]};
}

// Draws with the material's texture 0 and alpha blending instead of the normal and environment
// maps. The streams are bound before the material is acquired, so a failed bind can return with
// nothing to release.
bool reflective_fixed_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto) {
  vxapi::gfx_vertex_shader(context, nullptr);
  vxapi::gfx_texture_shader(context, reflective_programs(path).pixel);
  if (!shd_bind_streams(context, proto, 0x105, 0x8)) return false;
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_begin_statechange(context);
  vxapi::gfx_material(context, material);
  vxapi::gfx_texture_object(context, 0, material->textures[0]);
  shd_cull(context);
  shd_blend_alpha(context);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

// The reflection planes: the device's reflection matrix mirrored through
// the origin, directions only (the fourth element of rows 0 to 2 cleared).
void reflection_planes(r_context_t* context, float m[16]) {
  float query[16], scale[16];
  if (!vxapi::gfx_query(context, GFX_Q_REFLECTION_MATRIX, query)) matrix_set_identity(query);
  const float s[3] = {-1.0f, -1.0f, -1.0f};
  matrix_set_scale(scale, s);
  mult_matrix_matrix_lo(m, scale, query);
  m[3] = m[7] = m[11] = 0.0f;
}

// Returns false without drawing when the material cannot be acquired or the streams cannot be
// bound. Without a vertex program, texgen supplies the coordinates that a program would otherwise
// compute.
bool reflective_program_pass(gfx_path_t path, r_context_t* context, r_proto_t* proto, bool vertex_program) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  const reflective_programs_t programs = reflective_programs(path);
  vxapi::gfx_vertex_shader(context, vertex_program ? programs.vertex : nullptr);
  vxapi::gfx_texture_shader(context, programs.pixel);
  vxapi::gfx_begin_statechange(context);
  texture_units(path, context, material, programs.cube);
  shd_cull(context);
  vxapi::gfx_depth_func(context, GFX_CMP_LESS);
  shd_load_transform(path, context, proto, 0);
  vxapi::gfx_texture_const(context, 0, material->params[0]);
  // The streams are bound inside the state change, in whichever branch runs, so the result is kept
  // and checked once after both.
  bool bound;
  if (vertex_program) {
    camera_constant(context, 8);
    shd_load_modelview_constants(context, proto, 4);
    bound = shd_bind_streams(context, proto, 0x1, 0);
  } else {
    // The texture lies on the ground plane, x and z over 128.
    static const float ground_s[4] = {0.0078125f, 0, 0, 0}, ground_t[4] = {0, 0, 0.0078125f, 0};
    // A vertex at object x 320 and z 64 gets s 2.5 and t 0.5; height plays no part.
    vxapi::gfx_texgen(context, 0, GFX_COORD_S, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen(context, 0, GFX_COORD_T, GFX_TEXGEN_OBJECT_LINEAR);
    vxapi::gfx_texgen_plane(context, 0, GFX_COORD_S, GFX_PLANE_OBJECT, ground_s);
    vxapi::gfx_texgen_plane(context, 0, GFX_COORD_T, GFX_PLANE_OBJECT, ground_t);
    float m[16];
    reflection_planes(context, m);
    if (path == GFX_PATH_NV2X_FVP) {
      // Rows 0, 1 and 2 go to the Q coordinate of units 1, 2 and 3. Only Q is generated, and the
      // mapped streams bound below supply the unit axes beside it.
      for (int unit = 1; unit <= 3; ++unit) {
        vxapi::gfx_texgen(context, unit, GFX_COORD_Q, GFX_TEXGEN_EYE_LINEAR);
        vxapi::gfx_texgen_plane(context, unit, GFX_COORD_Q, GFX_PLANE_EYE, m + 4 * (unit - 1));
      }
      bound = shd_bind_mapped_streams(context, proto, nv2x_fvp_map, 0);
    } else {
      // Indexing the rows by coord needs S, T and R to be numbered 0, 1 and 2. All three planes go
      // to unit 3, where texture_units put the environment map.
      for (int coord : {GFX_COORD_S, GFX_COORD_T, GFX_COORD_R}) {
        vxapi::gfx_texgen(context, 3, coord, GFX_TEXGEN_EYE_LINEAR);
        vxapi::gfx_texgen_plane(context, 3, coord, GFX_PLANE_EYE, m + 4 * coord);
      }
      bound = shd_bind_streams(context, proto, 0x1, 0);
    }
  }
  // By now the state change is open and the material held, so both must be closed before leaving.
  if (!bound) {
    vxapi::gfx_end_statechange(context);
    citem_release(proto->material);
    return false;
  }
  shd_fog_constant(path, context, 1);  // constant 0 holds the wave tint
  vxapi::gfx_end_statechange(context);
  vxapi::gfx_draw(context, proto->draw);
  citem_release(proto->material);
  return true;
}

}  // namespace

r_shader_t shd_water_reflective = {"water_reflective", "water reflective shader", nullptr,
                                   water_reflective_init,  water_reflective_shutdown, water_reflective_render};

void water_reflective_init(gfx_path_t path, r_context_t*) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) return;
  // The vertex file's suffix is chosen by path here; vertex_kind only tells whether there is a
  // vertex program at all.
  const bool nv_vertex = path == GFX_PATH_NV3X || path == GFX_PATH_NV4X;
  char names[3][128];
  int count = 0;
  if (info->vertex_kind)
    shd_program_name(names[count++], sizeof names[0], info->dir, "water_reflective", nv_vertex ? ".nvvp" : ".vp");
  // Lands in slot 1 after a vertex program and in slot 0 without one, which is the packing
  // reflective_programs reads back.
  shd_program_name(names[count++], sizeof names[0], info->dir, "water_reflective", info->pixel_kind);
  if (is_r2xx(path)) std::snprintf(names[count++], sizeof names[0], "%s", cube_map);
  const char* const list[3] = {names[0], names[1], names[2]};
  shd_load_handles(reflective_handles, path, reflective_prefix, list, count);
}

// Init loads at least a pixel program on every known path, the fixed-pass ones included, so unlike
// the ocean's shutdown no path is passed over silently.
void water_reflective_shutdown(gfx_path_t path, r_context_t*) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", reflective_prefix);
    return;
  }
  shd_release_handles(reflective_handles, path);
}

// The result of either pass is dropped: one that fails has returned before its draw call, so the
// water is just missing from that frame.
void water_reflective_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  shd_locked_render(path, proto, reflective_once, reflective_prefix, [&] {
    if (is_fixed_pass_path(path))
      reflective_fixed_pass(path, context, proto);
    else
      reflective_program_pass(path, context, proto, shd_path_info(path)->vertex_kind != nullptr);
  });
}
