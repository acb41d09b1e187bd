// The game controller's services on the map: the panel of the gas station,
// service shop, truck stop, weigh station, dealer, hotel, custom stop and
// trailer places the truck stands at, the filling and the repair the use
// key drives, the weigh-station check that may start a pursuit, the dock's
// ambience and the hotel's charge for a night.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/game_text.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/resources/def_loading.h"
#include "road/resources/instances.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "vx/inp.h"

namespace {

// Values up to SERVICE_CUSTOM_STOP are compared with the index of a map marker, and all of them
// index panel_titles, so neither numbers nor order can change alone.
enum : int32_t {
  SERVICE_GAS = 0,
  SERVICE_SHOP = 1,
  SERVICE_TRUCK_STOP = 2,
  SERVICE_WEIGH = 3,
  SERVICE_DEALER = 4,
  SERVICE_HOTEL = 5,
  SERVICE_DOCK_HOTEL = 6,
  SERVICE_DETACH_PLACE = 7,
  SERVICE_CUSTOM_STOP = 8,
  SERVICE_DETACH = 9,
  SERVICE_ATTACH = 10,
};
enum : int { IMPULSE_ATTACH = 155, IMPULSE_DETACH = 156, IMPULSE_USE = 180, IMPULSE_NOTEBOOK = 181 };

// In the order of the service kinds. The blank entry belongs to SERVICE_DETACH_PLACE, which is
// shown as SERVICE_DETACH and so never uses its own title.
const char* const panel_titles[] = {
    "@@ui_gas_title@@",    "@@ui_service_title@@", "@@ui_tstop_title@@",  "@@ui_scales_title@@",
    "@@ui_dealer_title@@", "@@ui_hotel_title@@",   "@@ui_hotel_dock_title@@", " ",
    "@@ui_custom_title@@", "@@ui_detach_title@@",  "@@ui_attach_title@@"};

constexpr float service_price_per_gallon = 1.65f;
// One step of filling or repair is made per tick while the use key is held.
constexpr float service_tick_seconds = 0.3f;
// The three distances are squared: a marker is in reach within 1000 units, a weigh station becomes
// pending within 9000 and is judged beyond about 22045. The wide gap between the last two keeps a
// truck near the border from being judged and taken up again at once.
constexpr float candidate_distance2 = 1e6f;
constexpr float weigh_near_distance2 = 8.1e7f;
constexpr float weigh_far_distance2 = 4.86e8f;
constexpr float stop_below_mph = 3.0f;
constexpr int32_t hotel_price = 50;

// SND_F_AUTO_FREE leaves the release of the sound to the engine, so the handle is not kept.
void play_once(const char* path) {
  if (snd_handle_t* s = vxapi::_snd_new(path, SND_F_AUTO_FREE, SND_TAG_WORLD)) vxapi::snd_play(s);
}

// The gallons are worked out from the money paid: 33 dollars at 1.65 show as 20.00 gal. The price
// must not be 0.
void gas_text(char* out, size_t size, float price, int32_t paid) {
  std::snprintf(out, size,
                "@@ui_gas_price@@ : %g<br><align hstyle=left>     %.2f</align><align hstyle=right>gal      "
                "</align><br><align hstyle=left>     %d</align><align hstyle=right> $      </align>",
                static_cast<double>(price), static_cast<double>(paid) / static_cast<double>(price), paid);
}

// Damage is a fraction, shown in whole percent with the rest cut off: 0.257 shows as 25 %.
void repair_text(char* out, size_t size, int32_t price, float damage) {
  char money[128];
  format_money(price, money, sizeof money);
  std::snprintf(out, size,
                "<align hstyle=left> @@ui_service_price@@ :</align><align hstyle=right>%s </align><br><align "
                "hstyle=left> @@ui_damage@@ :</align><align hstyle=right>%d %% </align>",
                money, static_cast<int>(damage * 100.0f));
}

// The economy of the registry, if it is the module's own.
template <class F>
void with_economy(bridge_registry_t* registry, F&& fn) {
  // Without an economy fn does not run, so what a caller wants to read from it needs a sensible
  // start value, such as money 0 in pump_gas.
  if (!registry) return;
  with_calls<entity_t>(registry->economy, [&](entity_t& e) {
    if (auto* economy = dynamic_cast<economy_ctrl_t*>(&e)) fn(*economy);
  });
}

// fn on the player truck's HUD; nothing without one.
template <class F>
void on_hud(bridge_registry_t* registry, F&& fn) {
  if (!registry) return;
  with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
    if (car_hud_calls_t* hud = car.hud()) fn(*hud);
  });
}

// The brand's name of "/makes/brands.def"; " " when it has none.
std::string brand_name(uint32_t brand) {
  def_file_t file("/makes/brands.def", "brands");
  if (!file.object()) return " ";
  const char* name = file.value("brand%d", static_cast<int>(brand));
  return name && *name ? name : " ";
}

}  // namespace

// Gives the name of the first trigger found for the impulse, or the "@@ui_na@@" text when no key
// is bound to it.
std::string game_ctrl_t::impulse_key_name(int code) {
  inp_impulse_t* impulse = vxapi::_inp_get_impulse_code(code);
  inp_trigger_t* trigger = impulse ? vxapi::_inp_search_trigger_impulse(impulse, nullptr) : nullptr;
  return trigger && trigger->name && *trigger->name ? trigger->name : "@@ui_na@@";
}

// Resets the state of every service, whichever one was open. A gas_price of 0 and a cleared
// repair_price_set are what turn gas_impulse and repair_impulse off; sleeping_here withdraws the
// leave to sleep.
void game_ctrl_t::close_service_panel() {
  gas_price = 0.0f;
  gas_ticks = gas_paid = 0;
  gas_timer = 0.0f;
  // A filling cut short by driving off would otherwise keep the pump's loop going.
  if (gas_flow_sound && vxapi::snd_playing(gas_flow_sound)) vxapi::snd_stop(gas_flow_sound);
  repair_remaining = repair_step_price = 0;
  repair_damage_shown = repair_timer = 0.0f;
  repair_price_set = false;
  sleeping_here = hotel_charge_due = false;
  player_dealer_point = -1;
  on_hud(registry_of(this), [](car_hud_calls_t& hud) { hud.show_info_panel(false); });
  if (panel_shown) verbose("service panel closed");
  panel_shown = false;
  panel_marker = nullptr;
  if (resource_server)
    for (placed_instance_t& marker : resource_server->target_pool) marker.visible = 1;
}

// Past a weigh station or custom stop without being weighed: a custom stop
// is always pursued, a station mostly, fined for an overweight load.
void game_ctrl_t::pursue_unweighed(bridge_registry_t* registry, const float p[3], const job_t* job) {
  // handle_points_of_interest sets weigh_pending when the truck comes near a station. The matter
  // stays open until the truck is beyond the far distance, so it can still turn back and be
  // weighed.
  if (!saved.weigh_pending) return;
  const float dx = p[0] - saved.weigh_position[0], dz = p[2] - saved.weigh_position[1];
  if (dx * dx + dz * dz > weigh_far_distance2) {
    if (!saved.weighed) {
      bool pursue = false;
      int32_t offence = 0, fine = 0;
      if (saved.custom_stop) {
        pursue = true, offence = 1, fine = 1000;
      } else if (job && randomizer.rand() < 0.8f) {
        pursue = true;
        // Two thirds of the pay, so 1500 gives 1000. The doubling is done in 64 bits so that a
        // large pay cannot overflow. A load that is not overweight is pursued with a fine of 0.
        fine = (job->flags & JOB_OVERWEIGHT) ? static_cast<int32_t>((2 * static_cast<int64_t>(job->pay)) / 3) : 0;
      }
      if (pursue)
        with_calls<police_calls_t>(registry->police,
                                   [&](police_calls_t& police) { police.begin_pursuit(offence, fine, 0, -1); });
    }
    // Cleared with or without a pursuit, so that each passing is judged once and the next station
    // can become pending.
    saved.weigh_pending = saved.weighed = saved.custom_stop = false;
  }
}

// Each call reads the truck's state, settles a passed station, picks the marker the truck stands
// at, and opens or closes the panel to match. Text, charges and sounds belong to the moment of
// opening; later changes to the text come from pump_gas and repair_step.
void game_ctrl_t::handle_points_of_interest() {
  bridge_registry_t* registry = registry_of(this);
  if (!registry) return;
  float p[3];
  get_viewer_position(p);
  // These values stand when the avatar does not answer: the truck then counts as standing and
  // undamaged.
  float speed = 0.0f, damage = 0.0f;
  with_kept_calls(registry->avatar, avatar_vehicle_cast_, [&](vehicle_calls_t& v) {
    speed = v.speed_mph();
    damage = v.get_damage();
  });
  bool can_hitch = false, can_unhitch = false;
  job_t* job = nullptr;
  with_kept_calls(registry->avatar, avatar_car_cast_, [&](car_actor_calls_t& car) {
    can_hitch = car.can_hitch_trailer();
    can_unhitch = car.can_unhitch_trailer();
    job = car.get_trailer_job();
  });
  update_area_bits(p);

  // Runs before the markers are searched, so a station left behind is closed before another can
  // take its place in the same call.
  pursue_unweighed(registry, p, job);

  placed_instance_t* candidate = nullptr;
  bool detach_place = false;
  if (resource_server) {
    for (placed_instance_t& marker : resource_server->target_pool) {
      const float dx = marker.position[0] - p[0], dz = marker.position[2] - p[2];
      const float d2 = dx * dx + dz * dz;
      const int32_t kind = marker.index;
      // One station is pending at a time; others in reach are ignored until it has been settled.
      // Distances are over x and z only, so height plays no part.
      if ((kind == SERVICE_WEIGH || kind == SERVICE_CUSTOM_STOP) && d2 < weigh_near_distance2 &&
          !saved.weigh_pending) {
        saved.weigh_pending = true;
        saved.weigh_position[0] = marker.position[0];
        saved.weigh_position[1] = marker.position[2];
        saved.custom_stop = kind == SERVICE_CUSTOM_STOP;
      }
      if (kind == SERVICE_DETACH_PLACE) {
        // Here the car's own answer decides, not distance or speed. It overrides a candidate found
        // earlier and ends the search.
        if (can_unhitch) {
          candidate = &marker;
          detach_place = true;
          break;
        }
      } else if (d2 < candidate_distance2 && speed < stop_below_mph) {
        // The search goes on, so of several markers in reach the last in the pool is taken.
        candidate = &marker;
      }
    }
  }

  int32_t kind = -1;
  if (!candidate) {
    edge_t* edge = get_player_edge();
    const prefab_def_t* prefab = edge && edge->type == EDGE_PREFAB ? get_edge_prefab(edge) : nullptr;
    if (prefab && prefab_has_dock_point(prefab)) {
      // Tried on each call until a sound exists, so a start that failed is repeated.
      if (!dock_sound) start_dock_ambience(*edge);
    } else {
      dock_sound_on = false;
    }
    // Neither a marker nor a trailer to hitch: this is where driving away closes the panel.
    if (!can_hitch) {
      if (panel_shown) close_service_panel();
      return;
    }
    kind = SERVICE_ATTACH;
  } else {
    kind = detach_place ? SERVICE_DETACH : candidate->index;
  }
  // A panel already open is left as it is. Without this the bell, the fine and the price would be
  // repeated on every call. The range check also guards the index into panel_titles.
  if (panel_shown || kind < 0 || kind > SERVICE_ATTACH) return;
  panel_shown = true;

  char text[512] = "";
  std::string footer;
  const std::string use_key = impulse_key_name(IMPULSE_USE);
  switch (kind) {
    case SERVICE_GAS:
      gas_price = service_price_per_gallon;
      gas_text(text, sizeof text, gas_price, 0);
      footer = use_key;
      play_once("/sounds/ui/gas_station_bell.ogg");
      break;
    case SERVICE_SHOP:
    case SERVICE_TRUCK_STOP: {
      int32_t value = 0;
      with_economy(registry, [&](economy_ctrl_t& economy) { value = economy.get_truck_value(nullptr); });
      // A full repair costs a tenth of the truck's value times the damage. A value of 100000 and
      // damage 0.25 give 2500; the step price for a tenth of damage is 2500 / 2.5 = 1000.
      // repair_step then takes 1000, 1000 and the last 500.
      repair_remaining = static_cast<int32_t>(std::lround(static_cast<double>(value) * damage * 0.1));
      repair_step_price =
          damage > 0.0001f ? static_cast<int32_t>(std::lround(repair_remaining / (damage * 10.0))) : 0;
      repair_damage_shown = damage;
      repair_price_set = true;
      repair_text(text, sizeof text, repair_remaining, damage);
      footer = use_key;
      play_once("/sounds/ui/gas_station_bell.ogg");
      break;
    }
    case SERVICE_WEIGH:
      if (job && !(job->flags & JOB_OVERWEIGHT)) {
        std::snprintf(text, sizeof text, "@@ui_weight@@<br>@@ui_check@@<br>@@ui_passed@@");
      } else if (job) {
        // The divisor runs from 8 to 12, so a pay of 12000 is fined between 1000 and 1500.
        const int32_t fine = job->pay / static_cast<int32_t>(std::lround(8.0f + 4.0f * randomizer.rand()));
        char money[128];
        format_money(fine, money, sizeof money);
        std::snprintf(text, sizeof text, "@@ui_weight@@<br>@@ui_check@@<br>@@ui_failed@@<br>@@ui_fine@@ : %s", money);
        // The weighed flag outlives the panel, so opening it again at the same station does not
        // charge a second time.
        if (fine != 0 && !saved.weighed) with_economy(registry, [&](economy_ctrl_t& e) { e.add_money(-fine, nullptr); });
      }
      // Passed or failed, being weighed is what spares the truck the pursuit in pursue_unweighed.
      saved.weighed = true;
      break;
    case SERVICE_DEALER: {
      const int32_t point = find_dealer_point(candidate->position);
      if (point < 0) {
        // With no dealer point at the marker the flag is taken back, so the next call tries again
        // and no empty panel appears.
        panel_shown = false;
        return;
      }
      player_dealer_point = point;
      dealer_points[point].flags |= DEALER_VISITED;
      std::snprintf(text, sizeof text, "@@ui_dealer_text@@ %s<br>@@ui_dealer_text2@@",
                    brand_name(dealer_points[point].brand).c_str());
      footer = impulse_key_name(IMPULSE_NOTEBOOK);
      break;
    }
    case SERVICE_HOTEL:
    case SERVICE_DOCK_HOTEL:
      sleeping_here = true;
      // Both kinds allow sleep, but after_sleep charges only for SERVICE_HOTEL.
      hotel_charge_due = kind == SERVICE_HOTEL;
      std::snprintf(text, sizeof text, "%s", kind == SERVICE_HOTEL ? "@@ui_hotel_text@@" : "@@ui_hotel_dock_text@@");
      break;
    case SERVICE_CUSTOM_STOP:
      saved.weighed = true;
      std::snprintf(text, sizeof text, "@@ui_custom_text@@");
      break;
    case SERVICE_DETACH:
    case SERVICE_ATTACH:
      std::snprintf(text, sizeof text, "%s", kind == SERVICE_DETACH ? "@@ui_detach_text@@" : "@@ui_attach_text@@");
      footer = use_key + " @@ui_or@@ " + impulse_key_name(kind == SERVICE_DETACH ? IMPULSE_DETACH : IMPULSE_ATTACH);
      break;
    default:
      break;
  }
  verbose("service panel %d %s", kind, panel_titles[kind]);
  on_hud(registry, [&](car_hud_calls_t& hud) {
    hud.set_info_title(panel_titles[kind]);
    hud.set_info_text(text);
    hud.set_info_footer(footer.c_str());
    hud.show_info_panel(true);
  });
  // The attach panel has no marker, as it depends on the trailer alone.
  if (candidate) {
    candidate->visible = 0;
    panel_marker = candidate;
  }
}

void game_ctrl_t::start_dock_ambience(const edge_t& edge) {
  const resource_server_t* rs = resource_server;
  const int32_t company = edge.prefab.company;
  if (!rs || !rs->companies || company < 0 || company >= rs->count(RS_COMPANIES)) return;
  const std::string list = rs->companies[company].ambients;
  std::vector<std::string> names;
  // Splits the list at colons and leaves out empty names: "a::b" gives a and b. For the last name
  // find() returns npos, which min() brings back to the end of the list.
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(':', at), list.size());
    if (end > at) names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  // A company without ambience starts no sound.
  if (names.empty()) return;
  size_t pick = static_cast<size_t>(randomizer.rand() * static_cast<float>(names.size()));
  // A random value of 1 would point one past the last name.
  if (pick >= names.size()) pick = names.size() - 1;
  const std::string path = "/sounds/environment/" + names[pick];
  dock_sound = vxapi::_snd_new(path.c_str(), SND_F_LOOP | SND_F_STREAM, SND_TAG_WORLD);
  if (!dock_sound) return;
  // The loop starts silent; dock_sound_on marks it as wanted until the truck leaves the dock.
  vxapi::snd_volume(dock_sound, 0.0f);
  vxapi::snd_play(dock_sound);
  dock_sound_on = true;
}

// Makes at most one payment per call, and one per tick of 0.3 seconds. gas_impulse zeroes the
// timer on release, so the first payment of a new press comes at once.
void game_ctrl_t::pump_gas(float dt) {
  gas_timer -= dt;
  if (gas_timer > 0.0f) return;
  ++gas_ticks;
  gas_timer += service_tick_seconds;
  bridge_registry_t* registry = registry_of(this);
  int32_t money = 0;
  with_economy(registry, [&](economy_ctrl_t& e) { money = e.get_money(); });
  // Without a vehicle the tank counts as full, so nothing is charged.
  float tank = 0.0f, full = 1.0f;
  with_calls<vehicle_calls_t>(registry ? registry->avatar : nullptr,
                              [&](vehicle_calls_t& v) { v.get_fuel(&tank, &full); });
  // Holding the key speeds up the filling: five ticks of 1 dollar, five of 10, then 100 each. Ten
  // full ticks come to 55 dollars.
  const int32_t amount = gas_ticks <= 5 ? 1 : gas_ticks <= 10 ? 10 : 100;
  // The money must exceed the amount; a purse holding just that much buys nothing.
  const bool afford = gas_ticks <= 5 ? money > 1 : money > amount;
  // A tank of no size takes nothing.
  if (full < 0.99f && afford && tank > 0.0f && gas_price > 0.0f) {
    int32_t a = amount;
    // Dollars to gallons to a fraction of the tank: 10 dollars at 1.65 are about 6.06 gallons, or
    // 0.03 of a tank of 200. At 0.98 full that is too much, so g becomes 0.02 and the price 0.02 x
    // 1.65 x 200 = 6.6, rounded to 7.
    float g = (static_cast<float>(a) / gas_price) / tank;
    if (full + g > 1.0f) {
      g = 1.0f - full;
      a = static_cast<int32_t>(std::lround(g * gas_price * tank));
    }
    gas_paid += a;
    with_economy(registry, [&](economy_ctrl_t& e) { e.add_money(-a, nullptr); });
    with_calls<vehicle_calls_t>(registry->avatar, [&](vehicle_calls_t& v) { v.set_fuel_fraction(full + g); });
    char text[512];
    gas_text(text, sizeof text, gas_price, gas_paid);
    on_hud(registry, [&](car_hud_calls_t& hud) { hud.set_info_text(text); });
    return;
  }
  // Reached when the tank is full or the money is short. The test for a playing loop makes the
  // stop sound come once, not on every further tick.
  if (gas_flow_sound && vxapi::snd_playing(gas_flow_sound)) {
    vxapi::snd_stop(gas_flow_sound);
    play_once("/sounds/ui/gas_stop.ogg");
  }
}

// Keeps the same tick as pump_gas. The price was fixed when the panel opened, and the steps work
// it off without asking for the truck's damage again.
void game_ctrl_t::repair_step(float dt) {
  repair_timer -= dt;
  if (repair_timer > 0.0f) return;
  repair_timer += service_tick_seconds;
  bridge_registry_t* registry = registry_of(this);
  if (repair_remaining > 0) {
    int32_t money = 0;
    with_economy(registry, [&](economy_ctrl_t& e) { money = e.get_money(); });
    float repaired = 0.0f;
    int32_t paid = 0;
    // The purse must hold more than a step's price; otherwise the message comes again at each tick
    // while the key is held.
    if (repair_step_price >= money) {
      on_hud(registry, [](car_hud_calls_t& hud) { hud.add_message("@@ui_not_enough_money@@", false); });
    } else if (repair_remaining >= repair_step_price) {
      paid = repair_step_price;
      repair_damage_shown -= 0.1f;
      repair_remaining -= repair_step_price;
      repaired = 0.1f;
    } else {
      // The last part is smaller than a step. It is paid as it stands and the repair is asked for
      // in full, so no rest from rounding remains.
      paid = repair_remaining;
      repair_remaining = 0;
      repair_damage_shown = 0.0f;
      repaired = 1.0f;
    }
    if (paid != 0) with_economy(registry, [&](economy_ctrl_t& e) { e.add_money(-paid, nullptr); });
    if (repaired > 0.0f)
      with_calls<vehicle_calls_t>(registry->avatar, [&](vehicle_calls_t& v) { v.repair(repaired); });
  }
  char text[512];
  repair_text(text, sizeof text, repair_remaining, repair_damage_shown);
  on_hud(registry, [&](car_hud_calls_t& hud) { hud.set_info_text(text); });
}

// ---- the use key's hooks ----

void game_ctrl_t::update_services() { handle_points_of_interest(); }

// The first fired call starts the sounds while gas_ticks is still 0; pump_gas then counts it up.
// Release brings the ticks back to 0, so the next press begins with single dollars, while gas_paid
// goes on adding up until the panel closes.
void game_ctrl_t::gas_impulse(bool fired, float dt) {
  // The price is above 0 only while the gas panel is open.
  if (gas_price <= 0.0f) return;
  if (!fired) {
    if (gas_ticks != 0) {
      if (gas_flow_sound) vxapi::snd_stop(gas_flow_sound);
      play_once("/sounds/ui/gas_start.ogg");
    }
    gas_ticks = 0;
    gas_timer = 0.0f;
    return;
  }
  if (gas_ticks == 0) {
    play_once("/sounds/ui/gas_start.ogg");
    if (gas_flow_sound) vxapi::snd_play(gas_flow_sound);
  }
  pump_gas(dt);
}

void game_ctrl_t::repair_impulse(bool fired, float dt) {
  if (!repair_price_set) return;
  if (!fired) {
    // With the timer at 0 the next press repairs at once instead of waiting out the old tick.
    repair_timer = 0.0f;
    return;
  }
  repair_step(dt);
}

bool game_ctrl_t::sleeping_allowed() const { return sleeping_here; }

void game_ctrl_t::after_sleep() {
  // The flag stays set until the panel closes, so each sleep during one stay is charged.
  if (!hotel_charge_due) return;
  on_hud(registry_of(this), [](car_hud_calls_t& hud) { hud.add_message("@@ui_hotel_charge@@", false); });
  with_economy(registry_of(this), [](economy_ctrl_t& e) { e.add_money(-hotel_price, nullptr); });
}
