#include "actors/car_hud.h"

car_hud_t::car_hud_t() = default;

bool car_hud_t::create(bridge_registry_t* r) {
  registry = r;
  return false;
}

void car_hud_t::update_screen_size() {}
void car_hud_t::update(float) {}
void car_hud_t::release_voice_sound() {}
void car_hud_t::show_instruments(bool) {}
void car_hud_t::set_camera_panels(bool, bool) {}
void car_hud_t::show_mouse_steering(bool) {}
void car_hud_t::show_attach_hint(bool, uint8_t) {}
void car_hud_t::set_fuel(float, bool) {}
void car_hud_t::set_speed(float, bool) {}
void car_hud_t::set_rpm(float, bool) {}
void car_hud_t::set_cruise_speed(float) {}
void car_hud_t::set_steering(float) {}
void car_hud_t::set_gear(int32_t) {}
void car_hud_t::set_lights(uint8_t) {}
void car_hud_t::set_parking_brake(bool) {}
void car_hud_t::set_engine_brake(bool) {}
void car_hud_t::set_mode(int32_t, bool) {}
void car_hud_t::show_map(bool) {}
void car_hud_t::show_center_text(const char*) {}
void car_hud_t::show_info_panel(bool) {}
void car_hud_t::set_info_title(const char*) {}
void car_hud_t::set_info_text(const char*) {}
void car_hud_t::set_info_footer(const char*) {}
void car_hud_t::set_clock(uint32_t, c_item_t*) {}
void car_hud_t::set_money(int32_t, c_item_t*) {}
void car_hud_t::set_prestige(int32_t, bool, c_item_t*) {}
void car_hud_t::set_damage(float) {}
void car_hud_t::show_job_panel(bool) {}
bool car_hud_t::is_job_panel_visible() const { return false; }
void car_hud_t::cb_question_menu(bool) {}
void car_hud_t::add_message(const char*, bool) {}
