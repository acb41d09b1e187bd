// An edge record in its 188-byte form, as the editor's settings file keeps
// its templates: little-endian, packed, field by field. Bytes a type does not
// use are written as zeros and ignored when read.
//   0 type; 4 bounds (two link words, five minima, five maxima); 52 look;
//   56 material; 60 segment; 64 six nodes; 88 flags; from 92 the type's block:
//   buildings length, first look, sequence; road the right and left side
//   blocks of 28 bytes, centre material (u16, 148), length (152), component,
//   first sign, first stamp; prefab six vegetations (u16), six terrain
//   materials (u16), six profile coefficients, six terrain words, dock (164),
//   company, four traffic-light models, traffic lights, origin, rotation y and
//   z, point-list word (184); model rotation and scale.
#pragma once

#include <cstddef>
#include <cstdint>

#include "road/map/map_records.h"

inline constexpr size_t edge_record_size = 188;

void edge_record_encode(const edge_t& edge, uint8_t out[edge_record_size]);
void edge_record_decode(const uint8_t in[edge_record_size], edge_t& edge);
