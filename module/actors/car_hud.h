// The player truck's driving HUD: one window, "hud", whose elements (by id)
// show the gauges, gear, lamps, clock, money, prestige, damage, fatigue, key
// hints, messages and the pause sign. Not an entity: the truck steps it.
#pragma once

#include <cstdint>

#include <array>
#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/actor_calls.h"

struct c_item_t;
class save_reader_t;
class save_writer_t;
struct snd_handle_t;
class bridge_registry_t;

// One entry of the CB menu table: the lines a page and key can say and the
// sound file of each.
struct cb_menu_t {
  std::vector<std::array<char, 128>> lines;
  std::vector<std::array<char, 64>> sounds;
  bool loaded = false;
  int32_t count = 0;
  // A random line other than excluded (the next one when drawn): its text
  // and "/sounds/voices/FOLDER/SOUND" cut to size; -1 for an empty entry.
  int32_t pick_line(char* text, size_t text_size, char* path, size_t path_size, int32_t voice,
                    int32_t excluded) const;
};

enum : int { CB_PAGES = 8, CB_KEYS = 8 };
// What element 541 lists on the CB menu's question page.
extern const char cb_question_list[];
// By page and key; its entries get their buffers at module start and lose them at its end.
extern cb_menu_t cb_menu_table[CB_PAGES][CB_KEYS];
// The definition name of an entry; "" for most.
const char* cb_menu_name(int page, int key);
void cb_menu_table_create();
void cb_menu_table_free();

// What the CB radio asks of the game around the HUD; the product's asks the
// world's economy, traffic and environment.
class cb_radio_world_t {
 public:
  virtual ~cb_radio_world_t() = default;
  // A driver's display name and picture; the player's name for null.
  virtual void driver_name(const driver_t* driver, char* name, size_t name_size, char* image, size_t image_size) = 0;
  virtual int32_t player_voice() = 0;
  // The computer-driven truck's driver and its position; null when none is on the road.
  virtual driver_t* partner(float position[3]) = 0;
  // -1 snow, 1 rain, 0 dry at a point.
  virtual int weather_at(const float position[3]) = 0;
};

class car_hud_t : public car_hud_calls_t, public hud_job_card_calls_t {
 public:
  car_hud_t();
  virtual ~car_hud_t();
  car_hud_t(const car_hud_t&) = delete;
  car_hud_t& operator=(const car_hud_t&) = delete;

  // Inserts and shows the window; false without one (every setter then does nothing).
  bool create(bridge_registry_t* registry);
  // Takes a window made elsewhere: shown, its panels hidden, the message rectangle kept.
  void attach(c_item_t* window);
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
  void show_map(bool map_window_open) override;
  // The HUD road map (element 520) around the truck: it follows every frame
  // while shown, and rebuilds when shown again or moved past 2000 units.
  void follow_map(const orvex::vec_t& position, const orvex::quat_t& heading);
  // Null hides; a text while another runs is dropped.
  void show_center_text(const char* text);
  void show_info_panel(bool show) override;
  void set_info_title(const char* text) override;
  void set_info_text(const char* text) override;
  void set_info_footer(const char* text) override;
  void set_clock(uint32_t minutes, c_item_t* window = nullptr) override;
  void set_money(int32_t dollars, c_item_t* window = nullptr) override;
  void set_prestige(int32_t prestige, bool show, c_item_t* window = nullptr) override;
  void set_damage(float damage);
  void show_job_panel(bool show);
  // The job card is the HUD window's elements 1000 to 1050.
  c_item_t* job_card_view() override { return window; }
  void set_job_card_flag(bool on) override { job_panel_available = on; }
  bool is_job_panel_visible() const;
  // ---- the CB radio ----
  // The question menu, opened or closed; while open the number keys speak
  // and Escape closes it instead of opening the game menu.
  void cb_question_menu(bool open);
  // A hired driver put on the road near the player may call.
  void cb_driver_chatter(driver_t* driver) override;
  // Every entry's lines from "/defs/voices/NAME_N.def".
  static void load_voices();
  static void load_voice(cb_menu_t& entry, const char* name);
  // A line of the entry posted as "name: line" and spoken; the driver null for the player.
  int32_t cb_say(const cb_menu_t& entry, driver_t* driver, int32_t excluded);
  void cb_menu_input(float dt);
  void cb_reply(float dt);
  void show_driver_picture(const driver_t* driver, bool show);
  // Where the radio asks its questions; the world's own unless a test gives one.
  cb_radio_world_t* cb_world();
  std::unique_ptr<cb_radio_world_t> cb_world_;

  void show_view(int id, bool on);
  bool view_visible(int id) const;
  void set_view_field(int id, const char* field, const char* text);

  // The message list: text with colour tags; pager plays the pager sound.
  void add_message(const char* text, bool pager) override;
  // Element 150 from the lines: the newest that fit its height.
  void render_messages();

  // ---- fatigue and pause ----
  void set_fatigue(float fatigue) override;
  void show_fatigue_panel(bool show) override;
  void set_eye_level(int32_t level);
  void show_asleep_overlay(bool show);
  void show_pause(bool show);
  void update_pause_blink(float dt);
  // The value the speed gauge points towards.
  float speed_gauge() const;

  // ---- its section of a saved game, inside the truck's (car_save.cpp) ----
  enum : uint32_t { SAVE_BYTES = 5206 };
  // Message lines go out with zeros after their text.
  bool save(save_writer_t& out) const;
  // Reads and checks the section into a staged copy; false (logged) on a
  // wrong tag, a section cut short or a value out of its range.
  bool load(save_reader_t& in);
  // The staged copy made live: the CB menu closed, the eye drawn again.
  void apply_loaded();
  void discard_loaded();
  // Before the truck refreshes every element: messages, lamps and clock
  // drawn anew, the centre text and the pause sign hidden.
  void refresh_after_load();
  // The staged copy's record (car_saved.h).
  struct saved_t;

  // The element of the window (or of the HUD's) by id, or null.
  template <class T>
  T* element(int id, c_item_t* in = nullptr) const;
  // The camera mode of the truck, which freezes the falling-asleep step in mode 15.
  int32_t camera_mode = 3;
  // Where the HUD road map was last built around; far off until it is.
  float map_built_at[3] = {0.0f, -6.6666669e8f, 0.0f};
  // The player's own voice is a female one (the yawn).
  bool voice_female = false;

  enum : int { MESSAGE_LINES = 5, MESSAGE_BYTES = 1024 };

  bool cb_menu_open = false;
  c_item_t* window = nullptr;
  bridge_registry_t* registry = nullptr;
  uint32_t light_bits_shown = 0;
  uint32_t clock_minutes = 0;
  float centre_text_timer = 0.0f;
  float pause_blink_timer = 0.0f;
  bool job_panel_available = false;
  bool falling_asleep = false;
  int32_t eye_level_shown = -1;
  float eye_blink_phase = 0.0f;
  float asleep_timer = 0.0f;
  int32_t cb_menu_page = 0, cb_menu_key = 0;
  int32_t screen_width = 640, screen_height = 480;
  int32_t answer_kind = 0, action = 0, question = 0, comment_index = -1;
  float cb_exchange_timer = 0.0f, chatter_cooldown = 0.0f;
  char message_lines[MESSAGE_LINES][MESSAGE_BYTES];
  float message_timer = 0.0f, panel_slide = 0.0f;
  float message_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  snd_handle_t* voice_sound = nullptr;
  // What the gear elements show, so an unchanged gear renders nothing.
  int32_t gear_shown = INT32_MIN;
  bool clock_shown = false;

 private:
  void move_panel(float y);
  std::unique_ptr<saved_t> staged_;
};
