// A truck or trailer assembled from a make's description files: the part
// models, the points the physics model is built from, the wheel models, the
// gear ratios, the light flares, the engine sounds and the summed handling.
// Description files: base/makes.md.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vx/api_types.h"
#include "vx/math.h"

struct def_obj_t;
struct zsm_adesc_t;

// The light flares of one light variant.
struct truck_flare_set_t {
  std::vector<orvex::vec_t> positions;
  std::vector<orvex::vec_t> directions;  // unit vectors
  float size_x = 0.0f;
  float size_y = 0.0f;
  std::vector<uint8_t> present;
  c_item_t* material = nullptr;  // one reference held
  int count = 0;
  uint8_t subtype = 0;  // FLARE_*
};

enum : uint8_t { FLARE_NORMAL = 1, FLARE_BRAKE = 2, FLARE_REVERSE = 4, FLARE_LBLINKER = 8, FLARE_RBLINKER = 16 };

// One loaded variant.
struct truck_part_t {
  truck_part_t() = default;
  ~truck_part_t();
  truck_part_t(const truck_part_t&) = delete;
  truck_part_t& operator=(const truck_part_t&) = delete;

  c_item_t* model = nullptr;  // null when the variant has none
  bool has_flares = false;
  orvex::vec_t offset;
  // Interior: the bones "sw", "h_rpm", "h_mph", "h_brake", "h_fuel", "cc";
  // transmission: the gear count in the first.
  int indices[6] = {0, 0, 0, 0, 0, 0};
  // Transmission: reverse, neutral (0), then gears 1 .. N.
  std::vector<float> ratios;
  std::unique_ptr<truck_flare_set_t> flares;
  float prestige = 0.0f;
  float power = 0.0f;
  float maint = 0.0f;
  float handling = 0.0f;
};

// One engine sound: x the engine speed, y the playback rate of a loop.
struct truck_sound_t {
  float x_from = 0.0f;
  float x_to = 0.0f;
  float x_span = 0.0f;
  float y_from = 0.0f;
  float y_span = 0.0f;
  snd_handle_t* sound = nullptr;
};

enum : int { TRUCK_WHEEL_SLOTS = 8, TRUCK_MAKE_SIZE = 20, TRUCK_VARIANT_NAME_SIZE = 32, TRUCK_MAX_GEARS = 32 };

// One set for the whole system: a wheel model is loaded once per slot and
// shared by every model that names it, until the last user releases.
struct truck_wheel_tables_t {
  c_item_t* front[TRUCK_WHEEL_SLOTS] = {};
  c_item_t* rear[TRUCK_WHEEL_SLOTS] = {};
  float numbers[TRUCK_WHEEL_SLOTS] = {};
  int users = 0;
};
extern truck_wheel_tables_t truck_wheel_tables;

struct truck_model_t {
  // Fields in the order every reader knows them.
  std::vector<std::unique_ptr<truck_part_t>> parts;  // one slot per variant name; a slot may stay empty
  int part_count = 0;
  orvex::vec_t box_sizes[2];
  orvex::vec_t wheel_points[6];
  orvex::vec_t front_wheel_points[4];
  int wheel_point_count = 0;
  c_item_t** rear_wheel_model = nullptr;  // into truck_wheel_tables.rear
  int front_wheel_point_count = 0;
  c_item_t** front_wheel_model = nullptr;  // into truck_wheel_tables.front
  float* wheel_number = nullptr;           // into truck_wheel_tables.numbers
  orvex::vec_t truck_point;
  orvex::vec_t trailer_point;
  orvex::vec_t box_centres[2];
  int transmission_part = 0;
  int base_part = 0;
  int interior_part = -1;
  orvex::vec_t roof_camera_point;
  float half_length = 0.0f;
  float smoke_point_count = 0.0f;
  orvex::vec_t smoke_points[2];
  zsm_adesc_t* animation = nullptr;
  float animation_length = 0.0f;
  int brace_on_part = -1;
  int brace_off_part = -1;
  uint32_t colour = 0xFF16117F;
  std::vector<truck_sound_t> sounds;
  int crash_sound_count = 0;
  int skid_sound_count = 0;
  int airbrake_sound_count = 0;
  int scrape_sound_count = 0;
  int sound_count = 0;
  int interior_wiper_bones[2] = {-1, -1};
  int interior_part_dr = -1;
  int interior_part_dl = -1;
  int interior_part_d = -1;
  int wiper_bones[2] = {-1, -1};
  char make[TRUCK_MAKE_SIZE] = {};
  bool visor = false;
  bool nose_shield = false;
  float fuel_tank = 100.0f;
  float fuel_use = 7.5e-05f;
  float brakes = 0.0f;
  float handling = 0.0f;

  // Beyond the readers' fields: what build found.
  bool has_base = false;
  bool has_transmission = false;
  bool wheel_user = false;  // counted in truck_wheel_tables.users
  // The base cannot carry bodies: a zero or non-finite box axis, or fewer
  // than two rear (and, but for trailers, front) wheel bones.
  bool unfit = true;

  truck_model_t() = default;
  ~truck_model_t() { release(); }
  truck_model_t(const truck_model_t&) = delete;
  truck_model_t& operator=(const truck_model_t&) = delete;

  // variants: count names of TRUCK_VARIANT_NAME_SIZE bytes (empty ones skipped);
  // kind "truck" or "trailer"; material_variant the paint variant of every part.
  void build(const char* make_name, const char (*variants)[TRUCK_VARIANT_NAME_SIZE], int count, uint32_t colour,
             const char* kind, int material_variant);
  // Reads one variant into the next part slot; true when the slot counts.
  bool load_variant(const char* make_name, const char* variant, const char* kind, int material_variant);
  // Loads the model the key names into slot unless it holds one, then the material variant.
  void load_part_model(c_item_t*& slot, const char* make_name, const char* variant, const def_obj_t* desc,
                       const char* key, const char* kind, int material_variant);
  // Fills one slot of a shared wheel table from "/makes/wheels/description.def".
  static void load_wheel_models(const char* key, c_item_t*& slot, int index);
  static snd_handle_t* load_sound(const char* kind, const char* make_name, const char* variant, const char* file,
                                  bool looped);
  // The high-detail or the low-detail parts of every shared wheel model.
  static void set_wheel_detail(bool high);
  // The part "driver" of the first part's model.
  void show_driver(bool show);
  float sum_handling() const;
  float sum_power() const;
  // The ratio of gear g (-1 reverse, 0 neutral, 1 .. N); 0 without a transmission or for another gear.
  float gear_ratio(int gear) const;
  int gear_count() const;
  // Frees what build loaded; free_parts is its first half.
  void release();
  void free_parts();

 private:
  truck_part_t* slot_part(int slot) const;
  void read_sounds(const def_obj_t& desc, const char* kind, const char* variant);
  void read_pipes(truck_part_t& part);
  void read_wheels(const def_obj_t& desc);
  void read_interior(truck_part_t& part, int slot);
  void read_flares(truck_part_t& part, const def_obj_t& desc, const char* kind, const char* variant);
  void read_base(truck_part_t& part, const def_obj_t& desc, const char* kind, int slot);
  void read_transmission(truck_part_t& part, const def_obj_t& desc, const char* variant, int slot);
  void read_paint(const def_obj_t& desc, const char* kind, const char* variant, int material_variant);
  void check_fit(const char* kind);
};
