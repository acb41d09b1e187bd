// The CB radio of the driving HUD: the voice lines, a hired driver's call,
// the question menu on the number keys and the partner's answers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actors/car_hud.h"
#include "actors/environment/environment.h"
#include "actors/traffic/traffic.h"
#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "road/resources/def_loading.h"
#include "vx/codes.h"
#include "vx/containers.h"
#include "vx/inp.h"

// Runs spoken exchanges between the player and a partner driver over a table of lines indexed by
// page and key. The table is sized first, then filled from the voice defs, and speaking picks a
// random line from one cell. A partner's opening line sets `question`; a menu choice sets `action`
// or `answer_kind` and makes `cb_exchange_timer` negative. Called frame by frame, cb_reply lets
// the player's line finish, has the partner answer and then clears the exchange.
const char cb_question_list[] =
    "1. @@vom_weather_ask@@<br>2. @@vom_weather_answ@@<br>3. @@vom_traffic_ask@@<br>4. @@vom_traffic_answ@@<br>"
    "5. @@vom_generic_reply@@<br>6. @@vom_generic_comment@@";

cb_menu_t cb_menu_table[CB_PAGES][CB_KEYS];

namespace {

enum : int { E_DRIVER_PANEL = 530, E_DRIVER_PICTURE = 531, E_DRIVER_NAME = 532, E_CB_PANEL = 540, E_CB_TEXT = 541 };
enum : int { IMPULSE_VO_1 = 170, CB_MENU_KEYS = 6 };
// These values go into saved games, where a load refuses an action outside 0 to 3; renumbering
// them would change the meaning of existing saves.
enum : int32_t { ACTION_NONE = 0, ACTION_WEATHER = 1, ACTION_TRAFFIC = 2, ACTION_COMMENT = 3 };

constexpr float chatter_chance = 0.6f;
constexpr float chatter_period = 20.0f;
// Negative time marks the player's own line as still running: cb_reply counts up from -5 towards 0
// before the 5 seconds of answer_delay start.
constexpr float own_line_time = -5.0f;
constexpr float answer_delay = 5.0f;

struct cb_entry_name_t {
  int page, key;
  const char* name;
  int32_t lines;
};

// The page is the number pressed in the question list. A row with key 0 is spoken at once, while
// pages 2 and 4 have rows for keys 1 to 4 and so wait for a second key. Page 7 lies beyond the six
// menu keys and serves the partner alone.
const cb_entry_name_t cb_entries[] = {
    {1, 0, "weather_ask", 5},        {2, 1, "weather_answ_nice", 3},  {2, 2, "weather_answ_lrain", 3},
    {2, 3, "weather_answ_hrain", 3}, {2, 4, "weather_answ_snow", 3},  {3, 0, "traffic_ask", 2},
    {4, 1, "traffic_answ_good", 6},  {4, 2, "traffic_answ_light", 4}, {4, 3, "traffic_answ_heavy", 4},
    {4, 4, "traffic_answ_cop", 3},   {5, 0, "gen_reply", 6},          {6, 0, "gen_comment", 10},
    {7, 0, "crazy_reply", 3},
};

const char* const voice_folders[4] = {"female1", "female2", "male1", "male2"};

const char* const weather_answers =
    "1. @@vom_weather_nice@@<br>2. @@vom_weather_rain_l@@<br>3. @@vom_weather_rain_h@@<br>4. @@vom_weather_snow@@<br>";
const char* const traffic_answers =
    "1. @@vom_traffic_good@@<br>2. @@vom_traffic_light@@<br>3. @@vom_traffic_heavy@@<br>4. @@vom_traffic_cops@@<br>";

const cb_entry_name_t* entry_row(int page, int key) {
  for (const cb_entry_name_t& e : cb_entries)
    if (e.page == page && e.key == key) return &e;
  return nullptr;
}

// An unknown name gets cell 0,0, which has no row and so no lines; pick_line then returns -1 and
// nothing is said.
cb_menu_t& entry(const char* name) {
  for (const cb_entry_name_t& e : cb_entries)
    if (!std::strcmp(e.name, name)) return cb_menu_table[e.page][e.key];
  return cb_menu_table[0][0];
}

// The world's economy, traffic and environment, each pinned for its answer.
class registry_cb_world_t : public cb_radio_world_t {
 public:
  explicit registry_cb_world_t(bridge_registry_t* r) : registry_(r) {}
  void driver_name(const driver_t* driver, char* name, size_t name_size, char* image, size_t image_size) override {
    if (name_size) name[0] = '\0';
    if (image_size) image[0] = '\0';
    if (registry_)
      with_pinned<cb_crew_calls_t>(registry_->economy, [&](cb_crew_calls_t& e) {
        e.get_driver_name(driver ? driver->name : nullptr, name, name_size, image, image_size);
      });
  }
  int32_t player_voice() override {
    int32_t voice = 0;
    if (registry_)
      with_pinned<cb_crew_calls_t>(registry_->economy, [&](cb_crew_calls_t& e) { voice = e.get_player_voice(); });
    return voice;
  }
  driver_t* partner(float position[3]) override {
    driver_t* d = nullptr;
    if (registry_)
      with_pinned<traffic_t>(registry_->traffic, [&](traffic_t& t) {
        if (!t.ai_truck_active || !t.ai_truck_driver) return;
        d = t.ai_truck_driver;
        t.get_car_position(0, position);
      });
    return d;
  }
  int weather_at(const float position[3]) override {
    int w = 0;
    if (registry_)
      with_pinned<environment_t>(registry_->environment, [&](environment_t& e) { w = e.weather_at(position); });
    return w;
  }

 private:
  bridge_registry_t* registry_;
};

}  // namespace

const char* cb_menu_name(int page, int key) {
  const cb_entry_name_t* e = entry_row(page, key);
  return e ? e->name : "";
}

// Repeated calls keep lines already loaded: a cell whose count matches its row is skipped, and one
// that differs is emptied and resized. It has to run before load_voice, which fills existing slots
// and adds none.
void cb_menu_table_create() {
  for (const cb_entry_name_t& e : cb_entries) {
    cb_menu_t& m = cb_menu_table[e.page][e.key];
    if (m.count == e.lines) continue;
    m.count = e.lines;
    m.lines.assign(static_cast<size_t>(e.lines), {});
    m.sounds.assign(static_cast<size_t>(e.lines), {});
    m.loaded = false;
  }
}

void cb_menu_table_free() {
  for (auto& page : cb_menu_table)
    for (cb_menu_t& m : page) m = cb_menu_t{};
}

// Draws a random index and, if it hits `excluded`, takes the next one, wrapping at the end: of 10
// lines with 9 excluded, a drawn 9 becomes 0. Passing -1 excludes nothing, and a cell with a
// single line repeats it regardless. A cell without lines gives -1 and leaves both buffers
// untouched.
int32_t cb_menu_t::pick_line(char* text, size_t text_size, char* path, size_t path_size, int32_t voice,
                             int32_t excluded) const {
  if (count <= 0 || lines.size() < static_cast<size_t>(count) || sounds.size() < static_cast<size_t>(count)) return -1;
  int32_t i = static_cast<int32_t>(v_rand_u(static_cast<uint32_t>(count)));
  if (i >= count) i = count - 1;
  if (i == excluded) i = (i + 1) % count;
  if (text_size) std::snprintf(text, text_size, "%s", lines[static_cast<size_t>(i)].data());
  // A voice without a folder speaks from the first.
  const char* folder = voice >= 0 && voice < 4 ? voice_folders[voice] : voice_folders[0];
  if (path_size) std::snprintf(path, path_size, "/sounds/voices/%s/%s", folder, sounds[static_cast<size_t>(i)].data());
  return i;
}

// ---- loading ----

void car_hud_t::load_voice(cb_menu_t& m, const char* name) {
  if (!name || !*name || m.count <= 0) return;
  m.loaded = true;
  for (int32_t i = 0; i < m.count && static_cast<size_t>(i) < m.lines.size(); ++i) {
    char path[128];
    std::snprintf(path, sizeof path, "/defs/voices/%s_%d.def", name, i);
    def_file_t file(path, "voice");
    // A missing def costs just its own line: that slot keeps what it held and the loop goes on
    // with the rest.
    if (!file.object()) {
      vxapi::error("Unable to load def %s", path);
      continue;
    }
    strncpy_z(m.lines[static_cast<size_t>(i)].data(), file.value("text"), m.lines[static_cast<size_t>(i)].size());
    strncpy_z(m.sounds[static_cast<size_t>(i)].data(), file.value("voice"), m.sounds[static_cast<size_t>(i)].size());
  }
}

void car_hud_t::load_voices() {
  cb_menu_table_create();
  for (int key = 0; key < CB_KEYS; ++key)
    for (int page = 0; page < CB_PAGES; ++page) load_voice(cb_menu_table[page][key], cb_menu_name(page, key));
}

cb_radio_world_t* car_hud_t::cb_world() {
  if (!cb_world_) cb_world_ = std::make_unique<registry_cb_world_t>(registry);
  return cb_world_.get();
}

// ---- speaking ----

int32_t car_hud_t::cb_say(const cb_menu_t& m, driver_t* driver, int32_t excluded) {
  // A null driver means that the player speaks, with the player's voice. The returned index lets a
  // caller exclude the same line later; -1 means that nothing was shown or played.
  cb_radio_world_t* w = cb_world();
  char name[32] = "";
  w->driver_name(driver, name, sizeof name, nullptr, 0);
  int32_t voice = 0;
  if (driver) {
    voice = driver->voice;
    driver->flags |= 8;  // he now counts as offered for hire
  } else {
    voice = w->player_voice();
  }
  char text[128] = "", path[128] = "";
  const int32_t said = m.pick_line(text, sizeof text, path, sizeof path, voice, excluded);
  if (said < 0) return -1;
  char line[192];
  std::snprintf(line, sizeof line, "%s: %s", name, text);
  add_message(line, false);
  vxapi::verbose("[hud] CB %s", line);
  if (path[0]) {
    // The old sound is released first because voice_sound holds one handle, which cb_reply also
    // polls to learn when the line is over.
    release_voice_sound();
    voice_sound = vxapi::_snd_new(path, SND_F_STREAM, SND_TAG_WORLD);
    if (voice_sound) vxapi::snd_play(voice_sound);
  }
  return said;
}

// The cooldown starts only once the driver has spoken, so a failed draw is tried again on the next
// call. `question` becomes 1 for weather, 2 for traffic or 3 for a comment, and stays open for 20
// seconds.
void car_hud_t::cb_driver_chatter(driver_t* driver) {
  const char* enabled = cvar_string_value(vxapi::cvar_get("g_cb_enabled"));
  if (enabled && enabled[0] == '0') return;
  if (chatter_cooldown > 0.0f) return;
  if (v_rand() > chatter_chance) return;
  show_driver_picture(driver, true);
  question = 1 + static_cast<int32_t>(v_rand_u(3));
  if (question > 3) question = 3;
  cb_exchange_timer = chatter_period;
  static const char* const asks[4] = {"", "weather_ask", "traffic_ask", "gen_comment"};
  cb_say(entry(asks[question]), driver, -1);
  chatter_cooldown = chatter_period;
}

void car_hud_t::show_driver_picture(const driver_t* driver, bool show) {
  if (!show) {
    show_view(E_DRIVER_PANEL, false);
    return;
  }
  if (!driver || view_visible(E_DRIVER_PANEL)) return;
  char name[128] = "", image[128] = "";
  cb_world()->driver_name(driver, name, sizeof name, image, sizeof image);
  char markup[192];
  std::snprintf(markup, sizeof markup, "<img src=/materials/ui/driver/%s>", image);
  set_view_field(E_DRIVER_PICTURE, "text", markup);
  set_view_field(E_DRIVER_NAME, "value", name);
  show_view(E_DRIVER_PANEL, true);
}

// ---- the menu ----

void car_hud_t::cb_question_menu(bool open) {
  // Opening and closing both return to page 0, so a caller must be done with the page and key
  // before it closes the menu.
  cb_menu_open = open;
  cb_menu_page = cb_menu_key = 0;
  set_view_field(E_CB_TEXT, "value", cb_question_list);
  show_view(E_CB_PANEL, open);
  set_cb_menu_bindings(open);
}

// Takes one key a frame through at most two levels. Keys 1, 3, 5 and 6 on page 0 reach a row with
// key 0 and speak in the same frame. Pressing 2 and then 3 gives page 2, key 3, which is
// weather_answ_hrain, with answer_kind 1.
void car_hud_t::cb_menu_input(float) {
  int k = 0;
  for (int i = 0; i < CB_MENU_KEYS && !k; ++i)
    if (vxapi::inp_impulse_is_activated(IMPULSE_VO_1 + i)) k = i + 1;
  if (k) {
    if (cb_menu_page == 0) {
      cb_menu_page = k;
      switch (k) {
        case 1:
          action = ACTION_WEATHER;
          cb_exchange_timer = own_line_time;
          break;
        case 2:
          set_view_field(E_CB_TEXT, "value", weather_answers);
          break;
        case 3:
          action = ACTION_TRAFFIC;
          cb_exchange_timer = own_line_time;
          break;
        case 4:
          set_view_field(E_CB_TEXT, "value", traffic_answers);
          break;
        case 6:
          action = ACTION_COMMENT;
          cb_exchange_timer = own_line_time;
          break;
        default:
          break;
      }
    } else {
      cb_menu_key = k;
      if (cb_menu_page == 2 || cb_menu_page == 4) {
        // The numbering is that of `question`, 1 for weather and 2 for traffic, so that cb_reply
        // can compare the two.
        answer_kind = cb_menu_page == 2 ? 1 : 2;
        cb_exchange_timer = own_line_time;
      }
    }
  }
  const char* name = cb_menu_name(cb_menu_page, cb_menu_key);
  if (!*name) return;
  const int32_t said = cb_say(cb_menu_table[cb_menu_page][cb_menu_key], nullptr, -1);
  cb_question_menu(false);
  if (action == ACTION_COMMENT) comment_index = said;
}

// Steps the exchange by one frame. With a line of 2 seconds the timer jumps from about -3 to 5 on
// the frame that finds the sound over, the answer comes a frame later, and the picture goes about
// 5 seconds after that.
void car_hud_t::cb_reply(float dt) {
  bool due = false;
  if (action != ACTION_NONE || question != 0) {
    if (cb_exchange_timer < 0.0f) {
      cb_exchange_timer += dt;
      const bool line_over = voice_sound && !vxapi::snd_playing(voice_sound);
      if (cb_exchange_timer >= 0.0f || line_over) cb_exchange_timer = answer_delay;
      return;
    }
    due = true;
  }
  if (cb_exchange_timer > 0.0f) {
    cb_exchange_timer -= dt;
    if (cb_exchange_timer <= 0.0f) action = answer_kind = question = 0;
  }
  if (cb_exchange_timer <= 0.0f) show_driver_picture(nullptr, false);
  if (!due) return;
  float at[3] = {0.0f, 0.0f, 0.0f};
  driver_t* partner = cb_world()->partner(at);
  // Without a partner the request stays pending and is tried again on later frames, until the
  // timer runs out and clears it.
  if (!partner) return;
  switch (action) {
    case ACTION_NONE:
      // A reply on the subject that was asked about earns gen_reply, one on the other subject
      // crazy_reply: question 1 with answer_kind 2 is the crazy case. Clearing `question` prevents
      // a second reply on the next frame.
      if (answer_kind && (question == 1 || question == 2)) {
        cb_say(entry(answer_kind == question ? "gen_reply" : "crazy_reply"), partner, -1);
        question = 0;
      }
      break;
    case ACTION_WEATHER: {
      const int w = cb_world()->weather_at(at);
      cb_say(entry(w == -1 ? "weather_answ_snow" : w == 1 ? "weather_answ_lrain" : "weather_answ_nice"), partner, -1);
      show_driver_picture(partner, true);
      break;
    }
    case ACTION_TRAFFIC:
      cb_say(entry(v_rand() < 0.5f ? "traffic_answ_good" : "traffic_answ_light"), partner, -1);
      show_driver_picture(partner, true);
      break;
    case ACTION_COMMENT:
      if (v_rand() < 0.5f) {
        show_driver_picture(partner, true);
        cb_say(entry("gen_comment"), partner, comment_index);
      }
      comment_index = -1;
      break;
    default:
      break;
  }
  action = ACTION_NONE;
}
