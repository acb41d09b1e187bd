// A small career for the fuzz targets of saved games: the economy standing
// alone outside a world, with three docks in two cities, two cargos and
// three drivers; the first is the player's, with a truck, and the others
// plan jobs.
#pragma once

#include <memory>

#include "game/economy_ctrl.h"
#include "road/map/map_sections.h"
#include "support/economy_test_access.h"

inline std::unique_ptr<economy_ctrl_t> make_fuzz_career() {
  auto e = std::make_unique<economy_ctrl_t>();
  economy_test_access f(*e);
  f.cargo_count = 2;
  f.cargos = new cargo_t[2];
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t d = 0; d < 3; ++d) f.cargos[c].accepting_docks.append(d);
  f.dock_count = 3;
  f.docks = new loading_dock_t[3];
  for (int d = 0; d < 3; ++d) {
    f.docks[d].row_count = d + 1;
    f.docks[d].produced.append(static_cast<uint32_t>(d % 2));
    f.docks[d].chances.push_back(1.0f);
  }
  f.route_plans = new route_plan_t[3];
  for (int k = 0; k < 3; ++k) f.route_plans[k] = route_plan_t{300, {1, 2, 3}, {100, 200, 300}};
  f.city_count = 2;
  f.city_docks = new index_list_t[2];
  for (uint32_t d = 0; d < 3; ++d) f.city_docks[d % 2].append(d);
  f.driver_count = 3;
  f.drivers = new driver_t[3];
  f.drivers[0].flags = DRIVER_PLAYER;
  for (int i = 0; i < 3; ++i) f.profile.drivers.append(&f.drivers[i]);
  owned_truck_t* t = f.profile.trucks.append();
  t->driver = &f.drivers[0];
  f.drivers[0].truck = t;
  f.mode = CAREER_OWNER;
  e->fill_initial_jobs();
  e->assign_city_job(&f.drivers[1], 0);
  e->assign_city_job(&f.drivers[2], 1);
  return e;
}
