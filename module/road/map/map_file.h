// The map file "/maps/%s.mbd": the map records, little-endian and packed,
// read and written field by field.
//
//   u32 version (111)
//   u32 node count, nodes of 40 bytes
//   u32 edge count, edges of 80 bytes plus a tail by type (buildings 12,
//       road 74, prefab 92, model 24, any other type none)
//   u32 sign count, signs of 48 bytes
//   u32 stamp entry count, entries of 16 bytes
//   u32 map item count, items of 176 bytes
//   3 x f32 start position
//
// A box is stored as its five minima and five maxima (40 bytes), without its
// links; the run-time fields are not stored. Behind the records, at the byte
// count that load and save return, the editor writes its own section and the
// route-plan section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "road/map/map_data.h"

inline constexpr uint32_t map_file_version = 111;

inline constexpr size_t map_node_bytes = 40;
inline constexpr size_t map_edge_common_bytes = 80;
inline constexpr size_t map_sign_bytes = 48;
inline constexpr size_t map_stamp_bytes = 16;
inline constexpr size_t map_item_bytes = 176;
// Stored size of an edge of that type, its tail included.
size_t map_edge_bytes(int32_t type);

// The sections the map editor writes behind the records.
inline constexpr char editor_section_tag[12] = {'3', 'd', '1', 't', '0', 'r', 'h', '3', '4', 'd', '3', 'r'};
inline constexpr char route_plan_section_tag[12] = {'r', '0', 'u', 't', '3', '2', 'h', '3', '4', 'd', '3', 'r'};
inline constexpr size_t editor_section_bytes = 28;

// Appends the records part of the map file to out; returns the bytes it added.
size_t map_encode(const map_data_t& map, std::vector<uint8_t>& out);

struct map_decode_error_t {
  bool bad_version = false;  // the first word is not 111
  uint32_t version = 0;      // the word found
  std::string cause;         // what is wrong, in words, for the log line
};

// Reads the records part at the start of bytes and appends its records to the
// map. With an offset (an import) positions and boxes move by it, indices are
// shifted past the records already there and the start position stays.
// Returns the bytes read, or -1 when the bytes do not hold a whole,
// consistent map of this version: every count must fit in the bytes, every
// index must name a record of the file, every coordinate (after the offset)
// must be finite and within map_coordinate_limit and every field inside what
// the segment builders lay out; the cause names the record and the field.
// On failure the map is unchanged. Without check_fields the fields are taken
// as stored (counts and indices are still checked): for the map tool, which
// also shows the broken files of tests; the game always checks them.
int32_t map_decode(std::span<const uint8_t> bytes, const float* offset, map_data_t& map, map_decode_error_t* error,
                   bool check_fields = true);

// Through the engine's file system. Load logs "Map %s successfuly loaded ...."
// or the map and the cause of a refusal; save writes a temporary file in the
// same folder, copies the old file to "%s.bak" and renames the new one over it.
// Both return the byte count of the records part, or -1. The save writes the
// tail (the editor's sections) after the records, into the same new file.
int32_t map_load(map_data_t& map, const char* path, const float* offset);
int32_t map_save(const map_data_t& map, const char* path, std::span<const uint8_t> tail = {});
// The cities the map file places (map_data_t::placed_cities), read without keeping the map, for
// a window that lists a map's cities before it runs; false, logged as load logs it, for a file
// that does not hold a whole map (out then stays as it was).
bool map_file_cities(const char* path, std::vector<int32_t>& out);

// A map name from the player: a plain file name on the maps device (no
// separators, no "..", not hidden, printable, short enough for "/maps/%s.mbd").
bool map_name_valid(const char* name);
// "/maps/%s.mbd" for a valid name; false (out emptied) for any other.
bool map_path_from_name(const char* name, char* out, size_t size);
// A path load and save accept: printable, no ".." part, no '\', room for ".bak".
bool map_path_valid(const char* path);
