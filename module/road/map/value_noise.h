// Two tables of fractal value noise shared by every loaded map: table A
// roughens terrain heights, table B shades vertices. Built at the first
// acquire, freed at the last release.
#pragma once

#include <cstdint>

inline constexpr int noise_table_size = 256;

struct value_noise_tables_t {
  float* table_a = nullptr;  // [row * 256 + column], fractal_noise(r * 0.1, c * 0.05)
  float* table_b = nullptr;  // fractal_noise(r * 0.5, c * 0.5)
  int32_t ref_count = 0;
};

extern value_noise_tables_t value_noise_tables;

// Adds a holder; the first builds both tables. False (no holder added,
// logged) when the tables cannot be had.
bool acquire_noise_tables();
// Drops a holder; the last frees both tables. Extra releases are ignored.
void release_noise_tables();

// The smoothed hash value around the lattice point (x, y), in (-1, 1].
double lattice_noise(int32_t x, int32_t y);
// Cosine interpolation between the four lattice points around (x, y).
double interpolated_noise(double x, double y);
// Three octaves: frequencies 1, 2, 4 and amplitudes 1, 0.25, 0.0625.
double fractal_noise(double x, double y);
