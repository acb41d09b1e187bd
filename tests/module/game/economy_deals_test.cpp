// The career's deals through the economy's own operations: the loan within
// its limit, hiring and firing, buying, selling and trading trucks, and the
// books of a delivery.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "game/economy_ctrl.h"
#include "game_fixture.h"

namespace {

class deals_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    use_real_economy();
    put("defs/drivers/ann.def", "def driver {\n img:\"face05.mat\"\n prestige:0\n}\n");
    put("defs/drivers/bob.def", "def driver {\n img:\"face02.mat\"\n prestige:20\n}\n");
    put("scripts/game/game.esc", economy_script);
    game_bridge_t* b = new_bridge();
    ASSERT_TRUE(b->spawn_game_bridge("road", WORLD_GAME));
    b->spawn_avatar("/scripts/game/test_car.esc");
    bridge = b;
    e = dynamic_cast<economy_ctrl_t*>(entity_of_item(b->registry->economy));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->driver_count, 2);
    player = &e->drivers[0];
    player->flags |= DRIVER_PLAYER;
    e->profile.drivers.append(player);
    own = e->add_truck("fcl", nullptr, 0xFF0000FFu);
    ASSERT_NE(own, nullptr);
    own->driver = player;
    player->truck = own;
  }
  economy_ctrl_t* e = nullptr;
  driver_t* player = nullptr;
  owned_truck_t* own = nullptr;
};

TEST_F(deals_test, the_loan_moves_within_its_limit_and_repaying_needs_money_in_hand) {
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
    e->profile.loan = c.loan;
    e->profile.money = c.money;
    e->profile.prestige = static_cast<int16_t>(c.prestige);
    const int32_t moved = c.repay ? e->repay(c.amount) : e->borrow(c.amount);
    const int at = static_cast<int>(&c - cases);
    EXPECT_EQ(moved, c.moved) << at;
    EXPECT_EQ(e->profile.loan, c.loan_after) << at;
    EXPECT_EQ(e->profile.money, c.money_after) << at;
  }
  e->profile.prestige = 0;
  e->profile.loan = 100000;
  EXPECT_FALSE(e->can_borrow());
  e->profile.money = 11001;
  EXPECT_TRUE(e->can_repay());
}

TEST_F(deals_test, a_hired_driver_drives_one_truck_and_a_fired_one_leaves_it) {
  driver_t* bob = &e->drivers[1];
  owned_truck_t* first = e->add_truck("fcl", nullptr, 0);
  owned_truck_t* second = e->add_truck("fcl", nullptr, 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->truck_number, second->truck_number);
  // Neither the player's own truck nor his record is for hire.
  EXPECT_FALSE(e->hire_driver(own, 1));
  EXPECT_FALSE(e->hire_driver(first, 0));
  EXPECT_FALSE(e->hire_driver(first, 2));
  EXPECT_FALSE(e->hire_driver(first, -1));
  EXPECT_EQ(first->driver, nullptr);
  ASSERT_TRUE(e->hire_driver(first, 1));
  EXPECT_EQ(first->driver, bob);
  EXPECT_EQ(bob->truck, first);
  EXPECT_TRUE(bob->flags & DRIVER_HIRED);
  // Moved to another truck, he leaves the first without a driver.
  ASSERT_TRUE(e->hire_driver(second, 1));
  EXPECT_EQ(first->driver, nullptr);
  EXPECT_EQ(second->driver, bob);
  EXPECT_FALSE(e->fire_driver(own));
  EXPECT_FALSE(e->fire_driver(first));
  ASSERT_TRUE(e->fire_driver(second));
  EXPECT_EQ(second->driver, nullptr);
  EXPECT_EQ(bob->truck, nullptr);
  EXPECT_FALSE(bob->flags & DRIVER_HIRED);
}

TEST_F(deals_test, only_a_boss_with_the_money_buys_and_a_truck_but_the_own_one_sells) {
  e->mode = CAREER_OWNER;
  e->profile.money = 1000000;
  EXPECT_EQ(e->buy_truck("fcl", 1000, 0), nullptr);
  e->mode = CAREER_BOSS;
  EXPECT_EQ(e->buy_truck("fcl", 1000001, 0), nullptr);
  EXPECT_EQ(e->profile.trucks.count(), 1);
  owned_truck_t* bought = e->buy_truck("fcl", 1000, 0x11223344u);
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(e->profile.money, 999000);
  EXPECT_STREQ(bought->make, "fcl");
  EXPECT_EQ(bought->colour, 0x11223344u);
  EXPECT_EQ(bought->icon_dirty, 1);
  ASSERT_TRUE(e->hire_driver(bought, 1));
  EXPECT_FALSE(e->sell_truck(own));
  const int32_t value = e->get_truck_value(bought);
  ASSERT_TRUE(e->sell_truck(bought));
  EXPECT_EQ(e->profile.money, 999000 + value);
  EXPECT_EQ(e->profile.trucks.count(), 1);
  EXPECT_EQ(e->drivers[1].truck, nullptr);
  // A trade pays the price less the truck's value, or changes nothing when short.
  const int32_t own_value = e->get_truck_value(own);
  e->profile.money = 0;
  EXPECT_FALSE(e->trade_truck(own, "p351", own_value + 1, 0));
  EXPECT_STREQ(own->make, "fcl");
  ASSERT_TRUE(e->trade_truck(own, "p351", own_value, 0x55667788u));
  EXPECT_STREQ(own->make, "p351");
  EXPECT_EQ(own->colour, 0x55667788u);
  EXPECT_EQ(e->profile.money, 0);
}

TEST_F(deals_test, a_delivery_counts_in_the_trucks_week_and_the_careers_totals) {
  job_t job;
  job.distance = 100000;
  const uint32_t miles = static_cast<uint32_t>(100000 * 0.0006213711 * 135.0);
  e->record_delivery(own, job, 2500);
  EXPECT_EQ(own->jobs_this_week, 1);
  EXPECT_EQ(own->income_this_week, 2500);
  EXPECT_EQ(own->distance_this_week, miles);
  // Without a truck only the career's totals count.
  e->record_delivery(nullptr, job, -500);
  EXPECT_EQ(e->profile.jobs_total, 2);
  EXPECT_EQ(e->profile.income_total, 2000);
  EXPECT_EQ(e->profile.distance_total, static_cast<int32_t>(2 * miles));
  EXPECT_EQ(own->jobs_this_week, 1);
  e->profile.income_total = INT32_MAX - 10;
  e->record_delivery(own, job, 100);
  EXPECT_EQ(e->profile.income_total, INT32_MAX);
}

}  // namespace
