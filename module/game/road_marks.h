// Road services of the game controller: the probe that finds the road
// surface under a geom, and marks projected onto the road (shadows, skid
// marks): the road triangles under an oriented box clipped into a small
// mesh drawn with a fading colour.
#pragma once

#include <ode/ode.h>

#include <cstddef>
#include <cstdint>

#include "actors/vehicle_world.h"

// One projected mark: its arrays follow the record in the same allocation.
struct projected_mark_t {
  float* positions;   // capacity x 3
  float* uvs;         // capacity x 2
  uint16_t* indices;  // capacity x 3
  int32_t vertex_count;
  int32_t index_count;
  uint32_t colour;  // ARGB
  int32_t capacity;
  float position[3];
};

inline constexpr int32_t small_mark_capacity = 512;
inline constexpr int32_t large_mark_capacity = 2048;
// Released marks the controller keeps for its next projections; beyond these they are freed.
inline constexpr size_t max_spare_small_marks = 64, max_spare_large_marks = 4;
// Bytes of one record with its arrays.
constexpr size_t mark_record_size(int32_t capacity) {
  return sizeof(projected_mark_t) + static_cast<size_t>(capacity) * (3 * sizeof(float) + 2 * sizeof(float) + 3 * sizeof(uint16_t));
}


// Where the segment a..b crosses the plane on which axis equals value,
// interpolated from the endpoint lower on that axis.
void clip_segment_at_plane(const float a[3], const float b[3], int axis, float value, float out[3]);

// The triangle-array callback of every road trimesh: while the road probe
// projects a mark, the triangles facing up under it are clipped into it.
void collect_probe_triangles(dGeomID trimesh, dGeomID other, const int* indices, int count);
// Near callbacks of the projection and of the probe; data is the controller.
void probe_near_callback(void* data, dGeomID g1, dGeomID g2);
void probe_ray_callback(void* data, dGeomID g1, dGeomID g2);
