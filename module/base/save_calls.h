// What the windows ask of the save driver; the bodies are the frame's
// (frame/save_game.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

class bridge_registry_t;
struct def_obj_t;

// The game's option flags, chosen when a new game starts and kept in saves.
extern bool game_opt_fatigue;           // false at module load
extern bool game_opt_police;            // true
extern bool game_opt_time_cargo;        // true
extern bool game_opt_upgrade_anywhere;  // false

// The object "context" of the game's definition pool (the new game's
// choices and the save to load), made when missing; null without a pool.
def_obj_t* get_game_context();

// "/saves/%s.sav" for a player's save name; false for a name that is not a
// plain file name (empty, "..", separators).
bool save_game_path(const char* name, char* out, size_t size);
// A save's path as the load window stores it: "/saves/" + a plain name + ".sav".
bool is_save_game_path(const char* path);
// The same on the running world of a registry.
bool save_game_write(bridge_registry_t* registry, const char* path);
bool save_game_load(bridge_registry_t* registry, const char* path);
void save_game_after_load(bridge_registry_t* registry);
// For the load window: the file opens and holds version 2111.
bool save_game_check_version(const char* path);
// The header's game time; false (out unchanged) when it cannot be read.
bool save_game_read_time(const char* path, uint32_t* out);
// The options of a save as markup for the load window; false, out
// unchanged, when the header cannot be read.
bool save_game_summary(const char* path, char* out, size_t size);
