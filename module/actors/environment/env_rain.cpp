// The rain: one block of streak triangles around the view, moved and
// wrapped every frame, drawn as far as the intensity asks.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "actors/environment/precipitation.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/light_values.h"
#include "base/vec_math.h"
#include "base/world_calls.h"
#include "road/map/map_records.h"
#include "road/resources/def_loading.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/render.h"
#include "world/particle_system.h"

// The packet callbacks below read these globals and ignore the packet they are given, so one block
// of drops is drawn at a time: that of the env.rain initialised last. The intensity is shared in
// the same way, outside the object.
float* rain_positions = nullptr;
float* rain_texcoords = nullptr;
uint32_t rain_vertex_count = 0;
float rain_last_intensity = 0.0f;

namespace {

const int level_zero[] = {0};
const char* const loop_files[2] = {"/sounds/environment/rain.ogg", "/sounds/environment/rain_inside.ogg"};
const char* const fog_def = "/defs/particles/fog.def";

const int32_t default_item_count = 1000;
const float default_range[3] = {1000.0f, 500.0f, 2000.0f};
const float default_falling_speed = 180.0f;
const float default_direction[3] = {-90.0f, 0.0f, 0.0f};
const float default_drop_size[3] = {0.2f, 0.2f, 2.0f};

const void* rain_position_data(const r_packet_t*) { return rain_positions; }
const void* rain_texcoord_data(const r_packet_t*) { return rain_texcoords; }
uint32_t rain_count(const r_packet_t*) { return rain_vertex_count; }

const r_packet_driver_t& rain_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "rain_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, rain_position_data};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, rain_texcoord_data};
    v.count = rain_count;
    return v;
  }();
  return d;
}

}  // namespace

// Each definition points back to the one before it, and get_evalue_root returns the last,
// thunder_sounds. A new field has to be linked into this chain, or it is not reached from the
// root.
#define RAIN_FIELD(field, before, ev_type, editor, bytes, def_value)                             \
  const evalue_def_t env_rain_t::evd_##field = {.prev = before,                                  \
                                                .name = #field,                                  \
                                                .def = def_value,                                \
                                                .type = ev_type,                                 \
                                                .size = bytes,                                   \
                                                .offset = VX_OFFSETOF(env_rain_t, field),        \
                                                .me = &editor};
RAIN_FIELD(item_count, &entity_t::evd_rid, EV_INT, me_int, 4, &default_item_count)
RAIN_FIELD(material_name, &evd_item_count, EV_STRING, me_string, 64, nullptr)
RAIN_FIELD(bounding_range, &evd_material_name, EV_POINT, me_point, 12, default_range)
RAIN_FIELD(falling_speed, &evd_bounding_range, EV_REAL, me_real, 4, &default_falling_speed)
RAIN_FIELD(direction, &evd_falling_speed, EV_POINT, me_point, 12, default_direction)
RAIN_FIELD(drop_size, &evd_direction, EV_POINT, me_point, 12, default_drop_size)
#undef RAIN_FIELD
const evalue_def_t env_rain_t::evd_thunder_sounds = {.prev = &evd_drop_size,
                                                     .name = "thunder_sounds",
                                                     .type = EV_STRING,
                                                     .flags = EVF_ARRAY,
                                                     .size = 64,
                                                     .offset = VX_OFFSETOF(env_rain_t, thunder_sounds),
                                                     .count = VX_OFFSETOF(env_rain_t, thunder_sound_count),
                                                     .me = &me_string};

const level_list_t env_rain_t::init_list = {&entity_t::init_list, 1, level_zero};
const level_list_t env_rain_t::destroy_list = {&entity_t::destroy_list, 1, level_zero};

const entity_reg_t env_rain_record = class_record<env_rain_t>("env.rain", ENT_REG_WORLD);

env_rain_t::env_rain_t() {
  draw_flags |= ENT_DRAW;  // drawn each frame
  matrix_set_identity(matrix);
}

env_rain_t::~env_rain_t() { release(); }

const evalue_def_t* env_rain_t::get_evalue_root() const { return &evd_thunder_sounds; }
const char* env_rain_t::get_default_name() const { return "env.rain"; }
const char* env_rain_t::get_type() const { return "env.rain"; }
const level_list_t* env_rain_t::get_init_list() const { return &init_list; }
const level_list_t* env_rain_t::get_destroy_list() const { return &destroy_list; }

int env_rain_t::init(int code) {
  if (int r = entity_t::init(code)) return r;
  if (code != 0) return 0;
  material = material_item(material_name);
  for (int i = 0; i < 2; ++i) {
    loops[i] = vxapi::_snd_new(loop_files[i], SND_F_LOOP, SND_TAG_WORLD);
    if (loops[i]) vxapi::snd_volume(loops[i], 0.0f);
  }
  // Empty names and sounds that fail to load are left out, so thunders can be shorter than
  // thunder_sounds and its indices need not match.
  for (int32_t i = 0; i < thunder_sound_count; ++i) {
    if (!thunder_sounds[i][0]) continue;
    if (snd_handle_t* s = vxapi::_snd_new(thunder_sounds[i], 0, SND_TAG_WORLD)) {
      vxapi::snd_volume(s, 1.0f);
      thunders.push_back(s);
    }
  }

  // One block: positions, texture coordinates, then a hidden flag per drop.
  const uint32_t count = item_count > 0 ? static_cast<uint32_t>(item_count) : 0u;
  // For V vertices the block holds 3V position floats, 2V texture floats and then the flags. With
  // 1000 drops V is 3000: texture coordinates start at byte 36000 and flags at byte 60000.
  // RAIN_BYTES_PER_VERTEX has to cover all three parts.
  vertex_capacity_ = count * 3;
  drops = vertex_capacity_ ? vxapi::mem_sys_alloc(size_t(vertex_capacity_) * RAIN_BYTES_PER_VERTEX) : nullptr;
  if (!drops) vertex_capacity_ = 0;
  auto* positions = static_cast<float*>(drops);
  float* texcoords = positions ? positions + 3 * vertex_capacity_ : nullptr;
  hidden = texcoords ? reinterpret_cast<uint8_t*>(texcoords + 2 * vertex_capacity_) : nullptr;
  rain_positions = positions;
  rain_texcoords = texcoords;
  rain_vertex_count = vertex_capacity_;

  float rotation[16];
  // direction still holds angles here and becomes a fall vector further down, so the rotation has
  // to be built before that.
  matrix_set_rotate(rotation, direction);
  const float sx = drop_size[0], sy = drop_size[1], sz = drop_size[2];
  const float down[3] = {0.0f, 0.0f, -1.0f}, across[3] = {1.0f, 0.0f, 0.0f};
  _mult_normal_matrix_fast(streak_axis_, down, rotation);
  _mult_normal_matrix_fast(streak_side_, across, rotation);
  for (uint32_t d = 0; d < drop_capacity(); ++d) {
    // The height is off centre on purpose of the formula: for r3 from 0 to 1 and a range of 500 it
    // runs from -300 to 700. Drops above 500 are wrapped to the bottom on their first move.
    const float r1 = random.rand(), r2 = random.rand(), r3 = random.rand(), r4 = random.rand();
    const float p[3] = {(2 * r1 - 1) * bounding_range[0], (2 * r3 - 0.6f) * bounding_range[1],
                        (2 * r4 - 1) * bounding_range[2]};
    float a[3], b[3];
    // The apex sits at p and the base lies across one of two diagonals, so the flat triangles do
    // not all face the same way. The first and third cases share a diagonal with the corners
    // swapped, which mirrors the texture.
    if (r2 > 0.65f) {
      const float a0[3] = {-sx, sy, -sz}, b0[3] = {sx, -sy, -sz};
      std::memcpy(a, a0, sizeof a), std::memcpy(b, b0, sizeof b);
    } else if (r2 > 0.35f) {
      const float a0[3] = {sx, sy, -sz}, b0[3] = {-sx, -sy, -sz};
      std::memcpy(a, a0, sizeof a), std::memcpy(b, b0, sizeof b);
    } else {
      const float a0[3] = {sx, -sy, -sz}, b0[3] = {-sx, sy, -sz};
      std::memcpy(a, a0, sizeof a), std::memcpy(b, b0, sizeof b);
    }
    _mult_normal_matrix_fast(a, a, rotation);
    _mult_normal_matrix_fast(b, b, rotation);
    float* v = positions + 9 * d;
    for (int k = 0; k < 3; ++k) v[k] = p[k], v[3 + k] = p[k] + a[k], v[6 + k] = p[k] + b[k];
    float* t = texcoords + 6 * d;
    const float uv[6] = {0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(t, uv, sizeof uv);
    hidden[d] = 0;
  }

  // An axis without range gets an inverse of 0, so its scaled position is 0 and the wrap never
  // triggers there, with no division by zero.
  for (int a = 0; a < 3; ++a) inverse_range[a] = bounding_range[a] != 0.0f ? 1.0f / bounding_range[a] : 0.0f;
  const orvex::vec_t fall = ypr_2_cartes(direction);
  direction[0] = fall.x, direction[1] = fall.y, direction[2] = fall.z;
  for (float& c : previous_centre) c = 0.0f;

  r_packet_t* packet = vxapi::gfx_alloc_packet(&rain_vpd_vertex(), this, 0);
  proto = vxapi::gfx_alloc_proto();
  if (proto) {
    proto->set_vpacket(0, packet);
    proto->set_material(material);
    proto->matrix = matrix;
  }
  if (packet) vxapi::gfx_free_packet(packet);

  fog = new particle_system_t;
  fog->load_def(fog_def);
  set_intensity(0.0f);
  return 0;
}

void env_rain_t::destroy(int code) {
  if (code == 0) release();
  entity_t::destroy(code);
}

// Runs from destroy and again from the destructor, so every pointer is nulled and every count
// cleared once its resource is gone.
void env_rain_t::release() {
  if (material) vxapi::ci_dec_refs(material);
  material = nullptr;
  // The globals are cleared only while they still point at this block, since a rain initialised
  // later may have put its own there. This has to come before the free, or the packet callbacks
  // would read freed memory.
  if (rain_positions == drops && drops) {
    rain_positions = rain_texcoords = nullptr;
    rain_vertex_count = 0;
  }
  if (drops) vxapi::mem_sys_free(drops);
  drops = nullptr;
  hidden = nullptr;
  vertex_capacity_ = 0;
  for (snd_handle_t*& s : loops) {
    if (s) vxapi::snd_delete(s);
    s = nullptr;
  }
  for (snd_handle_t* s : thunders) vxapi::snd_delete(s);
  thunders.clear();
  delete fog;
  fog = nullptr;
  if (proto) vxapi::gfx_free_proto(proto);
  proto = nullptr;
}

void env_rain_t::stop_loop(int index) {
  if (loops[index] && vxapi::snd_playing(loops[index])) vxapi::snd_stop(loops[index]);
}

void env_rain_t::start_loop(int index) {
  if (loops[index] && !vxapi::snd_playing(loops[index])) vxapi::snd_play(loops[index]);
}

void env_rain_t::apply_covered() {
  if (covered)
    stop_loop(static_cast<int>(inside));
  else
    start_loop(static_cast<int>(inside));
}

void env_rain_t::set_intensity(float x) {
  x = precip_clamp01(x);
  // Compared with the last accepted value, not the last requested one, so a slow ramp still gets
  // through: after 0.50, a call with 0.505 is dropped and one with 0.515 is taken.
  if (std::fabs(x - rain_last_intensity) < 0.01f) return;
  thunder_enabled = x > 0.9f;
  rain_last_intensity = x;
  if (x > 0.01f) {
    // Only the change from dry to wet picks a new slant, up to 0.1 to each side before
    // normalising. reset makes draw take the current centre as the previous one, so the way the
    // camera went while it was dry does not move the drops.
    if (!active) {
      active = true;
      reset = true;
      for (snd_handle_t* s : loops)
        if (s) vxapi::snd_volume(s, 0.2f);
      start_loop(static_cast<int>(inside));
      float d[3] = {0.2f * random.rand() - 0.1f, -1.0f, 0.0f};
      d[2] = 0.2f * random.rand() - 0.1f;
      vec_normalize(d);
      std::memcpy(direction, d, sizeof d);
    }
  } else {
    active = false;
    stop_loop(0);
    stop_loop(1);
  }
  for (snd_handle_t* s : loops)
    if (s) vxapi::snd_volume(s, x * 0.8f + 0.2f);
  // Truncated to whole drops before the factor of 3, so a triangle is not cut: 1001 drops at 0.5
  // give 500 drops and 1500 vertices. The next line holds this to the allocated block.
  const uint32_t want = static_cast<uint32_t>(static_cast<float>(item_count > 0 ? item_count : 0) * x) * 3;
  rain_vertex_count = std::min({want, uint32_t(RAIN_MAX_VERTICES), vertex_capacity_});
  // Under cover the fog is left as it is, because move_drops switches it off there.
  if (!covered && fog) fog->emitting = x > 0.3f;
  if (active) apply_covered();
}

void env_rain_t::set_inside(bool in_cab) {
  inside = in_cab ? 1 : 0;
  if (loops[inside] && !vxapi::snd_playing(loops[inside]) && !covered) vxapi::snd_play(loops[inside]);
  stop_loop(1 - static_cast<int>(inside));
}

void env_rain_t::play_thunder(float volume) {
  if (thunders.empty()) return;
  volume = precip_clamp01(volume);
  const auto count = static_cast<uint32_t>(thunders.size());
  // A random value of exactly 1 would give an index equal to the count, one past the end; the next
  // line pulls it back to the last sound.
  uint32_t index = static_cast<uint32_t>(random.rand() * static_cast<float>(count));
  if (index >= count) index = count - 1;
  vxapi::snd_volume(thunders[index], volume);
  vxapi::snd_play(thunders[index]);
}

void env_rain_t::handler() {
  entity_t::handler();
  const float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  if (thunder_enabled) {
    thunder_timer -= dt;
    if (thunder_timer <= 0.0f) {
      thunder_timer = 10.0f + 40.0f * vxapi::sys_rand();
      lightning_flash = 1;
      flash_time = 0.2f;
      // For a random value from 0 to 1 this asks for 0.5 to 1.5, and play_thunder clamps it, so
      // the upper half of the draws plays at full volume.
      play_thunder(vxapi::sys_rand() + 0.5f);
    }
  }
  // Kept apart from the thunder block so that a flash already begun still ends when the rain
  // weakens and thunder is switched off.
  if (flash_time > 0.0f) {
    flash_time -= dt;
    if (flash_time <= 0.0f) lightning_flash = 0;
  }
}

void env_rain_t::move_drops(const float delta[3], float dt) {
  no_weather_probe_t probe(this);
  if (!probe.ready()) return;
  const misc_item_t* area = probe.nearest(centre);
  // covered follows the view's centre and governs sound and fog, with the loops touched only when
  // it changes. The area is passed on even while the view is outside it, since single drops may
  // still fall into it.
  if (area) {
    const bool now = no_weather_box_t(*area).contains(centre);
    if (fog) fog->emitting = !now;
    if (now != covered) {
      covered = now;
      apply_covered();
    }
  } else {
    if (covered) start_loop(static_cast<int>(inside));
    covered = false;
  }
  advance_drops(delta, dt, area);
}

void env_rain_t::advance_drops(const float delta[3], float dt, const misc_item_t* area) {
  if (!drops) return;
  float m[3];
  for (int a = 0; a < 3; ++a) m[a] = delta[a] + falling_speed * direction[a] * dt;
  // Drawn once a frame: odd drops move by 0.6 to 1.3 times the step of the even ones, for a draw
  // from 0 to 1, so the block does not move as one rigid sheet.
  const float k = 0.6f + 0.7f * random.rand();
  // The area's box is the same for every drop of the frame.
  const no_weather_box_t box(area ? *area : misc_item_t{});
  const rain_move_t move = {{m[0], m[1], m[2]},
                            {m[0] * k, m[1] * k, m[2] * k},
                            {inverse_range[0], inverse_range[1], inverse_range[2]},
                            {bounding_range[0], bounding_range[1], bounding_range[2]},
                            {centre[0], centre[1], centre[2]},
                            area ? &box : nullptr};
  rain_move_drops(static_cast<float*>(drops), hidden, 0, drop_capacity(), move);
}

namespace {

// The wrap and the hiding of one moved drop.
inline void settle_drop(float* __restrict v, uint8_t& flag, const rain_move_t& move) {
  // The wrap reads where a hidden drop really is, not its lowered copy.
  const float lowered = flag ? 1e6f : 0.0f;
  const float q[3] = {v[0] * move.inverse[0], (v[1] + lowered) * move.inverse[1], v[2] * move.inverse[2]};
  for (int a = 0; a < 3; ++a)
    // |trunc(q)| >= 1 exactly when |q| >= 1: most drops stay and skip the trunc.
    if (q[a] >= 1.0f || q[a] <= -1.0f) {
      // With a range of 1000, an x of 1200 gives q = 1.2 and n = 1, and subtracting 2000 puts the
      // drop at -800. All three vertices shift by the same amount, so the triangle keeps its
      // shape.
      const float n = std::trunc(q[a]);
      for (int j = 0; j < 3; ++j) v[3 * j + a] -= 2.0f * n * move.range[a];
    }
  if (move.box) {
    // Uses the wrapped position, taken to world space by the centre, with the lowering of a hidden
    // drop undone. The flag was read before precip_hide can change it, so lowered still matches
    // the vertices here.
    const float world[3] = {v[0] + move.at[0], v[1] + move.at[1] + lowered, v[2] + move.at[2]};
    // Most drops keep their side of the area's box: the move is only for those that cross.
    if (move.box->contains(world) != (flag != 0)) {
      float* ys[3] = {v + 1, v + 4, v + 7};
      precip_hide(ys, 3, flag, world, *move.box);
    }
  }
}

constexpr float streak_pixels = 20.0f, half_width_pixels = 0.75f;

// One drop sized to the screen: the streak from its apex along the fall,
// its base across as wide as before.
inline void fit_drop(float* __restrict v, const rain_fit_t& fit) {
  float side[3], to_eye = 0.0f, side_len = 0.0f;
  for (int a = 0; a < 3; ++a) {
    side[a] = 0.5f * (v[3 + a] - v[6 + a]);  // the half of the base from B to A
    side_len += side[a] * side[a];
    const float r = v[a] + fit.at[a] - fit.eye[a];
    to_eye += r * r;
  }
  side_len = std::sqrt(side_len);
  // A base of almost no width has no usable direction, and dividing by its length would blow up,
  // so the definition's own sideways axis stands in.
  if (side_len > 1e-6f)
    for (float& c : side) c /= side_len;
  else
    std::memcpy(side, fit.fallback, sizeof side);
  // pixel_per_cm holds for a distance of 1 cm. At 960, a drop 960 cm away has 1 cm per pixel, so
  // its streak is 20 cm long with a half width of 0.75 cm. At 48 cm the length would be 1 cm, and
  // a minimum of 2 wins.
  const float cm_per_pixel = std::sqrt(to_eye) / fit.pixel_per_cm;
  const float length = std::max(fit.min_length, streak_pixels * cm_per_pixel);
  const float half_width = std::max(fit.min_half_width, half_width_pixels * cm_per_pixel);
  // The apex stays put and the base is rebuilt from it, so repeated fitting does not let a drop
  // grow or drift, and the wrap, which tests the apex, is unaffected.
  for (int a = 0; a < 3; ++a) {
    const float base = v[a] + length * fit.axis[a];
    v[3 + a] = base + half_width * side[a];
    v[6 + a] = base - half_width * side[a];
  }
}

#if defined(__SSE2__)
// Four drops at once, lane by lane the same operations in the same order as
// fit_drop, so that the two give the same bits.
void fit_four(float* __restrict v, const uint8_t* flags, const rain_fit_t& fit) {
  // Nine components across the four drops: 0 .. 3, 4 .. 7 transposed, and 8.
  __m128 c0 = _mm_loadu_ps(v), c1 = _mm_loadu_ps(v + 9), c2 = _mm_loadu_ps(v + 18), c3 = _mm_loadu_ps(v + 27);
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  __m128 c4 = _mm_loadu_ps(v + 4), c5 = _mm_loadu_ps(v + 13), c6 = _mm_loadu_ps(v + 22), c7 = _mm_loadu_ps(v + 31);
  _MM_TRANSPOSE4_PS(c4, c5, c6, c7);
  // Gathered one by one, because a four-float load at the last drop's component 8 would read past
  // the 36 floats of the group.
  const __m128 c8 = _mm_setr_ps(v[8], v[17], v[26], v[35]);
  const __m128 apex[3] = {c0, c1, c2}, a[3] = {c3, c4, c5}, b[3] = {c6, c7, c8};
  const __m128 half = _mm_set1_ps(0.5f);
  __m128 side[3], side_len = _mm_setzero_ps(), to_eye = _mm_setzero_ps();
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    side[k] = _mm_mul_ps(half, _mm_sub_ps(a[k], b[k]));
    side_len = _mm_add_ps(side_len, _mm_mul_ps(side[k], side[k]));
    const __m128 r = _mm_sub_ps(_mm_add_ps(apex[k], _mm_set1_ps(fit.at[k])), _mm_set1_ps(fit.eye[k]));
    to_eye = _mm_add_ps(to_eye, _mm_mul_ps(r, r));
  }
  side_len = _mm_sqrt_ps(side_len);
  // Lanes with too narrow a base may divide by zero below. The mask throws those results away and
  // takes the fallback axis, as the branch in fit_drop does.
  const __m128 wide = _mm_cmpgt_ps(side_len, _mm_set1_ps(1e-6f));
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k)
    side[k] = _mm_or_ps(_mm_and_ps(wide, _mm_div_ps(side[k], side_len)),
                        _mm_andnot_ps(wide, _mm_set1_ps(fit.fallback[k])));
  const __m128 cm_per_pixel = _mm_div_ps(_mm_sqrt_ps(to_eye), _mm_set1_ps(fit.pixel_per_cm));
  // max(x, floor) is x > floor ? x : floor, as std::max(floor, x) is.
  const __m128 length =
      _mm_max_ps(_mm_mul_ps(_mm_set1_ps(streak_pixels), cm_per_pixel), _mm_set1_ps(fit.min_length));
  const __m128 half_width =
      _mm_max_ps(_mm_mul_ps(_mm_set1_ps(half_width_pixels), cm_per_pixel), _mm_set1_ps(fit.min_half_width));
  __m128 out_a[3], out_b[3];
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    const __m128 base = _mm_add_ps(apex[k], _mm_mul_ps(length, _mm_set1_ps(fit.axis[k])));
    const __m128 across = _mm_mul_ps(half_width, side[k]);
    out_a[k] = _mm_add_ps(base, across);
    out_b[k] = _mm_sub_ps(base, across);
  }
  // Back to one row per drop: components 3 .. 6, then 7 and 8.
  __m128 r0 = out_a[0], r1 = out_a[1], r2 = out_a[2], r3 = out_b[0];
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  __m128 t0 = out_b[1], t1 = out_b[2], t2 = _mm_setzero_ps(), t3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  const __m128 rows[4] = {r0, r1, r2, r3}, tails[4] = {t0, t1, t2, t3};
#pragma GCC unroll 4
  for (int lane = 0; lane < 4; ++lane) {
    // A hidden drop keeps its lowered vertices. For the others the row covers components 3 to 6
    // and the half store 7 and 8, so the next drop's apex is not overwritten.
    if (flags[lane]) continue;
    _mm_storeu_ps(v + 9 * lane + 3, rows[lane]);
    _mm_storel_pi(reinterpret_cast<__m64*>(v + 9 * lane + 7), tails[lane]);
  }
}

// Whether a moved drop's apex leaves the box on some axis (settle_drop's test).
inline bool leaves_box(const float* v, uint8_t flag, __m128 scale) {
  // The load also picks up component 3, the x of the next vertex. Its scale is 0 and the mask of 7
  // drops its lane, so only the apex decides.
  const __m128 lowered = _mm_setr_ps(0.0f, flag ? 1e6f : 0.0f, 0.0f, 0.0f);
  const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(v), lowered), scale);
  const __m128 magnitude = _mm_and_ps(q, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  return (_mm_movemask_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(1.0f))) & 7) != 0;
}
#endif

}  // namespace

void rain_move_drops(float* positions, uint8_t* hidden, uint32_t first, uint32_t count, const rain_move_t& move) {
  uint32_t d = first;
  const uint32_t end = first + count;
#if defined(__SSE2__)
  // The move is the same add over the whole block but for the two steps:
  // four drops are 36 floats, nine vectors, starting on an odd or an even drop.
  alignas(16) float steps[2][36];
  // Two tables are enough: d grows by 4, so a run keeps the parity of its first drop. Nine
  // components are not a multiple of four lanes, hence the steps are laid out over all 36 floats.
  for (int start = 0; start < 2; ++start)
    for (int drop = 0; drop < 4; ++drop) {
      const float* step = (start + drop) % 2 ? move.odd : move.even;
      for (int k = 0; k < 9; ++k) steps[start][9 * drop + k] = step[k % 3];
    }
  const __m128 scale = _mm_setr_ps(move.inverse[0], move.inverse[1], move.inverse[2], 0.0f);
  for (; d + 4 <= end; d += 4) {
    float* v = positions + 9 * d;
    const float* step = steps[d % 2];
#pragma GCC unroll 9
    for (int j = 0; j < 9; ++j)
      _mm_storeu_ps(v + 4 * j, _mm_add_ps(_mm_loadu_ps(v + 4 * j), _mm_load_ps(step + 4 * j)));
    // With a box every drop has to be tested against it; without one, only drops that leave the
    // range need settling.
    for (int drop = 0; drop < 4; ++drop)
      if (move.box || leaves_box(v + 9 * drop, hidden[d + drop], scale)) settle_drop(v + 9 * drop, hidden[d + drop], move);
  }
#endif
  for (; d < end; ++d) {
    float* __restrict v = positions + 9 * d;
    // Parity comes from the drop's index in the whole block, not from its distance to first, so
    // moving the block in several parts gives each drop the same step as one call. This loop takes
    // the last one to three drops, or all of them without SSE2.
    const float* step = d % 2 ? move.odd : move.even;
    for (int j = 0; j < 9; ++j) v[j] += step[j % 3];
    settle_drop(v, hidden[d], move);
  }
}

void rain_fit_streaks(float* positions, const uint8_t* hidden, uint32_t first, uint32_t count, const rain_fit_t& fit) {
  uint32_t d = first;
  const uint32_t end = first + count;
#if defined(__SSE2__)
  // A group is skipped only when all four drops are hidden; in a mixed group fit_four leaves the
  // hidden ones alone.
  for (; d + 4 <= end; d += 4)
    if (hidden[d] == 0 || hidden[d + 1] == 0 || hidden[d + 2] == 0 || hidden[d + 3] == 0)
      fit_four(positions + 9 * d, hidden + d, fit);
#endif
  for (; d < end; ++d)
    if (!hidden[d]) fit_drop(positions + 9 * d, fit);
}

// A drop is seen as the streak it draws across the eye as it falls, not as
// its few millimetres: at least twenty pixels long and a pixel wide at its
// distance, and never less than its definition's own size.
void env_rain_t::fit_streaks_to_screen(const float eye[3], float pixel_per_cm) {
  if (!drops) return;
  // The base corners were built at plus and minus (sx, sy), so the smallest half width is that
  // diagonal: 0.2 and 0.2 give about 0.283.
  const float sx = drop_size[0], sy = drop_size[1];
  const rain_fit_t fit = {{centre[0], centre[1], centre[2]},
                          {eye[0], eye[1], eye[2]},
                          {streak_axis_[0], streak_axis_[1], streak_axis_[2]},
                          {streak_side_[0], streak_side_[1], streak_side_[2]},
                          pixel_per_cm,
                          drop_size[2],
                          std::sqrt(sx * sx + sy * sy)};
  rain_fit_streaks(static_cast<float*>(drops), hidden, 0, drop_capacity(), fit);
}

void env_rain_t::draw() {
  // Mirror passes are left out, so they neither draw the rain nor advance the drops again.
  if (!active || rain_vertex_count == 0 || mirror_pass != 0 || !proto) return;
  const float dt = get_process() ? get_process()->get_frame_time() : 0.0f;
  precip_centre(centre, bounding_range, gfx_camera_inverse());
  if (reset) {
    std::memcpy(previous_centre, centre, sizeof centre);
    reset = false;
  }
  if (fog) {
    std::memcpy(fog->position, centre, sizeof centre);
    fog->update(dt);
  }
  float delta[3];
  // The delta needs the old previous_centre, so that is overwritten only after the move. Fitting
  // comes later still, because it measures each moved apex against the eye.
  precip_delta(delta, previous_centre, centre, bounding_range);
  move_drops(delta, dt);
  std::memcpy(previous_centre, centre, sizeof centre);
  if (const gfx_view_t* view = gfx_view_get()) {
    const float width = view->viewport[1] - view->viewport[0];
    // The width of the view at distance 1, from a field of view in degrees: 90 gives 2, so a
    // viewport 1920 wide has 960 pixels per cm there. A zero width or spread skips the fit and
    // avoids the division.
    const float spread = 2.0f * std::tan(0.5f * view->fov * 0.017453292f);
    if (width > 0.0f && spread > 0.0f) {
      const orvex::vec_t e = mult_zero_matrix(gfx_camera_inverse());
      const float eye[3] = {e.x, e.y, e.z};
      fit_streaks_to_screen(eye, width / spread);
    }
  }
  // Drop vertices are relative to the centre, so the world matrix is shifted by it on every draw.
  matrix_copy(matrix, gfx_world_matrix());
  matrix_translate_left(matrix, centre);
  world_queue_proto(this, proto);
  // The fog hands out a proto on each draw, which is queued and then freed here; the rain's own
  // proto is kept until release.
  if (fog)
    if (r_proto_t* p = fog->draw()) {
      world_queue_proto(this, p);
      vxapi::gfx_free_proto(p);
    }
}
