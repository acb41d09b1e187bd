// Stream builders: the vertex and index streams a pass binds with
// gfx_vertex_stream and gfx_index_stream, collected from a proto's packets.
#pragma once

#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

// One fibre of a vertex stream: six words.
struct vertex_fibre_t {
  uint32_t stride;   // bytes from one element to the next (0 for a constant)
  const void* data;  // null: the slot is empty
  uint32_t source;   // the proto's vertex packet slot the fibre came from
  uint32_t format;   // GFX_FMT_*
  uint32_t reserved[2];
};

struct vertex_stream_t {
  uint32_t vertex_count;
  uint32_t optional_mask;  // the optional fibres the builder was asked for
  vertex_fibre_t fibres[GFX_MAX_FIBRES];
};

struct index_stream_t {
  uint32_t index_count;  // 0: draw the vertices in order
  uint32_t format;       // GFX_FMT_INDEX16
  const uint16_t* data;
  uint32_t source;  // 1 when it came from an index packet
};

// Collects the proto's vertex fibres: every fibre of required_mask (bit f for
// fibre f) must be there, those of optional_mask are taken when a packet has
// them. A later vertex packet's place replaces an earlier one's. The vertex
// count is the smallest count of the packets that gave a fibre. A place whose
// accessor hands out null counts as missing. False (the stream cleared) when
// a required fibre is missing (also for a proto without vertex packets).
bool shd_build_vertex_stream(vertex_stream_t* stream, r_proto_t* proto, uint32_t required_mask, uint32_t optional_mask);
// A proto without an index packet gives an empty stream (true): its vertices are drawn in order.
bool shd_build_index_stream(index_stream_t* stream, r_proto_t* proto);
// Holds the proto for a pass: the first lock pins its packets' items; locks nest.
void shd_lock_proto(r_proto_t* proto);
void shd_unlock_proto(r_proto_t* proto);

#pragma GCC visibility pop
