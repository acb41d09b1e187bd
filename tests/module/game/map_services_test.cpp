// The services on the map: the panel of the place the truck stands at, the
// weigh-station check and its pursuit, the gas pump, the repair shop, the
// hotel's night and the dealer's brand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/economy_records.h"
#include "doubles/world_fixture.h"
#include "frame/key_bindings.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "game_fixture.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"
#include "vx/inp.h"

namespace {

// Drives the controller's roadside services from the outside: a test puts a marker on the map,
// sets the truck's position and speed, runs a frame, and reads what the doubles recorded. Panels
// reach the car double as lines of text, pursuits reach the police double, and payments are seen
// as a change of the real economy's money. A panel has to be opened by a frame before its action
// is called, since opening sets the prices and flags that pump_gas, repair_step and sleep work
// with.
enum : int { IMPULSE_USE_KEY = 180 };

// Runs on the real economy but with car and police doubles. The places a test spawns are
// remembered in placed, so that clear_places can take them off the map again between rows.
class services_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    // Reset here and again in TearDown, so that a key bound by one test cannot show up in the
    // footer another test expects to be unbound.
    vx_inp_reset();
    vxapi::inp_init_input(game_impulses);
    use_real_economy();
    c = ctrl_of(start(economy_script));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->resource_server, nullptr);
    economy = dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
    ASSERT_NE(economy, nullptr);
    police = dynamic_cast<double_police_t*>(entity_of_item(registry()->police));
    ASSERT_NE(police, nullptr);
    // The test's own places only: the map's are moved far out of reach.
    for (placed_instance_t& marker : c->resource_server->target_pool) marker.position[0] = 1e9f;
    fields_of(economy).profile.money = 100000;
  }
  // The player's own truck, of a make worth 100000.
  void own_a_truck() {
    put("makes/truck/rig/description.def", "def truck {\n price:\"100000\"\n}\n");
    // Emptied first, so that the rig is the one truck whose value the repair price can come from.
    fields_of(economy).profile.trucks.remove_all();
    owned_truck_t truck;
    std::strcpy(truck.make, "rig");
    fields_of(economy).profile.trucks.append(truck);
  }
  void TearDown() override {
    vx_inp_reset();
    game_world_test::TearDown();
  }
  placed_instance_t* place(int32_t kind, float x, float z) {
    const float p[3] = {x, 0.0f, z};
    placed_instance_t* marker = c->resource_server->spawn_target(kind, p);
    placed.push_back(marker);
    return marker;
  }
  void clear_places() {
    // The list is emptied along with the release, so that a second call does not release the same
    // markers again.
    for (placed_instance_t* marker : placed) c->resource_server->release_target(marker);
    placed.clear();
  }
  // The truck at x, z at that speed, and one frame of the services.
  void frame_at(float x, float z, float mph) {
    // Position and speed are set before the services run, as the panel is chosen from both.
    car()->at[0] = x, car()->at[2] = z;
    car()->speed = mph;
    c->handle_points_of_interest();
  }
  bool panel_titled(const char* title) const {
    // The car double records a panel as separate lines, each opening with its part's name, so the
    // title is compared as a whole line.
    for (const std::string& line : car()->info)
      if (line == std::string("title ") + title) return true;
    return false;
  }
  std::string last_text() const {
    // Searched from the back, because the newest text is the one on screen. rfind with position 0
    // matches only at the start of a line, and substr(5) cuts off \"text \".
    for (auto it = car()->info.rbegin(); it != car()->info.rend(); ++it)
      if (it->rfind("text ", 0) == 0) return it->substr(5);
    return "";
  }
  std::string last_footer() const {
    for (auto it = car()->info.rbegin(); it != car()->info.rend(); ++it)
      if (it->rfind("footer ", 0) == 0) return it->substr(7);
    return "";
  }

  game_ctrl_t* c = nullptr;
  economy_ctrl_t* economy = nullptr;
  double_police_t* police = nullptr;
  std::vector<placed_instance_t*> placed;
};

TEST_F(services_test, a_stopped_truck_near_a_gas_station_opens_its_panel_and_closes_it_driving_off) {
  struct row_t {
    float mph;
    float distance;
    bool opens;
  } rows[] = {{2.9f, 999.0f, true}, {3.0f, 999.0f, false}, {0.0f, 1001.0f, false}};
  // The first row is just inside both limits; each of the others breaks one of them: 3.0 mph is
  // already too fast, and 1001 is too far.
  for (const row_t& row : rows) {
    // Closing the panel and clearing the record keep one row's title from counting for the next.
    c->close_service_panel();
    car()->info.clear();
    placed_instance_t* pump = place(0, row.distance, 0.0f);
    frame_at(0.0f, 0.0f, row.mph);
    EXPECT_EQ(c->panel_shown, row.opens) << row.mph << " mph at " << row.distance;
    EXPECT_EQ(panel_titled("@@ui_gas_title@@"), row.opens);
    EXPECT_EQ(pump->visible, row.opens ? 0 : 1) << "the open place's marker is hidden";
    clear_places();
  }
  place(0, 500.0f, 0.0f);
  frame_at(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(c->panel_shown);
  EXPECT_FLOAT_EQ(c->gas_price, 1.65f);
  EXPECT_EQ(last_text().rfind("@@ui_gas_price@@ : 1.65<br>", 0), 0u) << last_text();
  EXPECT_EQ(last_footer(), "@@ui_na@@") << "the use key is not bound";
  car()->info.clear();
  frame_at(0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(car()->info.empty()) << "an open panel is not shown again";
  // The pump stands at 500, so the truck is now 4500 away as well as moving at 40 mph. Closing the
  // panel also drops the gas price and shows the marker again.
  frame_at(5000.0f, 0.0f, 40.0f);
  EXPECT_FALSE(c->panel_shown);
  EXPECT_EQ(car()->info, (std::vector<std::string>{"hidden"}));
  EXPECT_EQ(c->gas_price, 0.0f);
  for (const placed_instance_t& marker : c->resource_server->target_pool) EXPECT_EQ(marker.visible, 1);
}

TEST_F(services_test, the_footer_names_the_key_bound_to_the_use_impulse) {
  inp_trigger_t* f5 = vxapi::_inp_get_trigger_name("f5");
  ASSERT_NE(f5, nullptr);
  ASSERT_TRUE(vxapi::_inp_bind_impulse(f5, vxapi::_inp_get_impulse_code(IMPULSE_USE_KEY)));
  EXPECT_EQ(game_ctrl_t::impulse_key_name(IMPULSE_USE_KEY), f5->name);
  // No key is bound to this impulse, so the placeholder stands in for a name.
  EXPECT_EQ(game_ctrl_t::impulse_key_name(156), "@@ui_na@@");
  place(0, 10.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(last_footer(), f5->name);
  // A trailer to let go at the target: the use key or the detach key.
  c->close_service_panel();
  clear_places();
  // The target is 50000 away and the truck does 20 mph, either of which would keep a gas panel
  // shut; the detach panel opens on unhitch_ready all the same.
  place(7, 50000.0f, 0.0f);
  car()->unhitch_ready = true;
  frame_at(0.0f, 0.0f, 20.0f);
  EXPECT_TRUE(panel_titled("@@ui_detach_title@@"));
  // The use key comes first, then the detach key, which has no binding here and shows the
  // placeholder.
  EXPECT_EQ(last_footer(), std::string(f5->name) + " @@ui_or@@ @@ui_na@@");
}

// Passing within 9000 of a weigh station makes it pending; only beyond
// about 22045 is the check decided: a pursuit with a job trailer and a draw
// below 0.8, fined (2 x pay) / 3 when overweight; a custom stop always.
TEST_F(services_test, a_weigh_station_passed_without_weighing_starts_a_pursuit_far_beyond_it) {
  // Seeds whose first draw falls below and above 0.8.
  uint32_t low = 0, high = 0;
  // Zero means not found yet, so the search starts at seed 1 and ends once there is a seed on each
  // side of 0.8.
  for (uint32_t seed = 1; seed < 1000 && (!low || !high); ++seed) {
    randomizer_t r(seed);
    (r.rand() < 0.8f ? low : high) = seed;
  }
  ASSERT_TRUE(low && high);
  job_t job;
  job.pay = 1000;
  struct row_t {
    int32_t kind;
    bool with_job;
    uint32_t job_flags;
    uint32_t seed;
    std::vector<std::string> pursuits;
  } rows[] = {
      {3, true, 0, low, {"0 0"}},
      {3, true, JOB_OVERWEIGHT, low, {"0 666"}},
      {3, true, JOB_OVERWEIGHT, high, {}},
      {3, false, 0, low, {}},
      {8, false, 0, high, {"1 1000"}},
  };
  // With a pay of 1000 the overweight fine is 2000 / 3 = 666 in whole numbers. The custom stop's
  // row has no job and the high seed, yet still expects its pursuit.
  for (const row_t& row : rows) {
    clear_places();
    police->pursuits.clear();
    job.flags = row.job_flags;
    car()->trailer_job = row.with_job ? &job : nullptr;
    place(row.kind, 0.0f, 0.0f);
    // The truck is about 8544 from the station, the root of 8000 squared plus 3000 squared, so
    // inside 9000 but too far and too fast for the panel.
    frame_at(-8000.0f, 3000.0f, 50.0f);
    EXPECT_TRUE(c->saved.weigh_pending);
    EXPECT_EQ(c->saved.custom_stop, row.kind == 8);
    // Seeded after the passing frame, so that draws made there cannot use up the one the check is
    // meant to get.
    c->randomizer = randomizer_t(row.seed);
    frame_at(22000.0f, 0.0f, 50.0f);
    EXPECT_TRUE(c->saved.weigh_pending) << "22000 is not yet beyond";
    EXPECT_TRUE(police->pursuits.empty());
    // The marker is gone before the deciding frame, which shows that the check works from what was
    // saved on passing and not from the place itself.
    clear_places();
    frame_at(22100.0f, 0.0f, 50.0f);
    EXPECT_FALSE(c->saved.weigh_pending);
    EXPECT_EQ(police->pursuits, row.pursuits) << row.kind << " " << row.with_job << " " << row.job_flags;
  }
  // The job lives on this test's stack, so the car must let go of it before the test returns.
  car()->trailer_job = nullptr;
}

TEST_F(services_test, a_truck_weighed_at_the_station_is_fined_once_and_not_pursued) {
  job_t job;
  job.pay = 1200;
  job.flags = JOB_OVERWEIGHT;
  car()->trailer_job = &job;
  place(3, 100.0f, 0.0f);
  const int32_t money = economy->get_money();
  frame_at(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(panel_titled("@@ui_scales_title@@"));
  EXPECT_TRUE(c->saved.weighed);
  const int32_t fine = money - economy->get_money();
  // The fine is the pay divided by a number from 8 to 12 in whole dollars: 150, 133, 120, 109 or
  // 100. The draw is not seeded, so each of them is accepted.
  EXPECT_TRUE(fine == 1200 / 8 || fine == 1200 / 9 || fine == 1200 / 10 || fine == 1200 / 11 || fine == 1200 / 12)
      << fine;
  EXPECT_NE(last_text().find("@@ui_failed@@"), std::string::npos);
  // Drives out of the panel's reach and comes back to the same station, where the weighed flag
  // must still hold.
  frame_at(3000.0f, 0.0f, 30.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(money - economy->get_money(), fine) << "weighed already: no second fine";
  clear_places();
  // 30000 is beyond the distance where a pending check is decided, so a pursuit would have to show
  // by now.
  frame_at(30000.0f, 0.0f, 50.0f);
  EXPECT_TRUE(police->pursuits.empty());
  job.flags = 0;
  c->close_service_panel();
  // A second station far from the first gives a fresh weighing, this time of a job without the
  // overweight flag.
  place(3, 30000.0f, 0.0f);
  frame_at(30000.0f, 0.0f, 0.0f);
  EXPECT_EQ(last_text(), "@@ui_weight@@<br>@@ui_check@@<br>@@ui_passed@@");
  car()->trailer_job = nullptr;
}

// An empty 100-gallon tank: ticks 1 - 5 take $1, 6 - 10 $10, then $100,
// the last one only what fills the tank; the pump stops at 99 %.
TEST_F(services_test, filling_an_empty_tank_pays_by_the_tick_and_never_goes_past_full) {
  place(0, 0.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  ASSERT_GT(c->gas_price, 0.0f);
  car()->fuel_tank = 100.0f;
  car()->fuel_fraction = 0.0f;
  std::vector<int32_t> paid;
  // Each call passes 0.3 s, the length of one tick, so each entry of paid is one tick's price.
  for (int k = 0; k < 20; ++k) {
    const int32_t before = economy->get_money();
    c->pump_gas(0.3f);
    paid.push_back(before - economy->get_money());
    EXPECT_LE(car()->fuel_fraction, 1.0f);
  }
  const std::vector<int32_t> expected = {1, 1, 1, 1, 1, 10, 10, 10, 10, 10, 100, 10, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(paid, expected);
  EXPECT_FLOAT_EQ(car()->fuel_fraction, 1.0f);
  // Five at $1, five at $10, then 100 and 10 make 165, which is 100 gallons at 1.65; tick 12 costs
  // 10 because no more fits.
  EXPECT_EQ(c->gas_paid, 165);
  EXPECT_NE(last_text().find("100.00"), std::string::npos) << last_text();
  // Half a tick of frame time is no tick.
  const int32_t ticks = c->gas_ticks;
  // The timer counts down: 0.3 less 0.15 leaves 0.15, so no tick falls due.
  c->gas_timer = 0.3f;
  c->pump_gas(0.15f);
  EXPECT_EQ(c->gas_ticks, ticks);
}

TEST_F(services_test, the_pump_stops_at_99_percent_without_money_and_for_a_tank_of_no_size) {
  place(0, 0.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  struct row_t {
    float tank, fraction;
    int32_t money;
    int32_t ticks_before;
    bool fills;
  } rows[] = {
      {100.0f, 0.99f, 1000, 0, false}, {100.0f, 0.5f, 1, 0, false},  {100.0f, 0.5f, 2, 0, true},
      {100.0f, 0.5f, 10, 5, false},    {100.0f, 0.5f, 11, 5, true},  {0.0f, 0.0f, 1000, 0, false},
  };
  // The money must be more than the tick's price, not equal to it: $1 does not buy a $1 tick but
  // $2 does, and after five ticks, when the price is $10, 10 fails and 11 passes.
  for (const row_t& row : rows) {
    car()->fuel_tank = row.tank;
    car()->fuel_fraction = row.fraction;
    fields_of(economy).profile.money = row.money;
    c->gas_ticks = row.ticks_before;
    // A timer at zero makes a tick due at once, so a row that buys nothing was refused and not
    // just waiting.
    c->gas_timer = 0.0f;
    c->pump_gas(0.3f);
    // Money and fuel are checked together, so that a tick cannot charge without filling or fill
    // without charging.
    EXPECT_EQ(economy->get_money() < row.money, row.fills) << row.tank << " " << row.fraction << " $" << row.money;
    EXPECT_EQ(car()->fuel_fraction > row.fraction, row.fills);
  }
}

// Damage 0.35: the price is a tenth of the truck's value times the
// damage, paid in three steps of a tenth and one of the remainder.
TEST_F(services_test, a_repair_at_damage_035_takes_three_steps_and_the_remainder) {
  own_a_truck();
  // Set before the frame, because the price and the step are worked out when the panel opens.
  car()->damage = 0.35f;
  place(1, 0.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(panel_titled("@@ui_service_title@@"));
  const int32_t value = economy->get_truck_value(nullptr);
  ASSERT_GT(value, 0);
  // For a value of 100000 the price would be 100000 x 0.35 x 0.1 = 3500 and the step 3500 / 3.5 =
  // 1000, leaving 500 for the fourth payment. Rounding can shift the remainder, so it is taken as
  // price less three steps.
  const int32_t price = static_cast<int32_t>(std::lround(static_cast<double>(value) * 0.35f * 0.1));
  const int32_t step = static_cast<int32_t>(std::lround(price / (0.35f * 10.0)));
  EXPECT_EQ(c->repair_remaining, price);
  EXPECT_EQ(c->repair_step_price, step);
  EXPECT_NE(last_text().find(">35 % <"), std::string::npos) << last_text();
  std::vector<int32_t> paid;
  for (int k = 0; k < 5; ++k) {
    const int32_t before = economy->get_money();
    c->repair_step(0.3f);
    paid.push_back(before - economy->get_money());
  }
  EXPECT_EQ(paid, (std::vector<int32_t>{step, step, step, price - 3 * step, 0}));
  // The closing step asks for a repair of 1.0, more than the 0.05 left, and the panel then shows 0
  // %.
  EXPECT_EQ(car()->repairs, (std::vector<float>{0.1f, 0.1f, 0.1f, 1.0f}));
  EXPECT_EQ(c->repair_remaining, 0);
  EXPECT_NE(last_text().find(">0 % <"), std::string::npos) << last_text();
}

TEST_F(services_test, a_repair_step_the_player_cannot_pay_is_refused_with_a_message) {
  own_a_truck();
  car()->damage = 0.5f;
  // Another kind of place with its own title, but its panel sets the same repair prices.
  place(2, 0.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(panel_titled("@@ui_tstop_title@@"));
  ASSERT_GT(c->repair_step_price, 0);
  // Having exactly the step's price is not enough: as at the pump, the money has to exceed it. A
  // refused step changes neither money nor damage.
  fields_of(economy).profile.money = c->repair_step_price;
  car()->messages.clear();
  c->repair_step(0.3f);
  EXPECT_EQ(economy->get_money(), c->repair_step_price);
  EXPECT_EQ(car()->messages, (std::vector<std::string>{"@@ui_not_enough_money@@"}));
  EXPECT_TRUE(car()->repairs.empty());
  // An undamaged truck has no step price.
  c->close_service_panel();
  car()->damage = 0.0f;
  frame_at(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(c->repair_step_price, 0);
  EXPECT_EQ(c->repair_remaining, 0);
}

TEST_F(services_test, a_night_at_a_hotel_rests_the_driver_and_costs_50) {
  struct row_t {
    int32_t kind;
    int32_t charge;
  } rows[] = {{5, 50}, {6, 0}};
  // Both kinds let the driver sleep and clear the fatigue; only kind 5 takes money and says so.
  for (const row_t& row : rows) {
    c->close_service_panel();
    clear_places();
    car()->messages.clear();
    place(row.kind, 0.0f, 0.0f);
    frame_at(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(c->sleeping_here) << row.kind;
    // Starts above zero, so that the zero after the night is the work of sleep.
    c->saved.fatigue = 1.5f;
    const int32_t money = economy->get_money();
    c->sleep(480);
    EXPECT_EQ(c->saved.fatigue, 0.0f);
    EXPECT_EQ(money - economy->get_money(), row.charge) << row.kind;
    const bool charged = !car()->messages.empty() && car()->messages.back() == "@@ui_hotel_charge@@";
    EXPECT_EQ(charged, row.charge != 0);
  }
  c->close_service_panel();
  EXPECT_FALSE(c->sleeping_here);
}

TEST_F(services_test, a_dealer_place_needs_a_dealer_point_and_marks_it_visited) {
  place(4, 0.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(c->panel_shown) << "no dealer point: no panel";
  // The controller holds the points as an array made with new[], so the replacement is made the
  // same way. The empty parentheses zero it, which leaves point 0 at the origin with brand 0.
  delete[] c->dealer_points;
  c->dealer_points = new dealer_point_t[2]();
  c->dealer_point_count = 2;
  c->dealer_points[1].position[0] = 1.0f;
  c->dealer_points[1].brand = 7;
  // The points are 1 apart and both in reach, so the lower index answers, and only that one is
  // marked visited.
  place(4, 1.0f, 0.0f);
  frame_at(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(panel_titled("@@ui_dealer_title@@"));
  EXPECT_EQ(c->player_dealer_point, 0) << "the first point within reach of the place";
  EXPECT_TRUE(c->is_point_enabled(0));
  EXPECT_FALSE(c->is_point_enabled(1));
  EXPECT_EQ(last_text(), "@@ui_dealer_text@@  <br>@@ui_dealer_text2@@") << "a brand without a name";
  c->close_service_panel();
  // The point is tied to the open panel and goes back to -1 when it closes.
  EXPECT_EQ(c->player_dealer_point, -1);
}

TEST_F(services_test, with_no_place_near_a_trailer_in_reach_opens_the_attach_panel) {
  car()->hitch_ready = true;
  // 10 mph is too fast for a gas panel, but the attach panel asks only for a trailer in reach and
  // closes as soon as that ends.
  frame_at(0.0f, 0.0f, 10.0f);
  EXPECT_TRUE(panel_titled("@@ui_attach_title@@"));
  EXPECT_EQ(last_text(), "@@ui_attach_text@@");
  car()->hitch_ready = false;
  frame_at(0.0f, 0.0f, 10.0f);
  EXPECT_FALSE(c->panel_shown);
}

// A dock's company with an empty ambience list, or a company index the
// table lacks, starts no sound.
TEST_F(services_test, a_dock_without_ambience_or_company_starts_no_sound) {
  resource_server_t* rs = c->resource_server;
  company_def_t* const kept = rs->companies;
  const int32_t kept_count = rs->counts[RS_COMPANIES];
  company_def_t companies[2] = {};
  std::strcpy(companies[1].ambients, "::");
  // The table is swapped for a local array, so the kept pointer and count must be put back before
  // the test returns.
  rs->companies = companies;
  rs->counts[RS_COMPANIES] = 2;
  edge_t edge{};
  // Company 0 has an empty list from the zeroed array and 1 has separators with no name between
  // them; 2 is one past the end of the table and -1 lies before it.
  for (int16_t company : {0, 1, 2, -1}) {
    edge.prefab.company = company;
    c->start_dock_ambience(edge);
    EXPECT_EQ(c->dock_sound, nullptr) << company;
    EXPECT_FALSE(c->dock_sound_on) << company;
  }
  rs->companies = kept;
  rs->counts[RS_COMPANIES] = kept_count;
}

}  // namespace
