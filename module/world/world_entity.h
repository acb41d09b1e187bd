// The base of the world map, the sky and the height map: a world directory
// ("path") and the words the derived classes keep.
#pragma once

#include <cstdint>

#include "base/game_entity.h"

class world_entity_t : public game_entity_t {
 public:
  world_entity_t();
  ~world_entity_t() override;

  // "path", then the game entity's fields.
  const evalue_def_t* get_evalue_root() const override;
  // "world": maps and skies keep it unless their script names them.
  const char* get_default_name() const override;
  // The engine entity's handler and nothing else.
  void handler() override;

  enum : int { PATH_SIZE = 64, WORD_COUNT = 9, WORD_VTREE = 2 };

  // Zeroed at construction; word WORD_VTREE holds a map's visibility-tree item.
  uintptr_t world_words[WORD_COUNT] = {};
  // The world directory: "mesh.dat" and the other files are looked up in it.
  char path[PATH_SIZE] = {};

  static const evalue_def_t evd_path;
};
