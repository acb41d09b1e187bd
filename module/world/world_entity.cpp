/*
 * Gives the world classes their common base: a path field linked in front of the game entity's
 * fields, the world flag, and a handler that passes over the game entity's and calls the engine
 * entity's directly.
 */
#include "world/world_entity.h"

#include "vx/codes.h"

const evalue_def_t world_entity_t::evd_path = {
    .prev = &game_entity_t::evd_useable,
    .name = "path",
    .def = nullptr,
    .type = EV_STRING,
    .size = world_entity_t::PATH_SIZE,
    .offset = VX_OFFSETOF(world_entity_t, path),
    .me = &me_string,
};

world_entity_t::world_entity_t() {
  flags |= ENT_F_WORLD;
  position = {};
  // The engine's words after the first, which the game entity set to 1.
  words[1] = 2;
  words[2] = 3;
}

world_entity_t::~world_entity_t() = default;

const evalue_def_t* world_entity_t::get_evalue_root() const { return &evd_path; }

const char* world_entity_t::get_default_name() const { return "world"; }

void world_entity_t::handler() { entity_t::handler(); }
