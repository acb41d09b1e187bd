// The vegetation sprites of one render pass: six arrays in one block that
// the renderer reads through the sprite packets after the draw returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct r_packet_driver_t;
struct r_proto_t;

// Sprites a batch holds at most: its vertices stay within 16-bit indices.
inline constexpr int32_t sprite_batch_limit = 16384;
// Bytes one sprite takes in a block: two counts, four corners of position,
// texture coordinates and colour, six indices.
inline constexpr size_t sprite_bytes = 2 * 4 + 4 * 3 * 4 + 4 * 2 * 4 + 4 * 4 + 6 * 2;

// One block per render pass (the main view and each mirror), kept from pass
// to pass and grown when a pass needs more: a pass never frees what another
// pass's packets still read.
struct sprite_frame_buffer_t {
  uint32_t* vertex_counts = nullptr;  // at a batch's first sprite
  uint32_t* index_counts = nullptr;
  float* positions = nullptr;   // 4 x 3 a sprite
  float* uvs = nullptr;         // 4 x 2
  uint32_t* colours = nullptr;  // 4
  uint16_t* indices = nullptr;  // 6, from the batch's first vertex
  int32_t count = 0;            // sprites of the last pass
  int32_t capacity = 0;

  // What the quads were built from; a pass that finds them all the same
  // queues the batches again without touching a sprite.
  uint64_t built_revision = 0;  // 0: nothing kept
  float built_camera[3] = {0, 0, 0};
  const void* built_looks = nullptr;
  int32_t built_look_count = 0;
  bool built_sorted = false;  // a batch's look wants the distance order
  // The batches' protos, one reference each: a replay queues them again.
  std::vector<r_proto_t*> protos;

  // Room for n sprites; false (the block as it was) when it cannot be had.
  bool reserve(int32_t n);

 private:
  std::unique_ptr<unsigned char[]> block_;
};

// The passes with a buffer of their own: the main view and three mirrors.
inline constexpr int sprite_pass_count = 4;

// The packet descriptions: owner the pass's buffer, index a batch's first sprite.
extern const r_packet_driver_t sprite_vpd_vertex;
extern const r_packet_driver_t sprite_ipd;

struct r_packet_t;
// The six callbacks the descriptions are made of.
const void* sprite_vertex_positions(const r_packet_t* packet);
const void* sprite_vertex_colours(const r_packet_t* packet);
const void* sprite_vertex_uvs(const r_packet_t* packet);
uint32_t sprite_vertex_count(const r_packet_t* packet);
const void* sprite_indices(const r_packet_t* packet);
uint32_t sprite_index_count(const r_packet_t* packet);
