// The ocean water-noise texture: a normal map of an animated deep-water
// surface. A Phillips spectrum with Gaussian random amplitudes is advanced in
// time with the deep-water dispersion relation and brought back to space
// with a 2D FFT; the slopes become normals, one texel each, with coarser mip
// levels sampled from the same field.
#pragma once

#include <complex>
#include <cstdint>

#include "render/dyntex.h"

struct c_item_t;

// One texel's wave: the start amplitude, the wave vector, the Gaussian pair
// the amplitude is made from, and |k|.
struct wave_cell_t {
  float h0_re, h0_im;
  float kx, ky;
  float xi_re, xi_im;
  float k;
};

// What the update needs of one cell besides its amplitude, made with the
// spectrum: the wave vector with the cell's checkerboard sign folded in, and
// the index of its dispersion rate sqrt(|k| g) among the distinct rates (the
// cells of one |k| turn together, so each rate's sine and cosine is taken
// once a frame, not once per cell).
struct wave_turn_t {
  float sx, sy;
  uint32_t rate;
};

enum : uint32_t {
  WATER_PARAM_WIND = 0,        // set_vector: the wind from the x and z components
  WATER_PARAM_AMPLITUDE = 1,   // set_scalar
  WATER_PARAM_PATCH_SIZE = 2,  // set_scalar
};

class water_noise_texture_t : public dynamic_texture_t {
 public:
  water_noise_texture_t(uint32_t width, uint32_t height, const char* name);
  ~water_noise_texture_t() override;

  void update(float time) override { water_noise_update(time); }
  // The renderer clears the changed mark of the texture when it uploads it.
  bool shown() const override;
  void set_scalar(uint32_t index, float value) override;
  void set_vector(uint32_t index, const float* value) override;

  // Rewrites every mip level of the texture for time (seconds).
  void water_noise_update(float time);
  // The start amplitudes from the random pairs and the current parameters; clears dirty.
  void rebuild_spectrum();

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t log2_width = 0;
  uint32_t log2_height = 0;
  uint32_t mip_count = 0;
  c_item_t* texture = nullptr;  // one reference, dropped by the destructor
  float wind[2] = {20.0f, 40.0f};
  float amplitude = 1e-6f;
  float patch_size = 50.0f;
  bool dirty = true;
  wave_cell_t* cells = nullptr;  // width x height, row-major; null when the texture could not be made
  // The per-frame slope field, made once with the cells so that no frame allocates.
  std::complex<float>* field = nullptr;
  // Per cell, made by rebuild_spectrum from the cells' wave vectors.
  wave_turn_t* turns = nullptr;
  // The distinct rates, ascending, and their sine and cosine at the last update's time.
  float* rates = nullptr;
  float* rate_sin = nullptr;
  float* rate_cos = nullptr;
  uint32_t rate_count = 0;
  bool pictured = false;  // an update has written the texels

 private:
  // The turns and rates from the cells' wave vectors.
  void build_turns();
  // Every level's texels from the field after the FFT.
  void encode_levels(uint8_t* texels) const;
};

// Constructs the texture in object (a block of at least
// sizeof(water_noise_texture_t) from mem_sys_alloc) and returns it; null for
// a null object. Sizes must be powers of two up to WATER_NOISE_MAX_SIDE; a
// texture that could not be made is logged and keeps no cells, and its
// updates do nothing.
water_noise_texture_t* create_water_noise_texture(void* object, uint32_t width, uint32_t height, const char* name);
enum : uint32_t { WATER_NOISE_MAX_SIDE = 1024 };

// The Phillips spectrum at wave vector (kx, ky) for wind and amplitude; 0 at
// k = 0 and without wind.
float phillips_spectrum(float kx, float ky, const float wind[2], float amplitude);
// A normal-distributed number from the engine-wide generator (polar method).
float water_gaussian_random();
// The texel of slopes (a, b): the normal (a, 1, b) normalised, each
// component mapped from -1..1 to 0..255, alpha 255; bytes in RGBA order.
void water_noise_encode(float a, float b, uint8_t out[4]);

// The texture the guard process made at module start; null before and after.
extern water_noise_texture_t* water_texture;
