// Particle systems: camera-facing textured quads (smoke, dust, spray, fire)
// emitted at a steady rate from a position along an orientation, described by
// the object "particle" of a definition file. Callers load a definition, place
// the system, switch its emission, and each frame call update and draw.
#pragma once

#include <cstdint>

#include "vx/containers.h"
#include "vx/math.h"

struct c_item_t;
struct def_pool_t;
struct r_proto_t;

// The 1998 Mersenne Twister with its own seeding (x[i] = 69069 x[i - 1]), so a
// seeded system draws the same particles everywhere.
class particle_random_t {
 public:
  enum : int { N = 624 };
  explicit particle_random_t(uint32_t seed = 4357) { seed_with(seed); }
  void seed_with(uint32_t seed);
  // Takes a whole state; the next draw twists it first.
  void set_state(const uint32_t state[N]);
  const uint32_t* state() const { return mt_; }
  uint32_t next_u32();
  // (u - 1) / 2^32, 0 for u = 0: in [0, 1).
  double next();

 private:
  void twist();
  uint32_t mt_[N];
  int index_ = N;
};

struct particle_t {
  float life;      // seconds left
  float angle;     // about the view axis, degrees
  float spin;      // degrees per second
  float size[2];   // factors of the system's size_x and size_y
  float velocity[3];
  float acceleration[3];
  float position[3];
  float alpha;
  uint32_t colour;  // alpha byte on top of the ramp's colour
};

// The largest budget a definition may ask for.
inline constexpr int32_t PARTICLE_MAX_BUDGET = 65536;

// A struct, as the road world's resource server names it ahead.
struct particle_system_t {
  particle_system_t();
  virtual ~particle_system_t();
  particle_system_t(const particle_system_t&) = delete;
  particle_system_t& operator=(const particle_system_t&) = delete;

  // Ages, moves and fades the live particles, then emits by the spawn timer.
  virtual void update(float dt);
  // Builds the eye-space quads; the proto with one reference for the caller,
  // or null when nothing is alive.
  virtual r_proto_t* draw();

  // A definition item by name; one that cannot load changes nothing (logged).
  bool load_def(const char* name);
  // Empties the system, then takes every key of the object "particle"; a pool
  // without it leaves the system empty with no budget. name is for log lines.
  void apply_def(const def_pool_t* pool, const char* name = "");
  void set_live_time(float seconds);
  void build_ramp();

  int live_count() const { return live.count(); }

  uint32_t vertex_count = 0;
  void* buffer = nullptr;
  float* positions = nullptr;   // 6 vertices x 3 floats per particle
  float* texcoords = nullptr;   // 6 x 2
  uint32_t* colours = nullptr;  // 6 x 1
  int32_t key_pos[5] = {0, 0, 0, 0, 255};
  uint32_t key_color[5] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  uint32_t ramp[256] = {};  // palette position p at index 255 - p
  int32_t max_count = 0;
  bool list_order_up = false;
  bool blend_alpha = false;
  bool emitting = true;
  float live_time = 3.0f;
  float scale_acc = 0.0f;
  float rotation = 0.0f;
  float alpha_blend_coef = 0.03f;
  float base_alpha = 1.0f;
  float flow_speed[3] = {1.0f, 10.0f, 1.0f};
  float flow_acc[3] = {0.0f, 10.0f, 0.0f};
  float size_x = 16.0f, size_y = 16.0f;
  float size_var_x = 0.0f, size_var_y = 0.0f;
  float displacement[3] = {15.0f, 0.0f, 15.0f};
  uint32_t rgb_scale = 0xFFFFFFFF;
  vdatalist_t<particle_t> live{64};
  r_proto_t* proto = nullptr;
  particle_random_t random{4357};
  float position[3] = {0.0f, 0.0f, 0.0f};
  orvex::quat_t orientation;
  float orientation_matrix[16];
  c_item_t* material = nullptr;
  float spawn_timer = 1e13f;
  float spawn_interval = 1e13f;
  float inv_live_time = 1.0f / 3.0f;

 private:
  void release_storage();
  void emit_one();
};
