// The records of the resource server's road, terrain and world tables. Texts
// are cut to their width less one and always terminated; -1 means none.
#pragma once

#include <cstdint>

struct c_item_t;

// ---- roads ----

enum : uint8_t {
  ROAD_LOOK_WIDE = 0x01,     // markings laid for three lanes
  ROAD_LOOK_DIVIDED = 0x02,  // a central reservation with its own material
  ROAD_LOOK_EDGE_LINES = 0x04,
  ROAD_LOOK_CENTRE_LINES = 0x08,
  ROAD_LOOK_LANE_LINES = 0x10,
};

// A cross-section style of road; dimensions in centimetres and texture u.
struct road_look_t {
  char name[64];
  // 0 carriageway width, 1 inner edge from the centre line, 2 u at one edge,
  // 3 u span across the carriageway.
  float dims[4];
  uint8_t flags;       // ROAD_LOOK_*
  int32_t lane_count;  // per direction
};

// A road name that nodes and sign boards refer to.
struct road_prop_t {
  char name[8];
  float value;
};

// A model placed along roads (street lamps and the like).
struct road_model_t {
  c_item_t* model;  // null when the path gave none
  float box_width;
  float box_depth;
  int32_t night_decal;
  int32_t flare;
  int32_t light_count;  // 0 .. 2
  float light_points[2][3];
};

struct road_decal_t {
  float extent[2];  // handed to the controller's decal service
  float offset[2];  // along the model's x and z axes
  c_item_t* material;
};

enum : int { TRAFFIC_LIGHT_HEADS = 3, TRAFFIC_LIGHT_BOXES = 2 };
enum : uint32_t { TRAFFIC_LIGHT_ONE_HEAD = 1 };

// A traffic-light post: lamp point 3h + c for head h and colour c (red,
// yellow, green), and up to two bone boxes.
struct traffic_light_model_t {
  char name[16];
  c_item_t* model;
  int32_t head_count;
  float lamp_points[TRAFFIC_LIGHT_HEADS * 3][3];
  int32_t box_count;
  float box_sizes[TRAFFIC_LIGHT_BOXES][3];
  float box_centres[TRAFFIC_LIGHT_BOXES][3];
  uint32_t flags;  // TRAFFIC_LIGHT_ONE_HEAD
  bool physics;    // both bone boxes exist: the post gets a body
};

// ---- terrains and stamps ----

enum : int { TERRAIN_PROFILE_ENTRIES = 32 };

struct terrain_profile_t {
  char name[32];
  float heights[TERRAIN_PROFILE_ENTRIES];
  float steps[TERRAIN_PROFILE_ENTRIES];
};

struct stamp_def_t {
  char name[32];
  int32_t width;
  int32_t height;
  int32_t* cells;  // width x height, each 0 .. 255; carved from the table block
};

// ---- movers ----

enum : int { MOVER_PARTICLE_SYSTEMS = 3 };

struct mover_look_t {
  char name[16];
  int32_t model;
  int32_t material_count;
  c_item_t** materials;  // carved from the mover area
  char sound[128];
  uint8_t sound_flag;
  char particles[MOVER_PARTICLE_SYSTEMS][128];  // empty for none
  float particle_points[MOVER_PARTICLE_SYSTEMS][3];
  int32_t attached_model;
  float attach_point[3];
};

// ---- cities and companies ----

inline constexpr uint32_t shadow_map_size = 256;

struct city_def_t {
  char file_name[32];  // empty while the record is unfilled
  char name[32];
  char welcome[128];
  c_item_t* shadow;  // a ".png" item of shadow_map_size x shadow_map_size grey bytes, or null
  int32_t area_type;
};

struct company_def_t {
  char file_name[32];
  char name[32];
  c_item_t* label;
  char icon[64];
  int32_t spawn_delay;
  char ambients[256];
};

// ---- vegetation and particles ----

enum : uint8_t {
  VEGETATION_SOLID = 0x08,   // each sprite gets a collision box
  VEGETATION_SORTED = 0x10,  // the sprites are drawn sorted
};

struct vegetation_look_t {
  char name[32];
  c_item_t* material;
  float half_width;  // of the sprite
  float height;      // of the sprite
  int32_t variants;  // sprites in the atlas; also the atlas mode
  float across_start;
  float across_end;
  float across_spacing;
  float along_spacing;
  uint8_t flags;  // bits 0 .. 4, VEGETATION_*
};

struct particle_look_t {
  char name[32];
  char def_name[64];
};

// ---- targets and headquarters ----

enum : int { TARGET_SLOTS = 9, HEADQUARTERS_LEVELS = 4, HEADQUARTERS_BOXES = 4 };

struct headquarters_level_t {
  c_item_t* model;
  int32_t box_count;  // boxes 0 .. count - 1 are filled, without holes
  float box_sizes[HEADQUARTERS_BOXES][3];
  float box_centres[HEADQUARTERS_BOXES][3];
};
