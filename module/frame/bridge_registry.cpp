/*
 * Keeps what a game bridge shares with the rest of the module: single-item slots, the avatar,
 * inserted windows, car colours, the map path and the background colour. The registry holds a
 * reference on the items and windows it stores and gives them back on replacement, removal or
 * destruction. Window work goes through a replaceable table of calls, with the engine's own as the
 * default. The free functions reach a registry from a client or entity and pass pause requests on
 * to its bridge, tolerating a null at either step.
 */
#include "base/bridge_registry.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/module_state.h"
#include "road/map/map_file.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/ui.h"

namespace {

// The engine's windows.
const registry_ui_calls_t engine_ui_calls = {
    [](const char* group, const char* name, uint32_t flags, const char* script, int add) {
      return ui_winsert(group, name, flags, script, add != 0);
    },
    [](c_item_t* window) { ui_wremove(window); },
    [](c_item_t* window, int mode) { ui_wshow(window, static_cast<uint32_t>(mode)); },
    [](c_item_t* window) { ui_whide(window); },
    [](c_item_t* window) { ui_wfocus(window); },
    [](int mode) { ui_pshow(mode); },
    [](c_item_t* window) {
      // An item that yields no UI window counts as not visible, and its names below read as null.
      const ui_window_t* w = ui_window_of(window);
      return w && w->is_visible();
    },
    [](c_item_t* window) -> const char* {
      const ui_window_t* w = ui_window_of(window);
      return w ? w->get_group() : nullptr;
    },
    [](c_item_t* window) -> const char* {
      const ui_window_t* w = ui_window_of(window);
      return w ? w->get_wname() : nullptr;
    },
};

// Shared by all registries, so a swap also affects windows inserted through the earlier table.
const registry_ui_calls_t* ui_calls = &engine_ui_calls;

// A null want matches anything; a null have matches nothing else. Case is ignored.
bool names_match(const char* want, const char* have) { return !want || (have && strcasecmp(want, have) == 0); }

}  // namespace

bridge_registry_t* bridge_registry(const game_client* client) {
  game_bridge_t* b = client ? client->get_bridge() : nullptr;
  return b ? b->registry : nullptr;
}

bridge_registry_t* get_bridge_registry() { return bridge_registry(current_client); }

bridge_registry_t* registry_of(const entity_t* entity) {
  game_bridge_t* b = bridge_of(entity);
  return b ? b->registry : nullptr;
}

void registry_set_paused(bridge_registry_t* registry, bool pause, bool hide_world) {
  if (registry && registry->bridge) registry->bridge->set_paused(pause, hide_world);
}

void registry_allow_pause(bridge_registry_t* registry, bool allow) {
  if (registry && registry->bridge) registry->bridge->game_menu_enabled = allow;
}

bool registry_pause_allowed(const bridge_registry_t* registry) {
  return registry && registry->bridge && registry->bridge->game_menu_enabled;
}

int registry_pause_count(const bridge_registry_t* registry) {
  return registry && registry->bridge ? registry->bridge->pause_count : 0;
}

// Null restores the engine's table. The pointer itself is kept, so a table passed in must outlive
// its use.
void set_registry_ui_calls(const registry_ui_calls_t* calls) { ui_calls = calls ? calls : &engine_ui_calls; }
const registry_ui_calls_t* registry_ui_calls() { return ui_calls; }

// Holds a lock on the bridge for the registry's whole life; the destructor releases it.
bridge_registry_t::bridge_registry_t(game_bridge_t* owner, int world_mode) : mode(world_mode), bridge(owner) {
  if (bridge) bridge->lock();
  load_car_colors();
  truck_icons_dirty = false;
  register_draw_switches();
}

bridge_registry_t::~bridge_registry_t() {
  if (bridge) bridge->unlock();
  if (colors) vxapi::mem_sys_free(colors);
  colors = nullptr;
  color_count = 0;
  for (c_item_t** slot : {&avatar, &environment, &editor_hud, &economy, &base_ctrl, &traffic, &police}) {
    if (*slot) vxapi::ci_dec_refs(*slot);
    *slot = nullptr;
  }
  // Every window leaves the UI before any reference goes: a window's hide
  // handler (the notebook's) may still hide another of ours, such as its page.
  std::vector<c_item_t*> owned;
  // Works from a copy because the member lists are emptied first: a handler that calls back into
  // the registry during removal finds no windows there, and none can be released twice.
  for (c_item_t* w : windows) owned.push_back(w);
  windows.remove_all();
  hidden_windows.remove_all();
  for (c_item_t* w : owned) ui_calls->wremove(w);
  for (c_item_t* w : owned) vxapi::ci_dec_refs(w);
}

// Two holds are taken on the file, the precache reference and the acquire, and both are given back
// on the way out. The pool is read only between acquire and release, so the colours are copied
// into memory of our own, which the destructor frees.
void bridge_registry_t::load_car_colors() {
  c_item_t* file = vxapi::mm_precache("/defs/car_colors.def");
  auto* pool = file ? static_cast<def_pool_t*>(citem_acquire(file)) : nullptr;
  if (!pool) {
    vxapi::error("failed to read car color data.");
    if (file) vxapi::ci_dec_refs(file);
    return;
  }
  if (const def_obj_t* obj = pool->find("colors")) {
    int count = obj->get_int("color_count");
    if (count < 0 || count > MAX_CAR_COLORS) {
      const int clamped = count < 0 ? 0 : MAX_CAR_COLORS;
      vxapi::error("<game_bridge_t> /defs/car_colors.def: color_count %d out of range, %d used", count, clamped);
      count = clamped;
    }
    if (count > 0) colors = static_cast<uint32_t*>(vxapi::mem_sys_alloc(static_cast<size_t>(count) * 4));
    if (colors) {
      color_count = count;
      // Zeroed first, so a colour whose key is absent from the file stays 0.
      std::memset(colors, 0, static_cast<size_t>(count) * 4);
      for (int i = 0; i < count; ++i) {
        char key[16];
        v_snprintf0(key, sizeof key, "color%d", i);
        if (const char* v = obj->get_value(key)) colors[i] = static_cast<uint32_t>(v_atoi(v));
      }
    } else if (count > 0) {
      vxapi::error("failed to read car color data.");
    }
  }
  citem_release(file);
  vxapi::ci_dec_refs(file);
}

// The first item wins: a second registration, even of the same item, is refused with an error and
// takes no reference. A null item fails silently. The slot stays filled until the destructor.
bool bridge_registry_t::register_slot(c_item_t*& slot, c_item_t* item, const char* what) {
  if (!item) return false;
  if (slot) {
    vxapi::error("<game_bridge_t> %s already registered", what);
    return false;
  }
  slot = item;
  vxapi::ci_inc_refs(item);
  return true;
}

bool bridge_registry_t::register_environment(c_item_t* item) { return register_slot(environment, item, "environment"); }
bool bridge_registry_t::register_editor_hud(c_item_t* item) { return register_slot(editor_hud, item, "editor hud"); }
bool bridge_registry_t::register_economy(c_item_t* item) { return register_slot(economy, item, "economy controller"); }
bool bridge_registry_t::register_base_ctrl(c_item_t* item) { return register_slot(base_ctrl, item, "base controller"); }
bool bridge_registry_t::register_traffic(c_item_t* item) { return register_slot(traffic, item, "traffic"); }
bool bridge_registry_t::register_police(c_item_t* item) { return register_slot(police, item, "police"); }

void bridge_registry_t::set_avatar(c_item_t* item) {
  // The new reference first: replacing an avatar by itself must not free it.
  if (item) vxapi::ci_inc_refs(item);
  if (avatar) vxapi::ci_dec_refs(avatar);
  avatar = item;
}

// An empty or null name clears the path and succeeds. Otherwise the path is built in a local
// buffer, so a name that fails leaves the current map path as it was.
bool bridge_registry_t::set_map(const char* name) {
  if (!name || !name[0]) {
    map_path_[0] = 0;
    return true;
  }
  char path[sizeof map_path_];
  if (!map_path_from_name(name, path, sizeof path)) {
    vxapi::error("<game_bridge_t> map name '%s' cannot make a map path", name);
    return false;
  }
  std::memcpy(map_path_, path, sizeof path);
  return true;
}

void bridge_registry_t::set_background_color(uint32_t word) {
  background_color.word = word;
  // The lowest byte goes to rgba[0]: 0x000000FF gives 1, 0, 0, 0.
  for (int i = 0; i < 4; ++i) background_color.rgba[i] = static_cast<float>((word >> (8 * i)) & 0xFF) / 255.0f;
}

// The registry's reference keeps the window alive until remove_window or the destructor. The
// caller gets a plain pointer with no reference added for it.
c_item_t* bridge_registry_t::insert_window(const char* group, const char* name, uint32_t flags, const char* script) {
  c_item_t* w = ui_calls->winsert(group, name, flags, script, 1);
  if (!w) return nullptr;
  vxapi::ci_inc_refs(w);
  windows.append(w);
  return w;
}

void bridge_registry_t::remove_window(c_item_t* item) {
  auto p = item ? windows.find_ptr(item) : nullptr;
  if (!p) {
    vxapi::error("<game_bridge_t> removing window not inserted using bridge");
    return;
  }
  // Off both lists before the UI call, so that show_windows cannot reach a window that is gone;
  // hidden_windows holds no references. Ours goes last, as wremove still needs the item.
  windows.remove_pos(p);
  hidden_windows.remove_ptr(item);
  ui_calls->wremove(item);
  vxapi::ci_dec_refs(item);
}

// A null group or name matches any, and the first match in list order is returned without an added
// reference. Windows that cannot be acquired are passed over.
c_item_t* bridge_registry_t::find_window(const char* group, const char* name) {
  for (auto p = windows.first(); p; p = windows.next(p)) {
    c_item_t* w = *p;
    if (!citem_acquire(w)) continue;
    const bool match = names_match(group, ui_calls->group_name(w)) && names_match(name, ui_calls->window_name(w));
    citem_release(w);
    if (match) return w;
  }
  return nullptr;
}

// Records just the windows that were visible, so show_windows does not bring up one that was
// already hidden. Pair the calls: a second hide starts the list afresh, and windows still hidden
// from the first are not on it.
void bridge_registry_t::hide_windows(const c_item_t* keep) {
  hidden_windows.remove_all();
  for (auto p = windows.first(); p; p = windows.next(p)) {
    c_item_t* w = *p;
    if (w == keep || !citem_acquire(w)) continue;
    const bool visible = ui_calls->is_visible(w);
    citem_release(w);
    if (!visible) continue;
    hidden_windows.append(w);
    ui_calls->whide(w);
  }
}

void bridge_registry_t::show_windows() {
  for (auto p = hidden_windows.first(); p; p = hidden_windows.next(p)) ui_calls->wshow(*p, 0);
  // Emptied so that a repeated call shows nothing.
  hidden_windows.remove_all();
}
