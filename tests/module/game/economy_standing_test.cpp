// Money, prestige, headquarters levels, loans, career modes and cheats, and
// the career's deals: the loan within its limit, hiring and firing, buying,
// selling and trading trucks, and the books of a delivery.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/economy_ctrl.h"
#include "game_fixture.h"
#include "module/road/map/map_builders.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"

namespace {

// Runs the real economy in a small game world and checks the rules for money, prestige and career
// standing. SetUp writes the driver definitions and a script, spawns the game and makes the first
// driver the player. The tests then set the economy's fields directly, call one operation and
// compare the fields with what the test car was told to show. The deals fixture further down adds
// a second driver and an own truck for loans, hiring, trading and deliveries. Messages pile up in
// the car, so loops over cases clear them before each step.
class standing_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    // Definitions, script and this switch all have to be in place before the bridge is spawned,
    // since that is when the economy is created and reads its drivers.
    use_real_economy();
    put("defs/drivers/ann.def", "def driver {\n img:\"face05.mat\"\n prestige:0\n}\n");
    if (with_bob) put("defs/drivers/bob.def", "def driver {\n img:\"face02.mat\"\n prestige:20\n}\n");
    put("scripts/game/game.esc", economy_script);
    game_bridge_t* b = new_bridge();
    ASSERT_TRUE(b->spawn_game_bridge("road", WORLD_GAME));
    b->spawn_avatar("/scripts/game/test_car.esc");
    bridge = b;
    // Gives null when the registered item is some other entity, which the next check turns into a
    // failure.
    e = dynamic_cast<economy_ctrl_t*>(entity_of_item(b->registry->economy));
    ASSERT_NE(e, nullptr);
    // Makes sure the driver files were really read; the tests address drivers by index, so a wrong
    // count would mislead them.
    ASSERT_EQ(fields_of(e).driver_count, with_bob ? 2 : 1);
    own = &fields_of(e).drivers[0];
    // The player needs both the flag on his record and a place in the profile's driver list.
    own->flags |= DRIVER_PLAYER;
    fields_of(e).profile.drivers.append(own);
  }
  const std::vector<std::string>& messages() { return car()->messages; }
  economy_ctrl_t* e = nullptr;
  driver_t* own = nullptr;
  // A second driver, for hire.
  bool with_bob = false;
};

// The message depends on where the money ends up, not on crossing the threshold: the case that
// starts near INT32_MAX gets it as well. Sums beyond the int32 range stop at its ends instead of
// wrapping.
TEST_F(standing_test, money_messages_at_their_thresholds_and_saturation) {
  struct {
    int32_t mode;
    int32_t money, amount;
    int32_t after;
    bool message;
  } cases[] = {{CAREER_EMPLOYEE, 99990, 20, 100010, true},
               {CAREER_EMPLOYEE, 99990, -20, 99970, false},
               {CAREER_OWNER, 99990, 20, 100010, false},
               {CAREER_EMPLOYEE, INT32_MAX - 5, 100, INT32_MAX, true},
               {CAREER_OWNER, INT32_MIN + 5, -100, INT32_MIN, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.money) + " " + std::to_string(k.amount));
    car()->messages.clear();
    fields_of(e).mode = k.mode;
    fields_of(e).profile.money = k.money;
    e->add_money(k.amount, nullptr);
    EXPECT_EQ(fields_of(e).profile.money, k.after);
    EXPECT_EQ(car()->money_shown, k.after);
    // Looks at the first message only, and tests for an empty list before it reads it.
    EXPECT_EQ(!messages().empty() && messages()[0] == msg_can_change_to_owner, k.message);
  }
}

TEST_F(standing_test, a_boss_reaching_ten_million_is_asked_once) {
  fields_of(e).mode = CAREER_BOSS;
  fields_of(e).profile.money = 9999990;
  // 9999990 + 5 is still 5 short; the second call reaches 10000000 exactly, so the limit itself
  // counts.
  e->add_money(5, nullptr);
  EXPECT_FALSE(fields_of(e).win_pending);
  e->add_money(5, nullptr);
  EXPECT_EQ(fields_of(e).profile.money, 10000000);
  EXPECT_TRUE(fields_of(e).win_pending);
  fields_of(e).win_pending = false;
  // A career already won is not asked again, although its money is still above the limit.
  fields_of(e).won = true;
  e->add_money(100, nullptr);
  EXPECT_FALSE(fields_of(e).win_pending);
}

// The large deltas show that the sum is clamped before it is narrowed to 16 bits. INT32_MIN has
// only zeros in its low 16 bits, so narrowing first would leave 50 instead of 0. A delta of 0
// gives no message even at 60, and employee mode ignores the delta.
TEST_F(standing_test, prestige_stays_within_0_and_100_outside_employee_mode) {
  struct {
    int32_t mode;
    int16_t before;
    int32_t delta;
    int16_t after;
    bool boss_message;
  } cases[] = {{CAREER_OWNER, 95, 10, 100, true},   {CAREER_OWNER, 5, -10, 0, false},
               {CAREER_OWNER, 40, 10, 50, true},    {CAREER_OWNER, 60, 0, 60, false},
               {CAREER_BOSS, 50, 70000, 100, false}, {CAREER_OWNER, 50, INT32_MIN, 0, false},
               {CAREER_EMPLOYEE, 30, 10, 30, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.before) + " " + std::to_string(k.delta));
    car()->messages.clear();
    fields_of(e).mode = k.mode;
    fields_of(e).profile.prestige = k.before;
    e->add_prestige(k.delta, nullptr);
    EXPECT_EQ(fields_of(e).profile.prestige, k.after);
    // Outside employee mode the player's driver record must carry the same prestige as the
    // profile.
    EXPECT_EQ(own->prestige, k.mode == CAREER_EMPLOYEE ? own->prestige : k.after);
    EXPECT_EQ(car()->prestige_shown, k.after);
    EXPECT_EQ(car()->prestige_visible, k.mode != CAREER_EMPLOYEE);
    EXPECT_EQ(!messages().empty() && messages()[0] == msg_can_change_to_boss, k.boss_message);
  }
}

TEST_F(standing_test, the_headquarters_level_follows_the_prestige) {
  base_ctrl_t* ctrl = static_cast<base_ctrl_t*>(entity_of_item(registry()->base_ctrl));
  const int32_t hq = add_item(ctrl->map, ITEM_HEADQUARTERS, 0, 0, 0);
  fields_of(e).profile.headquarters_item = hq;
  fields_of(e).mode = CAREER_OWNER;
  // The pairs sit on both sides of the first step: 37 is still level 1 and 38 is level 2, while 76
  // and 100 both give level 3.
  for (const auto& [prestige, level] : std::vector<std::pair<int16_t, uint32_t>>{{0, 1}, {37, 1}, {38, 2}, {76, 3}, {100, 3}}) {
    fields_of(e).profile.prestige = prestige;
    // A delta of 0 leaves the prestige as set but still runs the headquarters update.
    e->add_prestige(0, nullptr);
    EXPECT_EQ(item_param(ctrl->map.item_array[hq], 5), level) << prestige;
  }
  // With -1 there is no headquarters item, and the update has to return without using it as an
  // index.
  fields_of(e).profile.headquarters_item = -1;
  e->update_headquarters_level();
}

TEST_F(standing_test, a_new_headquarters_level_releases_the_building_for_the_streaming_to_rebuild) {
  base_ctrl_t* ctrl = static_cast<base_ctrl_t*>(entity_of_item(registry()->base_ctrl));
  resource_server_t* rs = ctrl->resource_server;
  ASSERT_NE(rs, nullptr);
  const int32_t hq = add_item(ctrl->map, ITEM_HEADQUARTERS, 0, 0, 0);
  fields_of(e).profile.headquarters_item = hq;
  fields_of(e).mode = CAREER_OWNER;
  // Gives the building its starting level before it is streamed in, so the first instance is built
  // as level 1.
  e->update_headquarters_level();
  bounds5_t all{};
  bounds5_reset(all);
  // Two opposite corners make a cube from -1000 to 1000 that holds the building at the origin but
  // not the later one at 50000.
  for (float c : {-1000.0f, 1000.0f}) {
    const float p[3] = {c, c, c};
    bounds5_extend(all, p);
  }
  // The item was added after the map was set up, so the trees are rebuilt before streaming looks
  // it up.
  ctrl->rebuild_item_trees();
  ctrl->stream_misc_items(all, true);
  misc_item_t& item = ctrl->map.item_array[hq];
  ASSERT_NE(item.instance, nullptr);
  EXPECT_EQ(static_cast<placed_instance_t*>(item.instance)->index, 1);
  // Counted while the building stands, so the release below shows as one less and the rebuild
  // brings the number back.
  const int before = rs->headquarters_pool.count();
  // Moves the level from 1 to 2. The old instance is given back at once, and the building stays
  // away until the next streaming pass builds it with the new level.
  e->add_prestige(38, nullptr);
  EXPECT_EQ(item.instance, nullptr);
  EXPECT_EQ(item.list_node, nullptr);
  EXPECT_EQ(rs->headquarters_pool.count(), before - 1);
  // The live list must let go of the item too, or it would name a building without an instance.
  for (int32_t i : ctrl->live_headquarters) EXPECT_NE(i, hq);
  ctrl->stream_misc_items(all, true);
  ASSERT_NE(item.instance, nullptr);
  EXPECT_EQ(static_cast<placed_instance_t*>(item.instance)->index, 2);
  // An unlisted building only takes its new level.
  fields_of(e).profile.headquarters_item = add_item(ctrl->map, ITEM_HEADQUARTERS, 50000, 0, 0);
  // Another 40 raises the prestige to level 3. This building was never streamed in, so there is no
  // instance to release and the pool count must not move.
  e->add_prestige(40, nullptr);
  EXPECT_EQ(item_param(ctrl->map.item_array[fields_of(e).profile.headquarters_item], 5), 3u);
  EXPECT_EQ(rs->headquarters_pool.count(), before);
}

TEST_F(standing_test, the_destroy_gives_a_standing_target_marker_back) {
  base_ctrl_t* ctrl = static_cast<base_ctrl_t*>(entity_of_item(registry()->base_ctrl));
  resource_server_t* rs = ctrl->resource_server;
  // Taken before the marker is spawned, so an equal count afterwards means that the marker went
  // back to the pool.
  const int before = rs->target_pool.count();
  const float at[3] = {1, 2, 3};
  fields_of(e).target_marker = rs->spawn_target(7, at);
  e->destroy(0);
  EXPECT_EQ(fields_of(e).target_marker, nullptr);
  EXPECT_EQ(rs->target_pool.count(), before);
}

// Each started twenty points allow 100000, and the lowest limit is 100000 as well: 20 is still one
// step, 21 starts the second, 100 gives five.
TEST_F(standing_test, loan_limits_by_started_twenty_points) {
  for (const auto& [prestige, limit] :
       std::vector<std::pair<int16_t, int32_t>>{{0, 100000}, {20, 100000}, {21, 200000}, {60, 300000}, {100, 500000}}) {
    fields_of(e).profile.prestige = prestige;
    EXPECT_EQ(fields_of(e).profile.get_loan_limit(), limit) << prestige;
  }
}

TEST_F(standing_test, an_employee_with_50000_becomes_an_owner_in_debt_with_a_p351) {
  fields_of(e).mode = CAREER_EMPLOYEE;
  fields_of(e).profile.money = 50000;
  fields_of(e).profile.prestige = 40;
  owned_truck_t* truck = fields_of(e).profile.trucks.append();
  std::strcpy(truck->make, "fcl");
  job_t* job = fields_of(e).offered_jobs.append();
  // The planned job is linked both ways, so the change of mode has a plan to cancel.
  job->driver = own, job->flags = JOB_PLANNED;
  own->planned_job = job;
  e->change_mode(CAREER_OWNER);
  EXPECT_EQ(fields_of(e).mode, CAREER_OWNER);
  // The change costs 100000: 50000 - 100000 = -50000. Prestige is set back from 40 to 10 as well.
  EXPECT_EQ(fields_of(e).profile.money, -50000);
  EXPECT_EQ(fields_of(e).profile.prestige, 10);
  EXPECT_EQ(own->planned_job, nullptr);
  EXPECT_STREQ(truck->make, "p351");
  EXPECT_EQ(car()->replaced_make, "p351");
  EXPECT_NE(std::find(messages().begin(), messages().end(), msg_changed_to_owner), messages().end());
  // Cleared so that the next comparison can demand the boss message and nothing else.
  car()->messages.clear();
  e->change_mode(CAREER_BOSS);
  EXPECT_EQ(fields_of(e).mode, CAREER_BOSS);
  EXPECT_EQ(messages(), (std::vector<std::string>{msg_changed_to_boss}));
  // Going from owner to boss costs nothing.
  EXPECT_EQ(fields_of(e).profile.money, -50000);
}

TEST_F(standing_test, cheats_post_their_lines_and_mark_the_career) {
  log_capture_t log;
  fields_of(e).mode = CAREER_EMPLOYEE;
  fields_of(e).profile.prestige = 30;
  // An employee's prestige does not move, yet the cheat still posts its line and marks the career.
  e->apply_cheat(4);
  EXPECT_EQ(fields_of(e).profile.prestige, 30);
  EXPECT_TRUE(fields_of(e).cheat_used);
  EXPECT_TRUE(log.contains("Your prestige was updated by 10."));
  // Reset, so the check after the next two calls shows that neither of them sets the mark.
  fields_of(e).cheat_used = false;
  e->apply_cheat(2);
  e->apply_cheat(9);
  EXPECT_FALSE(fields_of(e).cheat_used);
  e->apply_cheat(1);
  EXPECT_TRUE(own->flags & DRIVER_FOR_HIRE);
  EXPECT_TRUE(log.contains("Access to all free drivers was granted."));
  const int32_t money = fields_of(e).profile.money;
  e->apply_cheat(3);
  EXPECT_EQ(fields_of(e).profile.money, money + 100000);
  // Prestige can change only outside employee mode, so the mode is switched before the cheat that
  // sets it to the maximum.
  fields_of(e).mode = CAREER_OWNER;
  e->apply_cheat(5);
  EXPECT_EQ(fields_of(e).profile.prestige, 100);
  EXPECT_TRUE(log.contains("Your prestige was set to max."));
}

// Cheat 6 changes the player's own job's trailer; without cargo it does nothing.
TEST_F(standing_test, cheat_6_takes_the_players_own_job_and_needs_cargo) {
  job_t job;
  // The job and a hitched trailer are both present, which leaves the missing cargo as the reason
  // why nothing happens.
  job.cargo = 0;
  own->hauled_job = &job;
  car()->trailer = car()->get_item();  // any item stands for the hitched trailer
  e->apply_cheat(6);
  EXPECT_TRUE(car()->calls.empty());
  EXPECT_EQ(fields_of(e).cheat_cargo_step, 0u);
  EXPECT_FALSE(fields_of(e).cheat_used);
}

}  // namespace

namespace {

TEST_F(standing_test, a_police_fine_takes_money_and_prestige) {
  fields_of(e).mode = CAREER_OWNER;
  fields_of(e).profile.money = 3000;
  fields_of(e).profile.prestige = 10;
  // Called through the interface that the economy implements for fines, not through the economy's
  // own type.
  police_fine_calls_t& fines = *e;
  fines.take_fine(1000, 2);
  EXPECT_EQ(fields_of(e).profile.money, 2000);
  EXPECT_EQ(fields_of(e).profile.prestige, 8);
  fines.take_fine(5000, 2);
  // 2000 - 5000 = -3000: the fine is taken in full instead of stopping at 0.
  EXPECT_EQ(fields_of(e).profile.money, -3000) << "a fine may take the money below 0";
}

// The career's deals through the economy's own operations, with the
// player's own truck and a second driver for hire.
class deals_test : public standing_test {
 protected:
  // gtest constructs the fixture before it calls SetUp, so the flag is already set when the base
  // SetUp reads it.
  deals_test() { with_bob = true; }
  void SetUp() override {
    standing_test::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it is checked here
    // before its pointers are used.
    if (HasFatalFailure()) return;
    player = own;
    own_truck = e->add_truck("fcl", nullptr, 0xFF0000FFu);
    ASSERT_NE(own_truck, nullptr);
    // Truck and driver point at each other, and both sides have to be set by hand because
    // add_truck gives no driver here.
    own_truck->driver = player;
    player->truck = own_truck;
  }
  driver_t* player = nullptr;
  owned_truck_t* own_truck = nullptr;
};

TEST_F(deals_test, the_loan_moves_within_its_limit_and_repaying_needs_money_in_hand) {
  // Borrowing moves the smaller of the amount and the room under the limit, and never less than 0:
  // with a loan of 95000 and a limit of 100000, 5000 of the 10000 is paid out. Repaying moves at
  // most the loan, and nothing unless the money is above 11000.
  struct {
    bool repay;
    int32_t loan, money, prestige, amount;
    int32_t moved, loan_after, money_after;
  } cases[] = {
      {false, 0, 0, 0, 10000, 10000, 10000, 10000},              // a step
      {false, 95000, 0, 0, 10000, 5000, 100000, 5000},           // the rest up to the limit
      {false, 100000, 0, 0, 10000, 0, 100000, 0},                // at the limit
      {false, 250000, 0, 20, 10000, 0, 250000, 0},               // a limit below the loan never pays out
      {false, 0, 0, 0, 100000, 100000, 100000, 100000},          // one large loan up to the limit
      {false, 0, 0, 0, 150000, 100000, 100000, 100000},          // ... and no further
      {false, 100000, 0, 21, 10000, 10000, 110000, 10000},       // more prestige, a higher limit
      {true, 50000, 20000, 0, 10000, 10000, 40000, 10000},       // a step back
      {true, 4000, 20000, 0, 10000, 4000, 0, 16000},             // the rest of the loan
      {true, 50000, 11000, 0, 10000, 0, 50000, 11000},           // not above the money floor
      {true, 0, 50000, 0, 10000, 0, 0, 50000},                   // no loan
  };
  for (const auto& c : cases) {
    fields_of(e).profile.loan = c.loan;
    fields_of(e).profile.money = c.money;
    fields_of(e).profile.prestige = static_cast<int16_t>(c.prestige);
    const int32_t moved = c.repay ? e->repay(c.amount) : e->borrow(c.amount);
    // The loop variable is a reference into the array, so the difference of addresses is the
    // case's index for the failure text.
    const int at = static_cast<int>(&c - cases);
    EXPECT_EQ(moved, c.moved) << at;
    EXPECT_EQ(fields_of(e).profile.loan, c.loan_after) << at;
    EXPECT_EQ(fields_of(e).profile.money, c.money_after) << at;
  }
  fields_of(e).profile.prestige = 0;
  fields_of(e).profile.loan = 100000;
  EXPECT_FALSE(e->can_borrow());
  // One above the floor: 11000 is refused in the table, 11001 is enough.
  fields_of(e).profile.money = 11001;
  EXPECT_TRUE(e->can_repay());
}

TEST_F(deals_test, a_hired_driver_drives_one_truck_and_a_fired_one_leaves_it) {
  driver_t* bob = &fields_of(e).drivers[1];
  owned_truck_t* first = e->add_truck("fcl", nullptr, 0);
  owned_truck_t* second = e->add_truck("fcl", nullptr, 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->truck_number, second->truck_number);
  // Neither the player's own truck nor his record is for hire.
  EXPECT_FALSE(e->hire_driver(own_truck, 1));
  EXPECT_FALSE(e->hire_driver(first, 0));
  // With two drivers the valid indices are 0 and 1, so 2 and -1 test both ends of the range.
  EXPECT_FALSE(e->hire_driver(first, 2));
  EXPECT_FALSE(e->hire_driver(first, -1));
  // A refused hire must not leave a half made link behind.
  EXPECT_EQ(first->driver, nullptr);
  ASSERT_TRUE(e->hire_driver(first, 1));
  EXPECT_EQ(first->driver, bob);
  EXPECT_EQ(bob->truck, first);
  EXPECT_TRUE(bob->flags & DRIVER_HIRED);
  // Moved to another truck, he leaves the first without a driver.
  ASSERT_TRUE(e->hire_driver(second, 1));
  EXPECT_EQ(first->driver, nullptr);
  EXPECT_EQ(second->driver, bob);
  EXPECT_FALSE(e->fire_driver(own_truck));
  // The move has already left this truck without a driver, so there is nobody to fire.
  EXPECT_FALSE(e->fire_driver(first));
  ASSERT_TRUE(e->fire_driver(second));
  EXPECT_EQ(second->driver, nullptr);
  EXPECT_EQ(bob->truck, nullptr);
  EXPECT_FALSE(bob->flags & DRIVER_HIRED);
}

TEST_F(deals_test, only_a_boss_with_the_money_buys_and_a_truck_but_the_own_one_sells) {
  fields_of(e).mode = CAREER_OWNER;
  fields_of(e).profile.money = 1000000;
  // The money would be enough, so the refusal comes from the career mode alone.
  EXPECT_EQ(e->buy_truck("fcl", 1000, 0), nullptr);
  fields_of(e).mode = CAREER_BOSS;
  // Now the mode is right and the price is 1 above the money; no truck may be added.
  EXPECT_EQ(e->buy_truck("fcl", 1000001, 0), nullptr);
  EXPECT_EQ(fields_of(e).profile.trucks.count(), 1);
  owned_truck_t* bought = e->buy_truck("fcl", 1000, 0x11223344u);
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(fields_of(e).profile.money, 999000);
  EXPECT_STREQ(bought->make, "fcl");
  EXPECT_EQ(bought->colour, 0x11223344u);
  EXPECT_EQ(bought->icon_dirty, 1);
  // Hired onto the truck so that the sale has a driver to release, which is checked at the end of
  // the sale.
  ASSERT_TRUE(e->hire_driver(bought, 1));
  EXPECT_FALSE(e->sell_truck(own_truck));
  // Read before the sale, because the truck is no longer in the list afterwards.
  const int32_t value = e->get_truck_value(bought);
  ASSERT_TRUE(e->sell_truck(bought));
  EXPECT_EQ(fields_of(e).profile.money, 999000 + value);
  EXPECT_EQ(fields_of(e).profile.trucks.count(), 1);
  EXPECT_EQ(fields_of(e).drivers[1].truck, nullptr);
  // A trade pays the price less the truck's value, or changes nothing when short.
  const int32_t own_value = e->get_truck_value(own_truck);
  fields_of(e).profile.money = 0;
  // The trade would cost the price less the truck's value, here 1, and the money is 0. With a
  // price equal to the value the cost is 0 and the trade goes through.
  EXPECT_FALSE(e->trade_truck(own_truck, "p351", own_value + 1, 0));
  EXPECT_STREQ(own_truck->make, "fcl");
  ASSERT_TRUE(e->trade_truck(own_truck, "p351", own_value, 0x55667788u));
  EXPECT_STREQ(own_truck->make, "p351");
  EXPECT_EQ(own_truck->colour, 0x55667788u);
  EXPECT_EQ(fields_of(e).profile.money, 0);
}

TEST_F(deals_test, a_delivery_counts_in_the_trucks_week_and_the_careers_totals) {
  job_t job;
  job.distance = 100000;
  // 100000 * 0.0006213711 * 135 is about 8388.51 and the cast cuts it to 8388.
  const uint32_t miles = static_cast<uint32_t>(100000 * 0.0006213711 * 135.0);
  e->record_delivery(own_truck, job, 2500);
  EXPECT_EQ(own_truck->jobs_this_week, 1);
  EXPECT_EQ(own_truck->income_this_week, 2500);
  EXPECT_EQ(own_truck->distance_this_week, miles);
  // Without a truck only the career's totals count.
  e->record_delivery(nullptr, job, -500);
  EXPECT_EQ(fields_of(e).profile.jobs_total, 2);
  EXPECT_EQ(fields_of(e).profile.income_total, 2000);
  // Each delivery is cut to a whole number before it is added: 2 * 8388 = 16776, where cutting the
  // sum would give 16777.
  EXPECT_EQ(fields_of(e).profile.distance_total, static_cast<int32_t>(2 * miles));
  EXPECT_EQ(own_truck->jobs_this_week, 1);
  // Only 10 below the largest value, so an income of 100 must stop at INT32_MAX instead of
  // wrapping to a negative total.
  fields_of(e).profile.income_total = INT32_MAX - 10;
  e->record_delivery(own_truck, job, 100);
  EXPECT_EQ(fields_of(e).profile.income_total, INT32_MAX);
}

}  // namespace
