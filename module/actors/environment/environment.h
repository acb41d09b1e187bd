// The environment of a world: the one entity that owns the time of day, the
// light, the sky, the fog and the weather. It follows the base controller's
// clock, hands the world its sun light and fog records, draws the sky and
// the sun, and publishes the light of each game minute (base/light_values.h).
#pragma once

#include <cstdint>
#include <vector>

#include "base/actor_calls.h"
#include "base/environment_calls.h"
#include "base/road_map_calls.h"
#include "base/save_section.h"
#include "base/vec_math.h"
#include "base/world_calls.h"
#include "road/base_ctrl.h"
#include "vx/containers.h"
#include "vx/entity.h"
#include "vx/render.h"

struct def_obj_t;

// One model of the sky: the sky itself, the box drawn into the world cube or
// the one drawn into the water cube.
struct skybox_model_t {
  std::vector<c_item_t*> materials;  // one reference each; null where a name did not load
  c_item_t* model = nullptr;         // the instance, owned
  // Drops every material reference and frees the model; the record is empty after.
  void release();
};

// A region of weather drifting across the map; the record is saved as it is.
struct weather_region_t {
  float x = 0.0f, z = 0.0f;          // centre, map cm
  float dir_x = 0.0f, dir_z = 0.0f;  // drift direction, a unit vector in plan
  float speed = 0.0f;                // cm per real second
  int32_t kind = 0;                  // 1 with weather, 0 without
};
enum : int { WEATHER_REGION_COUNT = 4 };
// The environment's section of a saved game: the tag with its zero byte,
// then the regions and the weather and light that the definitions do not give.
enum : uint32_t { ENVIRONMENT_SECTION_SIZE = 162, ENVIRONMENT_TAG_SIZE = 18 };

enum : int { SKY_MODEL_SKY = 0, SKY_MODEL_REFLECTION = 1, SKY_MODEL_WATER = 2, SKY_MODEL_COUNT = 3 };
enum : int { SKY_STATE_COUNT = 14, SKY_STEADY_COUNT = 5 };

// Each of the four bytes b becomes (b x factor) >> 8.
uint32_t scale_colour_bytes(uint32_t colour, uint32_t factor);
// R | G << 8 | B << 16 | A << 24, each the nearest integer to the value x 255
// (held to 0 .. 255).
uint32_t pack_colour(float r, float g, float b, float a);
void vec_mul(float out[3], const float a[3], const float b[3]);

class environment_t : public entity_t,
                      public sky_drawer_t,
                      public environment_area_parts_t,
                      public environment_editor_calls_t,
                      public road_map_weather_calls_t,
                      public environment_calls_t,
                      public save_section_t {
 public:
  environment_t();
  ~environment_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  const char* get_type() const override;
  // -10 the registry and the reflection entity, 0 the records, definitions
  // and first light, 10 the rain and snow.
  int init(int code) override;
  const level_list_t* get_init_list() const override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  // The sky's animation, the clock.
  void handler() override;

  // The light, sky state, sun and colours of a minute of the day (values of
  // several days fold). Nothing before the light record exists.
  void set_time_of_day(uint32_t minutes, uint32_t unused = 0) override;
  // The editor's clock: a negative minute counts as 0.
  void set_time_of_day(int32_t minutes, int flag) override {
    set_time_of_day(minutes < 0 ? 0u : static_cast<uint32_t>(minutes), static_cast<uint32_t>(flag));
  }
  // Follows the base controller's clock; the light moves on within a minute.
  void update_time_of_day();
  // Parts "a0".."a3" of the sky model shown where bits 0..3 of mask are set.
  void show_area_parts(uint32_t mask) override;
  // As the save's after-load step does: the stored mask shown again.
  void restore_area_parts();
  // On: no fog and every area part shown.
  void set_editor_mode(bool on) override;
  // Hands the cab's inside flag to the rain.
  void set_rain_inside(bool inside);
  void glass_weather(float x);
  // The sun's light on the world: ambient + |direction y| x diffuse, each at most 1.
  void get_lit_colour(float out[3]) const;

  // Enters a sky state: its material on the sky and, for a steady state, its fog.
  void set_sky_state(int state);
  // 0 clear, 1 cloudy, 2 overcast: starts the transition from a steady day state.
  void request_weather(int kind);
  // The frame's fog blend, the weather timer and the rain or snow ramp.
  void blend_sky();
  void blend_sky(float dt);
  // Lower the intensity by 0.5 per second to 0.
  void fade_rain(float dt);
  void fade_snow(float dt);
  void set_rain(float x);
  void set_snow(float x);

  // The three definition files, the sky models and the light record's start values.
  void load_sky();
  // One model record from its definition object; false (logged) when its model does not load.
  bool load_skybox_model(skybox_model_t& record, const def_obj_t* object, const char* file);
  // The material on part "s0" of the sky model.
  void set_sky_material(c_item_t* material);
  // F = 1.18 - 12000 x fog density, held to 0 .. 1; 1 without a fog record.
  float tint_factor() const;

  const char* section_name() const override { return "environment"; }
  bool save(save_writer_t& out) override;
  bool load(save_reader_t& in, uint32_t version) override;
  void apply() override;
  void discard() override { has_staged_ = false; }
  // The stored area parts, and the loaded weather settled at once: its sky,
  // fog, rain and snow from the first frame.
  void after_load() override;
  void settle_loaded_weather();
  // The regions in the map's road box (from the game controller, after it set
  // the snow and dry rectangles).
  void place_weather_regions(float x0, float z0, float x1, float z1) override;
  void set_weather_rects(const float snow[4], const float dry[4]) override;
  // The frame's drift: bounce off the drift rectangle, push close pairs apart.
  void move_weather_regions(float dt);
  // w from the region nearest the player, while the weather is active.
  void update_weather_intensity();
  void update_weather_intensity_at(float x, float z);
  // False while every region is still zero (never placed).
  bool regions_placed() const;
  // 0 none, 1 weather, -1 weather in the snow rectangle; y is not read.
  int weather_at(const float p[3]) const;
  // 3 dry, 0 no weather, 2 snow, 1 weather: the road map's icon.
  int classify_weather_region(const weather_region_t& region) const;
  // road_map_weather_calls_t (environment_road_map.cpp)
  bool road_map_weather_region(int index, float* x, float* z, int* classification) const override;
  // Region 1 over the player, then the intensity again.
  void move_region_to_player();
  // The time of day and the game's clock at that minute of the next day.
  void set_clock(uint32_t minutes);

  void draw_skybox(int kind) override;
  void draw_sun(int kind) override;

  int32_t start_hour = 8;
  weather_region_t regions[WEATHER_REGION_COUNT];
  // The draws of the regions' placement and bounces.
  randomizer_t weather_random;
  float weather_intensity = 0.5f;
  uint32_t last_minute = 0;
  float snow_rect[4] = {};
  float dry_rect[4] = {};
  float drift_rect[4] = {};
  float blend_timer = 0.0f;
  float blend_t = 1.0f;
  bool reverse = false;
  int32_t sky_state = 1;
  bool weather_active = false;
  skybox_model_t sky_models[SKY_MODEL_COUNT];
  float ambient_table[24][3] = {};
  float diffuse_table[24][3] = {};
  float specular_table[24][3] = {};
  c_item_t* sun_material = nullptr;
  c_item_t* halo_material = nullptr;
  float sun_point[3] = {};
  float direction_now[3] = {};
  float direction_next[3] = {};
  float minute_seconds = 0.0f;
  uint32_t sun_colour = 0;
  float sun_size_factor = 1.0f;
  float sun_size_rate = 1.0f;
  float fog_colours[SKY_STEADY_COUNT][3] = {};
  float fog_densities[SKY_STEADY_COUNT] = {};
  float fog_colour[3] = {};
  bool editor_mode = false;
  bool dark = false;
  int32_t area_type = 0;
  float rain_intensity = 0.0f;
  float snow_intensity = 0.0f;
  uint32_t area_mask = 0;
  r_light_t* light = nullptr;
  fog_params_t* fog = nullptr;
  c_item_t* rain = nullptr;
  c_item_t* snow = nullptr;
  // The minutes of the last world-cube and water-cube refresh requests.
  uint32_t cube_stamp_world = 0xFFFFFFFFu;
  uint32_t cube_stamp_water = 0xFFFFFFFFu;

  static const evalue_def_t evd_start_hour;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  // What a section read and a load makes live.
  struct saved_t {
    weather_region_t regions[WEATHER_REGION_COUNT];
    float blend_timer, blend_t;
    float sun_point[3];
    uint32_t sun_colour;
    float sun_size_factor;
    int32_t area_type;
    float rain, snow;
    uint32_t area_mask;
  };
  saved_t staged_{};
  bool player_position(float out[3]) const;
  bool has_staged_ = false;
  void sky_schedule(uint32_t hour, float f);
  void publish_colours();
  void sun_by_hour(uint32_t hour, float f);
  c_item_t* spawn_weather(const char* script, const char* type);
  // A material index beyond the sky's list is told once.
  bool material_beyond_told_ = false;
  bool handed_over_ = false;
};

// The class record of "environment".
extern const entity_reg_t environment_record;
