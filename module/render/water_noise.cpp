#include "render/water_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/containers.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/render.h"

water_noise_texture_t* water_texture = nullptr;

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float gravity = 9.81f;
// The generator's range the constants below are made for: 0 to 32767.
constexpr uint32_t rand_range = 32768;
constexpr float rand_to_signed = 6.103702e-05f;  // 2 / 32767
constexpr float rand_to_angle = 0.00019175345f;  // 2 pi / 32767
// The pixel block's header; the texels follow it.
constexpr size_t block_header = 48;
static_assert(sizeof(hbmp_t) <= block_header);

float rand_15() { return static_cast<float>(v_rand_u(rand_range)); }

bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// enc(v): -1..1 to 0..255, truncated. Selects rather than branches, so
// that the texel loops vectorise; NaN lands on 0 too (no conversion of an
// out-of-range float).
uint32_t encode_unit(float v) {
  float x = v * 0.5f + 0.5f;
  x = x > 0.0f ? x : 0.0f;
  x = x < 1.0f ? x : 1.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(x * 255.0f));
}

// The texel of slopes (a, b) as its four bytes, red in the lowest.
uint32_t encode_texel(float a, float b) {
  const float inv = 1.0f / std::sqrt(a * a + 1.0f + b * b);
  return encode_unit(a * inv) | encode_unit(inv) << 8 | encode_unit(b * inv) << 16 | 0xff000000u;
}

void store_texel(uint32_t v, uint8_t* out) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

// The checkerboard sign that centres the spectrum for the FFT, and undoes it after.
float checker(uint32_t r, uint32_t c) { return ((r + c) & 1u) ? -1.0f : 1.0f; }

#if defined(__SSE2__)
// Four texels of the slopes (a, b), bit for bit as encode_texel gives them.
void encode4(__m128 a, __m128 b, uint8_t* out) {
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f);
  // maxps yields its second operand for NaN, as the scalar select does.
  const auto unit = [&](__m128 v) {
    const __m128 x = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(v, half), half), zero), one);
    return _mm_cvttps_epi32(_mm_mul_ps(x, full));
  };
  const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), one), _mm_mul_ps(b, b))));
  const __m128i rgba =
      _mm_or_si128(_mm_or_si128(unit(_mm_mul_ps(a, inv)), _mm_slli_epi32(unit(inv), 8)),
                   _mm_or_si128(_mm_slli_epi32(unit(_mm_mul_ps(b, inv)), 16), _mm_set1_epi32(int(0xff000000u))));
  // x86 is little-endian: each lane's lowest byte, red, comes first.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), rgba);
}
#endif

// Texels of the slopes (a[i], b[i]), i < count.
void encode_texels(const float* a, const float* b, size_t count, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) encode4(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), out + 4 * i);
#endif
  for (; i < count; ++i) store_texel(encode_texel(a[i], b[i]), out + 4 * i);
}

// Row r of level 0: the field's row as it is, each value times -checker.
void encode_row(const std::complex<float>* row, uint32_t width, uint32_t r, uint8_t* out) {
  uint32_t c = 0;
#if defined(__SSE2__)
  // From a column divisible by four the signs run -+-+ on even rows, +-+- on odd ones.
  const __m128 sign = (r & 1u) ? _mm_setr_ps(1, -1, 1, -1) : _mm_setr_ps(-1, 1, -1, 1);
  const float* f = reinterpret_cast<const float*>(row);
  for (; c + 4 <= width; c += 4) {
    const __m128 lo = _mm_loadu_ps(f + 2 * c), hi = _mm_loadu_ps(f + 2 * c + 4);
    const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    encode4(_mm_mul_ps(sign, re), _mm_mul_ps(sign, im), out + 4 * c);
  }
#endif
  for (; c < width; ++c) {
    const float s = -checker(r, c);
    store_texel(encode_texel(s * row[c].real(), s * row[c].imag()), out + 4 * c);
  }
}

// s[j], c[j] = sin, cos of rates[j] * time for j < count: the phase is the
// same float product the formula takes. Four at a time where the processor
// has SSE2, by quadrant and short polynomials (within a few 1e-7 of the
// library's), for phases up to 65536 rad; beyond that the library's own.
void turn_rates(const float* rates, uint32_t count, float time, float* s, float* c) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128 t = _mm_set1_ps(time), limit = _mm_set1_ps(65536.0f), two_over_pi = _mm_set1_ps(0.63661977f);
  // pi / 2 in three parts; the first has few enough bits that q times it is exact for q < 2^16.
  const __m128 p1 = _mm_set1_ps(1.5703125f), p2 = _mm_set1_ps(4.837512969970703125e-4f),
               p3 = _mm_set1_ps(7.54978995489188216e-8f);
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  for (; j + 4 <= count; j += 4) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(rates + j), t);
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(x, abs_mask), limit)) != 0xf) {
      for (uint32_t k = j; k < j + 4; ++k) sincosf(rates[k] * time, &s[k], &c[k]);
      continue;
    }
    const __m128i q = _mm_cvtps_epi32(_mm_mul_ps(x, two_over_pi));  // nearest quadrant
    const __m128 qf = _mm_cvtepi32_ps(q);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(qf, p1)), _mm_mul_ps(qf, p2)), _mm_mul_ps(qf, p3));
    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 ps = _mm_add_ps(_mm_mul_ps(r2, _mm_set1_ps(-1.9515295891e-4f)), _mm_set1_ps(8.3321608736e-3f));
    ps = _mm_add_ps(_mm_mul_ps(ps, r2), _mm_set1_ps(-1.6666654611e-1f));
    const __m128 sr = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(ps, r2), r));
    __m128 pc = _mm_add_ps(_mm_mul_ps(r2, _mm_set1_ps(2.443315711809948e-5f)), _mm_set1_ps(-1.388731625493765e-3f));
    pc = _mm_add_ps(_mm_mul_ps(pc, r2), _mm_set1_ps(4.166664568298827e-2f));
    const __m128 cr = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r2, _mm_set1_ps(0.5f))),
                                 _mm_mul_ps(_mm_mul_ps(r2, r2), pc));
    // Odd quadrants swap sine and cosine; the sine's sign flips in quadrants
    // 2 and 3, the cosine's in 1 and 2.
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 sin_sign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30));
    const __m128 cos_sign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30));
    const __m128 vs = _mm_or_ps(_mm_and_ps(swap, cr), _mm_andnot_ps(swap, sr));
    const __m128 vc = _mm_or_ps(_mm_and_ps(swap, sr), _mm_andnot_ps(swap, cr));
    _mm_storeu_ps(s + j, _mm_xor_ps(vs, sin_sign));
    _mm_storeu_ps(c + j, _mm_xor_ps(vc, cos_sign));
  }
#endif
  for (; j < count; ++j) sincosf(rates[j] * time, &s[j], &c[j]);
}

}  // namespace

float water_gaussian_random() {
  float x1, x2, s;
  do {
    x1 = rand_15() * rand_to_signed - 1.0f;
    x2 = rand_15() * rand_to_signed - 1.0f;
    s = x1 * x1 + x2 * x2;
  } while (!(s > 0.0f && s < 1.0f));
  return x1 * std::sqrt(-2.0f * std::log(s) / s);
}

float phillips_spectrum(float kx, float ky, const float wind[2], float amplitude) {
  const float k2 = kx * kx + ky * ky;
  const float v2 = wind[0] * wind[0] + wind[1] * wind[1];
  // No wind would be 0 / 0 below: a calm sea.
  if (k2 == 0.0f || v2 == 0.0f) return 0.0f;
  const float l = v2 * 0.10193679f;  // V^2 / g
  const float d = kx * wind[0] + ky * wind[1];
  const float p =
      (d * d / (v2 * k2)) * (std::exp(-1.0f / (l * l * k2)) / (k2 * k2)) * std::exp(-std::sqrt(k2)) * amplitude;
  // A negative amplitude or a parameter out of range gives no energy rather than NaN amplitudes.
  return p > 0.0f && std::isfinite(p) ? p : 0.0f;
}

void water_noise_encode(float a, float b, uint8_t out[4]) { store_texel(encode_texel(a, b), out); }

water_noise_texture_t* create_water_noise_texture(void* object, uint32_t width, uint32_t height, const char* name) {
  if (!object) return nullptr;
  return new (object) water_noise_texture_t(width, height, name);
}

water_noise_texture_t::water_noise_texture_t(uint32_t w, uint32_t h, const char* name) : width(w), height(h) {
  const char* label = name ? name : "(anonymous)";
  // The FFT works on powers of two; the bound keeps the field and the pixel block sane.
  if (!power_of_two(w) || !power_of_two(h) || w > WATER_NOISE_MAX_SIDE || h > WATER_NOISE_MAX_SIDE) {
    vxapi::error("[water_noise] '%s': %ux%u is not a size of powers of two up to %u", label, w, h,
                 static_cast<unsigned>(WATER_NOISE_MAX_SIDE));
    return;
  }
  log2_width = static_cast<uint32_t>(__builtin_ctz(w));
  log2_height = static_cast<uint32_t>(__builtin_ctz(h));
  mip_count = (log2_width > log2_height ? log2_width : log2_height) + 1;

  const size_t n = static_cast<size_t>(w) * h;
  cells = static_cast<wave_cell_t*>(vxapi::mem_sys_alloc(n * sizeof(wave_cell_t)));
  // One block for what the update works in: the field first (the FFT likes
  // it aligned), then the turns and the rate tables.
  constexpr size_t per_cell = sizeof(std::complex<float>) + sizeof(wave_turn_t) + 3 * sizeof(float);
  field = static_cast<std::complex<float>*>(vxapi::mem_sys_alloc(n * per_cell));
  if (!cells || !field) {
    vxapi::error("[water_noise] '%s': out of memory for %ux%u wave cells", label, w, h);
    vxapi::mem_sys_free(cells);
    vxapi::mem_sys_free(field);
    cells = nullptr;
    field = nullptr;
    return;
  }
  turns = reinterpret_cast<wave_turn_t*>(field + n);
  rates = reinterpret_cast<float*>(turns + n);
  rate_sin = rates + n;
  rate_cos = rate_sin + n;
  std::memset(cells, 0, n * sizeof(wave_cell_t));
  for (size_t i = 0; i < n; ++i) {
    // The angle is drawn before its Gaussian: the order fixes the sea a seed gives.
    const float angle = rand_15() * rand_to_angle;
    const float g = water_gaussian_random();
    cells[i].xi_re = std::cos(angle) * g;
    cells[i].xi_im = std::sin(angle) * g;
  }
  rebuild_spectrum();

  const uint32_t texels = hbmp_pixel_count(w, h, mip_count);
  c_item_t* block = vxapi::mm_sys_get_new_anitem(nullptr);
  auto* raw =
      block ? static_cast<uint8_t*>(vxapi::ci_alloc_mem_fix(block, block_header + 4u * size_t(texels))) : nullptr;
  if (!raw) {
    vxapi::error("[water_noise] '%s': out of memory for the pixel block", label);
    if (block) vxapi::ci_dec_refs(block);
    return;
  }
  // Made in memory: nothing reloads it and no sweep may free it.
  block->flags |= CI_F_NO_MLRU | CI_F_LOADED | CI_F_NO_FILE;
  std::memset(raw, 0, block_header);
  auto* image = new (raw) hbmp_t{};
  image->width = static_cast<uint16_t>(w);
  image->height = static_cast<uint16_t>(h);
  image->mip_count = static_cast<uint16_t>(mip_count);
  image->format = HBMP_FORMAT_RGBA8;
  image->texels = raw + block_header;
  // Flat until the first update, so that nothing uploads uninitialised texels.
  for (uint32_t i = 0; i < texels; ++i) water_noise_encode(0.0f, 0.0f, image->texels + 4u * size_t(i));
  citem_release(block);  // the pin of ci_alloc_mem_fix

  texobj_t desc{};
  desc.width = w;
  desc.height = h;
  desc.depth = 1;
  desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_LINEAR;
  desc.format = TEXOBJ_FORMAT_RGBA8;
  desc.quality = TEXOBJ_QUALITY_FULL;
  texture = r_texobj_create(name, &desc);
  if (texture && !r_texobj_set_pixels(texture, block)) {
    vxapi::ci_dec_refs(texture);
    texture = nullptr;
  }
  // The texture holds the block now; this object keeps its reference of the texture.
  vxapi::ci_dec_refs(block);
  if (!texture) vxapi::error("[water_noise] '%s': the texture item could not be made", label);
}

water_noise_texture_t::~water_noise_texture_t() {
  if (texture) vxapi::ci_dec_refs(texture);
  vxapi::mem_sys_free(cells);
  vxapi::mem_sys_free(field);
}

void water_noise_texture_t::set_scalar(uint32_t index, float value) {
  switch (index) {
    case WATER_PARAM_AMPLITUDE:
      amplitude = value;
      break;
    case WATER_PARAM_PATCH_SIZE:
      // The wave numbers divide by it: a patch of no size would fill the field with NaN.
      if (value > 0.0f && std::isfinite(value))
        patch_size = value;
      else
        vxapi::error("[water_noise] a patch size of %g is refused", static_cast<double>(value));
      break;
    default:
      vxapi::error("Unknown dynamic texture parameter %u (0x%x)", index, index);
      break;
  }
  dirty = true;
}

void water_noise_texture_t::set_vector(uint32_t index, const float* value) {
  if (index == WATER_PARAM_WIND) {
    if (value) {
      wind[0] = value[0];
      wind[1] = value[2];
    }
  } else {
    vxapi::error("Unknown dynamic texture parameter %u (0x%x)", index, index);
  }
  dirty = true;
}

void water_noise_texture_t::rebuild_spectrum() {
  dirty = false;
  if (!cells) return;
  const float scale = two_pi / patch_size;
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      wave_cell_t& cell = cells[r * width + c];
      cell.kx = (static_cast<float>(c) - static_cast<float>(width) * 0.5f) * scale;
      cell.ky = (static_cast<float>(r) - static_cast<float>(height) * 0.5f) * scale;
      const float amp = std::sqrt(phillips_spectrum(cell.kx, cell.ky, wind, amplitude)) * 0.70710677f;
      cell.h0_re = cell.xi_re * amp;
      cell.h0_im = cell.xi_im * amp;
      cell.k = std::sqrt(cell.kx * cell.kx + cell.ky * cell.ky);
    }
  build_turns();
}

void water_noise_texture_t::build_turns() {
  const size_t n = static_cast<size_t>(width) * height;
  // The rate exactly as the formula takes it, so that grouping changes no bit of the phase.
  for (size_t i = 0; i < n; ++i) rates[i] = std::sqrt(cells[i].k * gravity);
  std::sort(rates, rates + n);
  rate_count = static_cast<uint32_t>(std::unique(rates, rates + n) - rates);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const wave_cell_t& cell = cells[r * width + c];
      const float s = checker(r, c);
      const float rate = std::sqrt(cell.k * gravity);
      turns[r * width + c] = {cell.kx * s, cell.ky * s,
                              static_cast<uint32_t>(std::lower_bound(rates, rates + rate_count, rate) - rates)};
    }
}

void water_noise_texture_t::water_noise_update(float time) {
  if (dirty) rebuild_spectrum();
  if (!cells || !texture) return;

  turn_rates(rates, rate_count, time, rate_sin, rate_cos);
  const size_t n = static_cast<size_t>(width) * height;
  size_t i = 0;
#if defined(__SSE2__)
  // The same products four cells at a time; the loads gather the cells' fields.
  for (; i + 4 <= n; i += 4) {
    const wave_cell_t* c = cells + i;
    const wave_turn_t* t = turns + i;
    const __m128 h0_re = _mm_setr_ps(c[0].h0_re, c[1].h0_re, c[2].h0_re, c[3].h0_re);
    const __m128 h0_im = _mm_setr_ps(c[0].h0_im, c[1].h0_im, c[2].h0_im, c[3].h0_im);
    const __m128 sx = _mm_setr_ps(t[0].sx, t[1].sx, t[2].sx, t[3].sx);
    const __m128 sy = _mm_setr_ps(t[0].sy, t[1].sy, t[2].sy, t[3].sy);
    const __m128 cs = _mm_setr_ps(rate_cos[t[0].rate], rate_cos[t[1].rate], rate_cos[t[2].rate], rate_cos[t[3].rate]);
    const __m128 sn = _mm_setr_ps(rate_sin[t[0].rate], rate_sin[t[1].rate], rate_sin[t[2].rate], rate_sin[t[3].rate]);
    const __m128 re = _mm_sub_ps(_mm_mul_ps(cs, h0_re), _mm_mul_ps(sn, h0_im));
    const __m128 im = _mm_add_ps(_mm_mul_ps(sn, h0_re), _mm_mul_ps(cs, h0_im));
    const __m128 fre = _mm_xor_ps(_mm_add_ps(_mm_mul_ps(re, sy), _mm_mul_ps(im, sx)), _mm_set1_ps(-0.0f));
    const __m128 fim = _mm_sub_ps(_mm_mul_ps(re, sx), _mm_mul_ps(im, sy));
    float* out = reinterpret_cast<float*>(field + i);
    _mm_storeu_ps(out, _mm_unpacklo_ps(fre, fim));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(fre, fim));
  }
#endif
  for (; i < n; ++i) {
    // h0 comes from the cell every frame: it is the cell's own state.
    const float h0_re = cells[i].h0_re, h0_im = cells[i].h0_im;
    const wave_turn_t t = turns[i];
    const float cs = rate_cos[t.rate], sn = rate_sin[t.rate];
    const float re = cs * h0_re - sn * h0_im;
    const float im = sn * h0_re + cs * h0_im;
    // i (kx + i ky) h, signed: the x slope in the real part, the y slope in the imaginary part.
    field[i] = {-(re * t.sy + im * t.sx), re * t.sx - im * t.sy};
  }
  fft2d(field, static_cast<int>(log2_height), static_cast<int>(log2_width), 1);

  auto* obj = static_cast<texobj_t*>(citem_acquire(texture));
  if (!obj) return;
  c_item_t* block = obj->pixels;
  auto* image = static_cast<hbmp_t*>(citem_acquire(block));
  // Only the block this texture made is written: its size and levels are known.
  if (!image || image->width != width || image->height != height || image->mip_count != mip_count || !image->texels) {
    if (image) citem_release(block);
    citem_release(texture);
    return;
  }
  texture->flags |= CI_F_CHANGED;
  block->flags |= CI_F_CHANGED;

  encode_levels(image->texels);
  pictured = true;
  citem_release(block);
  citem_release(texture);
}

bool water_noise_texture_t::shown() const { return !pictured || !texture || !(texture->flags & CI_F_CHANGED); }

void water_noise_texture_t::encode_levels(uint8_t* texels) const {
  uint8_t* out = texels;
  // One row's slopes at a time, then the texels of the row in one pass.
  float a[WATER_NOISE_MAX_SIDE], b[WATER_NOISE_MAX_SIDE];
  // Level 0 is the field in order.
  for (uint32_t r = 0; r < height; ++r, out += 4u * size_t(width)) encode_row(field + size_t(r) * width, width, r, out);
  // Coarser levels sample the same field; each halving halves the slopes it shows.
  uint32_t lw = width, lh = height, step_x = 1, step_y = 1;
  float fx = 1.0f, fy = 1.0f;
  for (uint32_t level = 1; level + 1 < mip_count; ++level) {
    if (lw > 1) lw /= 2, step_x *= 2, fx *= 0.5f;
    if (lh > 1) lh /= 2, step_y *= 2, fy *= 0.5f;
    for (uint32_t j = 0; j < lh; ++j, out += 4u * size_t(lw)) {
      // A side of one texel from the start has step 1: its only row or column is 0.
      const uint32_t y = step_y > 1 ? step_y / 2 - 1 + j * step_y : j;
      for (uint32_t i = 0; i < lw; ++i) {
        const uint32_t x = step_x > 1 ? step_x / 2 - 1 + i * step_x : i;
        const float s = -checker(y, x);
        const std::complex<float>& v = field[y * width + x];
        a[i] = s * v.real() * fx;
        b[i] = s * v.imag() * fy;
      }
      encode_texels(a, b, lw, out);
    }
  }
  // The one-texel level is flat (a 1 x 1 texture has no other level).
  store_texel(0xff7fff7fu, texels + 4u * size_t(hbmp_pixel_count(width, height, mip_count - 1)));
}
