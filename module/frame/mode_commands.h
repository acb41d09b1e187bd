// The mode commands ("quit", "map", "preview", "exit", "edit", "pause",
// "main_menu", "game_menu", "post_load") and the "cheat" command. A mode
// command only stores itself in the client; the client's frame runs it at its
// end, outside any engine callback, so a world never ends from inside its own
// processing.
#pragma once

#include "base/game_calls.h"
#include "base/world_calls.h"

// The frame's mode handler: runs the client's pending command.
void client_mode_handler();
// The console handler of "cheat"; acts at once.
void cheat_command();

// Sound tags: the sounds of a running world, and those of the menus and the
// loading screen.
enum : int { MODE_TAG_WORLD = 10, MODE_TAG_MENU = 20 };

// The loading screen's stages for a game world and for the editor.
enum : int { MAP_LOADING_STAGES = 18, EDIT_LOADING_STAGES = 17 };

// The script of the player's truck in a game or a preview world.
extern const char* const avatar_script;

// The player's truck: avatar_calls_t (base/world_calls.h); the game and
// economy controllers: base/game_calls.h.
