#include "render/water_noise.h"

#include <cmath>
#include <cstring>
#include <new>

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

uint8_t encode_unit(float v) {
  float x = v * 0.5f + 0.5f;
  // NaN lands on 0 too: no conversion of an out-of-range float.
  if (!(x > 0.0f)) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  return static_cast<uint8_t>(x * 255.0f);
}

// The checkerboard sign that centres the spectrum for the FFT, and undoes it after.
float checker(uint32_t r, uint32_t c) { return ((r + c) & 1u) ? -1.0f : 1.0f; }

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

void water_noise_encode(float a, float b, uint8_t out[4]) {
  const float inv = 1.0f / std::sqrt(a * a + 1.0f + b * b);
  out[0] = encode_unit(a * inv);
  out[1] = encode_unit(inv);
  out[2] = encode_unit(b * inv);
  out[3] = 255;
}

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
  field = static_cast<std::complex<float>*>(vxapi::mem_sys_alloc(n * sizeof(std::complex<float>)));
  if (!cells || !field) {
    vxapi::error("[water_noise] '%s': out of memory for %ux%u wave cells", label, w, h);
    vxapi::mem_sys_free(cells);
    vxapi::mem_sys_free(field);
    cells = nullptr;
    field = nullptr;
    return;
  }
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
}

void water_noise_texture_t::water_noise_update(float time) {
  if (dirty) rebuild_spectrum();
  if (!cells || !texture) return;

  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const wave_cell_t& cell = cells[r * width + c];
      float sn, cs;
      sincosf(std::sqrt(cell.k * gravity) * time, &sn, &cs);
      const float re = cs * cell.h0_re - sn * cell.h0_im;
      const float im = sn * cell.h0_re + cs * cell.h0_im;
      const float s = checker(r, c);
      // i (kx + i ky) h: the x slope in the real part, the y slope in the imaginary part.
      field[r * width + c] = {-(re * cell.ky + im * cell.kx) * s, (re * cell.kx - im * cell.ky) * s};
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

  uint8_t* out = image->texels;
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c, out += 4) {
      const float s = checker(r, c);
      const std::complex<float>& f = field[r * width + c];
      water_noise_encode(-s * f.real(), -s * f.imag(), out);
    }
  // Coarser levels sample the same field; each halving halves the slopes it shows.
  uint32_t lw = width, lh = height, step_x = 1, step_y = 1;
  float fx = 1.0f, fy = 1.0f;
  for (uint32_t level = 1; level + 1 < mip_count; ++level) {
    if (lw > 1) lw /= 2, step_x *= 2, fx *= 0.5f;
    if (lh > 1) lh /= 2, step_y *= 2, fy *= 0.5f;
    for (uint32_t j = 0; j < lh; ++j) {
      // A side of one texel from the start has step 1: its only row or column is 0.
      const uint32_t y = step_y > 1 ? step_y / 2 - 1 + j * step_y : j;
      for (uint32_t i = 0; i < lw; ++i, out += 4) {
        const uint32_t x = step_x > 1 ? step_x / 2 - 1 + i * step_x : i;
        const float s = checker(y, x);
        const std::complex<float>& f = field[y * width + x];
        water_noise_encode(-s * f.real() * fx, -s * f.imag() * fy, out);
      }
    }
  }
  uint8_t* last = image->texels + 4u * size_t(hbmp_pixel_count(width, height, mip_count - 1));
  last[0] = 127, last[1] = 255, last[2] = 127, last[3] = 255;

  citem_release(block);
  citem_release(texture);
}
