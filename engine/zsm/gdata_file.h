// The geometry files of a precompiled world map (".gdt", format.md), as
// plain records: the one reader and the one writer. The exported gdata_
// functions (vx/zsm.h) lay a file out as the typed part table the world
// items use; tools/worldtool writes the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zsmf {

struct gdata_part_src_t {
  uint32_t distance_limit = 0;
  uint32_t material = 0;  // index into the map's material list
  uint32_t surface = 0;
  uint8_t flags = 0;      // GDATA_PART_*
  float centre[3] = {0, 0, 0};
  float radius = 0;
  std::vector<float> positions;  // 3 a vertex
  std::vector<float> normals;    // 3 a vertex, or empty
  std::vector<uint8_t> colors;   // 4 a vertex, or empty
  std::vector<float> uv0;        // 2 a vertex, or empty
  std::vector<float> uv1;        // 2 a vertex (the lightmap's), or empty
  std::vector<float> uv3;        // 4 a vertex, or empty
  std::vector<uint16_t> indices;
};

struct gdata_mesh_src_t {
  std::vector<gdata_part_src_t> parts;
};

enum : size_t {
  GDATA_MAGIC_SIZE = 8,
  GDATA_MAX_PARTS = 65535,
  GDATA_MAX_VERTICES = 65536,
  GDATA_MAX_INDICES = 65535,
};

extern const char gdata_magic[GDATA_MAGIC_SIZE + 1];  // "GEOM0007"

// The whole file or nothing: false with the cause when it is cut short,
// lies about a count or breaks a rule of the format.
bool gdata_decode(const uint8_t* data, size_t size, gdata_mesh_src_t* out, std::string* why);
// False with the cause when the record breaks a rule.
bool gdata_encode(const gdata_mesh_src_t& mesh, std::vector<uint8_t>* out, std::string* why);

}  // namespace zsmf
