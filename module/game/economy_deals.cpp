// The career's deals, each with its rules and limits: hiring, assigning and
// firing a driver, borrowing and repaying, buying, selling and trading a
// truck, and the books of one delivery. The notebook and the test library
// both come here.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/engine_api.h"
#include "base/makes.h"
#include "game/economy_ctrl.h"

void fill_new_truck(owned_truck_t& t, const char* make) {
  std::snprintf(t.make, sizeof t.make, "%s", make ? make : "");
  for (auto& part : t.parts) part[0] = '\0';
  get_make_accessories(t.parts, t.make, "truck");
}

// ---- drivers ----

bool economy_ctrl_t::hire_driver(owned_truck_t* truck, int32_t driver_index) {
  // The player never leaves his own truck, nor drives a hired one.
  if (!truck || truck == profile.own_truck()) return false;
  if (driver_index < 0 || driver_index >= driver_count || !drivers || (drivers[driver_index].flags & DRIVER_PLAYER))
    return false;
  driver_t* d = &drivers[driver_index];
  if (driver_t* old = truck->driver) {
    old->truck = nullptr;
    old->flags &= ~DRIVER_HIRED;
  }
  if (d->truck && d->truck != truck) d->truck->driver = nullptr;
  d->flags |= DRIVER_HIRED;
  truck->driver = d;
  d->truck = truck;
  restart_driver_at_hq(d);
  return true;
}

bool economy_ctrl_t::fire_driver(owned_truck_t* truck) {
  if (!truck || truck == profile.own_truck()) return false;
  driver_t* d = truck->driver;
  if (!d) return false;
  restart_driver_at_hq(d);
  d->truck = nullptr;
  d->flags &= ~DRIVER_HIRED;
  truck->driver = nullptr;
  return true;
}

// ---- the loan ----

bool economy_ctrl_t::can_borrow() const { return profile.loan < profile.get_loan_limit(); }

bool economy_ctrl_t::can_repay() const { return profile.loan > 0 && get_money() > repay_money_floor; }

int32_t economy_ctrl_t::borrow(int32_t amount) {
  // A limit below the loan never takes money.
  const int64_t room = static_cast<int64_t>(profile.get_loan_limit()) - profile.loan;
  const int32_t step = static_cast<int32_t>(std::min<int64_t>(amount, room));
  if (step <= 0) return 0;
  add_money(step, nullptr);
  profile.loan += step;
  return step;
}

int32_t economy_ctrl_t::repay(int32_t amount) {
  if (!can_repay()) return 0;
  const int32_t step = std::min(amount, profile.loan);
  if (step <= 0) return 0;
  add_money(-step, nullptr);
  profile.loan -= step;
  return step;
}

// ---- trucks ----

owned_truck_t* economy_ctrl_t::add_truck(const char* make, const char (*parts)[32], uint32_t colour) {
  owned_truck_t* t = profile.trucks.append();
  if (!t) return nullptr;
  t->icon_dirty = 1;
  t->truck_number = static_cast<uint16_t>(next_truck_number++);
  t->colour = colour;
  if (parts) {
    std::snprintf(t->make, sizeof t->make, "%s", make ? make : "");
    std::memcpy(t->parts, parts, sizeof t->parts);
  } else {
    fill_new_truck(*t, make);
  }
  return t;
}

owned_truck_t* economy_ctrl_t::buy_truck(const char* make, int32_t price, uint32_t colour) {
  // Only a boss owns a fleet.
  if (mode != CAREER_BOSS || price > get_money()) return nullptr;
  owned_truck_t* t = add_truck(make, nullptr, colour);
  if (t) add_money(-price, nullptr);
  return t;
}

bool economy_ctrl_t::sell_truck(owned_truck_t* truck) {
  if (!truck || truck == profile.own_truck()) return false;
  // No driver keeps a removed truck.
  fire_driver(truck);
  add_money(get_truck_value(truck), nullptr);
  // The record's references go with it.
  for (c_item_t** held : {&truck->icon_material, &truck->model})
    if (*held) {
      vxapi::ci_dec_refs(*held);
      *held = nullptr;
    }
  profile.trucks.remove(truck);
  return true;
}

bool economy_ctrl_t::trade_truck(owned_truck_t* truck, const char* make, int32_t price, uint32_t colour) {
  if (!truck) return false;
  const int32_t value = get_truck_value(truck);
  if (static_cast<int64_t>(price) - value > get_money()) return false;
  truck->colour = colour;
  fill_new_truck(*truck, make);
  add_money(static_cast<int32_t>(static_cast<int64_t>(value) - price), nullptr);
  return true;
}

// ---- deliveries ----

void economy_ctrl_t::record_delivery(owned_truck_t* truck, const job_t& job, int32_t net) {
  // Map units to the miles the books count.
  const uint32_t miles =
      static_cast<uint32_t>(static_cast<double>(static_cast<uint32_t>(job.distance)) * 0.0006213711 * 135.0);
  if (truck) truck->count_delivery(net, miles);
  ++profile.jobs_total;
  profile.income_total =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(profile.income_total) + net, INT32_MIN, INT32_MAX));
  profile.distance_total += static_cast<int32_t>(miles);
}
