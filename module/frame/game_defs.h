// The game's definition pool with the new-game context object "context",
// and the writer every player file of definitions goes through.
#pragma once

struct def_pool_t;
struct def_obj_t;

extern def_pool_t* game_def_pool;

// One more user of the pool; the first makes it and sets up the key bindings.
void create_game_def_pool();
// One user less; the last destroys the pool and shuts the key bindings down
// (which writes "/controls.def"). Without users nothing happens.
void release_game_def_pool();
int game_def_pool_users();
// The object "context" of the pool, made when missing; null without a pool.
def_obj_t* get_game_context();

// Writes the pool to path through a temporary file in the same folder and a
// rename, so a failure leaves the old file whole. On failure logs fail_fmt
// as an error with the path and the system's text of the error, and returns false.
bool store_def_pool(const def_pool_t& pool, const char* path, const char* fail_fmt);
