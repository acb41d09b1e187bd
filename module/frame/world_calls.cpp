/*
 * Lets code that holds just an entity act on the game bridge behind it. bridge_of finds the
 * bridge, and a null answer turns a command into nothing and a query into null or false, so
 * callers need no check of their own. The world_proc functions start from the world itself and
 * cast it to id_entity_proc instead. The mirror pass, render context and debug line calls take no
 * entity and go to state shared by the whole module.
 */
#include "base/world_calls.h"

#include "base/model_draw.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/module_state.h"
#include "frame/render_frame.h"

void world_set_sun_light(const entity_t* e, r_light_t* light) {
  if (game_bridge_t* b = bridge_of(e)) b->set_sun_light(light);
}

void world_set_vehicle_light(const entity_t* e, r_light_t* light) {
  if (game_bridge_t* b = bridge_of(e)) b->set_vehicle_light(light);
}

void world_reset_vehicle_light(const entity_t* e) {
  if (game_bridge_t* b = bridge_of(e)) b->reset_vehicle_light();
}

void world_enable_game_menu(const entity_t* e) {
  if (game_bridge_t* b = bridge_of(e)) b->game_menu_enabled = true;
}

int world_mirror_pass() { return mirror_pass; }

// Null while no client is current, so the result needs a check before drawing.
r_context_t* world_render_context() { return current_client ? current_client->get_fbuffer() : nullptr; }

void world_reset_sun_light(const entity_t* e) {
  if (game_bridge_t* b = bridge_of(e)) b->reset_sun_light();
}

void world_set_fog(const entity_t* e, fog_params_t* fog) {
  if (game_bridge_t* b = bridge_of(e)) b->set_fog(fog);
}

void world_reset_fog(const entity_t* e) {
  if (game_bridge_t* b = bridge_of(e)) b->reset_fog();
}

void world_set_reflection_entity(const entity_t* e, c_item_t* item) {
  if (game_bridge_t* b = bridge_of(e)) b->set_reflection_entity(item);
}

void world_reset_reflection_entity(const entity_t* e, c_item_t* item) {
  if (game_bridge_t* b = bridge_of(e)) b->reset_reflection_entity(item);
}

void world_refresh_cube(const entity_t* e, int kind) {
  game_bridge_t* b = bridge_of(e);
  if (!b) return;
  // Marks the cube as out of date and returns without drawing; a kind other than 1 or 2 changes
  // nothing.
  if (kind == 1) b->cube_dirty_world = true;
  if (kind == 2) b->cube_dirty_water = true;
}

eblock_t* world_spawn_entity(const entity_t* e, const char* script) {
  game_bridge_t* b = bridge_of(e);
  return b && script ? b->spawn_entity(script) : nullptr;
}

void world_add_flare(const entity_t* e, c_item_t* material, const float* model, const float* point,
                     const float* size, uint32_t colour) {
  if (game_bridge_t* b = bridge_of(e)) b->flares.add_flare(material, model, point, 0, size, colour);
}

void world_add_faded_flare(const entity_t* e, c_item_t* material, const float* model, const float* point,
                           const float* eye, const float* size, uint32_t unit_colour, const float* direction) {
  if (game_bridge_t* b = bridge_of(e)) b->flares.add_faded_flare(material, model, point, eye, size, unit_colour, direction);
}

void world_debug_line(const float* from, const float* to, uint32_t colour) { debug_line_add(from, to, colour); }

void world_draw_model(const entity_t* e, c_item_t* model, const float* matrix, uint32_t colour, uint32_t flags) {
  if (game_bridge_t* b = bridge_of(e)) draw_zsm_model(b, model, matrix, colour, flags);
}

void world_queue_proto(const entity_t* e, r_proto_t* proto) {
  if (game_bridge_t* b = bridge_of(e)) b->queue_insert(proto);
}

bool world_proto_sink(const entity_t* e, void (**insert)(void*, r_proto_t*), void** target) {
  // Both outputs are written even when no bridge is found, so the caller never keeps stale
  // pointers. The target is the bridge itself, so the pair must not be used after the bridge is
  // gone.
  game_bridge_t* b = bridge_of(e);
  *insert = b ? &game_bridge_t::insert_proto : nullptr;
  *target = b;
  return b != nullptr;
}

bool world_spawn_police(const entity_t* e, const char* script) {
  game_bridge_t* b = bridge_of(e);
  return b && script && b->spawn_police(script);
}

physproc_t* world_physics(const entity_t* e) {
  game_bridge_t* b = bridge_of(e);
  // The address of a member of the bridge: the caller does not own it and must not keep it longer
  // than the bridge.
  return b ? &b->physics : nullptr;
}

void* world_frame_alloc(const entity_t* e, size_t bytes) {
  game_bridge_t* b = bridge_of(e);
  // The block comes from the cache that current_world_frame_rendered empties as a whole, so it
  // must not be kept past the frame or freed singly.
  return b ? b->frame_cache.alloc(bytes) : nullptr;
}

uint32_t world_proc_serial(const entity_proc_t* world) {
  // A null world and a world of another class both fail the cast and answer 0.
  const auto* w = dynamic_cast<const id_entity_proc*>(world);
  return w ? w->bridge_serial : 0;
}

eblock_t* world_proc_spawn(entity_proc_t* world, const char* script) {
  auto* w = dynamic_cast<id_entity_proc*>(world);
  return w && script ? w->spawn_entity(script) : nullptr;
}

physproc_t* world_proc_physics(entity_proc_t* world) {
  auto* w = dynamic_cast<id_entity_proc*>(world);
  return w ? &w->physics : nullptr;
}
