// What the player's truck and its HUD keep of themselves in a saved game:
// the staged copies a load reads into before they are made live.
#pragma once

#include <cstdint>

#include "actors/car_hud.h"
#include "actors/vehicle.h"

struct car_saved_t {
  bool instruments_shown = true, view_clear = true, left_blinker = false, right_blinker = false;
  bool auto_blinker = false, hazard_lights = false, camera_reset = true, reserved_byte = false;
  bool handbrake = false, overturned = false, cruise_control = false;
  int32_t hud_mode = 0, camera_mode = 3;
  float pull_in_max = 0.0f, blink_timer = 0.0f, overhead_trailer_offset = 0.0f, overhead_gear_offset = 0.0f;
  orvex::vec_t camera_heading;
  float auto_camera_distance_target = 0.0f, auto_camera_yaw_target = 0.0f;
  float auto_camera_yaw = 0.0f, auto_camera_distance = 0.0f;
  orvex::vec_t orbit;
  float wiper_angle = 0.0f, wiper_direction = 1.0f;
  int32_t wiper_state = 1;
  int32_t reserved_words[3] = {0, 0, 0};
  float engine_fade = 0.0f, tyre_mark_distance = 0.0f;
  int32_t tyre_mark_ring = 0;
  vehicle_placement_t placement_history[15];
  int32_t placement_history_index = 0;
  float airbrake_timer = 0.0f, cabin_yaw = 0.0f, rpm_needle = 0.0f, speed_needle = 0.0f, cruise_needle = 0.0f;
  float brake_gauge = 0.0f, wrong_way_timer = 0.0f, pull_in = 0.0f, left_mirror_yaw = 0.0f, right_mirror_yaw = 0.0f;
  float cruise_speed = 0.0f;
  int32_t light_bits = 0;
  float damage = 0.0f, fuel = 0.0f;
  vehicle_placement_t truck_safe, trailer_safe;
  // The police car's offence while it pursued at the save, -1 for none, and its fine.
  int32_t offence = -1, fine = 0;
};

struct car_hud_t::saved_t {
  uint32_t light_bits_shown = 0, clock_minutes = 0;
  float centre_text_timer = 0.0f;
  bool falling_asleep = false;
  int32_t eye_level_shown = -1;
  float eye_blink_phase = 0.0f, asleep_timer = 0.0f;
  int32_t cb_menu_page = 0, cb_menu_key = 0, answer_kind = 0, action = 0, question = 0, comment_index = -1;
  float cb_exchange_timer = 0.0f, chatter_cooldown = 0.0f;
  char message_lines[MESSAGE_LINES][MESSAGE_BYTES] = {};
  float message_timer = 0.0f, panel_slide = 0.0f;
};
