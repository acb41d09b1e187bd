/*
 * Stands in for the player's truck and its HUD in tests: calls change plain fields and are logged
 * through vxapi::message, and no truck is built. HUD calls update the fields and lists of
 * double_car_hud_t, while build calls go through note, which appends to calls in the order they
 * came. A test can then read placement, parts and call order from the public members.
 */
#include "doubles/car_actor_double.h"

#include "base/class_record.h"
#include "base/engine_api.h"

const entity_reg_t double_car_actor_record = class_record<double_car_actor_t>("actors.car", 0);

void double_car_hud_t::add_message(const char* text, bool pager) {
  // A null text becomes an empty string, so the call still adds an entry.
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
  // Compared before the store, so only a change is logged; repeating the same flag is silent.
  if (on != job_card) vxapi::message("[doubles] hud job card %s", on ? "on" : "off");
  job_card = on;
}

void double_car_hud_t::note_info(const std::string& line) {
  info.push_back(line);
  vxapi::message("[doubles] hud info %s", line.c_str());
}

void double_car_hud_t::show_info_panel(bool show) {
  info_shown = show;
  note_info(show ? "shown" : "hidden");
}

void double_car_hud_t::set_info_title(const char* text) { note_info(std::string("title ") + (text ? text : "")); }
void double_car_hud_t::set_info_text(const char* text) { note_info(std::string("text ") + (text ? text : "")); }
void double_car_hud_t::set_info_footer(const char* text) { note_info(std::string("footer ") + (text ? text : "")); }

void double_car_actor_t::hitch_trailer(c_item_t* t) {
  trailer = t;
  vxapi::message("[doubles] car hitched a trailer");
}

void double_car_actor_t::unhitch_trailer() {
  trailer = nullptr;
  vxapi::message("[doubles] car released its trailer");
}

job_t* double_car_actor_t::get_trailer_job() const {
  // Stays null, and is returned so, when with_calls does not run the lambda.
  job_t* job = nullptr;
  with_calls<trailer_calls_t>(trailer, [&](trailer_calls_t& t) { job = t.get_job(); });
  return job;
}

void double_car_actor_t::note(const std::string& call) {
  calls.push_back(call);
  vxapi::message("[doubles] car %s", call.c_str());
}

namespace {

// The array parameter carries no length, so the caller gives the row count. Empty rows are left
// out: "a", "", "b" with count 3 gives two names.
std::vector<std::string> names_of(const accessory_names_t names, int count) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k)
    if (names[k][0]) out.emplace_back(names[k]);
  return out;
}

}  // namespace

bool double_car_actor_t::place_on_ground() {
  // Noted before ground_at is asked, so a refused placement is recorded too.
  note("place_on_ground");
  return !ground_at || ground_at(at);
}

bool double_car_actor_t::create_truck(const char* make, const char (*variants)[32], int count, uint32_t,
                                      const orvex::vec_t& position, const orvex::quat_t& q) {
  parts = names_of(variants, count);
  at[0] = position.x, at[1] = position.y, at[2] = position.z;
  orientation = q;
  // The number logged is that of the names kept, not count: four variants with one empty give 3.
  note(std::string("create_truck ") + make + " " + std::to_string(parts.size()));
  return true;
}

// Leaves parts as the previous build set them, since a description brings no list of names.
bool double_car_actor_t::create_from_desc(const char* description, const orvex::vec_t& position,
                                          const orvex::quat_t& q) {
  at[0] = position.x, at[1] = position.y, at[2] = position.z;
  orientation = q;
  note(std::string("create_from_desc ") + description);
  return true;
}

void double_car_actor_t::destroy_physics_model() { note("destroy_physics_model"); }
void double_car_actor_t::disable_geoms() { note("disable_geoms"); }

// Changes the parts only; at and orientation stay, unlike in new_truck, which takes a placement.
void double_car_actor_t::replace_truck(const char* make, const accessory_names_t names, uint32_t) {
  parts = names_of(names, 64);
  note(std::string("replace_truck ") + make);
}

void double_car_actor_t::new_truck(const char* make, const accessory_names_t names, uint32_t, const float* position,
                                   const orvex::quat_t& q) {
  parts = names_of(names, 64);
  for (int k = 0; k < 3; ++k) at[k] = position[k];
  orientation = q;
  note(std::string("new_truck ") + make);
}

void double_car_actor_t::rebuild_model(const char* make, const accessory_names_t names, uint32_t) {
  parts = names_of(names, 64);
  note(std::string("rebuild_model ") + make);
}

void double_car_actor_t::reset_safe_placements() { note("reset_safe_placements"); }
