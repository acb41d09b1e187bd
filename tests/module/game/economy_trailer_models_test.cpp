// The cargo trailers' models as the economy builds them from the cargo
// definitions, through the vehicles' model factory (a double here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/truck_model_double.h"
#include "game/economy_ctrl.h"
#include "game_fixture.h"
#include "support/economy_test_access.h"

namespace {

class trailer_models_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    use_real_economy();
    set_truck_model_factory(new_double_truck_model);
    double_truck_models().clear();
  }
  void TearDown() override {
    set_truck_model_factory(nullptr);
    game_world_test::TearDown();
    double_truck_models().clear();
  }
};

// Each of a cargo's two trailers is built as a trailer of its make's
// accessories in its own variant; a make without a description has no
// parts, so jobs of that cargo never take the second trailer.
TEST_F(trailer_models_test, a_cargos_trailers_are_built_from_their_makes_and_the_second_counts_by_its_parts) {
  put("defs/cargos/logs.def", "def cargo {\n trailer:\"boxtrailer:flatbed\"\n variant:\"2:0\"\n income:5\n}\n");
  put("makes/trailer/boxtrailer/description.def",
      "def trailer {\n access0:\"base\"\n access1:\"wheels\"\n access2:\"\"\n access3:\"lights\"\n}\n");
  game_bridge_t* b = start(economy_script);
  ASSERT_NE(b, nullptr);
  auto* economy = dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
  ASSERT_NE(economy, nullptr);
  ASSERT_EQ(fields_of(economy).cargo_count, 1);
  const cargo_t& logs = fields_of(economy).cargos[0];
  auto* first = dynamic_cast<double_truck_model_t*>(logs.trailers[0]);
  auto* second = dynamic_cast<double_truck_model_t*>(logs.trailers[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->kind, "trailer");
  EXPECT_EQ(first->make, "boxtrailer");
  EXPECT_EQ(first->variant, 2);
  EXPECT_EQ(first->parts, (std::vector<std::string>{"base", "wheels"})) << "the names end at the first empty one";
  EXPECT_EQ(first->part_count(), 2);
  EXPECT_EQ(second->make, "flatbed");
  EXPECT_EQ(second->variant, 0);
  EXPECT_EQ(second->part_count(), 0);
}

}  // namespace
