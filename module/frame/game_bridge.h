// The entity process of one running world (a game, a preview of the edited
// map, the editor, or the main menu's background scene): its registry, the
// nesting pause, the in-game menu toggle, the light and fog records the
// environment hands over, the entity that draws the sky and the per-frame
// scratch cache.
#pragma once

#include <cstdint>

#include "frame/net_client_proc.h"
#include "render/flares.h"
#include "render/render_queues.h"
#include "windows/truck_icons.h"
#include "vx/mem.h"
#include "vx/render.h"

class bridge_registry_t;

// Where a pass has no fog record of its own; every bridge resets it.
extern fog_params_t default_fog;
// Counts the bridges made since the module loaded; each takes the next value.
extern uint32_t bridge_serial;

class game_bridge_t : public net_client_proc, public icon_frame_t {
 public:
  game_bridge_t();
  ~game_bridge_t() override;

  // The network layer stays silent in a bridge.
  void send(const net_message_t* message) override { (void)message; }
  void handle_message(int code, net_reader_t* reader, uint32_t sender1, uint32_t sender2) override {
    (void)code, (void)reader, (void)sender1, (void)sender2;
  }
  void receive_frame() override {}

  // A proto whose material's queue the table does not know is dropped.
  void queue_insert(r_proto_t* proto) override;
  void set_reflection_entity(c_item_t* item) override;
  // icon_frame_t: the notebook's truck pictures render through the bridge.
  bridge_registry_t* icon_registry() override { return registry; }
  void* icon_frame_alloc(size_t size) override { return frame_cache.alloc(size); }
  void icon_frame_free() override { frame_cache.free_all(); }
  void icon_flush_flares() override { flares.flush_flares(nullptr); }
  const fog_params_t* icon_fog() override { return &default_fog; }
  void reset_reflection_entity(c_item_t* item) override;

  // A world on a map: mode 2 (game) or 4 (preview), from the game script.
  bool spawn_game_bridge(const char* map, int mode);
  // The editor on a map ("" for a new one).
  bool spawn_editor_bridge(const char* map);
  // The main menu's background world and window.
  bool show_menu_background();
  // The player's truck (or another avatar) from its script.
  bool spawn_avatar(const char* script);
  // False when the police cannot be spawned or the world already has one
  // (the extra block is ended again).
  bool spawn_police(const char* script);
  bool set_avatar(c_item_t* item);

  // Pauses nest; hide_world stops the world's rendering either way.
  void set_paused(bool pause, bool hide_world);
  // While paused the engine leaves the frame time where it stopped; the
  // draws that still count time (the ticket scene) read this frame's dt.
  void pass_paused_frame_time(float dt) {
    if (pause_count > 0 && dt > 0.0f) timer.delta = dt;
  }
  // Only while the in-game menu is enabled; returns the state.
  bool toggle_pause();
  // Opens the in-game menu, or closes it when it is open.
  bool toggle_game_menu();

  // Each set holds one lock on the bridge until its reset.
  void set_sun_light(r_light_t* light);
  void reset_sun_light();
  void set_vehicle_light(r_light_t* light);
  void reset_vehicle_light();
  void set_fog(fog_params_t* record);
  void reset_fog();

  // Ends the world: the registry first (it releases the singletons and its
  // windows while the entities still exist), then the process.
  void close_world();

  data_cache_t frame_cache{0x20000};
  bridge_registry_t* registry = nullptr;
  // The frame's flares, in batches drawn from the frame cache and queued
  // through queue_insert.
  flare_set_t flares{this, &game_bridge_t::frame_alloc, &game_bridge_t::insert_proto};
  // The table protos are queued in.
  queue_table_t* queues = render_queue_table;
  r_light_t* default_light = nullptr;
  r_light_t* sun_light = nullptr;
  r_light_t* vehicle_light = nullptr;
  fog_params_t* fog = nullptr;
  bool cube_dirty_world = true;
  bool cube_dirty_water = true;
  int32_t pause_count = 0;
  bool draw_world = true;
  bool game_menu_enabled = false;
  bool paused = false;
  c_item_t* reflection_entity = nullptr;

  // queue_insert as a plain function of its bridge, for the proto sinks.
  static void insert_proto(void* bridge, r_proto_t* proto);

 private:
  static void* frame_alloc(void* bridge, size_t bytes);
  bool make_registry(int mode, const char* failure);
  bool spawn_world(const char* script);
  eblock_t* spawn_block(const char* script);
  void resume();
};

// The bridge whose world holds the entity, or null.
game_bridge_t* bridge_of(const entity_t* entity);
