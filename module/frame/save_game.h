// Saved games: a header of six little-endian words, then the sections of
// five singletons of the running world in a fixed order, each starting with
// its own tag and written and read by its owner.
//
//   offset 0   version 2111
//          4   game time (the game controller's clock, minutes)
//          8   fatigue, 12 police, 16 timed cargo, 20 free upgrade (1 or 0)
//          24  environment, game controller, traffic, economy, car actor (with its HUD)
//
// A load reads the whole file, lets every section read and check its bytes
// into a staged copy, and applies the staged copies (and the header's option
// flags) only when every section read cleanly and the bytes add up to the
// file: a corrupt or truncated save changes nothing. A save is written to a
// temporary file in the same folder and renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/item_lock.h"
#include "base/save_calls.h"
#include "base/save_section.h"

class bridge_registry_t;

enum : uint32_t { SAVE_GAME_VERSION = 2111, SAVE_HEADER_SIZE = 24 };
// The largest save a load reads.
enum : uint32_t { SAVE_GAME_MAX_SIZE = 64u << 20 };

// The five singletons of the running world, pinned by the caller for the
// call; day_minutes is the game controller's clock for the header.
struct save_world_t {
  save_section_t* environment = nullptr;
  save_section_t* game_ctrl = nullptr;
  save_section_t* traffic = nullptr;
  save_section_t* economy = nullptr;
  save_section_t* car = nullptr;
  uint32_t day_minutes = 0;
};

// The five singletons of a registry, pinned for the life of the object in
// the order avatar, economy, environment, base controller, traffic. A slot
// whose entity is not a save section stays null (the driver refuses it).
class save_world_pins_t {
 public:
  explicit save_world_pins_t(bridge_registry_t* registry);
  ~save_world_pins_t();
  save_world_pins_t(const save_world_pins_t&) = delete;
  save_world_pins_t& operator=(const save_world_pins_t&) = delete;
  const save_world_t& world() const { return world_; }

 private:
  citem_lock_t pins_[5];
  save_world_t world_;
};


bool save_game_write(const save_world_t& world, const char* path);
// Loads into the running world; false, changing nothing, on any fault.
bool save_game_load(const save_world_t& world, const char* path);
void save_game_after_load(const save_world_t& world);

// The temporary files of the player's writers that a killed run left in the
// home folder (saves, maps, the settings files) go, each with a line.
void remove_stale_temporaries();
