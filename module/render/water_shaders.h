// The water records' entry points beyond their cards: the ocean block that
// the water.ocean callback builds and the ocean's dispatcher.
#pragma once

#include <cstdint>

#include "vx/codes.h"

struct material_t;
struct r_context_t;
struct r_proto_t;
struct vertex_stream_t;
struct index_stream_t;

// What water_ocean_dispatch reads as its extra.
struct water_ocean_block_t {
  float grid;           // the size of a grid cell
  float near_distance;  // the two distances the programs fade the waves over
  float far_distance;
  float colour_a[4];
  float colour_b[4];
};
static_assert(sizeof(water_ocean_block_t) == 11 * sizeof(float));

// The block of the two colours (parameter vectors 0 and 1); a colour whose
// red, green or blue exceeds 1 is taken as 0..255 and scaled to 0..1.
water_ocean_block_t water_ocean_block(const float colour_a[4], const float colour_b[4]);
// Vertex constants 11 to 13: the camera's grid cell in x and z, and the distances.
void water_ocean_grid_constants(float out[3][4], const float camera[3], const water_ocean_block_t& block);

// Draws the sea with the pair's programs on paths 4 and 7 to 14 (streams of
// position only; extra the ocean block); other paths say so once. Options are not read.
void water_ocean_dispatch(gfx_path_t path, r_context_t* context, r_proto_t* proto, const material_t* material,
                          const vertex_stream_t* vertices, const index_stream_t* indices, const void* extra,
                          uint32_t options);

void water_ocean_init(gfx_path_t path, r_context_t* context);
void water_ocean_shutdown(gfx_path_t path, r_context_t* context);
void water_reflective_init(gfx_path_t path, r_context_t* context);
void water_reflective_shutdown(gfx_path_t path, r_context_t* context);
void water_reflective_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
