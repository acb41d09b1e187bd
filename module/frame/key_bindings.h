// The game's impulses and its key-binding sets: four built in (driving,
// editor, editor free camera, CB-radio question menu) and the player's own,
// kept in "/controls.def". Installing a combination is the engine's
// _inp_restore_bindings (base, user or null, extra or null).
#pragma once

#include "base/client_calls.h"
#include "vx/inp.h"

struct def_pool_t;

// The impulse table handed to inp_init_input, ended by {0, null}.
extern const inp_impulse_def_t game_impulses[];
enum : int { GAME_IMPULSE_COUNT = 88 };

// The built-in texts, in the definition syntax with CR LF line ends.
extern const char game_bindings_text[];
extern const char editor_bindings_text[];
extern const char free_camera_bindings_text[];
extern const char voice_bindings_text[];

// Null before create_key_binding_sets and after free_key_binding_sets.
extern def_pool_t* default_game_bindings;
extern def_pool_t* default_editor_bindings;
extern def_pool_t* default_free_camera_bindings;
extern def_pool_t* default_voice_bindings;
extern def_pool_t* user_bindings;

// Builds the five sets; the player's from "/controls.def".
void create_key_binding_sets();
// Fills the player's set from "/controls.def"; a missing, empty or unreadable
// file leaves it empty.
void read_controls();
// Writes the player's set to "/controls.def"; false when it was not written.
// A file that could not be read at start-up is left as it is.
bool write_controls();
// The engine's current bindings into the player's set, then write_controls
// (save_controls, declared with the client's calls).
// Destroys the four built-in sets, writes the player's and destroys it.
void free_key_binding_sets();
// Bindings a set holds: trigger objects in "commands" and "impulses".
int binding_count(const def_pool_t* set);
