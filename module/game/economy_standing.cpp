// Money, prestige, the headquarters level, loans, the career modes and the
// console cheats.
#include <cstring>
#include <limits>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_server.h"
#include "vx/codes.h"

// Keeps the player's money and prestige within bounds and passes each change on to what depends on
// it. A money change reaches the HUD, plays a sound on a gain and may offer the owner career or
// start the win; a prestige change is clamped, copied to the player's driver, shown and turned
// into the headquarters level. The career change and the cheats go through the same two methods,
// which read the current mode, so it matters whether mode is set before or after calling them.
const char* const msg_can_change_to_owner = "@@ui_you_can_change_to_oo@@";
const char* const msg_can_change_to_boss = "@@ui_you_can_change_to_cb@@";
const char* const msg_changed_to_owner = "@@ui_changed_to_owner@@";
const char* const msg_changed_to_boss = "@@ui_changed_to_boss@@";

namespace {

// Adds in 64 bits and pins the sum to the 32-bit range, so 2147483600 + 100 gives 2147483647
// instead of overflowing.
int32_t saturated_add(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

}  // namespace

// A negative amount is a charge: it skips the sound and the owner offer but still updates the HUD.
void economy_ctrl_t::add_money(int32_t amount, c_item_t* window) {
  profile.money = saturated_add(profile.money, amount);
  // Becomes true only if with_hud runs the callback, so without a car HUD the offer below is not
  // sent.
  bool has_hud = false;
  with_hud([&](car_hud_calls_t& h) {
    has_hud = true;
    h.set_money(profile.money, window);
  });
  if (amount > 0)
    if (snd_handle_t* cash = vxapi::_snd_new("/sounds/ui/cash.ogg", SND_F_AUTO_FREE, 10)) vxapi::snd_play(cash);
  // Nothing records that the offer was made, so it comes again with each gain that leaves the
  // balance at or above owner_threshold.
  if (mode == CAREER_EMPLOYEE && amount > 0 && profile.money >= owner_threshold && has_hud)
    hud_message(msg_can_change_to_owner);
  if (mode == CAREER_BOSS && !won && !win_pending && profile.money >= win_threshold) {
    // Set before the box opens, so a later payment finds it true and does not open a second one.
    win_pending = true;
    show_message_box("@@ui_congratilations@@", "@@ui_win_message@@<br>@@ui_continue@@", 3, true);
  }
}

// An employee's prestige stays as it is; the HUD and headquarters are refreshed in any mode.
void economy_ctrl_t::add_prestige(int32_t delta, c_item_t* window) {
  if (mode != CAREER_EMPLOYEE) {
    // In 32 bits: a large delta must not wrap round before the clamp.
    int64_t p = static_cast<int64_t>(profile.prestige) + delta;
    // Keeps prestige in 0 to 100: 95 + 10 becomes 100, and 30 - 100 becomes 0. The cast to 16 bits
    // below relies on this.
    p = p < 0 ? 0 : p > 100 ? 100 : p;
    profile.prestige = static_cast<int16_t>(p);
    if (driver_t* own = profile.own_driver()) own->prestige = profile.prestige;
  }
  with_hud([&](car_hud_calls_t& h) {
    h.set_prestige(profile.prestige, mode != CAREER_EMPLOYEE, window);
    // Offered on a gain only, so a refresh with delta 0 does not repeat it.
    if (mode == CAREER_OWNER && delta >= 1 && profile.prestige >= 50) h.add_message(msg_can_change_to_boss, true);
  });
  update_headquarters_level();
}

void economy_ctrl_t::update_headquarters_level() {
  if (profile.headquarters_item < 0) return;
  with_base([&](base_ctrl_t& ctrl) {
    if (profile.headquarters_item >= ctrl.map.item_array.count()) return;
    misc_item_t& item = ctrl.map.item_array[profile.headquarters_item];
    // Integer division gives three levels: prestige 0 to 37 is level 1, 38 to 75 level 2, 76 to
    // 100 level 3. It is stored even when the item is not live.
    item_param(item, headquarters_level_param) = static_cast<uint32_t>(profile.prestige / 38 + 1);
    // Off the live list with its instance released: the streaming builds it again at the new level.
    if (item.type != ITEM_HEADQUARTERS || !item.list_node) return;
    ctrl.live_headquarters.remove(static_cast<int32_t*>(item.list_node));
    // A null node marks the item as not live, so another call before the rebuild returns early and
    // does not remove it twice.
    item.list_node = nullptr;
    if (item.instance && ctrl.resource_server)
      ctrl.resource_server->release_headquarters(static_cast<placed_instance_t*>(item.instance),
                                                 ctrl.road_collision_world);
    item.instance = nullptr;
  });
}

void economy_ctrl_t::change_mode(int32_t new_mode) {
  // An employee's offers are priced by the distance alone; a career that
  // leaves that mode, straight to boss too, prices them by their cargo.
  const bool reprice = mode == CAREER_EMPLOYEE && new_mode != CAREER_EMPLOYEE;
  if (mode == CAREER_EMPLOYEE) {
    if (driver_t* own = profile.own_driver(); own && own->planned_job) {
      unplan_job(own);
      // Later: the HUD's job card is hidden.
    }
    // Charged while mode is still employee, so the boss win check in add_money cannot run on this
    // payment.
    add_money(-change_mode_price, nullptr);
    // Must come before the prestige calls, since add_prestige leaves the value alone for an
    // employee.
    mode = new_mode;
    // The clamp turns -100 into a reset to 0 from any value in range; the next call then makes it
    // 10.
    add_prestige(-100, nullptr);
    add_prestige(10, nullptr);
    hud_message(msg_changed_to_owner);
    if (owned_truck_t* truck = profile.own_truck()) {
      std::strcpy(truck->make, "p351");
      // Empties the slots first, so no accessory name of the old make stays behind in one that the
      // new list does not fill.
      std::memset(truck->parts, 0, sizeof truck->parts);
      get_make_accessories(truck->parts, "p351", "truck");
      bridge_registry_t* registry = registry_of(this);
      if (registry)
        with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
          // Applies the new make and parts to the truck being driven; the colour is carried over.
          car.replace_truck(truck->make, truck->parts, truck->colour);
        });
    }
  } else if (mode == CAREER_OWNER) {
    hud_message(msg_changed_to_boss);
  }
  mode = new_mode;
  // Runs after the new mode is stored, so the pay and the trailer cards are worked out under the
  // new career. Transfer jobs keep their pay and card.
  if (reprice)
    for (job_t& job : jobs.offered()) {
      if (job.flags & JOB_TRANSFER) continue;
      job_pay(&job);
      c_item_t* trailer = job.trailer;
      with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { fill_job_card(t.card_view(), &job, true, false); });
    }
  // Changes no prestige, but shows the HUD the new mode and refreshes the headquarters level.
  add_prestige(0, nullptr);
}

// A case that breaks goes on to set cheat_used; one that returns, such as case 6 or an unknown
// number, leaves the flag alone.
void economy_ctrl_t::apply_cheat(int which) {
  switch (which) {
    case 1:
      for (int32_t i = 0; i < driver_count; ++i) drivers[i].flags |= DRIVER_FOR_HIRE;
      message("\\yAccess to all free drivers was granted.");
      break;
    case 3:
      add_money(100000, nullptr);
      message("\\y$ 100,000,- was wired to your bank account.");
      break;
    case 4:
      add_prestige(10, nullptr);
      message("\\yYour prestige was updated by 10.");
      break;
    case 5:
      add_prestige(100, nullptr);
      message("\\yYour prestige was set to max.");
      break;
    case 6: {
      // The player's own job, not another driver's; nothing without cargo.
      const driver_t* own = profile.own_driver();
      if (!own || !own->hauled_job || cargo_count <= 0) return;
      bridge_registry_t* registry = registry_of(this);
      if (!registry) return;
      with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
        c_item_t* trailer = car.get_trailer();
        if (!trailer) return;
        // Steps through the cargo table and wraps: hauled cargo 5 with step 3 and 7 cargos gives 8
        // % 7 = 1. The job keeps its own cargo number; only the trailer model changes.
        const uint32_t cargo = (own->hauled_job->cargo + cheat_cargo_step) % static_cast<uint32_t>(cargo_count);
        // The trailer is off the truck while its model changes and is hitched again afterwards.
        car.unhitch_trailer();
        with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { t.change_model(cargos[cargo].trailers[0]); });
        ++cheat_cargo_step;
        car.hitch_trailer(trailer);
      });
      return;
    }
    default:
      return;
  }
  cheat_used = true;
}
