// The editor's own meshes: the textured background-map grid and the cube
// that marks the start position. Built on the CPU; the editor's drawing
// queues them.
#pragma once

#include <cstdint>
#include <vector>

struct c_item_t;

struct editor_vertex_t {
  float position[3];
  float uv[2];
};

struct geometry_block_t {
  std::vector<editor_vertex_t> vertices;
  std::vector<uint16_t> indices;
  // The vertices' positions and uvs apart, as the frame cache reads them.
  std::vector<float> positions;
  std::vector<float> uvs;

  void clear() {
    vertices.clear();
    indices.clear();
    positions.clear();
    uvs.clear();
  }
  // Fills positions and uvs from the vertices.
  void split();
};

// The background grid's placement, in map centimetres.
struct background_extent_t {
  int32_t size_x = 3000000;
  int32_t size_z = 3000000;
  int32_t offset_x = 0;
  int32_t offset_z = 0;
};

// The extent from g_bsizex, g_bsizey, g_boffx and g_boffy, read as integers.
background_extent_t background_extent_from_cvars();

// 9 x 9 vertices at height 0 over the extent, 8 x 8 cells of two triangles.
void build_background_grid(geometry_block_t& out, const background_extent_t& extent);
// Eight corners of a box 256 wide and 256 high standing on start, 36 indices.
void build_start_cube(geometry_block_t& out, const float start[3]);
