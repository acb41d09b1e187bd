// The player's truck in place of the plain vehicle double: "actors.car"
// standing at a placement tests set, over the map edge they name, with its
// hitched trailer and a driving HUD that logs what it is given
// ("[doubles] hud message ...", "money", "prestige", "job card on/off").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "doubles/singletons.h"

class double_car_hud_t : public car_hud_calls_t, public hud_job_card_calls_t {
 public:
  virtual ~double_car_hud_t() = default;
  void add_message(const char* text, bool pager) override;
  void set_money(int32_t money, c_item_t* window) override;
  void set_prestige(int32_t prestige, bool shown, c_item_t* window) override;
  void cb_driver_chatter(driver_t*) override {}
  void set_clock(uint32_t, c_item_t*) override {}
  void show_fatigue_panel(bool) override {}
  void set_fatigue(float) override {}
  // Kept in info ("shown", "hidden", "title T", "text T", "footer T") and
  // logged "[doubles] hud info ...".
  void show_info_panel(bool show) override;
  void set_info_title(const char* text) override;
  void set_info_text(const char* text) override;
  void set_info_footer(const char* text) override;
  void show_map(bool) override {}
  // hud_job_card_calls_t
  c_item_t* job_card_view() override { return card_view; }
  void set_job_card_flag(bool on) override;

  std::vector<std::string> messages;
  int32_t money = 0, prestige = 0;
  bool job_card = false;
  c_item_t* card_view = nullptr;  // set by a test that reads the card
  std::vector<std::string> info;
  bool info_shown = false;

 private:
  void note_info(const std::string& line);
};

// What it is asked to build is kept in calls ("create_truck MAKE N",
// "create_from_desc PATH", "destroy_physics_model", "disable_geoms",
// "place_on_ground", "replace_truck MAKE", "new_truck MAKE", "rebuild_model
// MAKE", "reset_safe_placements") and logged "[doubles] car ...".
class double_car_actor_t : public double_moving_t, public car_actor_calls_t, public vehicle_build_calls_t {
 public:
  void get_orientation(orvex::quat_t* out) const override { *out = orientation; }
  // Ground under the truck where ground_at says so (everywhere without it).
  bool place_on_ground() override;
  std::function<bool(const float* at)> ground_at;
  // vehicle_build_calls_t
  bool create_truck(const char* make, const char (*variants)[32], int count, uint32_t colour,
                    const orvex::vec_t& position, const orvex::quat_t& orientation) override;
  bool create_from_desc(const char* description, const orvex::vec_t& position,
                        const orvex::quat_t& orientation) override;
  void destroy_physics_model() override;
  void disable_geoms() override;
  // car_actor_calls_t
  car_hud_calls_t* hud() override { return with_hud ? &hud_double : nullptr; }
  edge_t* current_edge() const override { return edge; }
  void replace_truck(const char* make, const accessory_names_t, uint32_t) override;
  void new_truck(const char* make, const accessory_names_t, uint32_t, const float* position,
                 const orvex::quat_t&) override;
  void rebuild_model(const char* make, const accessory_names_t, uint32_t) override;
  void reset_safe_placements() override;
  void hitch_trailer(c_item_t* t) override;
  void unhitch_trailer() override;
  c_item_t* get_trailer() const override { return trailer; }
  job_t* get_trailer_job() const override;
  // A trailer is in hitching reach, or the hitched one may be let go, as a test sets.
  bool can_hitch_trailer() const override { return hitch_ready; }
  bool can_unhitch_trailer() const override { return unhitch_ready; }
  void show_message(const char* text) override { hud_double.add_message(text, false); }

  double_car_hud_t hud_double;
  bool with_hud = true;
  edge_t* edge = nullptr;
  c_item_t* trailer = nullptr;
  bool hitch_ready = false, unhitch_ready = false;
  orvex::quat_t orientation;
  std::vector<std::string> calls;
  // The parts of the last build or rebuild.
  std::vector<std::string> parts;

 private:
  void note(const std::string& call);
};

extern const entity_reg_t double_car_actor_record;
