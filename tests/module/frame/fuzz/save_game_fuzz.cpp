// The save-game loader on arbitrary bytes, through the driver with the five
// real sections, each owner standing alone outside a world (the truck so
// without its HUD, the economy a small career): a refused save changes no
// section and no option; an accepted one writes back a save that loads to
// the same state.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/car_actor.h"
#include "base/engine_api.h"
#include "actors/environment/environment.h"
#include "actors/traffic/traffic.h"
#include "frame/save_game.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "support/fuzz.h"
#include "support/fuzz_career.h"
#include "vx/vfs.h"

namespace {

// The sections' owners, each standing alone, outside any world.
struct owners_t {
  environment_t environment;
  game_ctrl_t game_ctrl;
  traffic_t traffic;
  std::unique_ptr<economy_ctrl_t> economy = make_fuzz_career();
  car_actor_t car;
  save_world_t world() {
    save_world_t w;
    w.environment = &environment;
    w.game_ctrl = &game_ctrl;
    w.traffic = &traffic;
    w.economy = economy.get();
    w.car = &car;
    return w;
  }
};

struct state_t {
  bool options[4];
  std::vector<uint8_t> environment;
  std::string game_ctrl, traffic, economy, car;
  bool operator==(const state_t&) const = default;
};

// A section as its owner would write it now.
std::string section_bytes(save_section_t& owner) {
  const std::string path = "/saves/section.bin";
  vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_REPLACE, 0666);
  FUZZ_CHECK(f != nullptr);
  save_writer_t w(f);
  FUZZ_CHECK(owner.save(w));
  vxapi::vfs_close(f);
  return fuzz_tree_t::read(fuzz_tree_t::get().home() + path);
}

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

state_t state_of(owners_t& o) {
  return {{game_opt_fatigue, game_opt_police, game_opt_time_cargo, game_opt_upgrade_anywhere},
          environment_bytes(o.environment),
          section_bytes(o.game_ctrl),
          section_bytes(o.traffic),
          section_bytes(*o.economy),
          section_bytes(o.car)};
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
