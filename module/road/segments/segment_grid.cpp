// One side's terrain grid: columns that follow a cross-section profile out
// from the verge or the curve, roughened by noise table A, dressed with
// vegetation and welded to the grids beside it.
#include "road/segments/segment_grid.h"

#include <cmath>
#include <cstring>

#include "road/base_ctrl.h"
#include "road/map/map_records.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "road/segments/segment_local.h"

namespace {

using orvex::vec_t;

// Turns a side's profile into vertices one cross-section at a time, then lights and stitches them.
// cross_section writes positions, wall pairs, sprites and marks; compute_normals reads positions
// and marks back, so it has to wait until rows 0 to S are laid, and weld_row needs the normals of
// both grids. Rows go in rising order, because vegetation stands in the quads between the row just
// laid and the one before it, and the along position carries over between calls.
constexpr float marked_shade = 0.6f;
constexpr float wall_depth = 3200.0f;
constexpr float wall_min = 800.0f;

// Row from x, column from z, each rounded and wrapped to 0..255, so the pattern repeats every 256
// units: (300, -1) reads 44 * 256 + 255 = 11519. Without the table the ground stays free of noise.
float noise_a(float x, float z) {
  const float* a = value_noise_tables.table_a;
  if (!a) return 0.0f;
  return a[noise_cell(x) * 256 + noise_cell(z)];
}

}  // namespace

grid_profile_t grid_profile(const resource_server_t& rs, int32_t k, float coef) {
  grid_profile_t p;
  if (!rs.terrain_profiles || k < 0 || k >= rs.count(RS_TERRAIN_PROFILES)) return p;
  for (int m = 0; m < TERRAIN_PROFILE_ENTRIES; ++m) {
    p.heights[m] = rs.terrain_profiles[k].heights[m] * coef;
    p.steps[m] = rs.terrain_profiles[k].steps[m];
  }
  return p;
}

grid_profile_t grid_profile(const resource_server_t& rs, const side_block_t& side) {
  return grid_profile(rs, side.terrain_profile, side.profile_coef);
}

// i >= S is answered before the division, which leaves S - e_start at 1 or more. With e_start 10
// and S 14, section 12 lies halfway between own and end; section 10 itself still equals own.
float grid_profile_value(const float* own, const float* start, const float* end, int m, int32_t i, int32_t ts,
                         int32_t e_start, int32_t S) {
  if (i >= e_start) {
    if (i >= S) return end[m];
    return own[m] + (end[m] - own[m]) * static_cast<float>(i - e_start) / static_cast<float>(S - e_start);
  }
  if (i < ts) {
    if (i == 0) return start[m];
    return start[m] + (own[m] - start[m]) * static_cast<float>(i) / static_cast<float>(ts);
  }
  return own[m];
}

void terrain_grid_t::set_vegetation(const resource_server_t& rs, int32_t k) {
  look = rs.vegetation_looks && k >= 0 && k < rs.count(RS_VEGETATION_LOOKS) ? &rs.vegetation_looks[k] : nullptr;
  // A spacing of nothing would never end its loop.
  if (look && !(look->along_spacing > 0.0f && look->across_spacing > 0.0f)) look = nullptr;
  look_index = look ? k : -1;
  along = look ? look->along_spacing * 0.5f : 0.0f;
}

void terrain_grid_t::cross_section(segment_t& seg, resource_server_t& rs, grid_random_t& random, int32_t i, float t,
                                   const vec_t& V) {
  if (q <= 0) return;
  float far_pt[3];
  smooth_curve(far0.data(), t0.data(), far1.data(), t1.data(), t, far_pt, nullptr);
  vec_t dir = vec_t(far_pt) - V;
  // Flattened before it is made unit length, so the profile's steps are horizontal distances.
  dir.y = 0.0f;
  dir.normalize();
  const float amp = (end_flat && i == S) ? 0.0f : i == 0 ? start_amp : this->amp;
  float dist[TERRAIN_PROFILE_ENTRIES + 1];
  float widths[TERRAIN_PROFILE_ENTRIES];
  float d = 0.0f;
  for (int32_t c = 0; c <= q; ++c) {
    float* out = positions + index(i, c) * 3;
    dist[c] = d;
    if (c == 0) {
      V.store(out);
    } else {
      const vec_t base = V + dir * d;
      // Heights are offsets from the origin's height and do not add up from column to column, as
      // the steps in d do. Column c takes height c - 1, since column 0 is the origin itself.
      const float h = grid_profile_value(own.heights, start.heights, end.heights, c - 1, i, ts, e_start, S);
      // A road's first column meets its verge: no noise there.
      const float n = road && c == 1 ? 0.0f : amp * noise_a(base.x, base.z);
      out[0] = base.x;
      out[1] = base.y + h + n;
      out[2] = base.z;
    }
    // The outermost column's step leads nowhere.
    if (c == TERRAIN_PROFILE_ENTRIES) break;
    const float w = grid_profile_value(own.steps, start.steps, end.steps, c, i, ts, e_start, S);
    widths[c] = w;
    d += w;
  }
  if (walls) {
    // The wall stands 3200 inside the outermost column but at least 800 out from the origin: a
    // grid 5000 wide puts it at 1800, one 3500 wide at 800 instead of 300.
    const float wd = dist[q] - wall_depth;
    const vec_t at = V + dir * (wd > wall_min ? wd : wall_min);
    (at - vec_t(0, wall_depth, 0)).store(walls + (2 * i) * 3);
    (at + vec_t(0, wall_depth, 0)).store(walls + (2 * i + 1) * 3);
  }

  // One row at most per cross-section, in the cells behind it.
  const float length = static_cast<float>(i) * step_length;
  if (!look || i == 0 || !(along < length)) return;
  const float ahead = length - along;
  // The fraction is measured back from section i: with steps of 800 and a row due at 500, section
  // 1 gives 300 / 800 = 0.375. A row that has fallen more than a step behind is put on section i
  // itself.
  const float u = ahead <= step_length ? ahead / step_length : 0.0f;
  along += look->along_spacing;
  float x = look->across_start;
  for (int32_t c = 1; c <= q; ++c) {
    const float wc = widths[c - 1];
    // A column of no width carries nothing (and would divide by zero).
    if (!(wc > 0.0f)) continue;
    // x runs on across the columns, so the spacing ignores their borders. In a column from 400 to
    // 1000, x = 700 gives a = 1 - 300 / 600 = 0.5.
    while (x < dist[c] && !(x > look->across_end)) {
      const float a = 1.0f - (dist[c] - x) / wc;
      float uu = u, aa = a;
      // The jitter is clamped to keep the sprite inside this quad. Each draw moves the shared
      // random walk on, so adding, dropping or reordering one changes what is drawn after it.
      if (look->flags & 0x01) {
        uu = clamp_float((random.next() - 0.5f) + u, 0.1f, 0.9f);
        aa = clamp_float(a + (random.next() - 0.5f) * 0.8f * look->across_spacing / wc, 0.0f, 1.0f);
      }
      const vec_t A = vertex(i - 1, c - 1), B = vertex(i - 1, c), E = vertex(i, c - 1), F = vertex(i, c);
      // The quad is split along the diagonal from B to E, and each half is interpolated from its
      // own corners, so the sprite sits on the triangle's surface.
      vec_t at = aa <= uu ? A + (B - A) * aa + (E - A) * (1.0f - uu) : F + (E - F) * (1.0f - aa) + (B - F) * uu;
      if (x < 0.0f) at = vertex(i, 0);  // before the first column: on the origin
      // Marks spread one row beyond the quad on both sides, within the grid. They may land on a
      // row not laid yet, because shading reads them later.
      if (look->flags & 0x04) {
        for (int32_t di : {i - 1, i}) marks[index(di, c - 1)] = marks[index(di, c)] = 1;
        if (i > 1) marks[index(i - 2, c - 1)] = marks[index(i - 2, c)] = 1;
        if (i < S) marks[index(i + 1, c - 1)] = marks[index(i + 1, c)] = 1;
      }
      const float scale = (look->flags & 0x02) ? 0.8f + 0.4f * random.next() : 1.0f;
      const int32_t variant =
          look->variants > 1 ? static_cast<int32_t>(static_cast<float>(look->variants) * random.next()) : 0;
      if (sprite_instance_t* sp = rs.spawn_sprite(look_index, at.data(), scale, variant,
                                                  static_cast<uint32_t>(index(i, c))))
        seg.sprites.append(sp);
      // The step is taken even when no sprite was spawned, so a failed spawn leaves a gap and the
      // loop still ends.
      x += look->across_spacing;
    }
  }
}

float terrain_grid_t::shade_of(const segment_t& seg, int32_t v) const {
  return terrain_shade(seg, positions + v * 3) * (marks && marks[v] ? marked_shade : 1.0f);
}

void terrain_grid_t::compute_normals(const segment_t& seg) {
  if (q <= 0) return;
  for (int32_t i = 0; i <= S; ++i)
    for (int32_t c = 0; c <= q; ++c) std::memset(normals + index(i, c) * 3, 0, 3 * sizeof(float));
  for (int32_t i = 0; i < S; ++i)
    for (int32_t c = 0; c < q; ++c) {
      const vec_t a = vertex(i, c);
      // Three corners of the quad set its normal. It is left unnormalised, so larger quads weigh
      // more in the sum at each corner.
      const vec_t across = vertex(i, c + 1) - a, along_ = vertex(i + 1, c) - a;
      // The left grid runs the other way round: its normals still point up.
      const vec_t n = left ? along_.cross(across) : across.cross(along_);
      for (int32_t v : {index(i, c), index(i, c + 1), index(i + 1, c), index(i + 1, c + 1)})
        (vec_t(normals + v * 3) + n).store(normals + v * 3);
    }
  // A second pass, since a vertex's sum is complete only after its neighbouring quads have been
  // added. The stored length is the shade, so whoever needs a direction must normalise first.
  for (int32_t i = 0; i <= S; ++i)
    for (int32_t c = 0; c <= q; ++c) {
      const int32_t v = index(i, c);
      (vec_t(normals + v * 3).normalized() * shade_of(seg, v)).store(normals + v * 3);
    }
}

// Both normals are normalised before averaging to take out the shade in their lengths. Run it
// after compute_normals on both grids, which would overwrite the weld. m must not exceed the other
// grid's quads across, or the walk runs into its next row.
void terrain_grid_t::weld_row(const segment_t& seg, int32_t my_row, float* their_positions, float* their_normals,
                              int32_t their_first, int32_t their_width, int32_t their_row, int32_t their_count,
                              int32_t m) const {
  if (m <= 0 || q <= 0 || !their_positions || !their_normals) return;
  for (int32_t c = 0; c <= m && c <= q; ++c) {
    const int32_t v = index(my_row, c);
    const int32_t o = their_first + their_row * their_width + c;
    // Columns rise with c, so once one lies past their array the later ones do too.
    if (o < 0 || o >= their_count) break;
    float* nn = their_normals + o * 3;
    const vec_t both = (vec_t(normals + v * 3).normalized() + vec_t(nn).normalized()).normalized() * shade_of(seg, v);
    both.store(normals + v * 3);
    both.store(nn);
    std::memcpy(their_positions + o * 3, positions + v * 3, 3 * sizeof(float));
  }
}

segment_t* built_grid_segment(base_ctrl_t& ctrl, int32_t e) {
  constexpr int32_t grid_part = 13;
  if (e < 0 || e >= ctrl.map.edge_array.count() || !ctrl.segments) return nullptr;
  const int32_t s = ctrl.map.edge_array[e].segment;
  if (s < 0 || s >= ctrl.segment_count) return nullptr;
  segment_t& n = ctrl.segments[s];
  // A slot may hold another edge's segment, hence the check back against e. Part 13 is an index,
  // so at least 14 parts are needed.
  if (n.edge != e || n.gen_count == 0 || n.part_count <= grid_part || !n.part_positions) return nullptr;
  return &n;
}
