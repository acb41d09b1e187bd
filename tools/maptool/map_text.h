// The map tool's readable form of a map file, and the sections the map editor
// writes behind the records.
//
// One record per line: a keyword, for edges and items a kind, then key=value
// fields; a line that begins with white space continues the record above it,
// and '#' starts a comment. Records of a kind are numbered in the order they
// come, from 0. Lists are comma-separated without blanks. Whole numbers are
// decimal or 0x hexadecimal; a float that is not finite is written as
// bits:0xXXXXXXXX. Fields left out take the defaults given; "dump" writes every
// field, so that a dump builds the same bytes again.
//
//   version 111                  the file's first word (only for test files)
//   start x,y,z
//   node pos=0,0,0 dir=0,0,0 back=-1 fwd=-1 flags=0x0 road_name=-1
//   edge KIND nodes=a,b,... look=0 material=0 flags=0x0 bounds=auto
//        KIND road:      right=SIDE left=SIDE centre_material=0 length=auto
//                        component=0 first_sign=-1 first_stamp=-1
//             SIDE: railing,railing_offset,model,model_offset,model_distance,
//                   terrain_material,quad_count,terrain_profile,profile_coef,
//                   vegetation,sidewalk,height_offset  (-1,0,-1,0,0,0,0,0,1,-1,0,0)
//        KIND buildings: length=auto first_look=-1 seed=0
//        KIND prefab:    dock=65535 company=-1 lights=-1,-1,-1,-1 use_lights=0
//                        origin=0 rot_y=0 rot_z=0 slot0..slot5=terrain,material,coef,vegetation (0,0,1,-1)
//        KIND model:     rotation=0,0,0 scale=1,1,1
//        KIND type=N:    any other type, stored without a tail
//   sign def=0 edge=0 offset=0 boards=0,0,0 second=0,0,0 selector=0x0 pos=0.5 height=0
//   stamp def=-1 material=-1 cell=0,0
//   item KIND p0..p3=x,y,z d0..d3=x,y,z params=p1,...,p8 flags=0x0 bounds=auto
//        KIND: sky_switch gas_station service truck_stop scales cut_plane mover
//              particles headquarters dealer no_weather city hinge hotel
//              custom_stop, or type=N
//   editor camera=x,y,z zoom=z   the editor section (zoom 0 .. 1)
//   dock edge=N                  one per loading dock, in dock order: the route-plan section
//   route length=L edges=a,b,... metres=a,b,...   one per dock pair (0,1), (0,2) .. (1,2) ..,
//        2 .. 1000 edges from dock j's edge back to dock i's, whole metres from 0 (the
//        file keeps their low 16 bits; a step of 65536 m or more is refused)
//   tail hex=...                 bytes behind the sections, kept as they are
//
// bounds=auto: edges take the box of their nodes widened by 2000; items the box
// of the points their type uses, a City its rectangle and 10000 above and
// below, a No weather area its half sizes and 1000 above and below. A road's
// length=auto is the distance between its two nodes, a buildings row's that of
// its first two.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "road/map/map_data.h"
#include "road/map/map_sections.h"

struct map_sections_t {
  uint32_t version = 111;
  bool has_editor = false;
  editor_section_t editor{};
  bool has_routes = false;
  route_plans_t plans;
  std::vector<uint8_t> tail;
};

// Text to records and sections; false with "line N: cause" in error.
bool map_text_parse(const std::string& text, map_data_t& map, map_sections_t& sections, std::string* error);
std::string map_text_print(const map_data_t& map, const map_sections_t& sections);

// The editor section, the route-plan section and the tail, as the file holds
// them; false, with the cause and out as it was, for sections the editor would
// not read back.
bool map_sections_encode(const map_sections_t& sections, std::vector<uint8_t>& out, std::string* error);
// Reads the bytes behind the records; whatever is not a whole section becomes the tail.
void map_sections_decode(std::span<const uint8_t> rest, map_sections_t& sections);

// A whole map file from text, and text from a whole map file. The build
// refuses what the game's load refuses; without check_fields it lets fields
// past what the game lays out through (the broken maps of tests).
bool map_text_build(const std::string& text, std::vector<uint8_t>& out, std::string* error, bool check_fields = true);
bool map_text_dump(std::span<const uint8_t> bytes, std::string& text, std::string* error);
