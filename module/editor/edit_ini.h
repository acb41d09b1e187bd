// "/edit.ini": the editor's settings from one run to the next, 673 bytes,
// little-endian, packed: version 31; the Road template, the reserved record
// and the Prefab template (188 bytes each, road/map/edge_record.h); four
// default stamps (stamp, material, cell x, cell z); tool, item type, brush
// stamp and material, height and item height read-outs (4 bytes each);
// background colour (4), background map switch (1); light hour, light minute
// and far plane (4 each).
#pragma once

#include <cstddef>
#include <cstdint>

#include "road/map/map_records.h"

inline constexpr size_t edit_ini_size = 673;
inline constexpr uint32_t edit_ini_version = 31;
inline constexpr const char* edit_ini_path = "/edit.ini";

struct edit_ini_t {
  edge_t road;
  edge_t reserved;
  edge_t prefab;
  stamp_t stamps[stamps_per_block];
  int32_t tool;
  int32_t item_type;
  int32_t brush_stamp;
  int32_t brush_material;
  int32_t height_readout;
  int32_t item_height_readout;
  uint32_t background_color;
  uint8_t show_background_map;
  int32_t light_hour;
  int32_t light_minute;
  int32_t far_plane;
};

void edit_ini_encode(const edit_ini_t& in, uint8_t out[edit_ini_size]);
// False, with the cause, for bytes of another size or version, or with a
// tool, item type, time or template type out of range; out is then untouched.
bool edit_ini_decode(const uint8_t* bytes, size_t size, edit_ini_t& out, const char** cause);
