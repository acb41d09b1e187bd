// What an entity asks of the world (the game bridge) it runs in: the sun
// light and fog records it hands over, the entity that draws the sky into
// the cubes, cube refreshes, entities spawned from scripts, flares and model
// draws. Each call finds the entity's bridge and does nothing outside a
// world. The bodies are the frame's (frame/world_calls.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/light_values.h"
#include "vx/math.h"

struct c_item_t;
struct fog_params_t;
struct r_light_t;
struct r_proto_t;
struct r_context_t;
class physproc_t;
class eblock_t;
class entity_t;
class entity_proc_t;

// An avatar that moves: the listener takes its velocity.
class velocity_source_t {
 public:
  virtual ~velocity_source_t() = default;
  virtual orvex::vec_t get_velocity() const = 0;
};

// mirror_pass (what draws around the camera skips a mirror) is in light_values.h.

// What the passes ask of the entity that draws the sky (the environment).
// kind 0 is the main view, 1 the world cube and 2 the water cube.
class sky_drawer_t {
 public:
  virtual ~sky_drawer_t() = default;
  virtual void draw_skybox(int kind) = 0;
  virtual void draw_sun(int kind) = 0;
};

// The record stays the caller's; the world uses it as light 0 (the sun)
// until the reset. Each set is paired with one reset.
void world_set_sun_light(const entity_t* e, r_light_t* light);
void world_reset_sun_light(const entity_t* e);
// The same for the fog the world's passes apply.
void world_set_fog(const entity_t* e, fog_params_t* fog);
void world_reset_fog(const entity_t* e);
// The entity (a sky_drawer_t) that draws the sky into the cubes, held with
// a reference until its reset.
void world_set_reflection_entity(const entity_t* e, c_item_t* item);
void world_reset_reflection_entity(const entity_t* e, c_item_t* item);
// Asks for the world cube (kind 1) or the water cube (kind 2) to be drawn again.
void world_refresh_cube(const entity_t* e, int kind);
// A block cloned from an entity script in the entity's world, not yet
// initialised (the caller runs its process's init_eblock); null when the
// script cannot be read or cloned.
eblock_t* world_spawn_entity(const entity_t* e, const char* script);
// A camera-facing sprite at a model-space point; size is half-width, half-height.
void world_add_flare(const entity_t* e, c_item_t* material, const float* model, const float* point,
                     const float* size, uint32_t colour);
// A light flare at a model-space point, faded between 15000 and 25000 from
// the eye and, with a direction, shown only while it faces the eye.
void world_add_faded_flare(const entity_t* e, c_item_t* material, const float* model, const float* point,
                           const float* eye, const float* size, uint32_t unit_colour, const float* direction);
// One segment of the frame's debug lines (world space).
void world_debug_line(const float* from, const float* to, uint32_t colour);
// Every visible part of a model instance into the world's queues (matrix
// null: the world's).
void world_draw_model(const entity_t* e, c_item_t* model, const float* matrix, uint32_t colour, uint32_t flags);
// A proto into the world's queues (the caller keeps its own reference).
void world_queue_proto(const entity_t* e, r_proto_t* proto);
// What world_queue_proto does for e, as a function and its target: a caller
// that queues many protos a frame finds the world once. False (both null)
// outside a world.
bool world_proto_sink(const entity_t* e, void (**insert)(void* target, r_proto_t* proto), void** target);
// Spawns the police from a script and registers them in the world's
// registry; false (logged) when the script cannot be spawned or police are
// registered already.
bool world_spawn_police(const entity_t* e, const char* script);
// The world's collision process, or null outside a world.
physproc_t* world_physics(const entity_t* e);
// Bytes of the world's frame cache, valid until the frame is rendered; null
// outside a world.
void* world_frame_alloc(const entity_t* e, size_t bytes);

// The same for a world named by its entity process (the game bridge); 0 or
// null for a process that is no world. Each world made gets the next serial.
uint32_t world_proc_serial(const entity_proc_t* world);
eblock_t* world_proc_spawn(entity_proc_t* world, const char* script);
physproc_t* world_proc_physics(entity_proc_t* world);

// The player's truck as the world's commands reach it.
class avatar_calls_t {
 public:
  virtual void respawn_as_make(const char* make) = 0;
  // Shows or hides the pause sign of its driving HUD, when it has one.
  virtual void show_pause(bool flag) = 0;
  // The pause sign's blink, from the client's frame while the world is paused
  // (the entities' handlers do not run then); dt: the last frame's duration.
  virtual void update_pause_blink(float) {}

 protected:
  ~avatar_calls_t() = default;
};

// The world's one vehicle light slot (the player's headlights).
void world_set_vehicle_light(const entity_t* e, r_light_t* light);
void world_reset_vehicle_light(const entity_t* e);
// The game menu and pausing may act in the entity's world.
void world_enable_game_menu(const entity_t* e);
// 0 outside mirror rendering, else the mirror's type + 1 (1 centre, 2 left, 3 right).
int world_mirror_pass();
// The context the client draws its frames into (3D windows step and draw
// with it); null without a client.
r_context_t* world_render_context();
