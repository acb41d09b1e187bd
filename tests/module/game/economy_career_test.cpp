// A new career from the context, the drivers' first jobs by city, the weekly
// accounting and the route arrow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/save_calls.h"
#include "frame/game_defs.h"
#include "life_fixture.h"
#include "support/economy_test_access.h"
#include "vx/def.h"

namespace {

class career_test : public life_test {
 protected:
  void SetUp() override {
    life_test::SetUp();
    create_game_def_pool();
    // Two makes that tell the career modes apart: the owner's first truck is an "fcl", the
    // employee's a "p351". Only the first has a default accessory, whose maintenance of 12.7 the
    // cost tests use.
    put("makes/truck/fcl/description.def", "def truck {\n name:\"Falcon\"\n price:1000\n access0:\"engine1\"\n}\n");
    put("makes/truck/fcl/engine1/!desc.def", "def accessory {\n name:\"Engine\"\n maint:12.7\n}\n");
    put("makes/truck/p351/description.def", "def truck {\n name:\"Pony\"\n price:2000\n}\n");
    ctx = get_game_context();
    ASSERT_NE(ctx, nullptr);
    // The context may still hold values from elsewhere, and a save name left in it would keep a
    // new career from starting.
    for (const char* k : {"load_game_name", "player_name", "headq_name", "face_img_name"}) ctx->set_value(k, "");
  }
  // A career as the new-game window leaves it; the economy's drivers and trucks as the fixture left them go first.
  void new_game(int mode, const char* face, const char* hq) {
    // The profile's driver list points into the drivers array, so it is emptied before those
    // records are reset.
    fields_of(economy).profile.drivers.remove_all();
    fields_of(economy).profile.trucks.remove_all();
    for (int32_t i = 0; i < fields_of(economy).driver_count; ++i) fields_of(economy).drivers[i] = driver_t{};
    std::snprintf(fields_of(economy).drivers[0].name, 32, "bob");
    std::snprintf(fields_of(economy).drivers[1].name, 32, "ann");
    // 2 starts the player as an owner; the employee test passes 1.
    ctx->set_int("mode", mode);
    ctx->set_value("player_name", "Joe");
    ctx->set_value("face_img_name", face);
    ctx->set_value("headq_name", hq);
    economy->economy_new_game();
  }
  void TearDown() override {
    release_game_def_pool();
    life_test::TearDown();
  }
  def_obj_t* ctx = nullptr;
};

TEST_F(career_test, an_empty_headquarters_name_starts_at_the_map_start_without_headquarters) {
  // Values away from zero, so a start position that was never copied would show.
  ctrl->map.start_position[0] = 123.0f;
  ctrl->map.start_position[2] = -45.0f;
  new_game(2, "FACE05.MAT", "");
  EXPECT_STREQ(fields_of(economy).profile.name, "Joe");
  EXPECT_EQ(fields_of(economy).mode, CAREER_OWNER);
  // -1 stands for no headquarters, both for the city and for its map item.
  EXPECT_EQ(fields_of(economy).profile.headquarters_city, -1);
  EXPECT_EQ(fields_of(economy).profile.headquarters_item, -1);
  EXPECT_FLOAT_EQ(fields_of(economy).start_position[0], 123.0f);
  EXPECT_FLOAT_EQ(fields_of(economy).start_position[2], -45.0f);
  // The face picks ann's record, ignoring case, and she gets the owner's first truck.
  ASSERT_EQ(fields_of(economy).profile.drivers.count(), 1);
  EXPECT_EQ(fields_of(economy).profile.own_driver(), &fields_of(economy).drivers[1]);
  EXPECT_TRUE(fields_of(economy).drivers[1].flags & DRIVER_PLAYER);
  ASSERT_NE(fields_of(economy).profile.own_truck(), nullptr);
  EXPECT_STREQ(fields_of(economy).profile.own_truck()->make, "fcl");
  EXPECT_GT(fields_of(economy).offered_jobs.count(), 0);
}

// A save that was to be loaded and was not: the economy waited for it, then
// starts the career the frame asks for once, with a truck and jobs.
TEST_F(career_test, a_career_waiting_for_a_save_starts_when_the_save_does_not_come) {
  ctx->set_value("load_game_name", "/saves/broken.sav");
  // While a save is named, this call sets up no driver and no truck, which the next two checks
  // confirm. The other context values stay in place for the later start.
  new_game(2, "face05.mat", "");
  EXPECT_EQ(fields_of(economy).profile.drivers.count(), 0);
  EXPECT_EQ(fields_of(economy).profile.own_truck(), nullptr);
  economy->start_new_career();
  EXPECT_EQ(fields_of(economy).profile.drivers.count(), 0) << "not while a save is still named";
  ctx->set_value("load_game_name", "");
  economy->start_new_career();
  EXPECT_EQ(fields_of(economy).mode, CAREER_OWNER);
  EXPECT_STREQ(fields_of(economy).profile.name, "Joe");
  ASSERT_NE(fields_of(economy).profile.own_truck(), nullptr);
  EXPECT_STREQ(fields_of(economy).profile.own_truck()->make, "fcl");
  EXPECT_GT(fields_of(economy).offered_jobs.count(), 0);
  // Kept so that the repeated call below can be shown to add neither a truck nor a job.
  const int32_t jobs = fields_of(economy).offered_jobs.count();
  economy->start_new_career();
  EXPECT_EQ(fields_of(economy).profile.trucks.count(), 1) << "a second call starts no second career";
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), jobs);
}

// Some city of this map: of the two defined, the map places the second only.
TEST_F(career_test, a_headquarters_name_of_no_city_takes_some_city_and_an_employee_gets_his_first_job_event) {
  city_def_t defs[2] = {};
  std::strcpy(defs[0].file_name, "alpha");
  std::strcpy(defs[0].name, "Alpha");
  std::strcpy(defs[1].file_name, "beta");
  std::strcpy(defs[1].name, "Beta");
  // The definitions are local to this test, so the server's own pointer is kept and put back right
  // after the career has started, before any check can end the test.
  city_def_t* const kept = server->cities;
  server->cities = defs;
  const int32_t item = ctrl->map.item_array.append(1);
  ASSERT_GE(item, 0);
  ctrl->map.item_array[item].type = ITEM_CITY;
  // Parameter 4 holds the index of the city definition. All city items are pointed at index 1,
  // including any that the fixture placed, so "alpha" is nowhere on the map.
  for (int32_t i = 0; i < ctrl->map.item_array.count(); ++i)
    if (ctrl->map.item_array[i].type == ITEM_CITY) item_param(ctrl->map.item_array[i], 4) = 1;
  // An early clock: a due time reckoned back by more than 20 minutes would fall below zero, which
  // an unsigned time cannot hold.
  set_clock(20);
  new_game(1, "face05.mat", "Nowhere");
  server->cities = kept;
  EXPECT_EQ(fields_of(economy).profile.headquarters_city, 1) << "the one city this map places";
  EXPECT_STREQ(fields_of(economy).profile.own_truck()->make, "p351");
  // Due at once, not wrapped round past the end of the clock.
  EXPECT_EQ(event_times(&fields_of(economy).drivers[1], EVENT_NEXT_JOB), std::vector<uint32_t>{0});
}

TEST_F(career_test, a_save_to_load_takes_the_companies_and_nothing_else) {
  // Starts from no trucks, so a career begun by mistake would show in the count.
  fields_of(economy).profile.trucks.remove_all();
  ctx->set_value("load_game_name", "/saves/s1.sav");
  const int before = fields_of(economy).offered_jobs.count();
  economy->economy_new_game();
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), before);
  EXPECT_EQ(fields_of(economy).profile.trucks.count(), 0);
}

// Five cities of one dock each and four drivers, the player's own second:
// from city 2 on, each driver takes the next city, the player's record too.
TEST_F(career_test, the_drivers_take_jobs_in_turn_from_a_random_city_the_player_moving_it_on) {
  // The fixture's arrays are replaced with ones of the size this test needs. Array and count have
  // to change together, as the count says how far the array is used.
  delete[] fields_of(economy).city_docks;
  fields_of(economy).city_docks = new index_list_t[5];
  fields_of(economy).city_count = 5;
  for (uint32_t k = 0; k < 5; ++k) {
    fields_of(economy).city_docks[k].append(k);
    loading_dock_t& d = fields_of(economy).docks[k];
    // Makes sure that row 0, where the job is put below, counts as in use.
    d.row_count = std::max(d.row_count, 1);
    job_t* j = fields_of(economy).offered_jobs.append();
    *j = job_t{};
    j->source_dock = static_cast<int32_t>(k);
    d.job_slots[0][0] = j;
  }
  // Emptied before the array it points into is deleted.
  fields_of(economy).profile.drivers.remove_all();
  delete[] fields_of(economy).drivers;
  fields_of(economy).drivers = new driver_t[4];
  fields_of(economy).driver_count = 4;
  const char* faces[4] = {"a.mat", "me.mat", "c.mat", "d.mat"};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(fields_of(economy).drivers[i].name, 32, "d%d", i);
    // The file name follows the driver's name and gives his face. "me.mat" belongs to the second
    // driver, which makes his record the player's.
    put("defs/drivers/d" + std::to_string(i) + ".def", std::string("def driver {\n img:\"") + faces[i] + "\"\n}\n");
  }
  // Looks for a seed whose first draw is 2 and so does not depend on the generator's exact
  // numbers.
  uint32_t seed = 0;
  while (randomizer_t(seed).rand_u(5) != 2) ++seed;
  fields_of(economy).randomizer.seed(seed);
  economy->setup_drivers("me.mat");
  EXPECT_EQ(fields_of(economy).profile.own_driver(), &fields_of(economy).drivers[1]);
  // Dock k belongs to city k. Driver 0 starts at city 2; the player's record uses up the turn for
  // city 3 but gets no dock; driver 2 takes city 4 and driver 3 wraps round to city 0.
  const int32_t expected[4] = {2, -1, 4, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fields_of(economy).drivers[i].dock, expected[i]) << "driver " << i;
  EXPECT_EQ(fields_of(economy).drivers[1].planned_job, nullptr);
}

// The city definitions are every map's: a map may leave some cities without
// docks. Five cities, docks only in cities 0, 2 and 4: the drivers take
// their turns over those three, and none is sent where no job can be.
TEST_F(career_test, the_drivers_take_their_turns_over_the_cities_that_have_docks) {
  delete[] fields_of(economy).city_docks;
  fields_of(economy).city_docks = new index_list_t[5];
  fields_of(economy).city_count = 5;
  // Steps by two, so cities 1 and 3 keep empty dock lists.
  for (uint32_t k = 0; k < 5; k += 2) {
    fields_of(economy).city_docks[k].append(k);
    loading_dock_t& d = fields_of(economy).docks[k];
    d.row_count = std::max(d.row_count, 1);
    for (job_t*& slot : d.job_slots[0]) slot = nullptr;
    job_t* j = fields_of(economy).offered_jobs.append();
    *j = job_t{};
    j->source_dock = static_cast<int32_t>(k);
    d.job_slots[0][0] = j;
  }
  // The docks numbered 1 and 3 lose their jobs as well, so none is left over from the fixture.
  for (uint32_t k = 1; k < 5; k += 2)
    for (job_t*& slot : fields_of(economy).docks[k].job_slots[0]) slot = nullptr;
  fields_of(economy).profile.drivers.remove_all();
  delete[] fields_of(economy).drivers;
  fields_of(economy).drivers = new driver_t[3];
  fields_of(economy).driver_count = 3;
  for (int i = 0; i < 3; ++i) std::snprintf(fields_of(economy).drivers[i].name, 32, "h%d", i);
  // Several seeds, so the turns can begin at different cities.
  for (uint32_t seed = 0; seed < 6; ++seed) {
    // Each seed must start from the same state: jobs without a driver, and drivers without events,
    // a planned job or a dock. Otherwise the jobs taken in the previous round would not be free.
    for (job_t& j : fields_of(economy).offered_jobs) j.driver = nullptr;
    for (int i = 0; i < 3; ++i) {
      economy->remove_timed_events(&fields_of(economy).drivers[i]);
      fields_of(economy).drivers[i].planned_job = nullptr;
      fields_of(economy).drivers[i].dock = -1;
    }
    fields_of(economy).randomizer.seed(seed);
    // None of the three has this face, so no turn is used up by the player and all of them must
    // get a job.
    economy->setup_drivers("nobody.mat");
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(fields_of(economy).drivers[i].planned_job, nullptr) << "seed " << seed << " driver " << i;
      // Docks and cities share their numbers, so an even dock is one of a city with docks. A dock
      // left at -1 fails too, since -1 % 2 is -1.
      EXPECT_EQ(fields_of(economy).drivers[i].dock % 2, 0) << "seed " << seed << " driver " << i;
    }
  }
  // Events and jobs still refer to these drivers and are let go before the fixture is torn down.
  for (int i = 0; i < 3; ++i) economy->remove_timed_events(&fields_of(economy).drivers[i]);
  for (job_t& j : fields_of(economy).offered_jobs) j.driver = nullptr;
}

TEST_F(career_test, the_week_is_charged_once_it_has_ended) {
  owned_truck_t* t = fields_of(economy).profile.own_truck();
  std::strcpy(t->make, "fcl");
  std::strcpy(t->parts[0], "engine1");
  own->salary = 500;
  // The fuel is charged on last week's 1000 miles, not on this week's 70. This week's figures move
  // into the last-week fields during the same accounting, so the charge has to come before the
  // move.
  t->distance_last_week = 1000;
  t->distance_this_week = 70;
  t->jobs_this_week = 3;
  t->income_this_week = 900;
  fields_of(economy).profile.money = 10000;
  // A week is 7 x 24 x 60 = 10080 minutes, so this is its last minute.
  set_clock(10079);
  economy->handler();
  EXPECT_EQ(fields_of(economy).profile.money, 10000) << "no accounting before 10080";
  set_clock(10080);
  economy->handler();
  // 500 salary, 300 fuel for 1000 miles, 100 + 9 x 12 maintenance.
  EXPECT_EQ(fields_of(economy).profile.last_week_costs, 1008);
  EXPECT_EQ(fields_of(economy).profile.money, 10000 - 1008);
  EXPECT_EQ(fields_of(economy).week_index, 1u);
  EXPECT_EQ(t->distance_last_week, 70u);
  EXPECT_EQ(t->jobs_last_week, 3);
  EXPECT_EQ(t->income_last_week, 900);
  EXPECT_EQ(t->distance_this_week + t->jobs_this_week, 0u);
  EXPECT_EQ(t->income_this_week, 0);
  EXPECT_TRUE(messaged("@@ui_economy_stat_updated@@"));
  economy->handler();
  EXPECT_EQ(fields_of(economy).profile.money, 10000 - 1008) << "once a week";
}

TEST_F(career_test, a_loan_costs_a_tenth_of_itself_each_week) {
  fields_of(economy).profile.trucks.remove_all();
  // Cleared together with the list, so the driver does not keep a pointer to a truck that was
  // removed.
  own->truck = nullptr;
  fields_of(economy).profile.money = 500;
  fields_of(economy).profile.loan = 99;
  economy->weekly_accounting(10080);
  // 99 / 10 is rounded down to 9. It is taken from the money, 500 - 9 = 491, but kept apart from
  // the week's costs, which stay 0.
  EXPECT_EQ(fields_of(economy).profile.loan_cost, 9);
  EXPECT_EQ(fields_of(economy).profile.money, 491);
  EXPECT_EQ(fields_of(economy).profile.last_week_costs, 0);
}

TEST_F(career_test, the_make_statistics_count_its_default_accessories) {
  int32_t value = 0;
  float prestige = 0, power = 0, handling = 0, maintenance = 0;
  economy->get_truck_model_stats("fcl", &value, &prestige, &power, &handling, &maintenance);
  // The value comes from the engine named by access0 and keeps its fraction here, unlike in the
  // weekly costs.
  EXPECT_NEAR(maintenance, 12.7f, 1e-4f);
  // A lower bound only: the truck's own price is 1000, and accessories may add to it.
  EXPECT_GE(value, 1000);
}

// The player hauls along a route of five fixture edges; the truck stands on one.
class arrow_test : public career_test {
 protected:
  void SetUp() override {
    career_test::SetUp();
    job = fields_of(economy).hauled_jobs.append();
    *job = job_t{};
    own->hauled_job = job;
    for (int k = 0; k < 5; ++k) route[k] = static_cast<uint16_t>(first_dock + k);
    // The driver is given the fixture's own array, so it has to stay alive and in place for as
    // long as the route is used.
    own->route_edges = route;
    own->route_edge_count = 5;
    own->next_route_index = 1;
    own->route_flags = 0;
    fields_of(economy).heading_snap = true;
    fields_of(economy).arrow_shown = false;
  }
  void stand_on(int32_t edge) { truck->edge = &ctrl->map.edge_array[edge]; }
  uint16_t route[5] = {};
  job_t* job = nullptr;
};

TEST_F(arrow_test, off_the_route_it_blinks_each_second_and_goes_after_two_minutes) {
  stand_on(ghost_edge);
  // The arrow is hidden at 0.3 s and shown at 0.7 s of a second. 121 s is past the limit of 120.
  struct {
    float at;
    bool shown;
  } cases[] = {{0.3f, false}, {0.7f, true}, {121.0f, false}};
  for (const auto& c : cases) {
    // Reset for each case, so the time passed in is the whole time off the route.
    fields_of(economy).off_route_timer = 0.0f;
    economy->update_route_arrow(c.at);
    EXPECT_FALSE(fields_of(economy).on_route);
    EXPECT_EQ(fields_of(economy).arrow_shown, c.shown) << c.at;
  }
}

TEST_F(arrow_test, on_the_route_it_shows_and_the_search_finds_the_edge_ahead) {
  stand_on(first_dock + 1);
  // A time left over from being off the route, which must drop to 0 once the truck is back on it.
  fields_of(economy).off_route_timer = 50.0f;
  economy->update_route_arrow(0.1f);
  EXPECT_TRUE(fields_of(economy).on_route);
  EXPECT_TRUE(fields_of(economy).arrow_shown);
  EXPECT_EQ(fields_of(economy).off_route_timer, 0.0f);
  // Two entries on: the first probe fails, the second finds it.
  stand_on(first_dock + 3);
  economy->update_route_arrow(0.1f);
  // The index moves only when a probe finds the truck's edge. The first call leaves it at 1, the
  // second reaches entry 3, and the look-ahead is then back at 1 for the next search.
  EXPECT_EQ(own->next_route_index, 1);
  economy->update_route_arrow(0.1f);
  EXPECT_EQ(own->next_route_index, 3);
  EXPECT_EQ(fields_of(economy).route_look_ahead, 1u);
}

TEST_F(arrow_test, without_a_hauled_job_or_at_the_routes_end_it_is_hidden) {
  stand_on(first_dock + 4);
  // The last of the five entries, so no edge is left for the arrow to point to.
  own->next_route_index = 4;
  economy->update_route_arrow(0.1f);
  EXPECT_FALSE(fields_of(economy).arrow_shown);
  own->hauled_job = nullptr;
  // Set by hand, because it is already false from the check above and would otherwise prove
  // nothing.
  fields_of(economy).arrow_shown = true;
  economy->update_route_arrow(0.1f);
  EXPECT_FALSE(fields_of(economy).arrow_shown);
}

TEST_F(career_test, the_arrow_turns_the_short_way_at_twenty_degrees_a_second) {
  // From 170 to -170 is 20 degrees across 180, not 340 the other way, so half a second ends at
  // 180. The case of 3 s shows that the arrow stops at 50 and does not overshoot.
  struct {
    float from, to, seconds, after;
  } cases[] = {{10, 50, 1, 30}, {10, 50, 2, 50}, {10, 50, 3, 50}, {170, -170, 0.5f, 180}, {170, -170, 1, -170},
               {-170, 170, 1, 170}, {50, 10, 1, 30}};
  economy_ctrl_t& e = *economy;
  for (const auto& c : cases) {
    fields_of(e).heading_snap = false;
    fields_of(e).arrow_heading = c.from;
    // Takes steps of half a second. The small margin keeps a rounding error in t from adding one
    // step too many.
    for (float t = 0; t < c.seconds - 1e-4f; t += 0.5f) e.turn_arrow_towards(c.to, 0.5f);
    // Compares modulo a full turn, so 180 and -180 count as the same heading.
    EXPECT_NEAR(std::fabs(std::remainder(fields_of(e).arrow_heading - c.after, 360.0f)), 0.0f, 1e-3f)
        << c.from << " to " << c.to << " in " << c.seconds << " s: " << fields_of(e).arrow_heading;
  }
  fields_of(e).heading_snap = true;
  // At the normal rate 0.01 s would turn it by only 0.2 degrees.
  e.turn_arrow_towards(-120.0f, 0.01f);
  EXPECT_FLOAT_EQ(fields_of(e).arrow_heading, -120.0f) << "a snap takes the heading at once";
}

}  // namespace
