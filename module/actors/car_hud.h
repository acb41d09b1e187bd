// The player truck's driving HUD: one window, "hud", whose elements (by id)
// show the gauges, gear, lamps, clock, money, prestige, damage, fatigue, key
// hints, messages and the pause sign. Not an entity: the truck steps it.
#pragma once

#include <cstdint>

struct c_item_t;
class bridge_registry_t;

class car_hud_t {
 public:
  car_hud_t();
  car_hud_t(const car_hud_t&) = delete;
  car_hud_t& operator=(const car_hud_t&) = delete;

  // Inserts and shows the window; false without one (every setter then does nothing).
  bool create(bridge_registry_t* registry);
  void update_screen_size();
  void update(float dt);
  void release_voice_sound();

  void show_instruments(bool show);
  void set_camera_panels(bool cabin_camera, bool instruments_on);
  void show_mouse_steering(bool show);
  void show_attach_hint(bool show, uint8_t kind);
  void set_fuel(float percent, bool at_once);
  void set_speed(float mph, bool at_once);
  void set_rpm(float value, bool at_once);
  void set_cruise_speed(float mph);
  void set_steering(float value);
  void set_gear(int32_t gear);
  void set_lights(uint8_t bits);
  void set_parking_brake(bool on);
  void set_engine_brake(bool on);
  void set_mode(int32_t hud_mode, bool map_window_open);
  void show_map(bool map_window_open);
  // Null hides; a text while another runs is dropped.
  void show_center_text(const char* text);
  void show_info_panel(bool show);
  void set_info_title(const char* text);
  void set_info_text(const char* text);
  void set_info_footer(const char* text);
  void set_clock(uint32_t minutes, c_item_t* window = nullptr);
  void set_money(int32_t dollars, c_item_t* window = nullptr);
  void set_prestige(int32_t prestige, bool show, c_item_t* window = nullptr);
  void set_damage(float damage);
  void show_job_panel(bool show);
  bool is_job_panel_visible() const;
  // The CB radio's question menu, opened or closed.
  void cb_question_menu(bool open);

  // The message list: text with colour tags; pager plays the pager sound.
  void add_message(const char* text, bool pager);

  bool cb_menu_open = false;
  c_item_t* window = nullptr;
  bridge_registry_t* registry = nullptr;
  bool job_panel_available = false;
};
