// The player's truck, "actors.car": a driven vehicle with the player's
// controls (keyboard, mouse or joystick with force feedback), lamps and
// blinkers, cameras, cabin, driving HUD, windshield drop layers, hitching
// state and police counters. One per game world; the registry holds it as
// the avatar.
#pragma once

#include <cstdint>
#include <memory>

#include "actors/driven_vehicle.h"
#include "base/actor_calls.h"
#include "base/game_window_calls.h"
#include "base/owned_handles.h"
#include "base/save_section.h"
#include "base/view_calls.h"
#include "base/world_calls.h"

class car_hud_t;
class car_glass_t;
struct car_saved_t;
struct r_light_t;
struct snd_handle_t;
struct truck_sound_t;
struct inp_trigger_t;

inline constexpr uint8_t LIGHT_HIGH_BEAM = 32;

enum control_mode_t : uint8_t { CONTROL_KEYBOARD = 0, CONTROL_JOYSTICK = 1, CONTROL_MOUSE = 2 };

enum : int { NO_AXIS = 16 };

// The four force effects in the order of their handles.
enum : int { FF_STEADY = 0, FF_SPEED = 1, FF_CRASH = 2, FF_RUMBLE = 3 };

class car_actor_t : public driven_vehicle_t,
                    public avatar_calls_t,
                    public truck_recovery_calls_t,
                    public car_actor_calls_t,
                    public camera_mode_holder_t,
                    public save_section_t {
 public:
  car_actor_t();
  ~car_actor_t() override;

  int init(int code) override;
  const level_list_t* get_init_list() const override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  void draw() override;
  void physics_step() override;
  void update_cabin() override;
  void release_hitch() override;
  void shift_up() override;
  void shift_down() override;
  virtual const char* get_type_name() const { return "actors.car"; }
  // A ball joint to the trailer at the truck's coupling point; with a joint
  // in place only the coupling point is refreshed.
  void hitch_trailer(c_item_t* trailer) override;
  // Resumes a world paused for a ticket first, then the vehicle's teardown.
  void destroy_physics_model() override;
  void load_description(const char* description, const char* make, const char* kind) override;
  void recover() override;

  // ---- car_actor_calls_t: what the economy and the game controller ask ----
  car_hud_calls_t* hud() override;
  edge_t* current_edge() const override;
  // Each builds the new model first: an unknown make is logged and the old truck keeps driving.
  void replace_truck(const char* make, const accessory_names_t names, uint32_t colour) override;
  void new_truck(const char* make, const accessory_names_t names, uint32_t colour, const float position[3],
                 const orvex::quat_t& orientation) override;
  void rebuild_model(const char* make, const accessory_names_t names, uint32_t colour) override;
  void reset_safe_placements() override;
  void unhitch_trailer() override { release_hitch(); }
  c_item_t* get_trailer() const override { return coupled_trailer; }
  job_t* get_trailer_job() const override;
  bool is_trailer_hitched() const { return trailer_hitched; }
  bool can_hitch_trailer() const override { return trailer_nearby_last_frame; }
  bool can_unhitch_trailer() const override { return can_unhitch; }

  // ---- what a trailer reports ----
  // Within hitching range this frame, with its hint (0 ready, 1 prestige too low, 2 not for you).
  void report_trailer_nearby(uint8_t hint);
  // A destroyed trailer that is the remembered one is let go.
  void forget_trailer(c_item_t* trailer);
  // False only for the hitched trailer in camera mode 5.
  bool is_trailer_drawn(c_item_t* trailer) const;
  // Past placements for the police: entry i and the current index.
  void get_history_entry(int index, orvex::vec_t* position, orvex::quat_t* orientation) const;
  int32_t get_history_index() const { return placement_history_index; }
  // Contacts: damage, crash and scrape sounds, the contact flags (car_effects.cpp).
  void on_impact(const float point[3], uint32_t other_category) override;
  // The counted sound ranges after slot 12, in order.
  enum sound_range_t : int { RANGE_CRASH = 0, RANGE_SKID = 1, RANGE_AIRBRAKE = 2, RANGE_SCRAPE = 3 };
  // The slot of the index-th sound of a range, -1 beyond the range.
  int counted_slot(int range, int index) const;
  int pick_by_third(int range, int count, uint32_t category) const;
  const truck_sound_t* sound_record(int slot) const;
  // The engine's fade factor of this frame; moves the starting and stopping states on.
  float engine_fade_step();

  // ---- avatar calls ----
  void respawn_as_make(const char* make) override;
  void show_pause(bool flag) override;
  // The vehicle's own return to its safe placement; the trailer's comes
  // with hitching.
  void recover_truck() override { recover(); }
  void update_pause_blink(float dt) override;

  // ---- the HUD's hooks ----
  void show_center_text(const char* text) override;
  void show_message(const char* text) override;
  void show_damage(float damage) override;

  // Line of sight from the truck to a camera position; true when clear.
  bool camera_sees_truck(const float camera[3]);
  // The player's new truck at a placement: gear 1, no damage, 49 to 99 % fuel.
  void new_truck(const char* make, const char (*accessories)[32], int count, uint32_t colour,
                 const orvex::vec_t& position, const orvex::quat_t& orientation);

  // ---- per frame ----
  void update_controls();
  void update_lamps();
  void update_road_rumble();

  // ---- driving input ----
  void setup_joystick();
  void setup_force_feedback();
  void steer_keyboard();
  void steer_mouse();
  void read_joystick();
  void start_engine();
  void stop_engine();
  void fly_camera();

  // ---- later steps of the frame (cabin, cameras, sounds, police, history) ----
  // Lamps, cruise speed, gear and the animated speed, rpm and fuel gauges (while the instruments show).
  void update_hud_gauges();
  // The speed, rpm and fuel gauges at once.
  void refresh_hud_gauges();
  // ---- the cabin ----
  // Needles and the steering wheel towards their values.
  void update_needles();
  // The drop layers' step, the wiper stroke, its bones and the sweep.
  void update_wipers();
  // Instrument and needle materials, the "_nl" ones with the lights on.
  void load_interior(bool lights_on);
  // Rain positive, snow negative; none inside a place's box.
  void set_glass_weather(float intensity);
  void set_detector_period(float period);
  void update_detector();
  float steering_wheel_angle() const;
  float fuel_needle() const;
  // The interior part's model, or null.
  c_item_t* interior_model() const;
  // Refused while a ticket shows; entering and leaving the cabin set its needles, sounds and panels.
  void set_camera_mode(int32_t mode);
  // The mode's low byte.
  int get_camera_mode() const override { return camera_mode & 0xFF; }
  // A mirror's mode around its render: the placement follows, nothing else.
  void set_camera_mode_quiet(int mode) override { camera_mode = mode; }
  // The camera of the current mode; the bridge and the mirrors ask it.
  void get_camera_placement(placement_t* out) const override;
  void place_camera(placement_t* out);
  // A new entry every 3500 units; safe placements on odd entries, upright on a road.
  void update_placement_history();
  // The radar detector, then (with the police option on) posting the police
  // car at a roadside spot after 240 s and the wrong-way offence after 155 s.
  void police_check();
  // The ticket of an offence and fine: roadside camera, HUD line, world
  // paused. Nothing while a ticket shows.
  void police_penalty_message(int32_t offence, int32_t fine);
  // Engine loops with their fades, skids and the positions of the truck's sounds.
  void update_sounds();
  void update_exhaust();
  void update_headlight();
  // The cabin's blinker lamps (the interior parts "dl" and "dr") lit as the blinkers are.
  void show_cabin_indicators(bool left, bool right);
  // The game controller's overview map window is open.
  bool map_window_open() const;
  void update_tyre_marks();
  void draw_effects();
  // In each main-view draw while a ticket shows: after 5 s the camera
  // returns, the police leaves and the world runs again.
  void update_ticket();
  void replace_truck(const char* make, const char (*accessories)[32], int count, uint32_t colour);

  // ---- its section of a saved game, the HUD's inside (car_save.cpp) ----
  enum : uint32_t { SAVE_BYTES = 707 };
  const char* section_name() const override { return "car actor"; }
  bool save(save_writer_t& out) override;
  // Into a staged copy, with the HUD's; the truck drives on unchanged.
  bool load(save_reader_t& in, uint32_t version) override;
  // The staged fields made live, then a ticket pending at the save is paid.
  void apply() override;
  void discard() override;
  // The HUD, cabin and world brought in line with the restored fields.
  void after_load() override;

  car_hud_t* get_hud() const { return hud_.get(); }
  // The engine's joystick record, or null.
  inp_trigger_t* joystick_record() const { return joystick_state; }

  // ---- fields ----
  bool instruments_shown = true;
  int32_t hud_mode = 0;
  int32_t camera_mode = 3;
  owned_geom_t sight_ray;
  bool view_clear = true;
  float pull_in_max = 0.0f;
  orvex::vec_t previous_position;
  bool left_blinker = false, right_blinker = false;
  float blink_timer = 0.0f;
  bool auto_blinker = false;
  bool hazard_lights = false;
  float key_cooldown = 0.0f;
  float overhead_trailer_offset = 0.0f, overhead_gear_offset = 0.0f;
  orvex::vec_t camera_heading;
  bool camera_reset = true;
  float auto_camera_distance_target = 0.0f, auto_camera_yaw_target = 0.0f;
  float auto_camera_yaw = 0.0f, auto_camera_distance = 0.0f;
  orvex::vec_t orbit;
  float wiper_angle = 0.0f, wiper_direction = 1.0f;
  int32_t wiper_state = 1;
  int32_t reserved_words[3] = {0, 0, 0};
  // The truck's own parts, each freed with it (release_resources lets them
  // go early, in the order the engine needs).
  std::unique_ptr<car_glass_t> glass[2];
  uint8_t reserved_byte = 0;
  float engine_fade = 0.0f;
  std::unique_ptr<particle_system_t> sparks;
  std::unique_ptr<particle_system_t> pipe_smoke[2];
  inp_trigger_t* joystick_state = nullptr;
  int32_t steering_axis = 0, throttle_axis = 0, brake_axis = 0;
  float throttle_offset = 0.0f, throttle_scale = 0.0f, brake_offset = 0.0f, brake_scale = 0.0f;
  uint8_t control_mode = CONTROL_KEYBOARD;
  float steering_sensitivity = 0.6f;
  float mouse_steering = 0.0f;
  bool no_steering_key = true;
  float tyre_mark_distance = 0.0f;
  int32_t tyre_mark_ring = 0;
  std::unique_ptr<r_light_t> low_beam;
  std::unique_ptr<r_light_t> high_beam;
  bool high_beam_lit = false, low_beam_lit = false;
  vehicle_placement_t placement_history[15];
  int32_t placement_history_index = 0;
  float airbrake_timer = -100.0f;
  float cabin_yaw = 0.0f;
  float rpm_needle = 0.0f, speed_needle = 0.0f, cruise_needle = 0.0f;
  float brake_gauge = 100.0f;
  float wrong_way_timer = 0.0f;
  int32_t ticket_message = -1;
  float ticket_timer = 0.0f;
  int32_t saved_camera_mode = 3;
  float pull_in = 0.0f;
  float left_mirror_yaw = 0.0f, right_mirror_yaw = 0.0f;
  // The mirrors' rotations about the vertical axis, as the mirror cameras look.
  orvex::quat_t left_mirror_rotation, right_mirror_rotation;
  owned_sound_t wiper_sounds[2];
  bool trailer_hitched = false;
  float roadside_height = 0.0f;
  orvex::vec_t roadside_spot;
  float rumble_timer = 0.0f;
  int32_t speed_effect[10] = {};
  float handbrake_hint_timer = 0.0f;
  int32_t last_crash_sound = -1, last_scrape_sound = -1;
  bool contact = true, contact_begin = false;
  int32_t traffic_hits = 0;
  float hit_counter_timer = 0.0f;
  bool hit_offence = false;
  uint8_t previous_light_bits = 0;
  float detector_period = 0.0f, detector_blink_timer = 0.0f, detector_light_timer = 0.0f;
  owned_sound_t radar_sound;
  owned_sound_t click_sound;
  owned_sound_t jake_switch_sound;
  owned_sound_t jake_sound;
  bool trailer_nearby = false, trailer_nearby_last_frame = false;
  uint8_t hitch_hint = 0;
  bool can_unhitch = false;
  float police_activation_timer = 0.0f;
  bool previous_overturned = false;
  float roadside_key = 0.0f;
  float steering_exponent = 1.0f;
  float hard_brake_timer = 0.0f;
  float key_steering = 0.0f;
  bool attach_request = false;
  // The roadside camera's spot, kept while the truck stays within 7000 of it.
  orvex::vec_t kept_roadside_spot;
  // Passes of the last camera placement.
  int camera_passes = 0;
  // Where the drop layers sit: the interior wiper bones when the model has them.
  orvex::vec_t glass_centres[2];
  // The fly camera.
  orvex::vec_t fly_position;
  float fly_angles[3] = {0.0f, 0.0f, 0.0f};
  // Game seconds to the next verbose line.
  float verbose_timer = 0.0f;
  double drive_seconds = 0.0;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // The model's sound in a slot, null when the slot is beyond its sounds.
  snd_handle_t* model_sound(int slot) const;
  bool automatic_gearbox() const;
  bool standing() const;
  void play_model_sound(int slot);
  void release_resources();
  // The mode's placement; false for the modes that never test the line of sight.
  bool camera_mode_placement(placement_t* out, const orvex::vec_t& heading, float dt);
  void smooth_heading(const orvex::vec_t& heading, float dt);
  void place_roadside_camera(placement_t* out);
  void show_interior_part(int part, bool show);
  void stop_cabin_sounds();
  // The interior part's offset, zero without one.
  orvex::vec_t interior_offset() const;
  // The new model in place of the old at the placement, bodies rebuilt; false
  // (the old truck untouched, m freed) when m is unfit or there is no physics world.
  bool swap_truck(truck_model_t* m, const orvex::vec_t& position, const orvex::quat_t& orientation);
  float dt() const { return frame_time(); }

 private:
  // The stages of update_controls, in its order; camera_keys is true when
  // the fly camera takes the frame's keys.
  bool camera_keys();
  void gear_and_engine_keys(bool automatic);
  void look_keys();
  void pedal_keys(bool automatic);
  void steering_and_hitch_keys();
  void auto_blinkers();
  void drive_switch_keys();
  void hud_keys();
  void lamp_and_brake_keys();
  void mirror_keys();
  void update_airbrake_hiss();
  void steer_by_keys(float left, float right, float rate);
  void cancel_blinkers();
  void stop_jake_sound();
  void verbose_line();
  // The police car's offence and fine while it pursues; -1 and 0 otherwise.
  void pending_ticket(int32_t* offence, int32_t* fine) const;
  // A ticket pending when the game was saved: its message, the fine and 2 prestige.
  void charge_saved_ticket(int32_t offence, int32_t fine);
  std::unique_ptr<car_hud_t> hud_;
  ode_hold_t ode_;
  std::unique_ptr<car_saved_t> staged_;
};

extern const entity_reg_t car_actor_record;

// The variable's text is exactly value.
bool cvar_is(const char* name, const char* value);
// The integer and float parses of a variable; false when it does not exist.
bool cvar_int(const char* name, int* out);
bool cvar_float(const char* name, float* out);
