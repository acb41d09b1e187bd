// Seeded random numbers and the text hash.
#include "vx/containers.h"

namespace {

// PCG32 (permuted congruential generator): small, fast, and statistically sound.
constexpr uint64_t pcg_mult = 6364136223846793005ull;
constexpr uint64_t pcg_inc = 1442695040888963407ull;

randomizer_t& engine_rng() {
  static randomizer_t r(0x1234567u);
  return r;
}

}  // namespace

void randomizer_t::seed(uint32_t s) {
  state_ = 0;
  next_u32();
  state_ += s;
  next_u32();
}

uint32_t randomizer_t::next_u32() {
  uint64_t old = state_;
  state_ = old * pcg_mult + pcg_inc;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  uint32_t rot = static_cast<uint32_t>(old >> 59);
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

float randomizer_t::rand() {
  // 24 bits: every value is exact in a float and 1.0 cannot come out.
  return static_cast<float>(next_u32() >> 8) * (1.0f / 16777216.0f);
}

uint32_t randomizer_t::rand_u(uint32_t n) {
  if (n == 0) return 0;
  // Multiply-shift with rejection of the short tail: no modulo bias.
  uint64_t m = uint64_t(next_u32()) * n;
  if (static_cast<uint32_t>(m) < n) {
    uint32_t threshold = (0u - n) % n;
    while (static_cast<uint32_t>(m) < threshold) m = uint64_t(next_u32()) * n;
  }
  return static_cast<uint32_t>(m >> 32);
}

extern "C" uint32_t v_strhash(const char* s) {
  uint32_t h = 2166136261u;
  if (s)
    for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

extern "C" float v_rand(void) { return engine_rng().rand(); }

extern "C" uint32_t v_rand_u(uint32_t n) { return engine_rng().rand_u(n); }

extern "C" void v_srand(uint32_t seed) { engine_rng().seed(seed); }
