// The game controller's frame of the game's keys, the in-game map window
// that follows the player, and the ambience of cities and loading docks.
#include <algorithm>
#include <cstdio>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "game/game_ctrl.h"
#include "road/resources/resource_server.h"
#include "ui/area_map_view.h"
#include "vx/render.h"
#include "vx/ui.h"

namespace {

// The codes of the guarded map impulse and the held use impulse, then the id under which
// attach_map_view looks for the map's view in the window.
enum : int { IMPULSE_MAP = 160, IMPULSE_USE = 180, MAP_VIEW_ID = 1000 };
constexpr float impulse_guard_seconds = 0.4f;
constexpr float city_map_height = 140000.0f;
constexpr float wide_map_height = 590000.0f;
// A squared distance: 4e6 is 2000 units squared, so the map is redrawn only after the viewer has
// moved more than 2000 units.
constexpr float map_redraw_distance2 = 4e6f;
// A full fade from 0 to 1 takes about 3.3 seconds; a frame of 0.5 seconds moves a volume by 0.15.
constexpr float ambience_fade_per_second = 0.3f;
constexpr uint32_t police_fine_colour = 0xFF0000FFu;

// Takes the handle by reference and nulls it, so a second call does nothing and update_city_sounds
// can tell a missing loop by its null.
void delete_sound(snd_handle_t*& s) {
  if (!s) return;
  vxapi::snd_stop(s);
  vxapi::snd_delete(s);
  s = nullptr;
}

// The truck's HUD, pinned for fn; nothing without one.
template <class F>
void on_hud(const entity_t* e, F&& fn) {
  bridge_registry_t* registry = registry_of(e);
  if (!registry) return;
  with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
    if (car_hud_calls_t* hud = car.hud()) fn(*hud);
  });
}

}  // namespace

// ---- impulses ----

void game_ctrl_t::update_impulses() {
  // Tests and arms in one step. The guard is shared with window_impulses, so once one impulse
  // fires the later ones in the frame are refused, and the order of the tests decides which wins.
  auto fired = [&](int code) {
    if (saved.impulse_guard > 0.0f || vxapi::inp_impulse_value(code) == 0.0f) return false;
    saved.impulse_guard = impulse_guard_seconds;
    return true;
  };
  if (notebook_window && saved.impulse_guard <= 0.0f && vxapi::inp_impulse_is_activated(notebook_impulse_code)) {
    saved.impulse_guard = impulse_guard_seconds;
    if (bridge_registry_t* registry = registry_of(this)) registry->truck_icons_dirty = true;
    notebook_pending = true;
  }
  // Must come before the map impulse, which is ignored while there is no map_area.
  if (!map_area && map_window) attach_map_view();
  if (map_area && fired(IMPULSE_MAP)) map_impulse();
  window_impulses();
  entity_proc_t* proc = get_process();
  const float dt = proc ? proc->get_frame_time() : 0.0f;
  // Read without the guard, because the gas and repair steps take the held state together with the
  // frame time.
  const bool use = vxapi::inp_impulse_value(IMPULSE_USE) != 0.0f;
  gas_impulse(use, dt);
  repair_impulse(use, dt);
  // sleeping_allowed comes first so that a press where sleep is not allowed leaves the guard
  // unarmed.
  if (sleeping_allowed() && fired(IMPULSE_USE)) open_sleeping_dialog();
}

// Steps through hidden, city view, whole map and hidden again. Outside a city update_map_window
// picks the wide height at once, so there the second press already hides the map.
void game_ctrl_t::map_impulse() {
  if (!saved.map_shown) {
    saved.map_zoomed_in = true;
    reset_map_position();
    if (map_window) registry_ui_calls()->wshow(map_window, 0);
    saved.map_shown = true;
  } else if (saved.map_camera_height == wide_map_height) {
    if (map_window) registry_ui_calls()->whide(map_window);
    saved.map_shown = false;
  } else {
    saved.map_zoomed_in = false;
    reset_map_position();
  }
  const bool shown = saved.map_shown;
  on_hud(this, [&](car_hud_calls_t& hud) { hud.show_map(shown); });
}

// ---- the map window ----

void game_ctrl_t::reset_map_position() {
  // A point so far away that the next update_map_window must exceed the redraw distance, which
  // forces a fresh city lookup, zoom and rebuild.
  map_drawn_at[0] = 0.0f;
  map_drawn_at[1] = -6.6666669e8f;
  map_drawn_at[2] = 0.0f;
}

// Looks the view up again from nothing. The window is locked only for the search; afterwards the
// reference on map_view stands for the view behind map_area. If the window or view can't be had,
// map_area stays null and the callers try again later.
void game_ctrl_t::attach_map_view() {
  map_area = nullptr;
  drop_map_view_ref();
  if (!map_window || !citem_acquire(map_window)) return;
  ui_window_t* w = ui_window_of(map_window);
  ui_view_t* view = w ? w->find_view(MAP_VIEW_ID) : nullptr;
  if (auto* area = dynamic_cast<area_map_view_t*>(view)) {
    map_view = view->get_item();
    if (map_view) vxapi::ci_inc_refs(map_view);
    map_area = area;
  }
  citem_release(map_window);
}

void game_ctrl_t::drop_map_view_ref() {
  if (map_view) vxapi::ci_dec_refs(map_view);
  map_view = nullptr;
}

// Undoes the lock and the reference taken in update_map_window. The byte pointer goes with them,
// since it points into the locked image.
void game_ctrl_t::release_city_shadow() {
  if (city_shadow) {
    citem_release(city_shadow);
    vxapi::ci_dec_refs(city_shadow);
  }
  city_shadow = nullptr;
  city_shadow_bytes = nullptr;
  shadow_city = -1;
}

// Moves the map's centre and heading on every call, but looks up the city, its shadow and the zoom
// only after enough travel.
void game_ctrl_t::update_map_window() {
  // The window may make its views only once shown.
  if (!map_area && map_window) attach_map_view();
  float p[3];
  get_viewer_position(p);
  orvex::quat_t q;
  get_viewer_orientation(&q);
  if (map_area) {
    map_area->centre = orvex::vec_t(p[0], p[1], p[2]);
    map_area->heading = q;
    // The whole map never scrolls past the land.
    if (map_area->city_index < 0) {
      map_area->centre.x = std::clamp(map_area->centre.x, -1.2e6f, 850000.0f);
      map_area->centre.z = std::clamp(map_area->centre.z, -650000.0f, 650000.0f);
    }
  }
  // Measured from the last redraw, not the last frame, so slow movement adds up. A shift of 1000
  // in x and z gives 2e6 and returns; 1500 in both gives 4.5e6 and goes on.
  const float dx = p[0] - map_drawn_at[0], dy = p[1] - map_drawn_at[1], dz = p[2] - map_drawn_at[2];
  if (dx * dx + dy * dy + dz * dz <= map_redraw_distance2) return;
  for (int k = 0; k < 3; ++k) map_drawn_at[k] = p[k];

  int32_t city = -1;
  const misc_item_t* city_item = nullptr;
  for (int32_t i : live_cities) {
    // The list holds indices into the item array, so each is checked before use; the first city
    // whose bounds hold the viewer wins.
    if (!map.item_array.valid(i)) continue;
    const misc_item_t& item = map.item_array[i];
    if (item.type != ITEM_CITY || !bounds5_contains(item.bounds, p)) continue;
    city = static_cast<int32_t>(item_param(item, 4));
    city_item = &item;
    break;
  }
  saved.current_city = city;

  // Leaving a city gives -1, which also differs from the loaded shadow's city and so frees it.
  if (city != shadow_city) release_city_shadow();
  if (city >= 0 && !city_shadow && city_item) {
    const int32_t width = static_cast<int32_t>(item_param(*city_item, 1));
    const int32_t depth = static_cast<int32_t>(item_param(*city_item, 2));
    c_item_t* image = resource_server && resource_server->cities && city < resource_server->count(RS_CITIES)
                          ? resource_server->cities[city].shadow
                          : nullptr;
    // A city square of no size has no image transform.
    if (image && width != 0 && depth != 0)
      if (const auto* pixels = static_cast<const grey_image_t*>(citem_acquire(image))) {
        // The lock and this reference are both held until release_city_shadow, because
        // city_shadow_bytes points into the image.
        vxapi::ci_inc_refs(image);
        city_shadow = image;
        city_shadow_bytes = grey_image_pixels(pixels);
        shadow_city = city;
        // The low corner and inverse size in x, then in z. With points[0] at x 10000 and a width
        // of 4000 the pair is 8000 and 0.00025, so x 9000 falls at 0.25 of the width.
        city_shadow_transform[0] = city_item->points[0][0] - static_cast<float>(width / 2);
        city_shadow_transform[1] = 1.0f / static_cast<float>(width);
        city_shadow_transform[2] = city_item->points[0][2] - static_cast<float>(depth / 2);
        city_shadow_transform[3] = 1.0f / static_cast<float>(depth);
      }
  }

  // Only here does a hidden map stop the work: the city found above is still needed by
  // update_city_sounds.
  if (!saved.map_shown || !map_area) return;
  int32_t shown_city = city;
  if (city >= 0 && saved.map_zoomed_in) {
    saved.map_camera_height = city_map_height;
  } else {
    saved.map_camera_height = wide_map_height;
    // Inside a city the whole map was asked for, so the city index is dropped from the view though
    // saved.current_city keeps it.
    if (!saved.map_zoomed_in) shown_city = -1;
  }
  map_area->zoom = saved.map_camera_height;
  map_area->city_index = shown_city;
  map_area->follow = 1;
  // Clamped again because the view may have shown a city until now, in which case the first clamp
  // was skipped.
  if (shown_city < 0) {
    map_area->centre.x = std::clamp(map_area->centre.x, -1.2e6f, 850000.0f);
    map_area->centre.z = std::clamp(map_area->centre.z, -650000.0f, 650000.0f);
  }
  map_area->rebuild(area_map_cube(map_area->centre, saved.map_camera_height));
}

// ---- ambience ----

void game_ctrl_t::update_city_sounds(float dt) {
  // The dock comes first, then its fade-out, and only when it is silent do the city's own fades
  // run.
  const float step = ambience_fade_per_second * dt;
  auto city_at = [&](float volume) {
    if (city_sound) vxapi::snd_volume(city_sound, volume);
  };
  if (dock_sound_on) {
    dock_volume = std::min(1.0f, dock_volume + step);
    if (dock_sound) vxapi::snd_volume(dock_sound, dock_volume);
    // The two loops cross-fade: a dock volume of 0.25 leaves the city at 0.75. city_volume itself
    // is untouched while the dock is heard.
    city_at(1.0f - dock_volume);
  } else if (dock_volume > 0.0f) {
    dock_volume -= step;
    if (dock_volume <= 0.0f) {
      dock_volume = 0.0f;
      delete_sound(dock_sound);
    } else if (dock_sound) {
      vxapi::snd_volume(dock_sound, dock_volume);
    }
    city_at(1.0f - dock_volume);
  } else if (saved.current_city < 0) {
    // Outside a city the loop fades and is deleted at zero; the next city then picks a new one.
    city_volume -= step;
    if (city_volume <= 0.0f) {
      city_volume = 0.0f;
      delete_sound(city_sound);
    } else {
      city_at(city_volume);
    }
  } else {
    if (!city_sound) {
      char path[64];
      std::snprintf(path, sizeof path, "/sounds/environment/city_loop_%u.ogg", 1 + randomizer.rand_u(3));
      city_sound = vxapi::_snd_new(path, SND_F_LOOP | SND_F_STREAM, SND_TAG_WORLD);
      if (city_sound) {
        // Silenced before it starts, so the loop rises with city_volume. If creation failed, the
        // next call tries again.
        vxapi::snd_volume(city_sound, 0.0f);
        vxapi::snd_play(city_sound);
      }
    }
    city_volume = std::min(1.0f, city_volume + step);
    city_at(city_volume);
  }
}

// ---- the police ----

void game_ctrl_t::show_police_ticket(int32_t message, int32_t fine) {
  on_hud(this, [&](car_hud_calls_t& hud) {
    // Message -1 closes the panel; other numbers pick a text, so 4 gives "@@ui_police_msg4@@".
    if (message == -1) {
      hud.show_info_panel(false);
      return;
    }
    char text[64], money[128];
    std::snprintf(text, sizeof text, "@@ui_police_msg%d@@", message);
    format_money_colored(fine, money, sizeof money, police_fine_colour);
    hud.set_info_title("@@ui_police_ticket@@");
    hud.set_info_text(text);
    hud.set_info_footer(money);
    hud.show_info_panel(true);
  });
}
