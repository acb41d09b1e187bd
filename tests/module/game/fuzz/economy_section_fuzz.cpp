// The staged loads of the economy's and the game controller's sections on
// arbitrary bytes, each owner standing alone outside a world: a refused load
// changes nothing a save would write; an accepted one, made live, saves
// bytes that load and save again to the same bytes.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/engine_api.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/map/map_sections.h"
#include "support/fuzz.h"

namespace {

// Three docks in two cities, two cargos and three drivers; the first is the
// player's, with a truck, and the others plan jobs.
std::unique_ptr<economy_ctrl_t> make_career() {
  auto e = std::make_unique<economy_ctrl_t>();
  e->cargo_count = 2;
  e->cargos = new cargo_t[2];
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t d = 0; d < 3; ++d) e->cargos[c].accepting_docks.append(d);
  e->dock_count = 3;
  e->docks = new loading_dock_t[3];
  for (int d = 0; d < 3; ++d) {
    e->docks[d].row_count = d + 1;
    e->docks[d].produced.append(static_cast<uint32_t>(d % 2));
    e->docks[d].chances.push_back(1.0f);
  }
  e->route_plans = new route_plan_t[3];
  for (int k = 0; k < 3; ++k) e->route_plans[k] = route_plan_t{300, {1, 2, 3}, {100, 200, 300}};
  e->city_count = 2;
  e->city_docks = new index_list_t[2];
  for (uint32_t d = 0; d < 3; ++d) e->city_docks[d % 2].append(d);
  e->driver_count = 3;
  e->drivers = new driver_t[3];
  e->drivers[0].flags = DRIVER_PLAYER;
  for (int i = 0; i < 3; ++i) e->profile.drivers.append(&e->drivers[i]);
  owned_truck_t* t = e->profile.trucks.append();
  t->driver = &e->drivers[0];
  e->drivers[0].truck = t;
  e->mode = CAREER_OWNER;
  e->fill_initial_jobs();
  e->assign_city_job(&e->drivers[1], 0);
  e->assign_city_job(&e->drivers[2], 1);
  return e;
}

template <class Owner>
std::string saved(Owner& owner) {
  const std::string path = "/section.bin";
  vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_REPLACE, 0666);
  FUZZ_CHECK(f);
  save_writer_t w(f);
  FUZZ_CHECK(owner.save(w));
  FUZZ_CHECK(vxapi::vfs_close(f));
  return fuzz_tree_t::read(fuzz_tree_t::get().home() + path);
}

template <class Owner>
bool load(Owner& owner, const std::string& bytes) {
  save_reader_t r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Bytes left over fail the save as a whole, and the driver discards every section.
  if (owner.load(r, 2111) && r.remaining() == 0) return true;
  owner.discard();
  return false;
}

// The section's rule on one owner: refused changes nothing; accepted is stable.
template <class Owner, class Make>
void check_section(const std::string& bytes, Make make) {
  auto owner = make();
  const std::string before = saved(*owner);
  if (!load(*owner, bytes)) {
    owner->apply();
    FUZZ_CHECK(saved(*owner) == before);
    return;
  }
  owner->apply();
  const std::string once = saved(*owner);
  auto again = make();
  FUZZ_CHECK(load(*again, once));
  again->apply();
  FUZZ_CHECK(saved(*again) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const bool bound = [] {
    FUZZ_CHECK(bind_engine_api(dlopen("libvxshared.so", RTLD_NOW | RTLD_NOLOAD)));
    fuzz_tree_t::get();
    // The career's own save is a section the load takes.
    auto e = make_career();
    auto again = make_career();
    FUZZ_CHECK(load(*again, saved(*e)));
    return true;
  }();
  (void)bound;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // An input without a section's tag is read behind it.
  auto tagged = [&](const char* t) {
    const std::string tag(t, std::strlen(t) + 1);
    return bytes.compare(0, tag.size(), tag) == 0 ? bytes : tag + bytes;
  };
  check_section<economy_ctrl_t>(tagged(save_tag_economy), make_career);
  check_section<game_ctrl_t>(tagged(save_tag_game_ctrl), [] { return std::make_unique<game_ctrl_t>(); });
  return 0;
}
