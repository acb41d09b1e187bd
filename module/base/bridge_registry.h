// The registry of one running world: its singletons (each registers itself
// in its own init; the first registration wins), its mode and map path, the
// car colours, the background colour and the windows inserted through it.
// Every subsystem reaches the world's singletons through it; the bodies are
// the frame's (frame/bridge_registry.cpp).
#pragma once

#include <cstdint>

#include "vx/containers.h"

struct c_item_t;
struct r_proto_t;
class game_bridge_t;
class game_client;
class bridge_registry_t;
class entity_t;

// The registry of the current client's world, or null while no world runs.
bridge_registry_t* get_bridge_registry();
// The same for a given client.
bridge_registry_t* bridge_registry(const game_client* client);
// The registry of the world whose process runs entity; null outside a world.
bridge_registry_t* registry_of(const entity_t* entity);
// Hands a proto to the render queues of the world whose process runs entity
// (the queue takes its own reference); nothing outside a world.
void world_queue_insert(const entity_t* entity, r_proto_t* proto);

// The pause of the registry's world: nested pauses, the first puts the
// world's process to sleep and the last resume wakes it; hide_world stops
// its drawing. Nothing without a bridge.
void registry_set_paused(bridge_registry_t* registry, bool pause, bool hide_world);
// Whether the console command "pause" may act in the registry's world.
void registry_allow_pause(bridge_registry_t* registry, bool allow);
bool registry_pause_allowed(const bridge_registry_t* registry);
// The world's nesting count of pauses; 0 without a bridge.
int registry_pause_count(const bridge_registry_t* registry);

// The window calls the registry and the world make: the engine's by default;
// tests install their own.
struct registry_ui_calls_t {
  c_item_t* (*winsert)(const char* group, const char* name, uint32_t flags, const char* script, int add);
  void (*wremove)(c_item_t* window);
  void (*wshow)(c_item_t* window, int mode);
  void (*whide)(c_item_t* window);
  void (*wfocus)(c_item_t* window);
  void (*pshow)(int mode);
  // Of a pinned window: whether its view is visible, its group and its name.
  bool (*is_visible)(c_item_t* window);
  const char* (*group_name)(c_item_t* window);
  const char* (*window_name)(c_item_t* window);
};

// Null puts the engine's calls back.
void set_registry_ui_calls(const registry_ui_calls_t* calls);
// Never null.
const registry_ui_calls_t* registry_ui_calls();

enum world_mode_t : int { WORLD_MENU = 1, WORLD_GAME = 2, WORLD_EDITOR = 3, WORLD_PREVIEW = 4 };

// Car colours read from the file at most; larger counts are clamped.
inline constexpr int MAX_CAR_COLORS = 1024;

struct bg_color_t {
  uint32_t word;
  float rgba[4];  // the word's bytes from the lowest up, scaled by 1/255
};

class bridge_registry_t {
 public:
  bridge_registry_t(game_bridge_t* bridge, int mode);
  ~bridge_registry_t();
  bridge_registry_t(const bridge_registry_t&) = delete;
  bridge_registry_t& operator=(const bridge_registry_t&) = delete;

  // Replaces the avatar: the old one's reference goes, the new one gets one.
  void set_avatar(c_item_t* item);
  // First registration wins: false (logged to the error channel) when the
  // slot is taken; the slot holds one reference of item.
  bool register_environment(c_item_t* item);
  bool register_editor_hud(c_item_t* item);
  bool register_economy(c_item_t* item);
  bool register_base_ctrl(c_item_t* item);
  bool register_traffic(c_item_t* item);
  bool register_police(c_item_t* item);

  // "" empties the path. A name that cannot make a valid path is refused
  // (logged, path unchanged) rather than cut to another map's name.
  bool set_map(const char* name);
  const char* map_path() const { return map_path_; }

  void set_background_color(uint32_t word);
  const bg_color_t& get_background_color() const { return background_color; }

  // A window from its script, held by the registry until removed.
  c_item_t* insert_window(const char* group, const char* name, uint32_t flags, const char* script);
  // Only windows inserted through the registry; others are logged and left.
  void remove_window(c_item_t* item);
  // The first inserted window matching both names (case-insensitive; null
  // matches any).
  c_item_t* find_window(const char* group, const char* name);
  // Hides the visible windows but keep, remembering them for show_windows.
  void hide_windows(const c_item_t* keep = nullptr);
  void show_windows();

  int color_count = 0;
  uint32_t* colors = nullptr;
  bool truck_icons_dirty = false;
  c_item_t* avatar = nullptr;
  c_item_t* environment = nullptr;
  c_item_t* editor_hud = nullptr;
  c_item_t* economy = nullptr;
  c_item_t* base_ctrl = nullptr;
  c_item_t* traffic = nullptr;
  c_item_t* police = nullptr;
  int mode;
  bg_color_t background_color = {};
  game_bridge_t* bridge;
  vptrlist_t<c_item_t> windows;
  vptrlist_t<c_item_t> hidden_windows;

 private:
  bool register_slot(c_item_t*& slot, c_item_t* item, const char* what);
  void load_car_colors();
  char map_path_[64] = {};
};
