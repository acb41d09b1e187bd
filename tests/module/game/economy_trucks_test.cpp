// Prices, value and statistics of trucks and their accessories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/economy_ctrl.h"
#include "game_fixture.h"

namespace {

class trucks_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    use_real_economy();
    // The fraction is there to show that the price is cut to a whole number, 100000, and not
    // rounded up.
    put("makes/truck/rig/description.def", "def truck {\n price:\"100000.7\"\n}\n");
    part("plain", "");
    part("brakes1", " type:\"brakes\"\n power:\"60\"\n maint:\"2.5\"\n");
    part("wheels1", " type:\"wheels\"\n handling:\"40\"\n maint:\"1\"\n");
    // Without a type the points simply add up: 10 + 5 + 5 = 20.
    part("engine2", " power:\"10\"\n prestige:\"5\"\n handling:\"5\"\n");
    ASSERT_NE(start(economy_script), nullptr);
    e = dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
    ASSERT_NE(e, nullptr);
  }
  // Each accessory is a folder of its own below the truck's make, with its definition in
  // !desc.def.
  void part(const char* name, const std::string& body) {
    put(std::string("makes/truck/rig/") + name + "/!desc.def", "def accessory {\n" + body + "}\n");
  }
  economy_ctrl_t* e = nullptr;
};

TEST_F(trucks_test, part_prices_by_points_caps_and_a_share_fixed_by_the_names) {
  EXPECT_EQ(e->get_truck_price("rig"), 100000);
  EXPECT_EQ(e->get_truck_price("none"), 0);
  EXPECT_EQ(e->get_truck_price("../rig"), 0);
  const struct {
    const char* part;
    // Lower bounds for a base of 100000, at 150 a point: engine2 has 20 points, so 3000. Wheels1's
    // 40 and brakes1's 60 would give 6000 and 9000, but their types are capped at 5000 and 7000.
    // An accessory without points, or without a file, still costs 100.
    int32_t low;
  } cases[] = {{"plain", 100}, {"brakes1", 7000}, {"wheels1", 5000}, {"engine2", 3000}, {"missing", 100}};
  for (const auto& c : cases) {
    const int32_t price = e->get_part_price("rig", c.part, nullptr);
    EXPECT_GE(price, c.low) << c.part;
    // The names add a share of up to a tenth, so the test checks a range and then that asking
    // again gives the same price.
    EXPECT_LE(price, c.low + c.low / 10) << c.part;
    EXPECT_EQ(e->get_part_price("rig", c.part, nullptr), price) << c.part;
  }
  // A base of its own: 20 points x 50000 x 0.0015 = 1500.
  const int32_t base = 50000;
  EXPECT_GE(e->get_part_price("rig", "engine2", &base), 1500);
  EXPECT_LE(e->get_part_price("rig", "engine2", &base), 1650);
}

TEST_F(trucks_test, a_trucks_value_and_statistics_sum_its_accessories) {
  owned_truck_t truck;
  std::strcpy(truck.make, "rig");
  std::strcpy(truck.parts[0], "brakes1");
  // Slots 1 to 4 stay empty: the sum must step over the gap and not end at it.
  std::strcpy(truck.parts[5], "wheels1");
  int32_t value = 0;
  // The -1 shows that each result is written, even the prestige, which is 0 here. Maintenance adds
  // up to 2.5 + 1 = 3.5.
  float prestige = -1, power = -1, handling = -1, maintenance = -1;
  e->get_truck_stats(&truck, &value, &prestige, &power, &handling, &maintenance);
  EXPECT_EQ(value, 100000 + e->get_part_price("rig", "brakes1", nullptr) + e->get_part_price("rig", "wheels1", nullptr));
  EXPECT_EQ(power, 60.0f);
  EXPECT_EQ(handling, 40.0f);
  EXPECT_EQ(prestige, 0.0f);
  EXPECT_EQ(maintenance, 3.5f);
  // Without a truck of its own the player's truck is worth nothing.
  EXPECT_EQ(e->get_truck_value(nullptr), 0);
}

TEST(name_list_find_prefix, the_first_name_that_begins_with_the_prefix) {
  const char names[3][32] = {"wheels1", "engine1", "engine2"};
  EXPECT_EQ(name_list_find_prefix(names, 3, "engine"), 1);
  EXPECT_EQ(name_list_find_prefix(names, 3, "gearbox"), -1);
  EXPECT_EQ(name_list_find_prefix(names, 0, "engine"), -1);
  // An empty prefix fits any name, so the first one is found; with a count of 0 there is none to
  // find.
  EXPECT_EQ(name_list_find_prefix(names, 3, ""), 0);
}

}  // namespace
