// The five kinds of map record: nodes, edges, road signs, terrain stamp
// entries and map items, with their flag bits. Positions and lengths are in
// centimetres, x and z on the ground, y up. A record names another record or a
// definition by its index; -1 means none.
#pragma once

#include <cstdint>

#include "base/bounds5.h"

// How far from the origin, on each axis, a map may place anything (and how
// long one edge may be): 100 km, several times the world the map views show
// (x -12 .. 8.5 km, z -6.5 .. 6.5 km). The reader refuses what lies beyond,
// and the builders lay nothing out past it, so that every value they hand to
// the renderer and the physics is finite and fits its integer casts.
inline constexpr float map_coordinate_limit = 1.0e7f;
// Quads across one side's terrain grid (its profile has one entry a quad).
inline constexpr int32_t map_side_quad_limit = 32;
// A stamp's cell lies within this many steps or columns of its edge (a grid
// has no more vertices than that).
inline constexpr int32_t map_stamp_cell_limit = 65536;

// ---- nodes ----

struct node_t {
  float position[3];
  float direction[3];  // the tangent the edges' curves use through the node
  int32_t backward_edge;
  int32_t forward_edge;
  uint32_t flags;
  int32_t road_name;  // road prop index
};

enum : uint32_t {
  NODE_FLIPPED = 0x1,
  NODE_SHOW_ROAD_NAME = 0x2,
  NODE_NO_TRAFFIC = 0x8,
  NODE_DIRECTION_MASK = 0x70,  // city arrow: 0 none, 1 north, 2 east, 3 south, 4 west
  NODE_DIRECTION_SHIFT = 4,
  NODE_CITY1_MASK = 0xFF00,  // city index + 1, 0 none
  NODE_CITY1_SHIFT = 8,
  NODE_CITY2_MASK = 0xFF0000,
  NODE_CITY2_SHIFT = 16,
  NODE_IN_CITY = 0x1000000,
  NODE_NO_CITY_ARROW = 0x2000000,
  NODE_MARKED = 0x80000000,
};

// ---- edges ----

enum : int32_t {
  EDGE_EMPTY = 0,
  EDGE_BUILDINGS = 1,
  EDGE_ROAD = 2,
  EDGE_PREFAB = 3,
  EDGE_MODEL = 4,
};

struct side_block_t {
  int16_t railing;
  int16_t railing_offset;
  int16_t model;
  int16_t model_offset;
  int16_t model_distance;
  int16_t terrain_material;
  int16_t quad_count;  // 0 .. 32, 0 no terrain on that side
  int16_t terrain_profile;
  float profile_coef;
  int16_t vegetation;
  int16_t sidewalk;
  int32_t height_offset;
};

struct road_area_t {
  side_block_t right;
  side_block_t left;
  uint16_t centre_material;
  float length;
  int32_t component;
  int32_t first_sign;
  int32_t first_stamp;  // first of four consecutive stamp entries
};

struct prefab_area_t {
  int16_t slot_vegetation[6];
  int16_t slot_terrain_material[6];
  float slot_profile_coef[6];
  uint32_t slot_terrain[6];  // byte 0 quad count, byte 1 profile; upper bytes carried through
  uint16_t dock_number;      // 65535 when not a numbered dock
  int16_t company;
  int16_t traffic_light_models[4];
  uint16_t traffic_lights;
  int16_t origin;
  int16_t rotation_y;  // whole degrees
  int16_t rotation_z;
};

struct buildings_area_t {
  float length;
  int32_t first_look;
  int32_t seed;  // low 6 bits used
};

struct model_area_t {
  float rotation[3];
  float scale[3];
};

struct edge_t {
  int32_t type;
  bounds5_t bounds;
  int32_t look;
  int32_t material;
  int32_t segment;  // run time: cache slot holding the geometry, -1 none
  int32_t nodes[6];
  uint32_t flags;
  // Only the member named by type is meaningful.
  union {
    road_area_t road;
    prefab_area_t prefab;
    buildings_area_t buildings;
    model_area_t model;
  };
  int16_t prefab_word;  // run time, prefab edges
};

enum : uint32_t {
  EDGE_NOISE_LEFT_50 = 0x1,
  EDGE_NOISE_LEFT_0 = 0x2,
  EDGE_NOISE_RIGHT_50 = 0x4,
  EDGE_NOISE_RIGHT_0 = 0x8,
  EDGE_TRANSITION_LEFT_8 = 0x10,
  EDGE_TRANSITION_LEFT_4 = 0x20,
  EDGE_TRANSITION_RIGHT_8 = 0x40,
  EDGE_TRANSITION_RIGHT_4 = 0x80,
  EDGE_SIDEWALK_LEFT_8M = 0x100,
  EDGE_SIDEWALK_LEFT_2M = 0x200,
  EDGE_SIDEWALK_RIGHT_8M = 0x400,
  EDGE_SIDEWALK_RIGHT_2M = 0x800,
  EDGE_TERRAIN = 0x10000,
  EDGE_INVERT_RAILING_RIGHT = 0x20000,
  EDGE_INVERT_RAILING_LEFT = 0x40000,
  EDGE_CITY_ROAD = 0x80000,
  EDGE_SHIFT_MODELS_RIGHT = 0x100000,
  EDGE_SHIFT_MODELS_LEFT = 0x200000,
  EDGE_NO_TRAFFIC = 0x400000,
  EDGE_IN_CITY = 0x800000,
  EDGE_HALF_ROAD_STEP = 0x1000000,
  EDGE_HIDDEN_IN_UI_MAP = 0x2000000,
  EDGE_NO_SPEED_SIGNS = 0x4000000,
  EDGE_NO_BOUNDARY = 0x8000000,
  EDGE_STATE_BORDER = 0x10000000,
};

enum edge_side_t : int { SIDE_RIGHT = 0, SIDE_LEFT = 1 };
enum road_kind_t : int { ROAD_KIND_ROAD = 0, ROAD_KIND_CITY = 1, ROAD_KIND_TERRAIN = 2 };

// Terrain noise amplitude of a side: 150, 85 or 0; the 0 % bit wins over the 50 % bit.
int road_noise_amplitude(uint32_t flags, edge_side_t side);
// Profile transition steps of a side: 16, 8 or 4.
int road_transition_steps(uint32_t flags, edge_side_t side);
// Sidewalk width of a side: 400, 800 or 200.
int road_sidewalk_size(uint32_t flags, edge_side_t side);
road_kind_t road_kind(uint32_t flags);

inline int prefab_slot_quad_count(uint32_t slot_terrain) { return static_cast<int>(slot_terrain & 0xFF); }
inline int prefab_slot_profile(uint32_t slot_terrain) { return static_cast<int>((slot_terrain >> 8) & 0xFF); }

// ---- signs and stamp entries ----

struct sign_t {
  int32_t sign_def;
  int32_t edge;
  int32_t offset;
  uint32_t boards[3];  // bits 0-15 city reference, bits 16-30 road reference, bit 31 carried through
  int32_t second_cities[3];
  uint32_t selector;
  float curve_pos;  // 0 .. 1 along the edge's curve
  float height;
};

enum sign_arrow_t : int { SIGN_ARROW_NONE = 0, SIGN_ARROW_LEFT = 1, SIGN_ARROW_RIGHT = 2, SIGN_ARROW_STRAIGHT = 3 };
enum : uint32_t { SIGN_LEFT_SIDE = 0x10000000 };

// A reference r is 0 for none, otherwise it names index r - 1.
inline int32_t sign_reference_index(uint32_t r) { return static_cast<int32_t>(r) - 1; }
inline uint32_t sign_board_city(uint32_t board) { return board & 0xFFFF; }
inline uint32_t sign_board_road(uint32_t board) { return (board >> 16) & 0x7FFF; }
inline sign_arrow_t sign_row_arrow(uint32_t selector, int row) {
  return static_cast<sign_arrow_t>((selector >> (2 * row)) & 3);
}
// 0 none, 1 north, 2 east, 3 south, 4 west.
inline int sign_row_compass(uint32_t selector, int row) { return static_cast<int>((selector >> (8 + 4 * row)) & 0xF); }

struct stamp_t {
  int32_t stamp_def;  // -1 unused entry
  int32_t material;   // -1 none
  int32_t cell_x;     // cross-section step along the edge
  int32_t cell_z;     // terrain column: 1 and more right, otherwise left
};

inline constexpr int32_t stamps_per_block = 4;

// ---- map items ----

enum : int32_t {
  ITEM_NONE = 0,
  ITEM_SKY_SWITCH = 1,
  ITEM_GAS_STATION = 2,
  ITEM_SERVICE = 3,
  ITEM_TRUCK_STOP = 4,
  ITEM_SCALES = 5,
  ITEM_CUT_PLANE = 6,
  ITEM_MOVER = 7,
  ITEM_PARTICLES = 8,
  ITEM_HEADQUARTERS = 9,
  ITEM_DEALER = 10,
  ITEM_NO_WEATHER = 11,
  ITEM_CITY = 12,
  ITEM_HINGE = 13,
  ITEM_HOTEL = 14,
  ITEM_CUSTOM_STOP = 15,
  ITEM_TYPE_COUNT = 16,
};

struct misc_item_t {
  int32_t type;
  float points[4][3];
  float directions[4][3];  // a cut plane keeps its three line equations (a, b, c) here
  uint32_t params[8];      // parameter words 1 to 8
  uint32_t flags;
  bounds5_t bounds;
  int32_t editor_point;  // run time
  void* list_node;       // run time: the node of the live list the item is on
  // Run time: the resource server's live instance while the item is active
  // (the file's parameter word 8 is too narrow for a handle and is kept as read).
  void* instance;
};

// The box of a No weather area: points 1 and 2 hold its minimum and maximum
// corners; its centre is their middle (which the map's loader also keeps in
// point 3, while the game's own areas leave point 3 zero).
struct no_weather_box_t {
  float min[3], max[3], centre[3];
  explicit no_weather_box_t(const misc_item_t& item);
  // Bounds inclusive.
  bool contains(const float p[3]) const;
};

// Parameter word n (1 to 8) of an item.
inline uint32_t& item_param(misc_item_t& item, int n) { return item.params[n - 1]; }
inline uint32_t item_param(const misc_item_t& item, int n) { return item.params[n - 1]; }

// The area-part layer mask bits of sky switches and cities.
enum : uint32_t { LAYER_DESERT = 0x1, LAYER_HILLS = 0x2, LAYER_MOUNTAINS = 0x4, LAYER_SEA = 0x8 };

enum : uint32_t {
  MOVER_SEGMENTS_MASK = 0x3,  // path segments 1 to 3
  MOVER_BOUNCE = 0x4,
  MOVER_FOLLOW_DIR = 0x8,
  MOVER_BACKWARDS = 0x10,  // run time
  MOVER_CURVED = 0x20,
  MOVER_WAITING = 0x40,  // run time
  MOVER_AT_NIGHT = 0x80,
  MOVER_NOT_BY_DAY = 0x100,
};

enum : uint32_t { HINGE_HORIZONTAL = 0x1 };

// Service marker kind of the items that mark a place (gas station .. custom stop), -1 for other types.
int item_marker_kind(int32_t type);
inline uint32_t mover_speed(const misc_item_t& m) { return item_param(m, 4) & 0xFFFF; }
inline uint32_t mover_delay_at_end(const misc_item_t& m) { return (item_param(m, 4) >> 16) & 0x7FFF; }

// The editor's names: "Road" for an edge of type 2, "Gas station" for an item of type 2; "" when it has none.
const char* edge_type_name(int32_t type);
const char* item_type_name(int32_t type);
