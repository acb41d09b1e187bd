// The normal-mapped and offset-mapped lit records: texture 0 lit through
// the normal map (texture 8). Their own programs run on some vertex-program
// paths only; elsewhere they draw as lit, and offset mapping falls back to
// normal mapping where it has no programs of its own.
#include <cstdio>
#include <string>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "render/shdlib_local.h"

namespace {

// Lights texture 0 through a normal map, and holds the loading, fallback and drawing steps that
// the transition records share. shd_mapped_init fills a record's handles for a path, and
// shd_mapped_render later locks the proto and either hands it to a fallback record or calls the
// given callback. The callback describes its texture units in a shd_mapped_pass_t and passes it to
// shd_mapped_draw, which binds programs and streams before shd_mapped_state sets textures and
// constants. The handle order set at init is what the callbacks index by.
const char* const prefix = "[lit]";
// A complete path, so it is copied into the load list as it stands and not built from the path's
// program directory.
const char* const cube_map = "/materials/specials/normcube.tobj";

constexpr uint32_t bit(gfx_path_t p) { return 1u << p; }

// Paths 2 and 11 have no programs here though lit draws on 11.
bool known_path(gfx_path_t path) { return shd_is_standard_path(path) && path != GFX_PATH_NV4X_FVP; }

// Asked both when loading and when drawing, so that a cube handle is expected exactly where one
// was loaded.
bool has_cube(const shd_mapped_record_t& rec, gfx_path_t path) {
  return rec.cube && (path == GFX_PATH_NV2X || path == GFX_PATH_R2XX);
}

const int surface_and_normals[] = {0, 8};

// One pass with the surface on unit 0 and its normal map on unit 1. Where there is a cube it takes
// unit 2 and is items[2], after the vertex and pixel programs.
bool mapped_own(gfx_path_t path, r_context_t* context, r_proto_t* proto, shd_mapped_record_t& rec) {
  const shd_handles_t& h = shd_handles_of(rec.handles, path);
  const bool cube = has_cube(rec, path);
  const bool offset = rec.normal_map != nullptr;
  const shd_mapped_pass_t pass = {surface_and_normals, 2, cube ? 2 : -1, cube ? h.items[2] : nullptr, offset};
  return shd_mapped_draw(path, context, proto, h.items[0], h.items[1], pass);
}

// The second flag is false: nv2x needs one pixel program here, where the transition record loads
// two. With no normal-mapped fallback, the mask must cover the vertex-program paths known_path
// accepts.
shd_mapped_record_t normal_map = {
    "lit_normal_map",
    bit(GFX_PATH_ARB2) | bit(GFX_PATH_NV2X) | bit(GFX_PATH_NV3X) | bit(GFX_PATH_NV4X) | bit(GFX_PATH_R2XX),
    true,
    false,
    &shd_lit,
    nullptr,
    {},
    {}};
shd_mapped_record_t offset_map = {"lit_offset_map",
                                  bit(GFX_PATH_ARB2) | bit(GFX_PATH_NV3X) | bit(GFX_PATH_NV4X),
                                  false,
                                  false,
                                  &shd_lit,
                                  &shd_lit_normal_map,
                                  {},
                                  {}};

}  // namespace

// Loads vertex program, pixel program or programs, then cube, and the callbacks rely on that
// order. At most four names arise, which is the size of the array: the two-pass record on nv2x
// uses all of them.
void shd_mapped_init(shd_mapped_record_t& rec, gfx_path_t path) {
  if (!known_path(path)) {
    vxapi::error("%s init: unknown path", prefix);
    return;
  }
  // On a fallback path nothing is loaded here; the programs drawn with belong to the fallback
  // record and its own init.
  if (!(rec.own_paths & bit(path))) return;
  const shd_path_info_t* info = shd_path_info(path);
  char names[4][128];
  int count = 0;
  shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->vertex_kind);
  if (rec.two_pass_nv2x && path == GFX_PATH_NV2X) {
    // For lit_transition_normal_map this gives the base names lit_transition_normal_map_0 and
    // lit_transition_normal_map_1, stored as handles 1 and 2.
    for (const char* pass : {"_0", "_1"}) {
      const std::string base = std::string(rec.base) + pass;
      shd_program_name(names[count++], sizeof names[0], info->dir, base.c_str(), info->pixel_kind);
    }
  } else {
    shd_program_name(names[count++], sizeof names[0], info->dir, rec.base, info->pixel_kind);
  }
  // Last in the list, so the cube is handle 2 after one pixel program and handle 3 after two.
  if (has_cube(rec, path)) std::snprintf(names[count++], sizeof names[0], "%s", cube_map);
  const char* const list[4] = {names[0], names[1], names[2], names[3]};
  shd_load_handles(rec.handles, path, prefix, list, count);
}

void shd_mapped_shutdown(shd_mapped_record_t& rec, gfx_path_t path) {
  if (!known_path(path)) {
    vxapi::error("%s shutdown: unknown path", prefix);
    return;
  }
  // The same test as at init, so a path that loaded nothing releases nothing.
  if (rec.own_paths & bit(path)) shd_release_handles(rec.handles, path);
}

// The order of the tests decides the fallback: lit_offset_map on arb is a fixed vertex path and
// draws as lit, while on nv2x it fails the mask test and draws as lit_normal_map. Options reach
// the fallbacks but not the callback.
void shd_mapped_render(shd_mapped_record_t& rec, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                       uint32_t options, bool (*own)(gfx_path_t, r_context_t*, r_proto_t*, shd_mapped_record_t&)) {
  // Held across the fallback or the callback, and released on each branch, including the one for
  // an unsupported path.
  shd_lock_proto(proto);
  if (!known_path(path))
    shd_unsupported_path(rec.once, prefix, path);
  else if (shd_is_fixed_vertex_path(path))
    shd_fallback_render(*rec.plain, path, context, proto, options);
  else if (!(rec.own_paths & bit(path)))
    shd_fallback_render(*rec.normal_map, path, context, proto, options);
  else
    own(path, context, proto, rec);
  shd_unlock_proto(proto);
}

// Multiplies light 0's colours by the material's ahead of the draw: the ambient product goes to
// pixel constant 0, the diffuse one to constant 1.
void shd_color_product_constants(r_context_t* context, const material_t* material) {
  const r_light_t& light = shdlib_light_table[0];
  float product[4];
  vxapi::gfx_texture_const(context, 0, shd_color_product(product, light.ambient, material->color[0]));
  vxapi::gfx_texture_const(context, 1, shd_color_product(product, light.diffuse, material->color[1]));
}

// Returns false before the state change is begun when there is no material, so no change is left
// open.
bool shd_mapped_state(gfx_path_t path, r_context_t* context, r_proto_t* proto, const shd_mapped_pass_t& pass) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  if (!material) return false;
  vxapi::gfx_begin_statechange(context);
  // The pass lists material textures by unit: with {0, 8}, unit 1 gets textures[8].
  for (int u = 0; u < pass.count; ++u) vxapi::gfx_texture_object(context, u, material->textures[pass.textures[u]]);
  if (pass.cube_unit >= 0) vxapi::gfx_texture_object(context, pass.cube_unit, pass.cube);
  shd_cull(context);
  shd_load_transform(path, context, proto, 0);
  shd_load_modelview(path, context, proto, 4);
  // The programs take light 0's vector as the proxy stored it.
  const float* light = shdlib_light_table[0].position;
  // Offset mapping also needs the eye position, which takes constant 8 and moves the light to 9. A
  // program paired with the wrong flag would read the eye as the light.
  if (pass.offset) {
    float camera[3];
    gfx_get_camera(camera);
    const float eye[4] = {camera[0], camera[1], camera[2], 0.0f};
    vxapi::gfx_vertex_const(context, 8, eye);
    vxapi::gfx_vertex_const(context, 9, light);
  } else {
    vxapi::gfx_vertex_const(context, 8, light);
  }
  shd_color_product_constants(context, material);
  // Constants 0 and 1 already hold the colour products, so fog goes to 2.
  shd_fog_constant(path, context, 2);
  vxapi::gfx_end_statechange(context);
  citem_release(proto->material);
  return true;
}

bool shd_mapped_draw(gfx_path_t path, r_context_t* context, r_proto_t* proto, c_item_t* vertex, c_item_t* pixel,
                     const shd_mapped_pass_t& pass) {
  vxapi::gfx_vertex_shader(context, vertex);
  vxapi::gfx_texture_shader(context, pixel);
  // Bit 11 comes on top of lit's 0x105. If the streams or the material are missing, nothing is
  // drawn, though the programs stay bound.
  if (!shd_bind_streams(context, proto, 0x905, 0x8)) return false;
  if (!shd_mapped_state(path, context, proto, pass)) return false;
  vxapi::gfx_draw(context, proto->draw);
  return true;
}

r_shader_t shd_lit_offset_map = {"lit_offset_map",
                                 "lit offset mapped shader (+diffuse colormaterial)",
                                 nullptr,
                                 lit_offset_map_init,
                                 lit_offset_map_shutdown,
                                 lit_offset_map_render};
r_shader_t shd_lit_normal_map = {"lit_normal_map",
                                 "lit normal mapped shader (+diffuse colormaterial)",
                                 nullptr,
                                 lit_normal_map_init,
                                 lit_normal_map_shutdown,
                                 lit_normal_map_render};

void lit_normal_map_init(gfx_path_t path, r_context_t*) { shd_mapped_init(normal_map, path); }
void lit_normal_map_shutdown(gfx_path_t path, r_context_t*) { shd_mapped_shutdown(normal_map, path); }
void lit_normal_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_mapped_render(normal_map, path, context, proto, options, mapped_own);
}
void lit_offset_map_init(gfx_path_t path, r_context_t*) { shd_mapped_init(offset_map, path); }
void lit_offset_map_shutdown(gfx_path_t path, r_context_t*) { shd_mapped_shutdown(offset_map, path); }
void lit_offset_map_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  shd_mapped_render(offset_map, path, context, proto, options, mapped_own);
}
