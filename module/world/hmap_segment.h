// Segments of the height-map terrain: reusable mesh buffers, one cell's
// vertices, normals, white colours and triangle indices in one allocation,
// handed to the renderer as one proto per material.
#pragma once

#include <cstdint>

struct r_packet_t;
struct r_packet_driver_t;
struct r_proto_t;
class height_map_e;

// One material's triangles of a segment.
struct hmap_submesh_t {
  r_proto_t* proto;
  r_packet_t* index_packet;
  uint16_t* indices;
  uint32_t index_count;
};

struct hmap_segment_t {
  bool in_use = false;
  int32_t cell = -1;
  // The list entry: neighbours in the map's most-recently-used order.
  int32_t newer = -1;
  int32_t older = -1;
  bool listed = false;
  uint32_t submesh_count = 0;
  hmap_submesh_t* submeshes = nullptr;
  uint32_t vertex_count = 0;
  float* positions = nullptr;
  float* normals = nullptr;
  uint32_t* colours = nullptr;
  r_packet_t* vertex_packet = nullptr;
  // The one block behind the sub-meshes, the vertex arrays and the indices.
  void* block = nullptr;
};

// The packet descriptions; a packet's owner is its segment, its index the sub-mesh.
extern const r_packet_driver_t hmap_segment_vpd_vertex;
extern const r_packet_driver_t hmap_segment_ipd;

// Builds the cell's mesh into the segment; false (logged, the segment left
// empty) when the block or a packet cannot be had.
bool build_segment(height_map_e& map, hmap_segment_t& segment, int32_t cell);
void free_segment(hmap_segment_t& segment);
// Every sub-mesh's proto into the world's queues.
void queue_segment(height_map_e& map, hmap_segment_t& segment);
