// Rain and snow falling in a box that follows the view. The environment
// spawns one of each from its scripts and drives them by their intensity
// (0 .. 1); neither falls inside the nearest "No weather area" of the map.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/containers.h"
#include "vx/entity.h"

struct c_item_t;
struct r_proto_t;
struct snd_handle_t;
struct misc_item_t;
struct no_weather_box_t;
struct particle_system_t;

// What the "rain_vpd_vertex" packet reads: one rain entity draws at a time.
extern float* rain_positions;   // 3 floats per vertex
extern float* rain_texcoords;   // 2 floats per vertex
extern uint32_t rain_vertex_count;
// The last intensity any rain entity accepted (0 at load).
extern float rain_last_intensity;

enum : uint32_t {
  RAIN_MAX_VERTICES = 8001,
  RAIN_BYTES_PER_VERTEX = 21,  // 12 position, 8 texture coordinates, a third of the drop's hidden flag
  SNOW_BYTES_PER_FLAKE = 140,  // 20 record, 72 positions, 48 texture coordinates
  SNOW_GROUPS = 10,
};

// The centre of a weather box: one unit ahead of the camera (inverse: its
// eye-to-world matrix), pushed ahead by the box's range per axis.
void precip_centre(float out[3], const float range[3], const float inverse[16]);
// An intensity held to 0 .. 1 (NaN gives 0): above 1 the counts would pass
// the blocks the drops and flakes live in.
inline float precip_clamp01(float x) { return !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x; }
// previous - centre per axis, held to -2 x range .. 2 x range.
void precip_delta(float out[3], const float previous[3], const float centre[3], const float range[3]);

// The world's base controller, pinned while the scope lives: its nearest
// no-weather area to a point.
class no_weather_probe_t {
 public:
  explicit no_weather_probe_t(const entity_t* entity);
  ~no_weather_probe_t();
  no_weather_probe_t(const no_weather_probe_t&) = delete;
  no_weather_probe_t& operator=(const no_weather_probe_t&) = delete;
  // False without a base controller.
  bool ready() const { return ctrl_ != nullptr; }
  const misc_item_t* nearest(const float p[3]) const;

 private:
  c_item_t* item_ = nullptr;
  const class base_ctrl_t* ctrl_ = nullptr;
};

// Hides (y lowered by 1e6) or shows one element by whether its world
// position lies in the area's box; true when it is hidden after.
bool precip_hide(float* ys[], int count, uint8_t& hidden, const float world[3], const misc_item_t& area);
// The same against the area's box, made once for many elements.
bool precip_hide(float* ys[], int count, uint8_t& hidden, const float world[3], const no_weather_box_t& box);

// One frame's move of the rain drops: odd drops by odd, even ones by even,
// each wrapped into the box of half-extent range and, with a box, hidden
// while its apex (plus at, the box's centre) lies in that area.
struct rain_move_t {
  float odd[3], even[3];
  float inverse[3], range[3];
  float at[3];
  const no_weather_box_t* box;
};
// Moves drops first .. first + count - 1 of a drop block.
void rain_move_drops(float* positions, uint8_t* hidden, uint32_t first, uint32_t count, const rain_move_t& move);

// What sizes the streaks to the screen: the box's centre, the eye, the
// fall's unit axis, the side for a drop without width, the pixels a
// centimetre makes at one centimetre away and the drop's own sizes.
struct rain_fit_t {
  float at[3], eye[3], axis[3], fallback[3];
  float pixel_per_cm, min_length, min_half_width;
};
// Refits drops first .. first + count - 1 of a drop block; hidden ones keep theirs.
void rain_fit_streaks(float* positions, const uint8_t* hidden, uint32_t first, uint32_t count, const rain_fit_t& fit);

// "env.rain": streak triangles, a fog particle system ahead of the camera,
// an outside and an inside loop, thunder and the lightning flash.
class env_rain_t : public entity_t {
 public:
  env_rain_t();
  ~env_rain_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  const char* get_type() const override;
  // Thunder and the flash.
  void handler() override;
  // 0: the drops, the proto, the fog particles and the sounds.
  int init(int code) override;
  void destroy(int code) override;
  // Moves the drops with the view and queues them.
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // Held to 0 .. 1; a change below 0.01 of the last accepted value is ignored.
  void set_intensity(float x);
  void set_inside(bool in_cab);
  // One frame's move by delta over dt seconds, the wrap and the hiding.
  void move_drops(const float delta[3], float dt);
  // The move, the wrap and, with an area, the hiding of every drop.
  void advance_drops(const float delta[3], float dt, const misc_item_t* area);
  // Each visible streak at least the size a falling drop shows on the screen
  // at its distance (a drop of a few millimetres alone would be below a pixel).
  void fit_streaks_to_screen(const float eye[3], float pixel_per_cm);
  void play_thunder(float volume);
  // The current loop stops while the camera is covered and starts when not.
  void apply_covered();
  uint32_t drop_capacity() const { return vertex_capacity_ / 3; }

  int32_t item_count = 1000;
  char material_name[64] = {};
  float bounding_range[3] = {1000.0f, 500.0f, 2000.0f};
  float inverse_range[3] = {};
  float falling_speed = 180.0f;
  c_item_t* material = nullptr;
  uint8_t* hidden = nullptr;
  float direction[3] = {-90.0f, 0.0f, 0.0f};
  float drop_size[3] = {0.2f, 0.2f, 2.0f};
  float previous_centre[3] = {};
  float centre[3] = {0.0f, 0.0f, -1.0f};
  bool active = false;
  bool reset = true;
  bool covered = false;
  particle_system_t* fog = nullptr;
  r_proto_t* proto = nullptr;
  void* drops = nullptr;
  uint32_t inside = 0;
  snd_handle_t* loops[2] = {};
  char (*thunder_sounds)[64] = nullptr;
  int32_t thunder_sound_count = 0;
  std::vector<snd_handle_t*> thunders;
  bool thunder_enabled = false;
  float thunder_timer = 10.0f;
  float flash_time = 0.0f;
  randomizer_t random;
  float matrix[16] = {};  // the drops' model matrix of the frame

  static const evalue_def_t evd_item_count, evd_material_name, evd_bounding_range, evd_falling_speed,
      evd_direction, evd_drop_size, evd_thunder_sounds;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  uint32_t vertex_capacity_ = 0;
  float streak_axis_[3] = {0.0f, -1.0f, 0.0f};  // apex to base, unit
  float streak_side_[3] = {1.0f, 0.0f, 0.0f};   // across, unit
  // What destroy gives back; an entity that never reached it gives it back when it goes.
  void release();
  void stop_loop(int index);
  void start_loop(int index);
};

// A flake: its position relative to the box's centre, its spin and whether it is hidden.
struct snow_flake_t {
  float position[3];
  float rotation;  // degrees
  uint8_t hidden;
  uint8_t pad[3];
};
static_assert(sizeof(snow_flake_t) == 20);

// "env.snow": spinning camera-facing squares in ten drifting groups.
class env_snow_t : public entity_t {
 public:
  env_snow_t();
  ~env_snow_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  const char* get_type() const override;
  // Moves the flakes once a draw has seen the camera.
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  // The view-space squares of the drawn flakes.
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // Held to 0 .. 1; a change below 0.01 of the last accepted value is ignored.
  void set_intensity(float x);
  void move_flakes(const float delta[3], float dt);
  // The groups' step, the move, the wrap and, with an area, the hiding of the drawn flakes.
  void advance_flakes(const float delta[3], float dt, const misc_item_t* area);
  // Builds the squares of the drawn flakes in the view of matrix M.
  void build_squares(const float m[16]);

  float* positions = nullptr;
  float* texcoords = nullptr;
  uint32_t flake_colour = 0xFFFFFFFFu;
  uint32_t drawn = 0;
  randomizer_t random;
  char material_name[64] = {};
  uint32_t flakes_count = 2000;
  float intensity = 0.0f;
  float bounding_range[3] = {750.0f, 400.0f, 750.0f};
  float direction[3] = {-90.0f, 0.0f, 0.0f};
  float drop_size = 0.2f;
  float falling_speed = 50.0f;
  float jitter_size = 50.0f;
  float rotate_jitter = 180.0f;
  c_item_t* material = nullptr;
  float jitter[SNOW_GROUPS][3] = {};
  float spin_speed[SNOW_GROUPS] = {};
  int32_t phase[SNOW_GROUPS] = {};
  uint32_t cursor = 0;
  void* memory = nullptr;
  snow_flake_t* flakes = nullptr;
  r_proto_t* proto = nullptr;
  bool active = false;
  bool reset = true;
  bool covered = false;
  bool have_camera = false;
  float camera_inverse[16] = {};
  float previous_centre[3] = {};
  float centre[3] = {0.0f, 0.0f, -1.0f};
  float range_length = 0.0f;
  float group_offset[SNOW_GROUPS][3] = {};
  float group_spin[SNOW_GROUPS] = {};

  static const evalue_def_t evd_material_name, evd_flakes_count, evd_bounding_range, evd_direction, evd_drop_size,
      evd_falling_speed, evd_jitter_size, evd_rotate_jitter;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  uint32_t capacity_ = 0;
  void release();
};

extern const entity_reg_t env_rain_record;
extern const entity_reg_t env_snow_record;
