/*
 * Runs one world as an entity process. A spawn call makes the registry if there is none, names the
 * bridge, sets the map and starts a script's entity block; avatar, police and windows then go
 * through that registry. Explicit pauses and the in-game menu share pause_count, which puts the
 * process to sleep at the first pause and wakes it at the last resume. Lights and fog handed over
 * by the environment hold locks on the process, and queued protos are marked with the bridge as
 * their owner.
 */
#include "frame/game_bridge.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "road/map/map_file.h"
#include "vx/codes.h"
#include "vx/text.h"
#include "windows/truck_icons.h"

fog_params_t default_fog;
uint32_t bridge_serial = 0;

namespace {

enum : int { BRIDGE_ORDER = -500 };
enum : uint32_t { BACKGROUND_FLAGS = 16 };
enum : int { TAG_WORLD = 10, TAG_MENU = 20 };

}  // namespace

game_bridge_t::game_bridge_t() : net_client_proc(BRIDGE_ORDER) {
  // Named for its world once one spawns; until then the log shows the class.
  set_name("game_bridge_t");
  // The right side is the module's counter, the left side the base class's member of the same
  // name: the first bridge takes 0, the second 1.
  id_entity_proc::bridge_serial = ::bridge_serial++;
  // Without memory the bridge is still built and default_light stays null, which the destructor
  // allows for.
  if (void* mem = vxapi::mem_sys_alloc(sizeof(r_light_t))) {
    default_light = new (mem) r_light_t();
    default_light->flags = 0;
    for (float& c : default_light->ambient) c = 0.99f;
    default_light->diffuse[0] = default_light->diffuse[1] = default_light->diffuse[2] = 0.0f;
    default_light->diffuse[3] = 1.0f;
  }
  std::memset(&default_fog, 0, sizeof default_fog);
  default_fog.mode = 2;
}

game_bridge_t::~game_bridge_t() {
  // A world ended without close_world still lets go of its singletons.
  if (registry) {
    // The registry was built by placement new in engine memory, so its destructor is called by
    // hand and the memory goes back to the same allocator; a plain delete would use the wrong one.
    registry->~bridge_registry_t();
    vxapi::mem_sys_free(registry);
    registry = nullptr;
  }
  // The blocks end while the process is still a bridge: their destroy codes
  // hand back lights, fog and the reflection entity.
  destroy_all_eblocks();
  release_truck_icon_background();
  // Gives back the reference from set_reflection_entity when no block reset it while ending.
  if (reflection_entity) vxapi::ci_dec_refs(reflection_entity);
  reflection_entity = nullptr;
  if (default_light) {
    default_light->~r_light_t();
    vxapi::mem_sys_free(default_light);
  }
  default_light = nullptr;
}

// Takes the bridge as an untyped pointer because the flare set calls plain functions, not methods.
void* game_bridge_t::frame_alloc(void* bridge, size_t bytes) {
  return static_cast<game_bridge_t*>(bridge)->frame_cache.alloc(bytes);
}

void game_bridge_t::insert_proto(void* bridge, r_proto_t* proto) {
  static_cast<game_bridge_t*>(bridge)->queue_insert(proto);
}

bool game_bridge_t::make_registry(int mode, const char* failure) {
  // A registry already made is kept with the mode it was first given; the mode passed now is
  // ignored.
  if (registry) return true;
  void* mem = vxapi::mem_sys_alloc(sizeof(bridge_registry_t));
  if (!mem) {
    // Nothing below works without the registry: stop here.
    client_error(this, "%s", failure);
    return false;
  }
  registry = new (mem) bridge_registry_t(this, mode);
  return true;
}

eblock_t* game_bridge_t::spawn_block(const char* script) {
  eblock_t* block = spawn_entity(script);
  if (!block) return nullptr;
  // A block that fails to initialize is destroyed below, so the caller gets either a working block
  // or null.
  if (init_eblock(block)) return block;
  destroy_eblock(block);
  return nullptr;
}

bool game_bridge_t::spawn_world(const char* script) {
  eblock_t* block = spawn_entity(script);
  return block && init_eblock(block);
}

bool game_bridge_t::spawn_game_bridge(const char* map, int mode) {
  vfs_file_t* file = nullptr;
  char path[64];
  // The file is opened just to prove that the map exists and is closed again unread; the registry
  // is given the map's name, not this handle.
  if (map_path_from_name(map, path, sizeof path)) file = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!file) {
    client_error(this, "map name : %s is not valid!", map ? map : "");
    return false;
  }
  vxapi::vfs_close(file);
  if (make_registry(mode, "can't allocate bridge")) {
    set_name(map);
    // The script starts after the registry has accepted the map; if either step fails, control
    // falls through to the error below.
    if (registry->set_map(map) && spawn_world("/scripts/game/game.esc")) return true;
  }
  client_error(this, "map %s cannot be spawned", map);
  return false;
}

bool game_bridge_t::spawn_editor_bridge(const char* map) {
  // Null becomes an empty string here because the name also goes into the error text.
  const char* name = map ? map : "";
  if (make_registry(WORLD_EDITOR, "error allocating bridge")) {
    set_name("editor");
    if (registry->set_map(name) && spawn_world("/scripts/editor/edit.esc")) return true;
  }
  client_error(this, "map %s cannot be spawned", name);
  return false;
}

bool game_bridge_t::show_menu_background() {
  if (!make_registry(WORLD_MENU, "can't allocate bridge")) return false;
  set_name("menu");
  c_item_t* w = registry->find_window("menu_bgr", "background");
  // Inserted just when the search found nothing, so a second call reuses the window. A window that
  // cannot be made is skipped, and the call still reports success.
  if (!w) w = registry->insert_window("menu_bgr", "background", BACKGROUND_FLAGS, "/ui/mbackground.esc");
  if (w) {
    const registry_ui_calls_t* ui = registry_ui_calls();
    ui->wshow(w, 0);
    ui->wfocus(w);
  }
  return true;
}

bool game_bridge_t::spawn_avatar(const char* script) {
  // Without a registry there is nowhere to record the avatar, so no block is spawned and the call
  // fails as it does for a bad script.
  eblock_t* block = registry ? spawn_block(script) : nullptr;
  if (!block) {
    client_error(this, "avatar %s cannot be spawned", script);
    return false;
  }
  registry->set_avatar(block->item());
  return true;
}

bool game_bridge_t::spawn_police(const char* script) {
  eblock_t* block = registry ? spawn_block(script) : nullptr;
  if (!block) {
    client_error(this, "police %s cannot be spawned", script);
    return false;
  }
  if (registry->register_police(block->item())) return true;
  // A second police would run unreachable through the registry.
  destroy_eblock(block);
  return false;
}

bool game_bridge_t::set_avatar(c_item_t* item) {
  if (!item || !registry) return false;
  registry->set_avatar(item);
  return true;
}

void game_bridge_t::resume() {
  // An extra resume is logged and changes nothing, so the count cannot drop below zero here. With
  // two pauses open, the first resume takes 2 to 1 and the process sleeps on; the second reaches 0
  // and wakes it.
  if (pause_count == 0) {
    client_error(this, "Somebody is trying to unpause non paused game!");
    return;
  }
  if (--pause_count == 0) vxapi::process_wakeup(this);
}

void game_bridge_t::set_paused(bool pause, bool hide_world) {
  if (pause) {
    if (pause_count++ == 0) vxapi::process_sleep(this);
  } else {
    resume();
  }
  // Unlike the count this does not nest: the latest call decides.
  draw_world = !hide_world;
}

bool game_bridge_t::toggle_pause() {
  if (game_menu_enabled) {
    // This flag is separate from pause_count, so the toggle adds one level when it pauses and
    // takes back that same level when it resumes, whatever other pauses are open.
    paused = !paused;
    set_paused(paused, false);
  }
  return paused;
}

bool game_bridge_t::toggle_game_menu() {
  const registry_ui_calls_t* ui = registry_ui_calls();
  if (!registry || !ui) return true;
  c_item_t* bg = registry->find_window("menu_bgr", "background");
  if (!bg) bg = registry->insert_window("menu_bgr", "background", BACKGROUND_FLAGS, "/ui/mgbackground.esc");
  if (!bg || !citem_acquire(bg)) return true;
  // The window's visibility is the state of the toggle: hidden means open the menu, shown means
  // close it. The item is held just while this is read.
  const bool visible = ui->is_visible(bg);
  citem_release(bg);
  if (!visible) {
    registry->hide_windows();
    // The world stays drawn, frozen behind the menu: the bridge sleeps, so
    // nothing moves, and the player sees where the game stands.
    if (pause_count++ == 0) vxapi::process_sleep(this);
    ui->wshow(bg, 0);
    ui->pshow(0);
    vxapi::snd_disable_tag(TAG_WORLD);
    vxapi::snd_set_current_tag(TAG_MENU);
    vxapi::_snd_enable_tag(TAG_MENU, 0);
  } else {
    registry->show_windows();
    ui->whide(bg);
    if (c_item_t* menu = registry->find_window("menu", "game")) ui->whide(menu);
    ui->pshow(-1);
    vxapi::snd_disable_tag(TAG_MENU);
    vxapi::snd_set_current_tag(TAG_WORLD);
    vxapi::_snd_enable_tag(TAG_WORLD, 0);
    // Gives back the one level taken on opening; if another pause is still open, the process stays
    // asleep.
    resume();
    draw_world = true;
  }
  return true;
}

void game_bridge_t::set_sun_light(r_light_t* light) {
  sun_light = light;
  // Sets and resets must come in pairs: a second set without a reset between them takes a second
  // lock, while one reset gives back one. The vehicle light and the fog follow the same rule.
  lock();
}

void game_bridge_t::reset_sun_light() {
  sun_light = nullptr;
  unlock();
}

void game_bridge_t::set_vehicle_light(r_light_t* light) {
  vehicle_light = light;
  lock();
}

void game_bridge_t::reset_vehicle_light() {
  vehicle_light = nullptr;
  unlock();
}

void game_bridge_t::set_fog(fog_params_t* record) {
  fog = record;
  lock();
}

void game_bridge_t::reset_fog() {
  fog = nullptr;
  unlock();
}

void game_bridge_t::set_reflection_entity(c_item_t* item) {
  if (!item) return;
  vxapi::ci_inc_refs(item);
  // The item that was here before is not released, because its own reset call gives its reference
  // back.
  reflection_entity = item;
}

void game_bridge_t::reset_reflection_entity(c_item_t* item) {
  if (!item) return;
  // Only the entity drawn now gives up the place; an earlier one that
  // leaves later must not clear the later one's.
  if (reflection_entity == item) reflection_entity = nullptr;
  // Happens whether or not the item still holds the place: after A is set and then B, resetting A
  // leaves B drawn and drops A's reference.
  vxapi::ci_dec_refs(item);
}

void game_bridge_t::queue_insert(r_proto_t* proto) {
  if (!proto || !queues) return;
  r_queue_t* q = gfx_queue_peek(queues, proto);
  if (!q) return;
  gfx_queue_insert(q, proto);
  // Set after the insert, so a proto dropped above keeps the owner it had.
  proto->owner = this;
}

void game_bridge_t::close_world() {
  if (registry) {
    registry->~bridge_registry_t();
    vxapi::mem_sys_free(registry);
    // Cleared so that the destructor, which frees a remaining registry in the same way, does not
    // free this one again.
    registry = nullptr;
  }
  shutdown();
}

game_bridge_t* bridge_of(const entity_t* entity) {
  entity_proc_t* proc = entity ? entity->get_process() : nullptr;
  if (!proc) return nullptr;
  // Every queued proto asks: the exact type is a pointer compare where the
  // cast's walk through the class tree was a good part of the insert.
  if (typeid(*proc) == typeid(game_bridge_t)) return static_cast<game_bridge_t*>(proc);
  // Still finds classes derived from game_bridge_t, and gives null for a process of another kind.
  return dynamic_cast<game_bridge_t*>(proc);
}

void world_queue_insert(const entity_t* entity, r_proto_t* proto) {
  // A proto whose entity is null or lives outside a bridge is dropped without a message.
  if (game_bridge_t* b = bridge_of(entity)) b->queue_insert(proto);
}
