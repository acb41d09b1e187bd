// The save-game loader on arbitrary bytes, through the driver with doubles of
// the five sections: a refused save changes no section and no option; an
// accepted one writes back a save that loads to the same state.
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "doubles/save_sections.h"
#include "frame/save_game.h"
#include "support/fuzz.h"

namespace {

struct state_t {
  std::vector<uint32_t> lives;
  bool options[4];
  bool operator==(const state_t&) const = default;
};

state_t state_of(const world_doubles_t& w) {
  return {w.lives(), {game_opt_fatigue, game_opt_police, game_opt_time_cargo, game_opt_upgrade_anywhere}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const std::string home = [] {
    FUZZ_CHECK(bind_engine_api(dlopen("libvxshared.so", RTLD_NOW | RTLD_NOLOAD)));
    FUZZ_CHECK(::mkdir((fuzz_tree_t::get().home() + "/saves").c_str(), 0777) == 0);
    return fuzz_tree_t::get().home();
  }();
  fuzz_tree_t::put(home, "saves/fuzz.sav", data, size);
  world_doubles_t w;
  const state_t before = state_of(w);
  if (!save_game_load(w.world(), "/saves/fuzz.sav")) {
    FUZZ_CHECK(state_of(w) == before);
    return 0;
  }
  const state_t loaded = state_of(w);
  FUZZ_CHECK(save_game_write(w.world(), "/saves/again.sav"));
  world_doubles_t again;
  FUZZ_CHECK(save_game_load(again.world(), "/saves/again.sav"));
  FUZZ_CHECK(state_of(again) == loaded);
  return 0;
}
