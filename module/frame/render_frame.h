// The world's render passes: the camera at the avatar, the sky pass, the
// queues rendered in a fixed order with fixed light set-ups, the reflection
// cubes over six faces, and a cache of debug lines any code can add to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/debug_lines.h"
#include "base/light_values.h"
#include "base/world_calls.h"
#include "base/view_calls.h"
#include "vx/math.h"

class game_bridge_t;
struct gfx_drawable_t;
struct r_context_t;

// The bridge's view of its world into context (the main view or a mirror's).
void render_frame(game_bridge_t* bridge, r_context_t* context);
// The client's world and water cubes, each when its dirty flag is set.
void render_reflection_cubes(game_bridge_t* bridge);
// The six faces of a cube drawable; kind 1 the world cube, 2 the water cube.
void render_cube(game_bridge_t* bridge, gfx_drawable_t* drawable, int kind);

// Draws the lines added since the last call, then empties the cache.
void draw_debug_lines(r_context_t* context);
// Bytes the debug lines hold now.
size_t debug_lines_used();
