#include "doubles/car_actor_double.h"

#include "base/class_record.h"
#include "base/engine_api.h"

const entity_reg_t double_car_actor_record = class_record<double_car_actor_t>("actors.car", 0);

void double_car_hud_t::add_message(const char* text, bool pager) {
  messages.emplace_back(text ? text : "");
  vxapi::message("[doubles] hud message%s %s", pager ? " (pager)" : "", text ? text : "");
}

void double_car_hud_t::set_money(int32_t value, c_item_t*) {
  money = value;
  vxapi::message("[doubles] hud money %d", value);
}

void double_car_hud_t::set_prestige(int32_t value, bool shown, c_item_t*) {
  prestige = value;
  vxapi::message("[doubles] hud prestige %d%s", value, shown ? "" : " (hidden)");
}

void double_car_hud_t::set_job_card_flag(bool on) {
  if (on != job_card) vxapi::message("[doubles] hud job card %s", on ? "on" : "off");
  job_card = on;
}

void double_car_actor_t::hitch_trailer(c_item_t* t) {
  trailer = t;
  vxapi::message("[doubles] car hitched a trailer");
}

void double_car_actor_t::unhitch_trailer() {
  trailer = nullptr;
  vxapi::message("[doubles] car released its trailer");
}

job_t* double_car_actor_t::get_trailer_job() const {
  job_t* job = nullptr;
  with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { job = t.get_job(); });
  return job;
}
