/*
 * Turns an edge into its 188-byte little-endian record and back. One table of offsets serves both
 * directions: edge() names each field with its place, and the leaf functions either store the
 * value or load it, as the Write parameter says, so writer and reader cannot disagree about the
 * layout.
 */
#include "road/map/edge_record.h"

#include <bit>
#include <cstring>

namespace {

// One pass over the fields for both directions: the writer stores each field
// at its offset, the reader takes it from there.
template <bool Write>
struct fields_t {
  uint8_t* bytes;

  // Shifting makes the bytes independent of the host's order: 0x01020304 is stored as 04 03 02 01.
  void u32(size_t at, uint32_t& v) {
    if (Write) {
      for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
    } else {
      v = 0;
      for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(bytes[at + k]) << (8 * k);
    }
  }
  void u16(size_t at, uint16_t& v) {
    if (Write) {
      bytes[at] = static_cast<uint8_t>(v);
      bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      v = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
  }
  void i32(size_t at, int32_t& v) {
    // When reading, this first value is discarded: u32() overwrites u, and the last line hands it
    // back.
    uint32_t u = static_cast<uint32_t>(v);
    u32(at, u);
    v = static_cast<int32_t>(u);
  }
  void i16(size_t at, int16_t& v) {
    uint16_t u = static_cast<uint16_t>(v);
    u16(at, u);
    v = static_cast<int16_t>(u);
  }
  void f32(size_t at, float& v) {
    uint32_t u = std::bit_cast<uint32_t>(v);
    u32(at, u);
    v = std::bit_cast<float>(u);
  }

  void side(size_t at, side_block_t& s) {
    i16(at, s.railing);
    i16(at + 2, s.railing_offset);
    i16(at + 4, s.model);
    i16(at + 6, s.model_offset);
    i16(at + 8, s.model_distance);
    i16(at + 10, s.terrain_material);
    i16(at + 12, s.quad_count);
    i16(at + 14, s.terrain_profile);
    f32(at + 16, s.profile_coef);
    i16(at + 20, s.vegetation);
    i16(at + 22, s.sidewalk);
    i32(at + 24, s.height_offset);
  }

  void edge(edge_t& e) {
    // The type has to be handled first, because in a decode the switch below tests the value just
    // loaded.
    i32(0, e.type);
    u32(4, e.bounds.link0);
    u32(8, e.bounds.link1);
    for (int k = 0; k < 5; ++k) {
      f32(12 + 4 * k, e.bounds.min[k]);
      f32(32 + 4 * k, e.bounds.max[k]);
    }
    i32(52, e.look);
    i32(56, e.material);
    i32(60, e.segment);
    for (int k = 0; k < 6; ++k) i32(64 + 4 * k, e.nodes[k]);
    u32(88, e.flags);
    switch (e.type) {
      case EDGE_BUILDINGS:
        f32(92, e.buildings.length);
        i32(96, e.buildings.first_look);
        i32(100, e.buildings.seed);
        break;
      case EDGE_ROAD:
        side(92, e.road.right);
        side(120, e.road.left);
        // Bytes 150 and 151 belong to no field; they keep the zeros of the encoder's memset.
        u16(148, e.road.centre_material);
        f32(152, e.road.length);
        i32(156, e.road.component);
        i32(160, e.road.first_sign);
        i32(164, e.road.first_stamp);
        break;
      case EDGE_PREFAB: {
        prefab_area_t& p = e.prefab;
        // Each slot array is contiguous in the record although the loop visits them together: the
        // last terrain word takes bytes 160 to 163, just before the dock number.
        for (int k = 0; k < 6; ++k) {
          i16(92 + 2 * k, p.slot_vegetation[k]);
          i16(104 + 2 * k, p.slot_terrain_material[k]);
          f32(116 + 4 * k, p.slot_profile_coef[k]);
          u32(140 + 4 * k, p.slot_terrain[k]);
        }
        u16(164, p.dock_number);
        i16(166, p.company);
        for (int k = 0; k < 4; ++k) i16(168 + 2 * k, p.traffic_light_models[k]);
        u16(176, p.traffic_lights);
        i16(178, p.origin);
        i16(180, p.rotation_y);
        i16(182, p.rotation_z);
        i16(184, e.prefab_word);
        break;
      }
      case EDGE_MODEL:
        for (int k = 0; k < 3; ++k) {
          f32(92 + 4 * k, e.model.rotation[k]);
          f32(104 + 4 * k, e.model.scale[k]);
        }
        break;
    }
  }
};

}  // namespace

void edge_record_encode(const edge_t& edge, uint8_t out[edge_record_size]) {
  std::memset(out, 0, edge_record_size);
  // edge() takes a non-const reference because the reader shares it, so the writer works on a
  // copy.
  edge_t copy = edge;
  fields_t<true>{out}.edge(copy);
}

void edge_record_decode(const uint8_t in[edge_record_size], edge_t& edge) {
  // Fields outside the type's block are not loaded and keep these zeros.
  std::memset(&edge, 0, sizeof edge);
  uint8_t bytes[edge_record_size];
  std::memcpy(bytes, in, sizeof bytes);
  fields_t<false>{bytes}.edge(edge);
}
