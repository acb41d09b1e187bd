// The player's truck as the economy sees it: the first truck of a career, the
// truck a driver without one gets, placing the player's truck and the police
// car, rebuilding it after a change and the employee's automatic upgrades.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "road/base_ctrl.h"
#include "base/makes.h"
#include "game/economy_ctrl.h"
#include "road/resources/def_loading.h"
#include "vx/containers.h"

namespace {

// Keeps the record of the player's truck in the profile and carries it into the world. A career's
// first truck is a new record in profile.trucks; later changes edit that record first and then
// hand its make, parts and colour to the avatar through with_player_truck. place_player_truck
// builds the vehicle from the same record at start_position and start_orientation. The truck shelf
// is a list of makes with their parts, filled on first use, from which pick_random_truck draws.
const char* const first_truck_owner = "fcl";
const char* const first_truck_employee = "p351";
const char* const police_make = "police";

// Empty items are kept, so "a;;b" gives "a", "" and "b". Null or empty text gives one empty item,
// not an empty list; upgrade_player_truck has to allow for that.
std::vector<std::string> split_list(const char* text) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = text ? text : ""; ; ++p) {
    if (*p == ';' || !*p) {
      out.push_back(item);
      item.clear();
      if (!*p) break;
    } else {
      item += *p;
    }
  }
  return out;
}

// Cuts a name to 31 characters and its zero; null becomes the empty name.
void copy_name(char (&out)[32], const char* name) { std::snprintf(out, sizeof out, "%s", name ? name : ""); }

// Without a colour table the answer is all bits set, and nothing is drawn from random.
uint32_t pick_colour(const bridge_registry_t* registry, randomizer_t& random) {
  if (!registry || registry->color_count <= 0 || !registry->colors) return 0xFFFFFFFFu;
  return registry->colors[random.rand_u(static_cast<uint32_t>(registry->color_count))];
}

}  // namespace

void economy_ctrl_t::create_first_truck() {
  driver_t* first = profile.own_driver();
  if (!first) return;
  owned_truck_t* truck = profile.trucks.append();
  if (!truck) return;
  truck->rebuild = 1;
  truck->truck_number = static_cast<uint16_t>(next_truck_number++);
  truck->colour = pick_colour(registry_of(this), randomizer);
  // The make must be in the record before its accessories are looked up, since the next call reads
  // it from there.
  copy_name(truck->make, mode == CAREER_EMPLOYEE ? first_truck_employee : first_truck_owner);
  get_make_accessories(truck->parts, truck->make, "truck");
  owned_truck_t* own = profile.own_truck();
  // The link is held on both sides, truck to driver and driver to truck, and both must be set
  // together.
  own->driver = first;
  first->truck = own;
}

void economy_ctrl_t::fill_truck_shelf() const {
  if (truck_shelf_filled) return;
  // Set before the list is read, so a list that turns out empty is not asked for again at each
  // call.
  truck_shelf_filled = true;
  char list[2048] = "";
  list_makes(list, sizeof list, "truck");
  truck_shelf.clear();
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, '|');
    // The last name has no separator after it and runs to the end of the text.
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len > 0) {
      shelf_make_t& m = truck_shelf.emplace_back();
      const size_t n = len < sizeof m.name - 1 ? len : sizeof m.name - 1;
      std::memcpy(m.name, p, n);
      m.name[n] = '\0';
      get_make_accessories(m.parts, m.name, "truck");
    }
    // Lands on the separator or on the closing zero. Stepping over the separator also gets the
    // loop past an empty name, whose length of 0 would otherwise leave p where it is.
    p += len;
    if (*p == '|') ++p;
  }
}

// The random numbers are seeded from the driver's name, so the same driver gets the same truck and
// colour again as long as the shelf and the colour table stay the same. With an empty shelf, make
// and parts come back empty while the colour is still set.
void economy_ctrl_t::pick_random_truck(const driver_t* driver, char (&make)[32], char (*parts)[32],
                                       uint32_t* colour) const {
  fill_truck_shelf();
  randomizer_t random(v_strhash(driver ? driver->name : ""));
  make[0] = '\0';
  // The make is drawn before the colour; swapping the two draws would give drivers other trucks.
  const uint32_t pick = random.rand_u(static_cast<uint32_t>(truck_shelf.size()));
  *colour = pick_colour(registry_of(this), random);
  for (int k = 0; k < owned_truck_parts; ++k) parts[k][0] = '\0';
  if (truck_shelf.empty()) return;
  const shelf_make_t& m = truck_shelf[pick];
  copy_name(make, m.name);
  std::memcpy(parts, m.parts, sizeof m.parts);
}

void economy_ctrl_t::with_player_truck(fn_ref<void(car_actor_calls_t&)> fn) const {
  bridge_registry_t* registry = registry_of(this);
  if (registry) with_calls<car_actor_calls_t>(registry->avatar, fn);
}

// Kind 2 puts another truck in place; any other kind rebuilds the model of the present one. Both
// read the record, so it must be changed before this is called.
void economy_ctrl_t::refresh_player_truck(int32_t kind) {
  const owned_truck_t* own = profile.own_truck();
  if (!own) return;
  with_player_truck([&](car_actor_calls_t& car) {
    if (kind == 2)
      car.replace_truck(own->make, own->parts, own->colour);
    else
      car.rebuild_model(own->make, own->parts, own->colour);
  });
}

void economy_ctrl_t::place_player_truck(bool reset) {
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  // A copy: trying other places below moves at and leaves start_position alone.
  orvex::vec_t at{start_position[0], start_position[1], start_position[2]};
  bool police_waited = false;
  if (reset) {
    with_calls<vehicle_build_calls_t>(registry->avatar, [](vehicle_build_calls_t& v) { v.destroy_physics_model(); });
    with_calls<entity_t>(registry->police, [&](entity_t& e) {
      // Asked before anything is destroyed: a waiting police car keeps its physics model and is
      // not created again below.
      if (auto* p = dynamic_cast<police_calls_t*>(&e)) police_waited = p->is_waiting();
      if (auto* v = dynamic_cast<vehicle_build_calls_t*>(&e); v && !police_waited) v->destroy_physics_model();
    });
  }
  // Reads at by reference, so a later call builds the truck wherever at has been moved to.
  auto create_truck = [&] {
    with_calls<vehicle_build_calls_t>(registry->avatar, [&](vehicle_build_calls_t& v) {
      const owned_truck_t* own = profile.drivers.empty() ? nullptr : profile.own_truck();
      if (own) {
        // Up to the last name: the model skips the empty slots between.
        int count = 0;
        // Names in slots 0 and 3 give a count of 4, not 2.
        for (int k = 0; k < owned_truck_parts; ++k)
          if (own->parts[k][0]) count = k + 1;
        v.create_truck(own->make, own->parts, count, own->colour, at, start_orientation);
      } else {
        // The vehicle finds the make's description from its name.
        v.create_from_desc(first_truck_owner, at, start_orientation);
      }
    });
  };
  create_truck();
  if (!police_waited)
    with_calls<vehicle_build_calls_t>(registry->police, [&](vehicle_build_calls_t& v) {
      // The police car is created at the same place as the truck, and its geoms are disabled
      // straight away.
      v.create_from_desc(police_make, at, start_orientation);
      v.disable_geoms();
    });
  add_money(0, nullptr);
  add_prestige(0, nullptr);
  // A reset takes its place as given, with no search for ground.
  if (reset) return;
  auto place_on_ground = [&] {
    bool placed = false;
    with_calls<entity_t>(registry->avatar, [&](entity_t& e) {
      if (auto* v = dynamic_cast<vehicle_calls_t*>(&e)) placed = v->place_on_ground();
    });
    return placed;
  };
  if (!place_on_ground()) {
    // A start place with no ground under it (a map whose start lies beside
    // its roads and docks) would let the truck fall for ever: it starts half
    // way along the nearest road that has ground there.
    std::vector<orvex::vec_t> roads;
    with_base([&](base_ctrl_t& ctrl) {
      const int32_t count = ctrl.map.node_array.count();
      for (int32_t i = 0; i < ctrl.map.edge_array.count(); ++i) {
        const edge_t& e = ctrl.map.edge_array[i];
        // Node indices are checked against the array before the midpoint below reads both
        // positions.
        if (e.type != EDGE_ROAD || (e.flags & EDGE_TERRAIN) || e.nodes[0] < 0 || e.nodes[0] >= count ||
            e.nodes[1] < 0 || e.nodes[1] >= count)
          continue;
        roads.push_back((orvex::vec_t(ctrl.map.node_array[e.nodes[0]].position) +
                         orvex::vec_t(ctrl.map.node_array[e.nodes[1]].position)) *
                        0.5f);
      }
    });
    // Kept because move_to overwrites at, while the warnings and the way back still need the first
    // place.
    const orvex::vec_t start = at;
    // Squared distances sort in the same order as distances and need no square root.
    std::sort(roads.begin(), roads.end(), [&](const orvex::vec_t& a, const orvex::vec_t& b) {
      return (a - start).length_sq() < (b - start).length_sq();
    });
    auto move_to = [&](const orvex::vec_t& place) {
      at = place;
      // The old physics model goes before the truck is created anew at the new place.
      with_calls<vehicle_build_calls_t>(registry->avatar, [](vehicle_build_calls_t& v) { v.destroy_physics_model(); });
      create_truck();
    };
    bool placed = false;
    // Tries the eight nearest roads at most and stops at the first with ground.
    for (size_t i = 0; i < roads.size() && i < 8 && !placed; ++i) {
      move_to(roads[i]);
      placed = place_on_ground();
    }
    const auto x = static_cast<double>(start.x), y = static_cast<double>(start.y), z = static_cast<double>(start.z);
    if (placed) {
      warning("No ground under the start place (%.0f, %.0f, %.0f): the truck starts at (%.0f, %.0f, %.0f)", x, y, z,
              static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
    } else {
      // The truck stands at the last road tried, so it is put back at the start place.
      move_to(start);
      warning("No ground under the start place (%.0f, %.0f, %.0f) nor on the roads near it", x, y, z);
    }
  }
  with_calls<entity_t>(registry->avatar, [](entity_t& e) {
    if (auto* car = dynamic_cast<car_actor_calls_t*>(&e)) car->reset_safe_placements();
  });
}

void economy_ctrl_t::announce_upgrade(const char* make, const char* accessory) const {
  // The names become part of a path, so one that is not plain ends the call with no message.
  if (!make || !is_plain_name(make)) return;
  std::string path = std::string("/makes/truck/") + make;
  const bool part = accessory != nullptr;
  if (part && !is_plain_name(accessory)) return;
  path += part ? std::string("/") + accessory + "/!desc.def" : std::string("/description.def");
  def_file_t file(path.c_str(), part ? "accessory" : "truck");
  // If the definition cannot be read, the message still appears, with an empty name.
  const char* name = file.object() ? file.value("name") : "";
  char text[2048];
  std::snprintf(text, sizeof text, "%s : %s", part ? "@@ui_new_upgrade_for_you@@" : "@@ui_new_truck_for_you@@",
                name);
  hud_message(text);
}

// Makes one step a call: it raises one accessory if it can, and moves on to the next make only
// when no accessory may rise.
void economy_ctrl_t::upgrade_player_truck() {
  owned_truck_t* own = profile.own_truck();
  if (!own) return;
  def_file_t file("/defs/economy.def", "economy");
  if (!file.object()) return;
  const std::vector<std::string> makes = split_list(file.value("truck_upgrades"));
  std::vector<std::string> prefixes = split_list(file.value("acc_upgrades"));
  const std::vector<std::string> levels_text = split_list(file.value("acc_levels"));
  // An empty setting arrives as one empty item, which would otherwise count as a prefix.
  if (prefixes.size() == 1 && prefixes[0].empty()) prefixes.clear();
  const size_t n = prefixes.size();
  std::vector<int32_t> slot(n), level(n), top(n);
  for (size_t i = 0; i < n; ++i) {
    slot[i] = name_list_find_prefix(own->parts, owned_truck_parts, prefixes[i].c_str());
    // The level is the number after the prefix: "abc_3" with prefix "abc_" gives 3. An accessory
    // that is not fitted counts as 0.
    level[i] = slot[i] < 0 ? 0 : std::atoi(own->parts[slot[i]] + prefixes[i].size());
    top[i] = i < levels_text.size() ? std::atoi(levels_text[i].c_str()) : 0;
  }
  for (size_t i = 0; i < n; ++i) {
    // An accessory waits while its level is above the next one's. With levels 1, 1 and tops 2, 2
    // the first call gives 2, 1 and the second 2, 2; the third finds both at the top and goes on
    // to the makes.
    if (!(i + 1 == n || level[i] <= level[i + 1]) || level[i] >= top[i]) continue;
    if (slot[i] < 0) {
      // The name is written with level + 1, so a newly fitted accessory starts at 0.
      level[i] = -1;
      for (int k = 0; k < owned_truck_parts && slot[i] < 0; ++k)
        if (!own->parts[k][0]) slot[i] = k;
      // Every slot taken: nothing can be installed.
      if (slot[i] < 0) return;
    }
    std::snprintf(own->parts[slot[i]], sizeof own->parts[slot[i]], "%s%d", prefixes[i].c_str(), level[i] + 1);
    announce_upgrade(own->make, own->parts[slot[i]]);
    with_player_truck([&](car_actor_calls_t& car) { car.rebuild_model(own->make, own->parts, own->colour); });
    return;
  }
  // Stops one short of the end, as the last make has no successor. A make that is not in the list
  // gets no new truck.
  for (size_t i = 0; i + 1 < makes.size(); ++i) {
    if (strcasecmp(makes[i].c_str(), own->make) != 0) continue;
    const std::string next = makes[i + 1];
    announce_upgrade(next.c_str(), nullptr);
    copy_name(own->make, next.c_str());
    // Emptied first, so that no part name of the old make stays behind in a slot.
    for (auto& p : own->parts) p[0] = '\0';
    get_make_accessories(own->parts, own->make, "truck");
    with_player_truck([&](car_actor_calls_t& car) { car.replace_truck(own->make, own->parts, own->colour); });
    return;
  }
}
