// What the user interface's 3D views ask of the client's current world: the
// world's light flares,
// a render of the world from its avatar's camera, and the camera mode of the
// player's truck. Each call does nothing without a world. The bodies are the
// frame's (frame/view_calls.cpp).
#pragma once

#include <cstdint>

struct c_item_t;
struct queue_table_t;
struct r_context_t;

// (The mirror pass number the world's draw code reads is in world_calls.h.)

// A light flare of the current world (see flare_set_t::add_faded_flare).
void current_world_add_faded_flare(c_item_t* material, const float* model, const float* point, const float* eye,
                                   const float* size, uint32_t unit_colour, const float* direction);
// The flares queued so far into table, emptying the world's flare queue.
void current_world_flush_flares(queue_table_t* table);
// After a view rendered the flares it flushed: the world's frame bytes they
// were built in go back (the world's own render has ended by then).
void current_world_frame_rendered();
// The world into context from its avatar's camera; false without a world.
bool current_world_render(r_context_t* context);

// What a mirror asks of the player's truck: the camera mode its camera
// placement follows, set around one render of the world.
class camera_mode_holder_t {
 public:
  virtual ~camera_mode_holder_t() = default;
  virtual int get_camera_mode() const = 0;
  // Only the placement follows: none of the steps of a player's switch run.
  virtual void set_camera_mode_quiet(int mode) = 0;
};
