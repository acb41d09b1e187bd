// The save-game loader on arbitrary bytes, through the driver with the real
// environment section and doubles of the other four: a refused save changes no section and no option; an
// accepted one writes back a save that loads to the same state.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "actors/environment/environment.h"
#include "doubles/save_sections.h"
#include "frame/save_game.h"
#include "support/fuzz.h"

namespace {

// The sections' owners: the environment stands alone, outside any world.
struct owners_t {
  world_doubles_t doubles;
  environment_t environment;
  save_world_t world() {
    save_world_t w = doubles.world();
    w.environment = &environment;
    return w;
  }
};

struct state_t {
  std::vector<uint32_t> lives;
  bool options[4];
  std::vector<uint8_t> environment;
  bool operator==(const state_t&) const = default;
};

// The saved fields of the environment, byte for byte.
std::vector<uint8_t> environment_bytes(const environment_t& e) {
  std::vector<uint8_t> b;
  auto add = [&](const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  };
  add(e.regions, sizeof e.regions);
  add(&e.blend_timer, 4), add(&e.blend_t, 4), add(e.sun_point, sizeof e.sun_point), add(&e.sun_colour, 4);
  add(&e.sun_size_factor, 4), add(&e.area_type, 4), add(&e.rain_intensity, 4), add(&e.snow_intensity, 4);
  add(&e.area_mask, 4);
  return b;
}

state_t state_of(const owners_t& o) {
  return {o.doubles.lives(),
          {game_opt_fatigue, game_opt_police, game_opt_time_cargo, game_opt_upgrade_anywhere},
          environment_bytes(o.environment)};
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
  owners_t w;
  const state_t before = state_of(w);
  if (!save_game_load(w.world(), "/saves/fuzz.sav")) {
    FUZZ_CHECK(state_of(w) == before);
    return 0;
  }
  const state_t loaded = state_of(w);
  FUZZ_CHECK(save_game_write(w.world(), "/saves/again.sav"));
  owners_t again;
  FUZZ_CHECK(save_game_load(again.world(), "/saves/again.sav"));
  FUZZ_CHECK(state_of(again) == loaded);
  return 0;
}
