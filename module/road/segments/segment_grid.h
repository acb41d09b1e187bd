// One side's terrain grid, shared by the road and terrain generators: the
// columns of a cross-section profile out from an origin, noise, vegetation
// rows, boundary wall pairs, normals and the welding of seams.
#pragma once

#include <cstdint>

#include "road/resources/resource_records.h"
#include "vx/math.h"

struct segment_t;
struct side_block_t;
class base_ctrl_t;
class resource_server_t;

// Heights (already times the coefficient) and steps of one side's profile.
struct grid_profile_t {
  float heights[TERRAIN_PROFILE_ENTRIES] = {};
  float steps[TERRAIN_PROFILE_ENTRIES] = {};
};

// The side's profile; all zero for a profile outside the table.
grid_profile_t grid_profile(const resource_server_t& rs, int32_t profile, float coef);
grid_profile_t grid_profile(const resource_server_t& rs, const side_block_t& side);

// The build's walk through the random table, shared by both sides.
struct grid_random_t {
  const float* table = nullptr;
  uint32_t index = 0;
  float next() {
    index = (index + 1) % 256u;
    return table ? table[index] : 0.5f;
  }
  // At the end of a cross-section that took nothing: on by 13.
  void end_section(uint32_t before) {
    if (index == before) index = (index + 13) % 256u;
  }
};

// Entry m of a profile at cross-section i: the end transition from e_start
// to S wins over the start transition over the first ts cross-sections.
float grid_profile_value(const float* own, const float* start, const float* end, int m, int32_t i, int32_t ts,
                         int32_t e_start, int32_t S);

struct terrain_grid_t {
  int32_t q = 0;      // quads across; 0: no grid
  int32_t S = 0;      // cross-section steps
  int32_t first = 0;  // the grid's first vertex in part 13
  bool road = false;  // column 1 without noise, boundary walls
  bool left = false;  // the left grid of a road: normals from the reversed face order
  float* positions = nullptr;  // part 13's arrays, the whole part
  float* normals = nullptr;
  uint8_t* marks = nullptr;  // one byte a part 13 vertex: darkened ground
  float* walls = nullptr;    // this side's pairs in part 14, or null
  grid_profile_t own, start, end;
  int32_t ts = 0;                // start transition length
  int32_t e_start = 999999999;   // end transition start (never)
  float amp = 0, start_amp = 0;  // noise amplitudes
  bool end_flat = false;         // no noise at i = S (the end meets a prefab)
  // Vegetation: the look (null: none), its index, the along position.
  const vegetation_look_t* look = nullptr;
  int32_t look_index = -1;
  float along = 0;
  float step_length = 800;
  // The far curve the columns head for.
  orvex::vec_t far0, far1, t0, t1;

  // Takes the look when its spacings let its loops end; along at half a spacing.
  void set_vegetation(const resource_server_t& rs, int32_t look_index);
  int32_t width() const { return q + 1; }
  int32_t vertex_count() const { return q > 0 ? (q + 1) * (S + 1) : 0; }
  int32_t index(int32_t i, int32_t c) const { return first + i * (q + 1) + c; }
  orvex::vec_t vertex(int32_t i, int32_t c) const { return orvex::vec_t(positions + index(i, c) * 3); }

  // Lays cross-section i at parameter t from origin V, with its vegetation
  // row (sprites into the segment) and its wall pair.
  void cross_section(segment_t& segment, resource_server_t& rs, grid_random_t& random, int32_t i, float t,
                     const orvex::vec_t& V);
  // Face normals summed at the corners, then unit, shaded and darkened.
  void compute_normals(const segment_t& segment);
  float shade_of(const segment_t& segment, int32_t v) const;
  // Welds this grid's row with another's: both take the mean normal
  // (shaded as this vertex), theirs takes this position; m + 1 columns.
  void weld_row(const segment_t& segment, int32_t my_row, float* their_positions, float* their_normals,
                int32_t their_first, int32_t their_width, int32_t their_row, int32_t their_count, int32_t m) const;
};

// The built segment of an edge (its slot names it back, it has cross-sections
// and a grid part), or null.
segment_t* built_grid_segment(base_ctrl_t& ctrl, int32_t edge);
