/*
 * Draw callbacks that turn a proto and its material into one dispatcher call each. They share a
 * frame, with_streams_of, which pins the material, locks the proto, builds the vertex and index
 * streams, runs the callback's body and undoes the pin and lock. The bodies compute colours,
 * texture coordinates or constants from the material's params and the context's time, changing the
 * stream and not the proto. Rewritten coordinates and constant colours sit in scratch storage
 * shared by the module, so two callbacks must not run at the same time.
 */
#include "render/inst_callbacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "render/shdlib.h"
#include "render/water_shaders.h"

// t is not clamped here; the callers below pass the result of blink, which is already within 0 to
// 1.
void color4_lerp(float out[4], const float a[4], const float b[4], float t) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

void color_bytes_to_floats(float out[4], const uint8_t bytes[4]) {
  // The factor is 1/255, so byte 255 becomes 1 and byte 51 becomes 0.2.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(bytes[i]) * 0.003921569f;
}

namespace {

constexpr float two_pi = 6.2831855f;
constexpr uint32_t skybox_blend = 0x8;  // decal in unlit's table: the alpha blend

// What the callbacks hand to the dispatchers outlives the call: the device
// keeps the stream it was given. One scratch for the module, grown at
// warm-up (a large proto would not fit on the stack), reused every frame.
std::vector<float> uv_scratch;
float colour_scratch[4];
uint32_t colour_word_scratch;

using draw_fn = void (*)(gfx_path_t, r_context_t*, r_proto_t*, const material_t*, const vertex_stream_t*,
                         const index_stream_t*, const void*, uint32_t);

// The family's frame: pin the material, lock the proto, build both streams
// (the index stream first when asked) with the fibre masks masks(material)
// gives, let body draw, unlock and release. Built into each callback.
template <class Masks, class Body>
[[gnu::always_inline]] inline bool with_streams_of(r_proto_t* proto, Masks masks, bool index_first, Body body) {
  auto* material = static_cast<const material_t*>(citem_acquire(proto->material));
  // Nothing is locked yet at this point, so a failed pin can return without any cleanup.
  if (!material) return false;
  uint32_t required = 0, optional = 0;
  masks(material, required, optional);
  shd_lock_proto(proto);
  vertex_stream_t vertices;
  index_stream_t indices;
  // The second stream is not attempted when the first fails. Either way control reaches the unlock
  // and release below, and the body runs only with both streams built.
  const bool built =
      index_first
          ? shd_build_index_stream(&indices, proto) && shd_build_vertex_stream(&vertices, proto, required, optional)
          : shd_build_vertex_stream(&vertices, proto, required, optional) && shd_build_index_stream(&indices, proto);
  if (built) body(material, vertices, indices);
  shd_unlock_proto(proto);
  // The release goes through proto->material again, so a body must leave that field as it was when
  // the material was pinned.
  citem_release(proto->material);
  // The result tells whether the streams were built; what the dispatcher did is not reported.
  return built;
}

template <class Body>
bool with_streams(r_proto_t* proto, uint32_t required, uint32_t optional, bool index_first, Body body) {
  return with_streams_of(
      proto,
      [required, optional](const material_t*, uint32_t& r, uint32_t& o) {
        r = required;
        o = optional;
      },
      index_first, body);
}

// The family's plain member: build, dispatch with extra and the material's options.
bool plain(draw_fn draw, gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t required, uint32_t optional,
           const void* extra = nullptr) {
  // The vertex stream is built first here; the dispatcher runs inside the body, while the proto is
  // locked and the material pinned.
  return with_streams(proto, required, optional, false,
                      [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
                        draw(path, context, proto, m, &v, &i, extra, m->options);
                      });
}

float blink(const float pv[4], float time) {
  // pv holds the middle level, the swing, the cycles per unit of time and the phase in radians.
  // With {0.5, 0.5, 1, 0} the result is 0.5 at time 0, 1 at 0.25 and 0 at 0.75; larger swings are
  // cut off at 0 and 1.
  const float t = pv[1] * std::sin(two_pi * pv[2] * time + pv[3]) + pv[0];
  return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

void set_colour_floats(vertex_stream_t& v, const float colour[4]) {
  // The callers' colour is a local array that ends with the body, so the stream has to point at a
  // copy. The constant format makes this one value serve the whole draw.
  std::memcpy(colour_scratch, colour, sizeof colour_scratch);
  v.fibres[GFX_FIBRE_COLOR].data = colour_scratch;
  v.fibres[GFX_FIBRE_COLOR].format = GFX_FMT_CONST_FLOAT4;
}

void set_colour_bytes(vertex_stream_t& v, uint32_t word) {
  colour_word_scratch = word;
  v.fibres[GFX_FIBRE_COLOR].data = &colour_word_scratch;
  v.fibres[GFX_FIBRE_COLOR].format = GFX_FMT_CONST_UBYTE4;
}

// Set 0's texture coordinates through map(u, v) into the scratch, which
// takes slot 8's data pointer.
template <class Map>
void rewrite_uv(vertex_stream_t& v, Map map) {
  vertex_fibre_t& f = v.fibres[GFX_FIBRE_TEXCOORD0];
  if (!f.data) return;
  // The scratch only grows, and needs two floats per vertex. Growing may move the storage and each
  // call writes from its start, so one draw can have only one rewritten coordinate set.
  if (uv_scratch.size() < 2 * static_cast<size_t>(v.vertex_count)) uv_scratch.resize(2 * v.vertex_count);
  const auto* in = static_cast<const uint8_t*>(f.data);
  // A stride of zero means tightly packed, which is 8 bytes for two floats.
  const size_t stride = f.stride ? f.stride : 2 * sizeof(float);
  for (uint32_t k = 0; k < v.vertex_count; ++k) {
    float uv[2];
    // Copying bytes avoids relying on the source being aligned for float, since the stride can be
    // any byte count.
    std::memcpy(uv, in + stride * k, sizeof uv);
    map(uv[0], uv[1], &uv_scratch[2 * k]);
  }
  f.data = uv_scratch.data();
  // The scratch is packed whatever the source's spacing was, so the old stride must not stay with
  // the new pointer.
  f.stride = 0;
}

}  // namespace

bool inst_render_ui(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return plain(ui_dispatch, path, context, proto, 0x101, 0x8);
}

bool inst_render_ui_blinker(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return with_streams(proto, 0x101, 0, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    float colour[4];
    // A blink level of 0 gives the colour in params[1], a level of 1 the one in params[2].
    color4_lerp(colour, m->params[1], m->params[2], blink(m->params[0], vxapi::gfx_get_time(context)));
    set_colour_floats(v, colour);
    ui_dispatch(path, context, proto, m, &v, &i, nullptr, m->options);
  });
}

bool inst_render_ui_marker(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return with_streams(proto, 0x101, 0, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    const float time = vxapi::gfx_get_time(context);
    // With a non-negative rate and time, s climbs from 0.1 to just under 1 and then starts over;
    // the 0.1 floor keeps the divisions below away from zero.
    const float s = 0.9f * static_cast<float>(std::fmod(time * m->params[0][0], 1.0)) + 0.1f;
    rewrite_uv(v, [s](float u, float w, float* out) {
      // Dividing around the centre 0.5 makes the picture grow with s. At s = 0.5, u from 0 to 1
      // becomes -0.5 to 1.5, so the picture covers the middle half of the quad.
      out[0] = (u - 0.5f) / s + 0.5f;
      out[1] = (w - 0.5f) / s + 0.5f;
    });
    float colour[4];
    color4_lerp(colour, m->params[2], m->params[3], blink(m->params[1], time));
    set_colour_floats(v, colour);
    ui_dispatch(path, context, proto, m, &v, &i, nullptr, m->options);
  });
}

bool inst_render_city_building(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  const bool night = game_night_flag != 0;
  const draw_fn draw = night ? lit_additive_overlay_dispatch : lit_shiny_gloss_alpha_dispatch;
  // The second coordinate set is asked for only at night and only as optional, so a model without
  // it still builds and is handled in the body.
  return with_streams(proto, 0x105, night ? 0x200 : 0, true,
                      [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
                        // The building models carry one set of coordinates: the lit
                        // texture lies over the panes, so set 0 feeds unit 1 as well
                        // (unit 1 would otherwise read one texel for the whole model).
                        vertex_fibre_t& lit = v.fibres[GFX_FIBRE_TEXCOORD0 + 1];
                        if (night && !lit.data) lit = v.fibres[GFX_FIBRE_TEXCOORD0];
                        draw(path, context, proto, m, &v, &i, nullptr, m->options);
                      });
}

namespace {

uint32_t sky_options(const material_t* m, uint32_t options) {
  // The blend bit is added on top of the material's and the caller's options, and only while
  // skybox_pass_flag is set.
  return m->options | options | (skybox_pass_flag ? skybox_blend : 0);
}

}  // namespace

bool inst_render_skybox(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  return with_streams(proto, 0x101, 0, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    // The proto's own top byte is dropped: 0x40102030 is drawn as 0xFF102030.
    set_colour_bytes(v, (proto->color & 0x00FFFFFFu) | 0xFF000000u);  // alpha one
    unlit_dispatch(path, context, proto, m, &v, &i, nullptr, sky_options(m, options));
  });
}

bool inst_render_skybox_model(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return with_streams(proto, 0x101, 0x200, false,
                      [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
                        // The colour comes from the environment and not from the proto, and the
                        // caller's options are not used here.
                        set_colour_bytes(v, env_skybox_model_colour);
                        unlit_dispatch(path, context, proto, m, &v, &i, nullptr, m->options);
                      });
}

bool inst_render_skybox_transition(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  return with_streams(
      proto, 0x101, 0x200, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
        // Unlike inst_render_skybox, the colour word is passed whole, so its top byte reaches the
        // transition dispatcher.
        set_colour_bytes(v, proto->color);
        unlit_alpha_transition_dispatch(path, context, proto, m, &v, &i, nullptr, sky_options(m, options));
      });
}

bool inst_render_sliding_window(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  return with_streams(proto, 0x101, 0xC, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    // A grid that rounds below one column or row is taken as one.
    const long columns = std::max(1L, std::lround(m->params[0][0]));
    const long rows = std::max(1L, std::lround(m->params[0][1]));
    const auto frames = static_cast<uint32_t>(columns * rows);
    // Both counts are at least one, so the modulo never divides by zero. Rounding to nearest means
    // that at a rate of 10 the second frame starts at time 0.05, not 0.1.
    const uint32_t frame = static_cast<uint32_t>(std::lround(vxapi::gfx_get_time(context) * m->params[0][2])) % frames;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    // Frames run along a row first, then down. With 4 columns, 2 rows and frame 6, the column is 2
    // and the row 1, so u covers 0.5 to 0.75 and v covers 0.5 to 1.
    const float umin = static_cast<float>(frame % columns) / fc, umax = static_cast<float>(frame % columns + 1) / fc;
    const float vmin = static_cast<float>(frame / columns) / fr, vmax = static_cast<float>(frame / columns + 1) / fr;
    rewrite_uv(v, [&](float u, float w, float* out) {
      out[0] = (umax - umin) * u + umin;
      out[1] = (vmax - vmin) * w + vmin;
    });
    v.fibres[GFX_FIBRE_TEXCOORD0].format = 0x206;
    unlit_dispatch(path, context, proto, m, &v, &i, nullptr, m->options | options);
  });
}

bool inst_render_shiny_gloss(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return plain(lit_shiny_gloss_alpha_dispatch, path, context, proto, 0x105, 0);
}

bool inst_render_surface_transition(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  // The masks follow the material's texgen bits: generated coordinates need no fibre.
  const auto masks = [](const material_t* m, uint32_t& required, uint32_t& optional) {
    // With neither texgen bit set the masks come to 0x105 and 0x208; with both set they shrink to
    // 0x5 and 0x8. A missing first set fails the build when it is not generated, a missing second
    // set does not.
    required = 0x5 | (m->options & 0x100 ? 0 : 0x100);
    optional = 0x8 | (m->options & 0x200 ? 0 : 0x200);
  };
  return with_streams_of(proto, masks, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    lit_alpha_transition_dispatch(path, context, proto, m, &v, &i, nullptr, m->options);
  });
}

namespace {

bool vehicle_colored(draw_fn draw, gfx_path_t path, r_context_t* context, r_proto_t* proto) {
  uint8_t bytes[4];
  // The bytes are taken in memory order, so paint[0] comes from the colour word's first byte in
  // memory, which is the low byte on a little-endian machine.
  std::memcpy(bytes, &proto->color, sizeof bytes);
  float paint[4];
  color_bytes_to_floats(paint, bytes);
  return plain(draw, path, context, proto, 0x105, 0, paint);
}

}  // namespace

bool inst_render_vehicle_colored(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return vehicle_colored(lit_const_colored_shiny_dispatch, path, context, proto);
}

bool inst_render_vehicle_colored_reflection(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return vehicle_colored(lit_shiny_const_colored_gloss_dispatch, path, context, proto);
}

bool inst_render_water_ocean(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  // gl1x, arb and nv1x have no ocean programs: the lit record draws the sea with waving coordinates.
  if (path == GFX_PATH_GL1X || path == GFX_PATH_ARB || path == GFX_PATH_NV1X)
    return with_streams(proto, 0x105, 0x8, false,
                        [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
                          const float time = vxapi::gfx_get_time(context);
                          rewrite_uv(v, [time](float u, float w, float* out) {
                            // The shift repeats for every whole step of the coordinate, so a
                            // tiling texture still meets at its edges. At time 0, u = 0.25 moves
                            // to 0.2535. The two speeds differ, with periods of about 12.3 and
                            // 15.9 time units, so the axes drift out of step.
                            out[0] = u + 0.0035f * std::sin(two_pi * (u + 0.081f * time));
                            out[1] = w + 0.0035f * std::sin(two_pi * (w + 0.063f * time));
                          });
                          lit_dispatch(path, context, proto, m, &v, &i, nullptr, m->options);
                        });
  return with_streams(proto, 0x1, 0, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    // The other paths leave the coordinates alone and hand the dispatcher a block computed from
    // the first two parameter rows.
    const water_ocean_block_t block = water_ocean_block(m->params[0], m->params[1]);
    water_ocean_dispatch(path, context, proto, m, &v, &i, &block, m->options);
  });
}

bool inst_render_water_slider(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t) {
  return with_streams(proto, 0x105, 0x8, false, [&](const material_t* m, vertex_stream_t& v, const index_stream_t& i) {
    const float time = vxapi::gfx_get_time(context);
    // Only the fraction of the travel is kept, as a whole step shows the same part of a repeating
    // texture: time 10.5 at rate 0.5 gives 5.25, so the offset is 0.25. fmod keeps the sign, so a
    // rate of -0.5 gives -0.25.
    const float offset[2] = {static_cast<float>(std::fmod(time * m->params[0][0], 1.0)),
                             static_cast<float>(std::fmod(time * m->params[0][1], 1.0))};
    lit_translucent_slider_dispatch(path, context, proto, m, &v, &i, offset, m->options);
  });
}
