/*
 * Turns the truck's state into texts, gauge values and visibility on the elements of one window,
 * each looked up by number while the window is pinned. attach must run before messages are shown,
 * because it keeps the rectangle that the sliding message panel later restores. Setters write
 * straight to the elements, and some remember what they last drew to skip equal values. update(dt)
 * drives everything timed: the blinking centre text, the drowsy eye, the panel's slide and the
 * radio. A new message enters through add_message, which redraws the list and starts the timers
 * that update counts down.
 */
#include "actors/car_hud.h"
#include "actors/car_saved.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "ui/area_map_view.h"
#include "ui/ui_button.h"
#include "ui/ui_gauge.h"
#include "vx/inp.h"
#include "vx/ui.h"
#include "vx/zml.h"

namespace {

// These numbers are looked up in the window made from "/ui/ghud.esc", so both sides have to change
// together.
enum : int {
  E_INSTRUMENTS = 10, E_ATTACH_HINT = 15, E_CENTRE = 20, E_PAUSE = 21, E_FUEL = 100, E_SPEED = 110, E_RPM = 120,
  E_GEAR = 140, E_MESSAGES = 150, E_MESSAGE_PANEL = 155, E_CRUISE = 160, E_STEERING = 170, E_MOUSE = 180,
  E_CABIN_PANEL = 190, E_GEAR2 = 200, E_LEFT = 210, E_RIGHT = 215, E_HEADLIGHTS = 220, E_PARKING = 225,
  E_ENGINE_BRAKE = 230, E_MIRROR_PANEL = 500, E_MAP_PANEL = 510, E_MAP = 520, E_DRIVER_PANEL = 530,
  E_CB_PANEL = 540, E_CB_TEXT = 541, E_INFO = 600, E_INFO_FOOTER = 601, E_INFO_TITLE = 602, E_INFO_TEXT = 603,
  E_CLOCK = 700, E_MONEY = 701, E_PRESTIGE = 702, E_DAMAGE = 703, E_EYE = 704, E_ASLEEP = 705,
  E_PRESTIGE_NUMBER = 706, E_JOB = 1000, E_MAP_VIEW = 521,
};

// The HUD road map looks down from the overview's near height: the roads around the truck.
constexpr float hud_map_height = 140000.0f;
// Squared, since follow_map compares without a root: 2000 * 2000 = 4e6.
constexpr float hud_map_redraw_distance2 = 4e6f;

// attach hides these once; afterwards each appears only when something shows it.
constexpr int hidden_at_create[] = {E_DRIVER_PANEL, E_MIRROR_PANEL, E_MAP_PANEL, E_JOB, E_INFO, E_ASLEEP, E_MAP,
                                    E_CB_PANEL, E_CABIN_PANEL, E_CENTRE, E_MOUSE, E_MESSAGE_PANEL, E_PAUSE};

// Index 0 is the oldest line and the darkest; the newest, at index 4, is white.
constexpr uint32_t line_colours[car_hud_t::MESSAGE_LINES] = {0xFF505050, 0xFF707070, 0xFF909090, 0xFFB0B0B0,
                                                             0xFFFFFFFF};
// The panel's vertical offset when it is fully out of view; update scales it by the slide's
// progress.
constexpr float panel_out = -97.0f;
// A ceiling for the joined text. Five pieces of at most 1023 characters make 5115, so the lines
// fit with room to spare.
constexpr size_t message_text_bytes = 16384;

// Leaves its font and align tags open; big_text closes them.
const char* const big_shadowed =
    "<font @@__fnt_big@@><align hstyle=center vstyle=center><offset vshift=1 hshift=1><color value=ff000000>";

// Sets a published field by name, as a window script would.
void set_text_field(entity_t* e, const char* field, const std::string& text) {
  if (e) e->set_field(field, text.c_str());
}

// The handle is not kept: the auto-free flag leaves its release to the sound system.
void play_once(const char* file) {
  if (snd_handle_t* s = vxapi::_snd_new(file, SND_F_AUTO_FREE, 10)) vxapi::snd_play(s);
}

// The cast matters because isxdigit is undefined for negative values, which a plain char above 127
// can be.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Removes every well-formed colour tag ("<color value=" eight hex digits ">");
// anything else stays text.
void strip_colour_tags(char* line) {
  static const char tag[] = "<color value=";
  // The prefix has 13 characters; eight digits and the closing bracket bring a whole tag to 22.
  constexpr size_t tag_len = sizeof tag - 1, whole = tag_len + 9;
  char* at = line;
  while ((at = std::strstr(at, tag)) != nullptr) {
    // The length is tested first, so the reads at fixed offsets stay inside the string.
    bool formed = std::strlen(at) >= whole && at[whole - 1] == '>';
    for (size_t i = 0; formed && i < 8; ++i) formed = is_hex(at[tag_len + i]);
    if (!formed) {
      // Steps past the malformed prefix, or strstr would find the same one again without end.
      at += tag_len;
      continue;
    }
    // The ranges overlap, hence memmove, and the extra byte carries the terminator. The search
    // goes on from the same place, so a tag that moves up into the gap is found as well.
    std::memmove(at, at + whole, std::strlen(at + whole) + 1);
  }
}

// The pinned window's item, released at the end of the scope.
struct window_pin_t {
  // item stays null both for a null window and for a failed acquire, so the destructor releases
  // only what was really acquired.
  explicit window_pin_t(c_item_t* w) : item(w && citem_acquire(w) ? w : nullptr) {}
  ~window_pin_t() {
    if (item) citem_release(item);
  }
  window_pin_t(const window_pin_t&) = delete;
  window_pin_t& operator=(const window_pin_t&) = delete;
  c_item_t* item;
};

}  // namespace

car_hud_t::car_hud_t() {
  // Every line starts as the bare mark that render_messages recognises as never written.
  for (auto& l : message_lines) std::snprintf(l, sizeof l, "|");
}

template <class T>
T* car_hud_t::element(int id, c_item_t* in) const {
  // Does not pin the window itself, so the caller must hold it for as long as it uses the result.
  // An element of another type gives null just like a missing one.
  ui_window_t* w = ui_window_of(in ? in : window);
  return w ? dynamic_cast<T*>(w->find_view(id)) : nullptr;
}

namespace {

// One setter's use of its element: the window pinned meanwhile.
template <class T, class Fn>
void with_element(const car_hud_t& hud, int id, c_item_t* in, Fn&& fn) {
  // fn is skipped when the window cannot be pinned or the element is not found, so callers that
  // read a value through it set their default first.
  window_pin_t pin(in ? in : hud.window);
  if (!pin.item) return;
  if (T* e = hud.element<T>(id, pin.item)) fn(*e);
}

}  // namespace

bool car_hud_t::create(bridge_registry_t* r) {
  registry = r;
  // Without a registry there is no window, and the method fails before voices are loaded.
  window = r ? r->insert_window("game1", "hud", 4, "/ui/ghud.esc") : nullptr;
  if (!window) return false;
  vxapi::verbose("[hud] window \"hud\" in \"game1\"");
  load_voices();
  if (const registry_ui_calls_t* ui = registry_ui_calls()) ui->wshow(window, 0);
  attach(window);
  return true;
}

void car_hud_t::attach(c_item_t* w) {
  window = w;
  // One pin covers all the lookups below, as element takes none of its own.
  window_pin_t pin(window);
  if (!pin.item) return;
  for (int id : hidden_at_create)
    if (ui_view_t* v = element<ui_view_t>(id)) v->show(false);
  set_text_field(element<entity_t>(E_CB_TEXT), "value", cb_question_list);
  if (ui_view_t* m = element<ui_view_t>(E_MESSAGES)) {
    // Stored as x0, x1, y0, y1, the order in which update hands the values back to the view.
    message_rect[0] = m->rect.x0;
    message_rect[1] = m->rect.x1;
    message_rect[2] = m->rect.y0;
    message_rect[3] = m->rect.y1;
  }
}

void car_hud_t::update_screen_size() {
  int w = 0, h = 0;
  get_window_size(&w, &h);
  // A size of zero keeps the last good one, so render_messages never measures against an empty
  // screen.
  if (w > 0 && h > 0) {
    screen_width = w;
    screen_height = h;
  }
}

void car_hud_t::update(float dt) {
  if (centre_text_timer > 0.0f) {
    centre_text_timer -= dt;
    // Run out at exactly 0 too: a text left at 0 would stay shown for good.
    if (centre_text_timer <= 0.0f) {
      centre_text_timer = 0.0f;
      with_element<ui_view_t>(*this, E_CENTRE, nullptr, [](ui_view_t& v) { v.show(false); });
    } else {
      // Shown in the lower half of each second left: at 9.3 the remainder 0.3 shows the text, at
      // 9.7 it hides it.
      const bool on = std::fmod(centre_text_timer, 1.0f) < 0.5f;
      with_element<ui_view_t>(*this, E_CENTRE, nullptr, [&](ui_view_t& v) {
        if (v.is_visible() != on) v.show(on);
      });
    }
  }
  // In camera mode 15 the blinking and the overlay timer stand still and resume where they were.
  if (falling_asleep && camera_mode != 15) {
    eye_blink_phase += dt;
    if (eye_blink_phase > 1.0f) eye_blink_phase -= 1.0f;
    // Truncation gives levels 0 to 3 over one second: a phase of 0.5 gives 1.99, so level 1, and a
    // full 1.0 gives 3.98, so still level 3.
    set_eye_level(static_cast<int32_t>(eye_blink_phase * 3.9840638f));
    // The sign tells the phase: above zero it counts down to the next doze, at or below zero it
    // counts up while the overlay is shown.
    if (asleep_timer > 0.0f) {
      asleep_timer -= dt;
      if (asleep_timer <= 0.0f) {
        // Negative, to start the shown phase: a draw of 0.4 gives -2.5, so the overlay stays for
        // 2.5 seconds.
        asleep_timer = -(1.5f + 2.5f * vxapi::sys_rand());
        show_asleep_overlay(true);
        play_once(voice_female ? "/sounds/ui/yawn_female.ogg" : "/sounds/ui/yawn.ogg");
      }
    } else {
      asleep_timer += dt;
      if (asleep_timer >= 0.0f) {
        // The pause until the next doze: a draw of 0.4 gives 29 seconds.
        asleep_timer = 15.0f + 35.0f * vxapi::sys_rand();
        show_asleep_overlay(false);
      }
    }
  }
  // Positive means sliding in, over half a second: 0.5 puts the panel at -97, 0.25 at -48.5, and
  // the end at 0.
  if (panel_slide > 0.0f) {
    panel_slide -= dt;
    if (panel_slide >= 0.0f) {
      move_panel(2.0f * panel_slide * panel_out);
    } else {
      panel_slide = 0.0f;
      move_panel(0.0f);
      with_element<ui_view_t>(*this, E_MESSAGES, nullptr, [&](ui_view_t& v) {
        // Puts the message element back on the rectangle that attach kept.
        v.rect = {message_rect[0], message_rect[1], message_rect[2], message_rect[3]};
        v.changed(UI_CHANGED_RECT);
      });
    }
  } else if (panel_slide < 0.0f) {
    // Negative means sliding out, counted up to zero: -0.5 puts the panel at 0, -0.25 at -48.5,
    // and near zero it is close to -97.
    panel_slide += dt;
    if (panel_slide < 0.0f) {
      move_panel((2.0f * panel_slide + 1.0f) * panel_out);
    } else {
      panel_slide = 0.0f;
      // Hidden only once the slide has ended, so the panel is seen leaving.
      with_element<ui_view_t>(*this, E_MESSAGE_PANEL, nullptr, [](ui_view_t& v) { v.show(false); });
    }
  }
  if (chatter_cooldown > 0.0f) chatter_cooldown = std::max(0.0f, chatter_cooldown - dt);
  if (cb_menu_open) cb_menu_input(dt);
  // Runs whether or not the menu is open.
  cb_reply(dt);
  if (message_timer > 0.0f) {
    message_timer -= dt;
    if (message_timer < 0.0f) {
      message_timer = 0.0f;
      // The message's time is over; this starts the slide out, which the next update begins to
      // move.
      panel_slide = -0.5f;
    }
  }
}

void car_hud_t::move_panel(float y) {
  with_element<ui_view_t>(*this, E_MESSAGE_PANEL, nullptr, [&](ui_view_t& v) { v.move_to(0.0f, y); });
}

void car_hud_t::release_voice_sound() {
  // The pointer is cleared after the delete, so calling this again is harmless.
  if (voice_sound) vxapi::snd_delete(voice_sound);
  voice_sound = nullptr;
}

// ---- setters ----

namespace {

void show_element(const car_hud_t& hud, int id, bool on, c_item_t* in = nullptr) {
  with_element<ui_view_t>(hud, id, in, [&](ui_view_t& v) { v.show(on); });
}

void set_gauge(const car_hud_t& hud, int id, float value, bool at_once) {
  with_element<ui_gauge_t>(hud, id, nullptr, [&](ui_gauge_t& g) {
    if (at_once)
      g.set_value_at_once(value);
    else
      g.set_value(value);
  });
}

void set_checked(const car_hud_t& hud, int id, bool on) {
  with_element<ui_button_t>(hud, id, nullptr, [&](ui_button_t& b) { b.set_checked(on); });
}

// Texts made in a buffer go in as they are: the clock's and the money's
// lines change while driving and make no string of their own.
void set_field_of(const car_hud_t& hud, int id, const char* field, const char* text, c_item_t* in = nullptr) {
  with_element<entity_t>(hud, id, in, [&](entity_t& e) { e.set_field(field, text); });
}
void set_field_of(const car_hud_t& hud, int id, const char* field, const std::string& text, c_item_t* in = nullptr) {
  set_field_of(hud, id, field, text.c_str(), in);
}

// Printed twice, black one pixel off as the shadow, then red.
std::string big_text(const char* text) {
  return std::string(big_shadowed) + text + "<ret><color value=FF0000FF>" + text + "</align></font>";
}

}  // namespace

void car_hud_t::show_instruments(bool show) { show_element(*this, E_INSTRUMENTS, show); }

void car_hud_t::set_camera_panels(bool cabin_camera, bool instruments_on) {
  // The cabin camera overrides instruments_on, so the two panels are never both asked to show.
  show_element(*this, E_INSTRUMENTS, !cabin_camera && instruments_on);
  show_element(*this, E_CABIN_PANEL, cabin_camera);
}

void car_hud_t::show_mouse_steering(bool show) { show_element(*this, E_MOUSE, show); }

void car_hud_t::show_attach_hint(bool show, uint8_t kind) {
  // The line is built only when showing; hiding leaves the old text in place.
  if (show) {
    inp_impulse_t* i = vxapi::_inp_get_impulse_code(155);
    inp_trigger_t* t = i ? vxapi::_inp_search_trigger_impulse(i, nullptr) : nullptr;
    // The key's name is looked up on each showing, so a changed binding appears the next time. An
    // unbound or unnamed key falls back to a stock text.
    const std::string key = t && t->name ? t->name : "@@ui_na@@";
    std::string line;
    if (kind == 0)
      line = "@@ui_ready_to_attach@@ - @@ui_key@@ [ " + key + " ]";
    else if (kind == 1)
      line = "@@ui_prestige_too_low@@ ";
    else if (kind == 2)
      line = "@@ui_job_is_not_for_you@@ ";
    else
      line = "@@ui_job_is_not_for_you@@ - @@ui_key@@ [ " + key + " ]";
    set_field_of(*this, E_ATTACH_HINT, "text", big_text(line.c_str()));
  }
  show_element(*this, E_ATTACH_HINT, show);
}

void car_hud_t::set_fuel(float percent, bool at_once) { set_gauge(*this, E_FUEL, percent, at_once); }
void car_hud_t::set_speed(float mph, bool at_once) { set_gauge(*this, E_SPEED, mph, at_once); }

void car_hud_t::set_rpm(float value, bool at_once) {
  // Up to 1 counts as a stopped engine and shows 0; anything else below 300 is raised to it. So
  // 0.5 gives 0, 120 gives 300 and 1500 stays.
  set_gauge(*this, E_RPM, value <= 1.0f ? 0.0f : value <= 300.0f ? 300.0f : value, at_once);
}

void car_hud_t::set_cruise_speed(float mph) { set_gauge(*this, E_CRUISE, mph, false); }
void car_hud_t::set_steering(float value) { set_gauge(*this, E_STEERING, value, false); }

void car_hud_t::set_gear(int32_t gear) {
  // gear_shown starts at INT32_MIN, so the first real gear, even neutral, is drawn.
  if (gear == gear_shown) return;
  gear_shown = gear;
  // Wide enough for any 32-bit number: 11 characters at most and the terminator.
  char text[16];
  if (gear == -1)
    std::snprintf(text, sizeof text, "R");
  else if (gear == 0)
    std::snprintf(text, sizeof text, "N");
  else
    std::snprintf(text, sizeof text, "%d", gear);
  set_field_of(*this, E_GEAR, "value", text);
  set_field_of(*this, E_GEAR2, "value", text);
  vxapi::verbose("[hud] gear %s", text);
}

void car_hud_t::set_lights(uint8_t bits) {
  // The remembered bits start at 0, so a first call with 0 returns here without touching the
  // lamps.
  if (bits == light_bits_shown) return;
  light_bits_shown = bits;
  set_checked(*this, E_RIGHT, bits & 16);
  set_checked(*this, E_LEFT, bits & 8);
  with_element<ui_button_t>(*this, E_HEADLIGHTS, nullptr, [&](ui_button_t& b) {
    // Bit 32 makes the headlight button inactive, independently of bit 1, which checks it.
    b.activate(!(bits & 32));
    b.set_checked(bits & 1);
  });
}

void car_hud_t::set_parking_brake(bool on) { set_checked(*this, E_PARKING, on); }
void car_hud_t::set_engine_brake(bool on) { set_checked(*this, E_ENGINE_BRAKE, on); }

void car_hud_t::set_mode(int32_t mode, bool map_window_open) {
  // Mode 1 shows the mirrors and mode 2 the map; any other value hides both. The map itself also
  // gives way while the separate map window is open.
  show_element(*this, E_MIRROR_PANEL, mode == 1);
  show_element(*this, E_MAP_PANEL, mode == 2);
  show_element(*this, E_MAP, mode == 2 && !map_window_open);
}

void car_hud_t::follow_map(const orvex::vec_t& position, const orvex::quat_t& heading) {
  // Held to the end, because both views below are plain pointers into this window.
  window_pin_t pin(window);
  if (!pin.item) return;
  const ui_view_t* slot = element<ui_view_t>(E_MAP, pin.item);
  auto* map = dynamic_cast<area_map_view_t*>(element<ui_view_t>(E_MAP_VIEW, pin.item));
  if (!map || !slot || !slot->is_visible()) {
    // Hidden, it is built afresh when it shows again.
    map_built_at[1] = -6.6666669e8f;
    return;
  }
  // Position, heading and zoom are refreshed on every visible call; only the costlier rebuild
  // waits for distance.
  map->centre = position;
  map->heading = heading;
  map->follow = 1;
  map->city_index = -1;
  map->zoom = hud_map_height;
  const float dx = position.x - map_built_at[0], dy = position.y - map_built_at[1], dz = position.z - map_built_at[2];
  // After a hidden spell the stored y is about 6.7e8 away, whose square is far above the limit, so
  // the first visible call rebuilds.
  if (dx * dx + dy * dy + dz * dz <= hud_map_redraw_distance2) return;
  map_built_at[0] = position.x, map_built_at[1] = position.y, map_built_at[2] = position.z;
  map->rebuild(area_map_cube(position, hud_map_height));
}

void car_hud_t::show_map(bool map_window_open) {
  bool panel = false;
  with_element<ui_view_t>(*this, E_MAP_PANEL, nullptr, [&](ui_view_t& v) { panel = v.is_visible(); });
  // Asked only when the map panel is up, so closing the map window does not bring the map out in
  // another mode.
  if (panel) show_element(*this, E_MAP, !map_window_open);
}

void car_hud_t::show_center_text(const char* text) {
  if (!text) {
    show_element(*this, E_CENTRE, false);
    centre_text_timer = 0.0f;
    return;
  }
  // To replace a running text, call with null first: that zeroes the timer tested here.
  if (centre_text_timer > 0.0001f) return;
  set_field_of(*this, E_CENTRE, "text", big_text(text));
  show_element(*this, E_CENTRE, true);
  centre_text_timer = 10.0f;
}

void car_hud_t::show_info_panel(bool show) { show_element(*this, E_INFO, show); }
void car_hud_t::set_info_title(const char* text) { set_field_of(*this, E_INFO_TITLE, "value", text ? text : ""); }
void car_hud_t::set_info_text(const char* text) { set_field_of(*this, E_INFO_TEXT, "value", text ? text : ""); }
void car_hud_t::set_info_footer(const char* text) { set_field_of(*this, E_INFO_FOOTER, "value", text ? text : ""); }

void car_hud_t::set_clock(uint32_t minutes, c_item_t* in) {
  // The HUD's own clock keeps what it drew; another window's is always set.
  if (!in && clock_shown && minutes == clock_minutes) return;
  char text[128];
  format_game_time(static_cast<int>(minutes), text, sizeof text, 0xFFFFFFFF);
  set_field_of(*this, E_CLOCK, "value", text, in);
  // Only the HUD's own clock is remembered; recording another window's minutes would make the HUD
  // skip a draw it still needs.
  if (!in) {
    clock_minutes = minutes;
    clock_shown = true;
  }
}

void car_hud_t::set_money(int32_t dollars, c_item_t* in) {
  char text[128];
  format_money_colored(dollars, text, sizeof text, 0xFFFFFFFF);
  set_field_of(*this, E_MONEY, "value", text, in);
}

void car_hud_t::set_prestige(int32_t prestige, bool show, c_item_t* in) {
  char text[160];
  std::snprintf(text, sizeof text, "<img src=/materials/ui/hud/prestige.mat xscale=stretch yscale=stretch %s>",
                quarter_image_span(prestige));
  set_field_of(*this, E_PRESTIGE, "value", text, in);
  show_element(*this, E_PRESTIGE, show, in);
  // The number changes colour at 50: 49 is white and 50 is black.
  std::snprintf(text, sizeof text, "<color value=%x>%d", prestige < 50 ? 0xFFFFFFFFu : 0xFF000000u, prestige);
  set_field_of(*this, E_PRESTIGE_NUMBER, "value", text, in);
  show_element(*this, E_PRESTIGE_NUMBER, show, in);
}

void car_hud_t::set_damage(float damage) {
  // Maps damage to the height of the coloured picture laid over the pale one: 0 gives 0.14, so its
  // top is at 0.86, and 1 gives 0.84, so its top is at 0.16.
  const float h = damage * 0.7f + 0.14f;
  char text[256];
  std::snprintf(text, sizeof text,
                "<align vstyle=bottom><img src=/materials/ui/hud/damage.mat color=60ffffff></align><ret>"
                "<align vstyle=bottom><img src=/materials/ui/hud/damage.mat color=FF2020F0 top=%f></align>",
                1.0f - h);
  set_field_of(*this, E_DAMAGE, "value", text);
}

void car_hud_t::show_job_panel(bool show) { show_element(*this, E_JOB, show); }

bool car_hud_t::is_job_panel_visible() const { return view_visible(E_JOB); }

void car_hud_t::show_view(int id, bool on) { show_element(*this, id, on); }

bool car_hud_t::view_visible(int id) const {
  // Remains false when there is no such element, so a missing view counts as hidden.
  bool on = false;
  with_element<ui_view_t>(*this, id, nullptr, [&](ui_view_t& v) { on = v.is_visible(); });
  return on;
}

void car_hud_t::set_view_field(int id, const char* field, const char* text) {
  set_field_of(*this, id, field, text ? text : "");
}

// ---- messages ----

void car_hud_t::add_message(const char* text, bool pager) {
  vxapi::verbose("[hud] message: %s", text ? text : "");
  {
    // Tested before the list changes, so without these elements no line is shifted and no timer
    // starts. The scope ends this pin before render_messages takes its own.
    window_pin_t pin(window);
    if (!pin.item || !element<ui_view_t>(E_MESSAGES) || !element<ui_view_t>(E_MESSAGE_PANEL)) return;
  }
  // Once a line is no longer the newest it loses its own colours, so the grey for its age applies
  // to the whole line.
  strip_colour_tags(message_lines[MESSAGE_LINES - 1]);
  // Each line moves up one place and the oldest is lost.
  for (int i = 0; i < MESSAGE_LINES - 1; ++i) std::memcpy(message_lines[i], message_lines[i + 1], MESSAGE_BYTES);
  std::snprintf(message_lines[MESSAGE_LINES - 1], MESSAGE_BYTES, "%s", text ? text : "");
  render_messages();
  // While a message's time is still running, the panel is already in view and only the timer
  // restarts.
  if (message_timer < 0.001f) {
    if (panel_slide != 0.0f) {
      // Caught while sliding out, the panel turns round: -0.2 becomes 0.2, so it slides in for 0.2
      // seconds.
      panel_slide = -panel_slide;
    } else {
      panel_slide = 0.5f;
      // Placed out of view before it is shown, so it does not flash at its old position.
      move_panel(panel_out);
      show_element(*this, E_MESSAGE_PANEL, true);
    }
  }
  message_timer = 10.0f;
  if (pager) play_once("/sounds/ui/pager.ogg");
}

void car_hud_t::render_messages() {
  window_pin_t pin(window);
  ui_view_t* view = pin.item ? element<ui_view_t>(E_MESSAGES) : nullptr;
  if (!view) return;
  const float height = std::fabs(view->rect.y1 - view->rect.y0);
  std::string text;
  // Drops the oldest line on each pass until the rest fits the element. The pass with start at 5
  // holds no lines and always ends the loop.
  for (int start = 0; start <= MESSAGE_LINES; ++start) {
    // The box is as wide as the element but as high as the screen, leaving room to measure text
    // taller than the element.
    const ui_rect_t box{0.0f, std::fabs(view->rect.x0 - view->rect.x1), static_cast<float>(screen_height), 0.0f};
    zml_set_bounds(screen_width, screen_height, &box, view->scaled);
    text = "<align vstyle=center><font @@__fnt_mid@@>";
    for (int i = start; i < MESSAGE_LINES; ++i) {
      char colour[32];
      std::snprintf(colour, sizeof colour, "<color value=%x>", line_colours[i]);
      // A piece holds at most 1023 characters.
      // A line never written holds the bare "|" mark: it keeps its place but shows nothing.
      const char* line = std::strcmp(message_lines[i], "|") == 0 ? "" : message_lines[i];
      const std::string piece = (colour + std::string(line) + "<br>").substr(0, MESSAGE_BYTES - 1);
      if (text.size() + piece.size() < message_text_bytes) text += piece;
    }
    // 15 is the length of the closing tags that follow.
    if (text.size() + 15 < message_text_bytes) text += "</font></align>";
    ui_rect_t bounds;
    // When the text cannot be measured the loop stops too, and the current text is used.
    if (start == MESSAGE_LINES || !zml_get_bounds(text.c_str(), &bounds) || std::fabs(bounds.y0 - bounds.y1) < height)
      break;
  }
  view->set_field("text", text.c_str());
}

// ---- fatigue and pause ----

void car_hud_t::set_fatigue(float f) {
  // r is the alertness left, kept from going below zero when fatigue passes 1.
  const float r = std::max(1.0f - f, 0.0f);
  if (r >= 0.5f) {
    // Falling asleep ends here, at a fatigue of 0.5 or less, or when the panel is hidden; a fall
    // to level 3 alone does not end it.
    if (falling_asleep) {
      falling_asleep = false;
      show_asleep_overlay(false);
    }
    set_eye_level(0);
    return;
  }
  // Truncation towards zero makes the steps: fatigue 0.6 gives -0.6, so n is 0 and the level 1;
  // 0.8 gives -1.8, so level 2; 1.0 gives -3, so level 4, which starts falling asleep.
  const int n = static_cast<int>((1.0f - 2.0f * r) * -3.0f);
  const int level = 1 - n;
  if (level <= 3) {
    set_eye_level(level);
  } else if (!falling_asleep) {
    eye_blink_phase = 0.0f;
    falling_asleep = true;
    asleep_timer = 15.0f + 35.0f * vxapi::sys_rand();
  }
}

void car_hud_t::show_fatigue_panel(bool show) {
  show_element(*this, E_EYE, show);
  if (!show) {
    // Without this, update would go on dozing and show the overlay again while the panel is
    // hidden.
    falling_asleep = false;
    show_asleep_overlay(false);
  }
}

void car_hud_t::set_eye_level(int32_t level) {
  // update asks for a level on every drowsy step; only a change is rendered. The start value -1
  // lets the first level through.
  if (level == eye_level_shown) return;
  char text[128];
  // The level becomes part of the material's file name; the callers here pass 0 to 3.
  std::snprintf(text, sizeof text, "<img src=/materials/ui/hud/eye%d.mat xscale=stretch yscale=stretch>", level);
  set_field_of(*this, E_EYE, "value", text);
  eye_level_shown = level;
}

void car_hud_t::show_asleep_overlay(bool show) { show_element(*this, E_ASLEEP, show); }

void car_hud_t::show_pause(bool show) {
  show_element(*this, E_PAUSE, show);
  // A timer above zero is what makes update_pause_blink run; hiding sets it to 0 and so stops the
  // blinking.
  pause_blink_timer = show ? 66.6f : 0.0f;
}

void car_hud_t::update_pause_blink(float dt) {
  if (pause_blink_timer <= 0.01f) return;
  pause_blink_timer -= dt;
  if (pause_blink_timer <= 0.0f) pause_blink_timer += 66.6f;
  // The same half-second rhythm as the centre text: a remainder below 0.5 shows the sign.
  const bool on = std::fmod(pause_blink_timer, 1.0f) < 0.5f;
  with_element<ui_view_t>(*this, E_PAUSE, nullptr, [&](ui_view_t& v) {
    // Acts only on a change, which also keeps the log to one entry per flip.
    if (v.is_visible() == on) return;
    v.show(on);
    vxapi::verbose("[hud] pause sign %s", on ? "on" : "off");
  });
}

float car_hud_t::speed_gauge() const {
  // The answer when there is no window or gauge to read.
  float v = 0.0f;
  with_element<ui_gauge_t>(*this, E_SPEED, nullptr, [&](ui_gauge_t& g) { v = g.value; });
  return v;
}
