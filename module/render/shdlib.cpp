// The library's records in their registration orders, and the fog and light
// proxies.
#include <cstring>

#include "base/engine_api.h"
#include "render/shdlib_local.h"
#include "vx/gfx.h"

// Registers and unregisters the shader records in two fixed orders, and passes the game's fog and
// lights on to the device. Each proxy switches on the rendering path to decide whether the device
// is called, and keeps a copy here for the passes to read. The fog copy is refreshed by each call,
// while a light entry changes only when a light is given, its slot is in range and the path is
// known. On most paths the light is halved before it is stored.
fog_params_t shdlib_fog{};
r_light_t shdlib_light_table[GFX_MAX_LIGHTS];

namespace {

// Alphabetical, but for lit_offset_map before lit_normal_map.
r_shader_t* const registration_order[] = {
    &shd_glass,
    &shd_invisible,
    &shd_lit,
    &shd_lit_additive_overlay,
    &shd_lit_alpha_transition,
    &shd_lit_const_colored_shiny,
    &shd_lit_offset_map,
    &shd_lit_normal_map,
    &shd_lit_shiny_alpha,
    &shd_lit_shiny_const_colored_gloss,
    &shd_lit_shiny_gloss_alpha,
    &shd_lit_transition,
    &shd_lit_transition_normal_map,
    &shd_lit_transition_offset_map,
    &shd_lit_translucent,
    &shd_lit_translucent_attenuated,
    &shd_lit_translucent_slider,
    &shd_ui,
    &shd_ui_masked,
    &shd_unlit,
    &shd_unlit_alpha_transition,
    &shd_unlit_blob,
    &shd_unlit_translucent,
    &shd_unlit_translucent_attenuated,
    &shd_unlit_translucent_slider,
    &shd_unlit_translucent_two_pass,
    &shd_water_ocean,
    &shd_water_reflective,
    &shd_zfill,
};

// The same, with ui_masked and ui behind unlit_translucent_two_pass.
r_shader_t* const unregistration_order[] = {
    &shd_glass,
    &shd_invisible,
    &shd_lit,
    &shd_lit_additive_overlay,
    &shd_lit_alpha_transition,
    &shd_lit_const_colored_shiny,
    &shd_lit_offset_map,
    &shd_lit_normal_map,
    &shd_lit_shiny_alpha,
    &shd_lit_shiny_const_colored_gloss,
    &shd_lit_shiny_gloss_alpha,
    &shd_lit_transition,
    &shd_lit_transition_normal_map,
    &shd_lit_transition_offset_map,
    &shd_lit_translucent,
    &shd_lit_translucent_attenuated,
    &shd_lit_translucent_slider,
    &shd_unlit,
    &shd_unlit_alpha_transition,
    &shd_unlit_blob,
    &shd_unlit_translucent,
    &shd_unlit_translucent_attenuated,
    &shd_unlit_translucent_slider,
    &shd_unlit_translucent_two_pass,
    &shd_ui_masked,
    &shd_ui,
    &shd_water_ocean,
    &shd_water_reflective,
    &shd_zfill,
};

constexpr int record_count = static_cast<int>(sizeof registration_order / sizeof registration_order[0]);
// A new record has to go into both lists, and this number must change with them. The checks
// compare lengths only: a record listed twice in one order and left out of the other would still
// compile.
static_assert(record_count == 29);
static_assert(sizeof unregistration_order == sizeof registration_order);

// Kept apart so that an unknown path is reported once for fog and once for lights in a module
// start, whichever proxy meets it first.
shd_once_t fog_unknown_path, light_unknown_path;

void unknown_proxy_path(shd_once_t& once, gfx_path_t path) {
  if (!shd_once_seen(once, path)) vxapi::error("[shdlib_proxy] unknown path");
}

// The copy the device gets on the paths that light at half strength: the
// first two colours' red, green and blue halved, alpha kept.
r_light_t halved(const r_light_t& light) {
  // Works on a copy because the caller's light is const and may be handed over again; halving in
  // place would darken it with each call. A red of 0.8 becomes 0.4, and the loop stops before
  // index 3, the alpha.
  r_light_t out = light;
  for (int i = 0; i < 3; ++i) {
    out.ambient[i] *= 0.5f;
    out.diffuse[i] *= 0.5f;
  }
  return out;
}

}  // namespace

r_shader_t* const* shdlib_records(int* count) {
  if (count) *count = record_count;
  return registration_order;
}

r_shader_t* const* shdlib_unregister_order(int* count) {
  if (count) *count = record_count;
  return unregistration_order;
}

void shdlib_register_all() {
  // Must come before the records are registered: it opens a new module start, so program handles
  // kept from an earlier one are forgotten instead of used, and messages already logged can be
  // said again.
  shd_next_start();
  for (r_shader_t* record : registration_order) gfx_shader_register(record);
}

void shdlib_unregister_all() {
  for (r_shader_t* record : unregistration_order) gfx_shader_unregister(record);
}

void shdlib_proxy_fog(r_context_t* context, const fog_params_t* fog) {
  const gfx_path_t path = vxapi::gfx_get_path(context);
  switch (path) {
    case GFX_PATH_GL1X:
    case GFX_PATH_ARB:
    case GFX_PATH_ARB2_FVP:
    case GFX_PATH_NV1X:
    case GFX_PATH_NV2X_FVP:
    case GFX_PATH_NV2X:
    case GFX_PATH_NV3X_FVP:
    case GFX_PATH_R2XX_FVP:
    case GFX_PATH_R2XX:
      // A null fog goes to the device as null; the copy below is then zeroed.
      vxapi::gfx_fog(context, fog);
      break;
    case GFX_PATH_ARB2:
    case GFX_PATH_NV3X:
      // The programs take fog from the fog constant alone.
      break;
    default:
      unknown_proxy_path(fog_unknown_path, path);
      break;
  }
  // Passes read the copy on every path, the unknown ones included.
  if (fog)
    shdlib_fog = *fog;
  else
    std::memset(&shdlib_fog, 0, sizeof shdlib_fog);
}

void shdlib_proxy_light(r_context_t* context, int slot, const r_light_t* light) {
  const gfx_path_t path = vxapi::gfx_get_path(context);
  // The caller passes 0 to 7; anything else would write past the table.
  const bool in_table = slot >= 0 && slot < GFX_MAX_LIGHTS;
  switch (path) {
    case GFX_PATH_GL1X:
      // The one path that lights at full strength: device and table both get the light unscaled.
      vxapi::gfx_light(context, slot, light);
      if (light && in_table) shdlib_light_table[slot] = *light;
      break;
    case GFX_PATH_ARB:
    case GFX_PATH_ARB2_FVP:
    case GFX_PATH_NV1X:
    case GFX_PATH_NV2X_FVP:
    case GFX_PATH_NV3X_FVP:
    case GFX_PATH_R2XX_FVP:
      if (!light) {
        // Null reaches the device, but the table entry keeps the last light stored for this slot.
        vxapi::gfx_light(context, slot, nullptr);
        break;
      }
      {
        const r_light_t copy = halved(*light);
        vxapi::gfx_light(context, slot, &copy);
        // Stores the same halved light the device received, so passes reading the table agree with
        // the fixed stage.
        if (in_table) shdlib_light_table[slot] = copy;
      }
      break;
    case GFX_PATH_ARB2:
    case GFX_PATH_NV2X:
    case GFX_PATH_NV3X:
    case GFX_PATH_R2XX:
      // The vertex programs read the table; the device gets nothing.
      if (light && in_table) shdlib_light_table[slot] = halved(*light);
      // A null light changes nothing here, so the passes go on reading the slot's previous light.
      break;
    default:
      // Unlike the fog proxy, nothing is stored on an unknown path: the table keeps its older
      // entry.
      unknown_proxy_path(light_unknown_path, path);
      break;
  }
}
