// One windshield drop layer of the player's truck: drops that rain or snow
// puts on the glass, that run off with the speed and that the wipers sweep.
// Every per-drop array lives in one block made at build; a frame rewrites
// them in place and the engine reads them through the layer's packets.
#pragma once

#include <cstdint>

#include "vx/math.h"

struct c_item_t;
struct r_proto_t;
class entity_t;

struct glass_drop_t {
  float x = 0.0f, y = 0.0f;
  float respawn_timer = 0.0f;
  float age = 0.0f;
  uint8_t alive = 0;
  uint8_t shape = 0;
  uint8_t phase = 0;
  uint8_t spare = 0;
};
static_assert(sizeof(glass_drop_t) == 20);

enum : uint8_t { GLASS_WIPE_UP = 1, GLASS_SHOWN = 2, GLASS_WIPED = 4 };

class car_glass_t {
 public:
  car_glass_t() = default;
  ~car_glass_t() { release(); }
  car_glass_t(const car_glass_t&) = delete;
  car_glass_t& operator=(const car_glass_t&) = delete;

  // Lays out count drops over the glass area at offset (width x height;
  // drops appear from -side x width and from lower x height up); false
  // (nothing kept) when the block cannot be had.
  bool build_packets(const orvex::vec_t& offset, float width, float height, float side, float lower, int count);
  void update(float dt);
  // Sweeps the drops between the last wiper line and the one at angle (radians).
  void wipe(float angle);
  // Queued into the entity's world at the matrix while drops show.
  void draw(const entity_t* owner, const float* matrix);
  void release();

  // The engine's packet streams.
  const float* texcoord_stream() const { return texcoords; }
  const uint16_t* index_stream() const { return indices; }

  float* texcoords = nullptr;
  float* positions = nullptr;
  uint16_t* indices = nullptr;
  uint32_t* colours = nullptr;
  int32_t vertex_count = 0, index_count = 0;
  float intensity = 0.0f;
  float speed = 0.0f;
  int32_t spare[2] = {0, 0};
  c_item_t* rain_material = nullptr;
  c_item_t* snow_material = nullptr;
  r_proto_t* proto = nullptr;
  void* block = nullptr;
  float tip[2] = {0.0f, 0.0f}, previous_tip[2] = {0.0f, 0.0f};
  float wiper_angle = 0.0f;
  float width = 0.0f, height = 0.0f;
  float spawn_x = 0.0f, spawn_x_range = 0.0f, spawn_y = 0.0f, spawn_y_range = 0.0f;
  glass_drop_t* drops = nullptr;
  orvex::vec_t offset;
  int32_t drop_count = 0;
  uint8_t flags = GLASS_WIPE_UP;

 private:
  void spawn(int i);
  void set_cell(int i, int stage);
  void clear_cell(int i);
  void quad(int i, float cx, float cy, float r);
  void kill(int i);
  // Moves corners 0 and 3 by a, 1 and 2 by b, in y.
  void run(int i, float a, float b);
  float half_size(int i) const;
  c_item_t* material_shown = nullptr;
};
