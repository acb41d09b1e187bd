/*
 * Checks the procedural sea texture from creation to upload: a random wave spectrum is built, an
 * update turns it at a given time into slopes by an inverse FFT, and the slopes are encoded as
 * normals on every mip level. The tests read the bytes back by pinning the texture and its pixel
 * block, and compare them with a closed form for one wave or with plain sums in double. A
 * parameter change only marks the spectrum dirty and the next update rebuilds it, so a test that
 * edits cells by hand must not set a parameter before its update.
 */
#include "render/water_noise.h"

#include <cmath>
#include <cstring>

#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "render/dyntex.h"
#include "render_fixture.h"
#include "vx/containers.h"
#include "vx/lcl.h"
#include "vx/mem.h"

namespace {

// A power of two, 2^6, so a square texture has seven levels (64, 32, 16, 8, 4, 2, 1) and 4096 +
// 1024 + 256 + 64 + 16 + 4 + 1 = 5461 texels, the count the creation test expects.
constexpr uint32_t side = 64;
constexpr float pi = 3.14159265f;
constexpr double pi_d = 3.14159265358979323846;

class water_noise_test : public render_test {
 protected:
  // The textures go before the base fixture is torn down, because deleting one takes its items out
  // of the memory manager, which must still be running.
  void TearDown() override {
    for (water_noise_texture_t* t : made) delete t;
    render_test::TearDown();
  }
  // The object is built in raw memory handed to the creator. The fixture records the pointer at
  // once, so a test that returns early at a failed ASSERT still has its textures deleted.
  water_noise_texture_t* make(const char* name, uint32_t w = side, uint32_t h = side) {
    water_noise_texture_t* t =
        create_water_noise_texture(vxapi::mem_sys_alloc(sizeof(water_noise_texture_t)), w, h, name);
    made.push_back(t);
    return t;
  }
  // Forgets the pointer before deleting it, otherwise TearDown would delete the same texture a
  // second time.
  void destroy(water_noise_texture_t* t) {
    std::erase(made, t);
    delete t;
  }
  std::vector<water_noise_texture_t*> made;
};

// Every level of the texture's pixel block, level 0 first.
std::vector<uint8_t> texels_of(const water_noise_texture_t* t) {
  // The pixels live in an item of their own, so both the texture and the block are pinned while
  // the bytes are copied and then released in reverse order. The copy lets a test compare pictures
  // from before and after another update.
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t->texture));
  auto* image = static_cast<hbmp_t*>(vx_ci_pin(obj->pixels));
  // The count covers all levels together, at four bytes a texel: 64 x 64 with seven levels gives
  // 5461 texels, or 21844 bytes.
  std::vector<uint8_t> out(image->texels, image->texels + 4 * hbmp_pixel_count(t->width, t->height, t->mip_count));
  vx_ci_unpin(obj->pixels);
  vx_ci_unpin(t->texture);
  return out;
}

// Texel (x, y) of a level of a square texture.
const uint8_t* texel(const std::vector<uint8_t>& texels, uint32_t level, uint32_t x, uint32_t y) {
  // Counting the texels of the first level levels gives the offset of the wanted one. Level 2
  // starts at 4096 + 1024 = 5120, and its rows are 64 >> 2 = 16 texels long.
  return &texels[4 * (hbmp_pixel_count(side, side, level) + y * (side >> level) + x)];
}

// Zero slopes give the normal (0, 1, 0). A component n is stored as (n + 1) * 127.5 cut to a whole
// number, so 0 becomes 127 and 1 becomes 255; alpha is 255.
bool is_flat(const uint8_t* t) { return t[0] == 127 && t[1] == 255 && t[2] == 127 && t[3] == 255; }

TEST_F(water_noise_test, creation_makes_the_named_texture_over_a_pixel_block_of_seven_levels) {
  const int items_before = vx_mm_item_count();
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  EXPECT_EQ(t->log2_width, 6u);
  EXPECT_EQ(t->log2_height, 6u);
  EXPECT_EQ(t->mip_count, 7u);
  EXPECT_EQ(t->wind[0], 20.0f);
  EXPECT_EQ(t->wind[1], 40.0f);
  EXPECT_EQ(t->amplitude, 1e-6f);
  EXPECT_EQ(t->patch_size, 50.0f);
  EXPECT_FALSE(t->dirty) << "the spectrum is built at creation";
  ASSERT_NE(t->texture, nullptr);
  EXPECT_EQ(mm_get_resource("/procedural/water_noise.tobj"), t->texture);
  EXPECT_EQ(t->texture->refs, 1);
  // Two items are added: the named texture and the anonymous pixel block it points to.
  EXPECT_EQ(vx_mm_item_count(), items_before + 2);

  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t->texture));
  ASSERT_NE(obj, nullptr);
  // Zeroed first, so that every description word not set below is expected to be 0. The comparison
  // stops after 25 words, before the pixel pointer, which is null here and set in the real object.
  texobj_t want{};
  want.width = want.height = side;
  want.depth = 1;
  want.min_filter = want.mag_filter = TEXOBJ_FILTER_LINEAR;
  want.format = TEXOBJ_FORMAT_RGBA8;
  want.quality = TEXOBJ_QUALITY_FULL;
  EXPECT_EQ(std::memcmp(obj, &want, 25 * sizeof(uint32_t)), 0) << "the 25 words of the description";
  c_item_t* block = obj->pixels;
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->flags & CI_F_ANON);
  EXPECT_EQ(block->flags & 0x12u, 0x12u);
  EXPECT_EQ(block->refs, 1) << "only the texture holds the block";
  EXPECT_EQ(block->locks, 0);
  const auto* image = static_cast<const hbmp_t*>(block->data);
  EXPECT_EQ(image->width, side);
  EXPECT_EQ(image->height, side);
  EXPECT_EQ(image->mip_count, 7);
  EXPECT_EQ(image->format, HBMP_FORMAT_RGBA8);
  // Header and texels share one allocation, with the texels 48 bytes in, so the block's size is 48
  // + 21844 = 21892 bytes.
  EXPECT_EQ(image->texels, reinterpret_cast<const uint8_t*>(image) + 48);
  EXPECT_EQ(block->size, 48u + 4u * 5461u);
  vx_ci_unpin(t->texture);

  // The pin is already dropped here. After the delete the name must no longer resolve, and the
  // item count must be back where it started, which shows that the block went with the texture.
  destroy(t);
  EXPECT_EQ(mm_get_resource("/procedural/water_noise.tobj"), nullptr);
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

TEST_F(water_noise_test, an_update_writes_every_level_and_marks_texture_and_block_changed) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  auto* obj = static_cast<texobj_t*>(t->texture->data);
  // Cleared by hand on both items, so that a flag found after the update was set by that update
  // and not left over from creation.
  t->texture->flags &= ~CI_F_CHANGED;
  obj->pixels->flags &= ~CI_F_CHANGED;
  t->update(1.0f);
  EXPECT_TRUE(t->texture->flags & CI_F_CHANGED);
  EXPECT_TRUE(obj->pixels->flags & CI_F_CHANGED);
  // The update must give back whatever locks it takes, on the texture and on the block alike.
  EXPECT_EQ(t->texture->locks, 0);
  EXPECT_EQ(obj->pixels->locks, 0);

  const std::vector<uint8_t> texels = texels_of(t);
  int waves = 0;
  for (size_t i = 0; i < texels.size(); i += 4) {
    EXPECT_EQ(texels[i + 3], 255) << "texel " << i / 4;
    // Counts the texels that differ from the flat normal, out of 5461 over all levels.
    waves += !is_flat(&texels[i]);
  }
  EXPECT_GT(waves, 1000) << "the default sea is not flat";
  EXPECT_TRUE(is_flat(texel(texels, 6, 0, 0))) << "the one-texel level";

  // The centre cell is k = 0: no energy, no motion.
  const wave_cell_t& centre = t->cells[32 * side + 32];
  // Wave numbers are centred: index 32 of 64 is zero and each index further adds 2 pi /
  // patch_size, so row 33 holds the first wave along y.
  EXPECT_EQ(centre.kx, 0.0f);
  EXPECT_EQ(centre.ky, 0.0f);
  EXPECT_EQ(centre.k, 0.0f);
  EXPECT_EQ(centre.h0_re, 0.0f);
  EXPECT_EQ(centre.h0_im, 0.0f);
}

TEST_F(water_noise_test, a_flat_field_is_flat_on_every_level) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  // This only marks the spectrum dirty. The update below rebuilds it with zero amplitude before it
  // makes the picture.
  t->set_scalar(WATER_PARAM_AMPLITUDE, 0.0f);
  t->update(5.0f);
  const std::vector<uint8_t> texels = texels_of(t);
  for (size_t i = 0; i < texels.size(); i += 4) ASSERT_TRUE(is_flat(&texels[i])) << "texel " << i / 4;
}

// A NaN that reaches the field (it spreads through the whole transform) is
// encoded as 0 in every channel, on the fast path as on the plain one.
TEST_F(water_noise_test, a_nan_in_the_field_encodes_as_zero_bytes) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  // Written straight into the spectrum, which is not dirty, so the update does not rebuild the
  // cells and overwrite it. One cell is enough, because every output of the transform is a sum
  // over all cells.
  t->cells[5 * side + 9].h0_re = NAN;
  t->update(1.0f);
  const std::vector<uint8_t> texels = texels_of(t);
  // The bound leaves out the last texel, the one-texel level. That level is a constant and not a
  // sample of the field, so it stays flat even here.
  for (size_t i = 0; i + 4 < texels.size(); i += 4) {
    const uint8_t want[4] = {0, 0, 0, 255};
    ASSERT_EQ(std::memcmp(&texels[i], want, 4), 0) << "texel " << i / 4;
  }
  EXPECT_TRUE(is_flat(texel(texels, 6, 0, 0)));
}

// One wave along y, h0 = (H, 0) at row 33, column 32 (kx = 0, ky = 2 pi / 50):
// the centred spectrum comes back from the FFT as the slopes
// a = -H ky cos(w + 2 pi y / 64), b = -H ky sin(w + 2 pi y / 64) with
// w = sqrt(ky g) t, the same for every column; level L samples row
// 2^L / 2 - 1 + j 2^L and halves both slopes L times.
TEST_F(water_noise_test, a_single_wave_travels_with_the_deep_water_dispersion) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  // Clearing h0 alone keeps each cell's wave numbers. The spectrum is not dirty, so the update
  // works from these edited cells.
  for (uint32_t i = 0; i < side * side; ++i) t->cells[i].h0_re = t->cells[i].h0_im = 0.0f;
  // Large enough for clear bytes on every sampled level: 8 * 0.1257 gives a slope of about 1 on
  // level 0 and about 0.03 on level 5, which still moves a channel by around four steps.
  const float height = 8.0f;
  wave_cell_t& wave = t->cells[33 * side + 32];
  wave.h0_re = height;
  const float ky = wave.ky;
  ASSERT_NEAR(ky, 2.0f * pi / 50.0f, 1e-6f);
  ASSERT_EQ(wave.kx, 0.0f);

  // With ky = 0.1257 this is sqrt(1.2327), about 1.11 radians a second, so the phase pi / 2 is
  // reached after about 1.41 seconds.
  const float omega = std::sqrt(ky * 9.81f);
  std::vector<uint8_t> previous;
  for (float phase : {0.0f, pi / 2, 2.0f}) {
    const float time = phase / omega;
    t->update(time);
    const std::vector<uint8_t> texels = texels_of(t);
    // Ends before level 6, the constant texel, which is checked on its own below.
    for (uint32_t level = 0; level < 6; ++level) {
      const uint32_t n = side >> level, step = 1u << level;
      for (uint32_t j = 0; j < n; ++j) {
        // Level 3 has step 8 and samples rows 3, 11, 19 and so on to 59. Level 0 needs its own
        // case because step / 2 - 1 would be 0 - 1 in unsigned arithmetic and wrap.
        const uint32_t row = level ? step / 2 - 1 + j * step : j;
        const float angle = phase + 2.0f * pi * static_cast<float>(row) / side;
        const float scale = height * ky / static_cast<float>(step);
        uint8_t want[4];
        water_noise_encode(-scale * std::cos(angle), -scale * std::sin(angle), want);
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t* got = texel(texels, level, i, j);
          for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(got[ch], want[ch], 1)
                << "phase " << phase << " level " << level << " (" << i << ", " << j << ") channel " << ch;
        }
      }
    }
    EXPECT_TRUE(is_flat(texel(texels, 6, 0, 0)));
    // On the first pass previous is empty, so the comparison starts to mean something with the
    // second phase.
    EXPECT_NE(texels, previous) << "the wave moves";
    previous = texels;
  }
}

// The update written straight from its formula: every cell's phase, sine and
// cosine, its slopes times the checkerboard sign, then the inverse transform
// as plain sums in double (rows, then columns).
std::vector<std::complex<double>> formula_field(const water_noise_texture_t* t, float time) {
  const uint32_t w = t->width, h = t->height;
  std::vector<std::complex<double>> f(size_t(w) * h), rows(f.size());
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      const wave_cell_t& cell = t->cells[r * w + c];
      // The phase stays in float although the sums are in double. At 20000 seconds the fastest
      // wave of the 64 x 64 case has a phase near 149000, where floats lie 1/64 apart, so a phase
      // taken in double would be a visibly different angle.
      const float omega = std::sqrt(cell.k * 9.81f) * time;
      // Together with the next line this is the complex product of h0 and exp(i omega), which
      // turns the wave's phase and keeps its size.
      const float re = std::cos(omega) * cell.h0_re - std::sin(omega) * cell.h0_im;
      const float im = std::sin(omega) * cell.h0_re + std::cos(omega) * cell.h0_im;
      const float s = (r + c) % 2 ? -1.0f : 1.0f;
      // With h = re + i im this is h * (i kx - ky), the x slope's spectrum i kx h plus i times the
      // y slope's spectrum i ky h. One complex transform therefore carries both slopes.
      f[r * w + c] = {-(re * cell.ky + im * cell.kx) * s, (re * cell.kx - im * cell.ky) * s};
    }
  // Split into rows and then columns, the transform of 64 x 64 takes 2 * 64^3 = 524288 terms
  // instead of 64^4, about 16.8 million. No division by w * h follows, so the field is the bare
  // sum.
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x) {
      std::complex<double> sum = 0;
      for (uint32_t c = 0; c < w; ++c) sum += f[r * w + c] * std::polar(1.0, 2 * pi_d * c * x / w);
      rows[r * w + x] = sum;
    }
  // The second pass reads only rows, so f can be overwritten in place with the result.
  for (uint32_t x = 0; x < w; ++x)
    for (uint32_t y = 0; y < h; ++y) {
      std::complex<double> sum = 0;
      for (uint32_t r = 0; r < h; ++r) sum += rows[r * w + x] * std::polar(1.0, 2 * pi_d * r * y / h);
      f[y * w + x] = sum;
    }
  return f;
}

// Every level's texels from a field, as the encoding rule reads: level 0 in
// order, then each coarser level sampling the field with its halved slopes,
// then the flat one-texel level.
std::vector<uint8_t> formula_texels(const water_noise_texture_t* t, const std::vector<std::complex<double>>& f) {
  const uint32_t w = t->width, h = t->height;
  std::vector<uint8_t> out;
  auto put = [&](uint32_t x, uint32_t y, float fx, float fy) {
    // The zero wave sits in the middle of the spectrum while the sums count from index 0. That
    // half-grid offset shows up as a factor (-1)^(x + y) on the output, which this sign takes
    // away.
    const float s = (x + y) % 2 ? -1.0f : 1.0f;
    const std::complex<double>& v = f[y * w + x];
    uint8_t texel[4];
    water_noise_encode(-s * static_cast<float>(v.real()) * fx, -s * static_cast<float>(v.imag()) * fy, texel);
    out.insert(out.end(), texel, texel + 4);
  };
  // A 1 x 1 texture's only level is its last, the flat texel.
  for (uint32_t y = 0; y < h && t->mip_count > 1; ++y)
    for (uint32_t x = 0; x < w; ++x) put(x, y, 1.0f, 1.0f);
  uint32_t lw = w, lh = h, sx = 1, sy = 1;
  float fx = 1.0f, fy = 1.0f;
  // Written as level + 1 < mip_count to leave the last level to the constant below without an
  // unsigned subtraction.
  for (uint32_t level = 1; level + 1 < t->mip_count; ++level) {
    // Each axis stops halving at 1 on its own. A 32 x 8 texture goes through 16 x 4, 8 x 2, 4 x 1
    // and 2 x 1; at the last of these sx is 16 and fx 1/16, while sy stays 8 and fy 1/8.
    if (lw > 1) lw /= 2, sx *= 2, fx *= 0.5f;
    if (lh > 1) lh /= 2, sy *= 2, fy *= 0.5f;
    // Takes the sample just before the middle of each group: with sx = 4 these are columns 1, 5, 9
    // and so on. An axis never halved is read in order.
    for (uint32_t j = 0; j < lh; ++j)
      for (uint32_t i = 0; i < lw; ++i) put(sx > 1 ? sx / 2 - 1 + i * sx : i, sy > 1 ? sy / 2 - 1 + j * sy : j, fx, fy);
  }
  out.insert(out.end(), {127, 255, 127, 255});
  return out;
}

// The update computes the field in its own order (rates shared by the cells
// of one wave number, a tuned FFT): it must stay the formula's field within
// float rounding, and its texels the encoding of that field, at any time it
// is given, without allocating.
TEST_F(water_noise_test, the_update_gives_the_formulas_field_at_any_time) {
  // The sizes cover a square, both unequal orders and a single texel. Wind has three components
  // because set_vector takes three, of which the middle one is not used.
  const struct {
    uint32_t w, h;
    float wind[3], amplitude, patch;
  } cases[] = {
      {64, 64, {20, 0, 40}, 1e-6f, 50.0f},
      {32, 8, {-7, 0, 3}, 4e-5f, 20.0f},
      {4, 16, {1, 0, 0}, 1e-3f, 3.0f},
      {1, 1, {20, 0, 40}, 1.0f, 50.0f},
  };
  for (const auto& k : cases) {
    water_noise_texture_t* t = make("/procedural/formula.tobj", k.w, k.h);
    t->set_vector(WATER_PARAM_WIND, k.wind);
    t->set_scalar(WATER_PARAM_AMPLITUDE, k.amplitude);
    t->set_scalar(WATER_PARAM_PATCH_SIZE, k.patch);
    // Runs the rebuild that the three setters asked for before the allocation count is taken, so
    // the count covers plain updates only.
    t->update(0.0f);
    const uint64_t allocs = vx_mem_alloc_count();
    // The times jump far ahead and end by going back to 0.5, which shows that a picture depends on
    // the given time and not on the update before it.
    for (float time : {0.0f, 0.033f, 1.7f, 61.25f, 3600.5f, 20000.25f, 0.5f}) {
      t->update(time);
      // Each rate's turn is its phase's sine and cosine to float precision.
      double turn_error = 0;
      for (uint32_t j = 0; j < t->rate_count; ++j) {
        const double phase = t->rates[j] * time;
        turn_error = std::max({turn_error, std::abs(t->rate_sin[j] - std::sin(phase)),
                               std::abs(t->rate_cos[j] - std::cos(phase))});
      }
      EXPECT_LT(turn_error, 1e-6) << k.w << "x" << k.h << " at " << time;
      const auto want = formula_field(t, time);
      double lo = 0, hi = 0, worst = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        lo = std::min({lo, want[i].real(), want[i].imag()});
        hi = std::max({hi, want[i].real(), want[i].imag()});
        worst = std::max(
            {worst, std::abs(t->field[i].real() - want[i].real()), std::abs(t->field[i].imag() - want[i].imag())});
      }
      const std::string at = std::to_string(k.w) + "x" + std::to_string(k.h) + " at " + std::to_string(time);
      // The tolerance is relative to the field's range. A field of zeros has range 0 and must then
      // match exactly, which is why the test is less or equal.
      EXPECT_LE(worst, 1e-4 * (hi - lo)) << at;
      const std::vector<uint8_t> got = texels_of(t), expected = formula_texels(t, want);
      ASSERT_EQ(got.size(), expected.size()) << at;
      int off = 0;
      // The encoding cuts to whole numbers, so a value close to a step can land on either side of
      // it after a tiny rounding difference. One step is therefore allowed and two are not.
      for (size_t i = 0; i < got.size(); ++i) off += std::abs(int(got[i]) - int(expected[i])) > 1;
      EXPECT_EQ(off, 0) << at << ": texel bytes more than one step from the formula's";
    }
    EXPECT_EQ(vx_mem_alloc_count(), allocs) << k.w << "x" << k.h << ": an update allocated";
    // Frees the name, which the next case uses again.
    destroy(t);
  }
}

TEST_F(water_noise_test, a_seed_gives_one_sea_and_the_spectrum_is_point_symmetric) {
  // The seed is set again before each creation because building the spectrum draws random numbers.
  // The two textures need different names because both are alive at once.
  v_srand(99);
  water_noise_texture_t* a = make("/procedural/a.tobj");
  v_srand(99);
  water_noise_texture_t* b = make("/procedural/b.tobj");
  EXPECT_EQ(std::memcmp(a->cells, b->cells, side * side * sizeof(wave_cell_t)), 0);
  a->update(2.5f);
  b->update(2.5f);
  EXPECT_EQ(texels_of(a), texels_of(b));

  // The energy |h0|^2 / |xi|^2 of a wave vector equals that of its opposite.
  for (uint32_t r = 1; r < side; ++r)
    for (uint32_t c = 1; c < side; ++c) {
      // Starting from 1 leaves out row 0 and column 0, the wave number -32 steps, whose opposite
      // +32 is not in the grid. Cell (33, 32), for example, pairs with (31, 32).
      const wave_cell_t& p = a->cells[r * side + c];
      const wave_cell_t& q = a->cells[(side - r) * side + (side - c)];
      ASSERT_EQ(p.kx, -q.kx);
      ASSERT_EQ(p.ky, -q.ky);
      // Each cell has its own random pair xi, so h0 differs between opposite cells. Dividing by
      // |xi|^2 leaves the part that comes from the spectrum alone.
      const float ep = (p.h0_re * p.h0_re + p.h0_im * p.h0_im) / (p.xi_re * p.xi_re + p.xi_im * p.xi_im);
      const float eq = (q.h0_re * q.h0_re + q.h0_im * q.h0_im) / (q.xi_re * q.xi_re + q.xi_im * q.xi_im);
      ASSERT_NEAR(ep, eq, 1e-6f * std::max(ep, 1e-30f)) << r << ", " << c;
    }
}

TEST_F(water_noise_test, the_phillips_spectrum_follows_the_wind) {
  const float wind[2] = {20.0f, 40.0f};
  const float calm[2] = {0.0f, 0.0f};
  EXPECT_EQ(phillips_spectrum(0.0f, 0.0f, wind, 1.0f), 0.0f);
  EXPECT_EQ(phillips_spectrum(0.5f, 0.2f, calm, 1.0f), 0.0f) << "no wind, no waves (and no NaN)";
  // The dot product with the wind is -0.4 * 20 + 0.2 * 40 = 0, and waves at a right angle to the
  // wind get no energy.
  EXPECT_EQ(phillips_spectrum(-0.4f, 0.2f, wind, 1.0f), 0.0f) << "across the wind";
  EXPECT_EQ(phillips_spectrum(0.2f, 0.4f, wind, -1.0f), 0.0f) << "no negative energy";
  const struct { float kx, ky; } ks[] = {{0.2f, 0.4f}, {1.0f, -0.3f}, {0.05f, 0.01f}, {3.0f, 2.0f}};
  for (const auto& k : ks) {
    const float p = phillips_spectrum(k.kx, k.ky, wind, 1.0f);
    EXPECT_GT(p, 0.0f) << k.kx << ", " << k.ky;
    // Reversing the wave only flips the sign of its dot product with the wind, which enters as an
    // even power, so the values are exactly equal.
    EXPECT_EQ(p, phillips_spectrum(-k.kx, -k.ky, wind, 1.0f)) << k.kx << ", " << k.ky;
    EXPECT_FLOAT_EQ(phillips_spectrum(k.kx, k.ky, wind, 3.0f), 3.0f * p);
  }
  // Along the wind, short waves are damped below long ones (the largest is near |k| = g / V^2).
  EXPECT_GT(phillips_spectrum(0.05f, 0.1f, wind, 1.0f), phillips_spectrum(0.5f, 1.0f, wind, 1.0f));
}

TEST_F(water_noise_test, gaussian_numbers_have_mean_zero_and_variance_one) {
  v_srand(5);
  double sum = 0, squares = 0;
  // For independent draws the mean has a standard error of 1 / sqrt(20000), about 0.007, and the
  // variance one of 0.01, so the limits below lie over four deviations away. The fixed seed makes
  // the outcome repeatable.
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double g = water_gaussian_random();
    sum += g;
    squares += g * g;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.03);
  EXPECT_NEAR(squares / n, 1.0, 0.05);
}

TEST_F(water_noise_test, slopes_encode_as_the_unit_normal) {
  // The normal is (a, 1, b) over its length. For a = 1, b = 0 it is (0.707, 0.707, 0), and 1.707 *
  // 127.5 = 217.6 is cut to 217. A slope of 1000 falls just short of 1 and gives 254, and NaN
  // gives 0 in the three normal channels.
  const struct {
    float a, b;
    uint8_t want[4];
  } cases[] = {
      {0.0f, 0.0f, {127, 255, 127, 255}}, {1.0f, 0.0f, {217, 217, 127, 255}},    {-1.0f, 0.0f, {37, 217, 127, 255}},
      {0.0f, -1.0f, {127, 217, 37, 255}}, {1000.0f, 0.0f, {254, 127, 127, 255}}, {-1e6f, 0.0f, {0, 127, 127, 255}},
      {NAN, 0.0f, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    uint8_t got[4];
    water_noise_encode(c.a, c.b, got);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(got[ch], c.want[ch]) << c.a << ", " << c.b << " channel " << ch;
  }
}

TEST_F(water_noise_test, parameters_mark_the_spectrum_for_a_rebuild) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  const float v[3] = {1.0f, 2.0f, 3.0f};
  log_capture_t log;

  t->set_vector(WATER_PARAM_WIND, v);
  EXPECT_EQ(t->wind[0], 1.0f);
  EXPECT_EQ(t->wind[1], 3.0f) << "the wind takes x and z";
  EXPECT_TRUE(t->dirty);
  t->update(0.0f);
  EXPECT_FALSE(t->dirty);

  t->set_scalar(WATER_PARAM_AMPLITUDE, 2e-6f);
  EXPECT_EQ(t->amplitude, 2e-6f);
  t->set_scalar(WATER_PARAM_PATCH_SIZE, 25.0f);
  EXPECT_EQ(t->patch_size, 25.0f);
  EXPECT_TRUE(t->dirty);
  t->update(0.0f);
  EXPECT_NEAR(t->cells[33 * side + 32].ky, 2.0f * pi / 25.0f, 1e-6f) << "the rebuild uses the new patch";

  // The flag picks the setter to call. The logged line gives the index in decimal and in hex, so
  // 17 appears as 0x11.
  const struct {
    bool vector;
    uint32_t index;
    const char* line;
  } unknown[] = {
      {false, 3, "Unknown dynamic texture parameter 3 (0x3)"},
      {false, 0, "Unknown dynamic texture parameter 0 (0x0)"},
      {true, 17, "Unknown dynamic texture parameter 17 (0x11)"},
  };
  for (const auto& u : unknown) {
    // Cleared by hand so that the mark seen below comes from this call. An unknown index changes
    // no value, yet it still asks for a rebuild.
    t->dirty = false;
    log.clear();
    if (u.vector)
      t->set_vector(u.index, v);
    else
      t->set_scalar(u.index, 9.0f);
    EXPECT_TRUE(log.contains(u.line)) << u.line;
    EXPECT_TRUE(t->dirty) << u.line;
  }
  EXPECT_EQ(t->wind[0], 1.0f);
  EXPECT_EQ(t->amplitude, 2e-6f);

  // A patch of no size would turn the wave numbers infinite.
  for (float bad : {0.0f, -5.0f, INFINITY}) {
    log.clear();
    // A refused patch size leaves the last accepted one, 25, in place and logs a line.
    t->set_scalar(WATER_PARAM_PATCH_SIZE, bad);
    EXPECT_EQ(t->patch_size, 25.0f);
    EXPECT_TRUE(log.contains("[water_noise] a patch size of")) << bad;
  }
}

TEST_F(water_noise_test, the_renderer_uploads_the_texels_again_after_each_update) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  t->update(0.5f);
  // The first call uploads. The second finds the texture unchanged since then and must not upload
  // again, hence the single upload expected below.
  gfx_texture_object(fb, 0, t->texture);
  gfx_texture_object(fb, 0, t->texture);
  gfx_rec_texture_t info{};
  ASSERT_TRUE(gfx_rec_texture(t->texture, &info));
  EXPECT_EQ(info.uploads, 1);
  EXPECT_EQ(info.levels, 7u);
  t->update(0.6f);
  gfx_texture_object(fb, 0, t->texture);
  ASSERT_TRUE(gfx_rec_texture(t->texture, &info));
  EXPECT_EQ(info.uploads, 2);
}

// The frame's refresh makes the first picture, then a new one only after a
// frame drew the last: the sea in the menu costs nothing.
TEST_F(water_noise_test, a_picture_no_frame_drew_is_not_made_again) {
  water_noise_texture_t* t = make("/procedural/water_noise.tobj");
  ASSERT_TRUE(dyntex_add(t));
  // The first refresh makes a picture although nothing has been drawn yet; from then on each new
  // one waits for a draw.
  dyntex_update_shown(1.0f);
  const std::vector<uint8_t> first = texels_of(t);
  dyntex_update_shown(1.5f);
  EXPECT_EQ(texels_of(t), first) << "no frame drew the first picture";
  // Giving the texture to the device counts as drawing it, so the next refresh may make a new
  // picture.
  gfx_texture_object(fb, 0, t->texture);
  dyntex_update_shown(1.5f);
  const std::vector<uint8_t> second = texels_of(t);
  EXPECT_NE(second, first) << "a drawn picture is followed by the next";
  t->update(1.5f);
  EXPECT_EQ(texels_of(t), second) << "the refresh is the texture's own update";
  // Taken out of the refresh list before TearDown deletes the texture, so the list keeps no
  // pointer to a dead object.
  dyntex_remove(t);
}

TEST_F(water_noise_test, sizes_other_than_powers_of_two_make_an_inert_texture) {
  EXPECT_EQ(create_water_noise_texture(nullptr, side, side, "/procedural/none.tobj"), nullptr);
  // No size at all, a size that is not a power of two, and a power of two above the limit of 1024.
  for (uint32_t w : {0u, 48u, 2048u}) {
    log_capture_t log;
    water_noise_texture_t* t = make("/procedural/odd.tobj", w, side);
    EXPECT_TRUE(log.contains("is not a size of powers of two up to 1024")) << w;
    EXPECT_EQ(t->cells, nullptr);
    EXPECT_EQ(t->texture, nullptr);
    // Without cells or texture both updates must return early. The second one also runs with a
    // parameter just set, so it covers the way into a rebuild.
    t->update(1.0f);
    t->set_scalar(WATER_PARAM_AMPLITUDE, 1.0f);
    t->update(2.0f);
    EXPECT_EQ(mm_get_resource("/procedural/odd.tobj"), nullptr);
  }
}

// The guard process makes the texture at start, hands it the time of its
// timer every frame, and releases it once however often it is told to stop.
TEST_F(water_noise_test, the_guard_process_keeps_updates_and_releases_the_texture) {
  const int items_before = vx_mm_item_count();
  register_render_queues();
  auto* guard = new game_guard_proc;
  guard_process = guard;
  ASSERT_NE(water_texture, nullptr);
  ASSERT_EQ(dyntex_count(), 1u);
  EXPECT_EQ(dyntex_at(0), water_texture);
  EXPECT_EQ(water_texture->width, side);
  EXPECT_EQ(water_texture->height, side);
  ASSERT_NE(water_texture->texture, nullptr);
  EXPECT_EQ(mm_get_resource("/procedural/water_noise.tobj"), water_texture->texture);
  EXPECT_NE(gfx_shader_inst_get("decal"), nullptr) << "the instances still follow";

  guard->timer.current = 2.0;
  guard->deliver_system(SYS_MSG_FRAME);
  const std::vector<uint8_t> framed = texels_of(water_texture);
  // Draws over the picture with another time first, so that the match at 2.0 afterwards comes from
  // a fresh computation.
  water_texture->update(0.0f);
  EXPECT_NE(texels_of(water_texture), framed);
  water_texture->update(2.0f);
  EXPECT_EQ(texels_of(water_texture), framed) << "the frame message gave the timer's time";

  log_capture_t log;
  guard->deliver_system(SYS_MSG_SHUTDOWN);
  EXPECT_EQ(water_texture, nullptr);
  EXPECT_EQ(dyntex_count(), 0u);
  EXPECT_EQ(mm_get_resource("/procedural/water_noise.tobj"), nullptr);
  // The first shutdown cleared the global pointer, so this second one, and the frame message after
  // it, must cope with there being no texture.
  guard->deliver_system(SYS_MSG_SHUTDOWN);
  EXPECT_EQ(water_texture, nullptr);
  guard->deliver_system(SYS_MSG_FRAME);
  for (const std::string& l : log.lines()) EXPECT_EQ(l.find("[mm]"), std::string::npos) << l;
  lcl_callback(nullptr);
  delete guard;
  EXPECT_EQ(guard_process, nullptr);
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

}  // namespace
