// The light of the hour as the environment publishes it each game minute,
// for every drawing that follows the sun: one set per process, written by
// the environment, read by the frame's passes, the road, the resource
// server, the vehicles and the shader instances later in the frame or the
// next.
#pragma once

#include <cstdint>

struct c_item_t;

// The world's environment entity, or null.
extern c_item_t* env_handle;
// Towards the sun; its diffuse and ambient colours (0 .. 1).
extern float env_sun_direction[3];
extern float env_sun_diffuse[3];
extern float env_sun_ambient[3];
// The sky's light on the world (the vegetation's colour and the dark test's):
// red in the lowest byte, then green, blue, alpha; white until the first minute.
extern uint32_t vegetation_light_colour;
// What the "skybox.model" instance tints with, the same form; 0 until set.
extern uint32_t env_skybox_model_colour;
// The mirror view's type plus one while it renders (1 centre, 2 left, 3
// right); 0 for every other view. The frame's render pass sets it.
extern int mirror_pass;
// Set by the game controller each frame: 1 for game hours 21 to 5, else 0.
extern uint8_t game_night_flag;
// While set, the sky's shader callbacks alpha blend every skybox material.
// The sky pass draws the dome once and leaves it clear.
extern uint8_t skybox_pass_flag;
// Set each minute; whoever re-lights its instances clears it.
extern uint8_t env_light_changed;
// Set by the rain for the moment of a flash: the sun's ambient becomes white.
extern uint8_t lightning_flash;
// The far distance of the main view (the environment and the options set it).
extern float view_far_distance;
