// The computer-driven truck with its trailer on the straight-road double:
// spawned by the traffic on record 0, pulled after it or jumping to it, its
// horn near the player, and the hazard lights once its trailer overturns.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "actors/ai_actor.h"
#include "actors/trailer_actor.h"
#include "base/economy_records.h"
#include "base/makes.h"
#include "base/truck_model.h"
#include "module/actors/traffic/traffic_fixture.h"
#include "support/log_capture.h"

namespace {

// The player as the truck asks it: a position the test sets.
class player_spot_t : public game_entity_t, public vehicle_calls_t {
 public:
  void get_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = at[k];
  }
  void get_orientation(orvex::quat_t* out) const override { out->set_identity(); }
  void physics_step() override {}
  void on_contact(const dContactGeom&, uint32_t) override {}
  void set_damage(float) override {}
  void repair(float) override {}
  float get_damage() const override { return 0.0f; }
  float speed_mph() const override { return 0.0f; }
  // Either pointer may be null when the caller wants only one of the two values.
  void get_fuel(float* tank, float* fraction) const override {
    if (tank) *tank = 0.0f;
    if (fraction) *fraction = 0.0f;
  }
  void set_fuel_fraction(float) override {}
  bool place_on_ground() override { return false; }
  // Starts a million units away along x, far beyond the 8000 at which the horn test expects
  // silence, until player_at moves it.
  float at[3] = {1.0e6f, 0.0f, 0.0f};
};

// The trailer's model as the economy hands it over.
class trailer_model_t final : public truck_model_calls_t {
 public:
  void build(const char* make, const accessory_names_t names, int count, uint32_t colour, const char* kind,
             int variant) override {
    model.build(make, names, count, colour, kind, variant);
  }
  void set_wheel_detail(bool) override {}
  void release() override { model.release(); }
  int part_count() const override { return model.part_count; }
  truck_model_t* vehicle_model() override { return &model; }
  // Held by value, so the pointer from vehicle_model() is good only as long as this object lives.
  // The fixture therefore removes the truck and trailer before it releases box_model.
  truck_model_t model;
};

class ai_truck_test : public traffic_test {
 protected:
  void SetUp() override {
    traffic_test::SetUp();
    // Static because the registry is handed its address, which has to stay good after SetUp
    // returns.
    static const entity_reg_t spot = class_record<player_spot_t>("test.player_spot", 0);
    entity_register(&spot);
    // A class already registered under the same type name is taken out first, so that the names
    // actors.ai and actors.trailer in the scripts below lead to the real actors.
    for (const entity_reg_t* r : {&ai_actor_record, &trailer_actor_record}) {
      if (const entity_reg_t* own = entity_find_class(r->type_name)) entity_unregister(own);
      entity_register(r);
    }
    put("scripts/game/ai.esc", "def actors.ai { name:\"ai_truck\" }\n");
    put("scripts/game/trailer.esc", "def actors.trailer { name:\"trailer\" }\n");
    put("scripts/game/player.esc", "def test.player_spot { name:\"player\" }\n");
    ASSERT_TRUE(start());
    edges = road->add_straight(0, 0, 10000, 10, 2);
    for (int32_t e : edges) traffic->register_road(1, e, 10000);
    // The route has ten places, so the road may not have more than ten edges, and each edge number
    // has to fit in 16 bits.
    for (size_t k = 0; k < edges.size(); ++k) route[k] = static_cast<uint16_t>(edges[k]);
    // The player 30,000 to the side of the road's third edge: inside the ring.
    road->viewer[0] = 30000.0f;
    road->viewer[2] = -25000.0f;
    traffic->update_player_points();
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "boxtrailer", "trailer");
    box_model.build("boxtrailer", names, n, 0xFFFFFFFF, "trailer", 0);
    n_parts = get_make_accessories(parts, "kt2000", "truck");
    std::snprintf(driver.name, sizeof driver.name, "d1");
    bridge->timer.delta = 0.1f;
  }
  void TearDown() override {
    // The truck and trailer go with record 0, before the model they stand on.
    if (traffic && traffic->ai_truck_active) traffic->unlink_car(0, true);
    box_model.release();
    traffic_test::TearDown();
  }
  bool spawn(uint16_t index = 2, bool from_end = false, uint16_t count = 10) {
    return traffic->spawn_ai_truck(&driver, &box_model, "kt2000", parts, 0xFFFFFFFF, route, count, from_end, index);
  }
  // Null when the item's entity is of another class, which is why the tests assert on the result
  // before relying on it.
  ai_actor_t* truck() { return dynamic_cast<ai_actor_t*>(entity_of_item(traffic->ai_truck)); }
  trailer_actor_t* trailer() { return dynamic_cast<trailer_actor_t*>(entity_of_item(traffic->ai_trailer)); }
  player_spot_t* player_at(float x, float y, float z) {
    // The avatar is spawned on the first call only; later calls move the same one. The result is
    // null if the spawn fails or the avatar has another class.
    if (!bridge->registry->avatar && !bridge->spawn_avatar("/scripts/game/player.esc")) return nullptr;
    auto* p = dynamic_cast<player_spot_t*>(entity_of_item(bridge->registry->avatar));
    if (p) p->at[0] = x, p->at[1] = y, p->at[2] = z;
    return p;
  }
  // The truck placed at a point with the record's target d away along x.
  void record_beside(ai_actor_t& t, float d) {
    // The truck stands at height 400 and the record at 300, because the point the truck aims for
    // lies 100 above the record. The heights cancel out and the distance to the target is exactly
    // d.
    const orvex::vec_t at(0.0f, 400.0f, -20000.0f);
    t.place_bodies(at, orvex::quat_t(), true);
    traffic->cars[0].position = orvex::vec_t(d, 300.0f, -20000.0f);
    traffic->cars[0].orientation.set_identity();
  }
  snd_handle_t* horn(ai_actor_t& t) { return t.model->sounds[12].sound; }

  std::vector<int32_t> edges;
  uint16_t route[10] = {};
  trailer_model_t box_model;
  make_name_t parts[MAKE_NAMES] = {};
  int n_parts = 0;
  // The traffic keeps this object's address while the truck is on the road, and clears its spawned
  // flag when record 0 is freed.
  driver_t driver;
};

TEST_F(ai_truck_test, spawning_puts_truck_and_hitched_trailer_on_record_0_and_marks_the_driver) {
  ASSERT_TRUE(spawn());
  EXPECT_TRUE(traffic->ai_truck_active);
  EXPECT_EQ(traffic->ai_truck_driver, &driver);
  EXPECT_TRUE(driver.route_flags & ROUTE_SPAWNED);
  ASSERT_NE(truck(), nullptr);
  ASSERT_NE(trailer(), nullptr);
  EXPECT_TRUE(truck()->has_bodies());
  EXPECT_NE(truck()->hitch_joint, nullptr);
  EXPECT_EQ(truck()->coupled_trailer, traffic->ai_trailer);
  EXPECT_EQ(truck()->engine_state, ENGINE_RUNNING);
  EXPECT_EQ(truck()->throttle_input, 0.0f);
  EXPECT_TRUE(truck()->computer_truck);
  const traffic_car_t& c = traffic->cars[0];
  EXPECT_EQ(c.edge, edges[2]);
  // Compares addresses, not contents: the record points into the caller's array, so the array must
  // outlive the truck's time on the road.
  EXPECT_EQ(c.route.edges, route);
  EXPECT_EQ(c.route.index, 2);
  EXPECT_EQ(c.route.count, 10);
  EXPECT_TRUE(c.linked);
  EXPECT_NEAR((truck()->get_position() - (c.position + orvex::vec_t(0, 200, 0))).length(), 0.0f, 1.0f);
  // The trailer's coupling meets the truck's.
  EXPECT_LT((trailer()->hitch_world_point() - truck()->hitch_world).length(), 20.0f);

  // While it is on the road nothing else is spawned and nothing changes.
  c_item_t* t = traffic->ai_truck;
  const int32_t active = traffic->active_count;
  // The second request differs in driver, colour and route index, so a refusal that came after
  // part of the record had been written would show up as index 5 in place of 2, or as another
  // driver.
  driver_t other;
  EXPECT_FALSE(traffic->spawn_ai_truck(&other, &box_model, "kt2000", parts, 0, route, 10, false, 5));
  EXPECT_EQ(traffic->ai_truck, t);
  EXPECT_EQ(traffic->ai_truck_driver, &driver);
  EXPECT_EQ(traffic->active_count, active);
  EXPECT_EQ(traffic->cars[0].route.index, 2);
}

// A route place without a neighbour, asked for again and again, is logged once
// until another place is asked for.
TEST_F(ai_truck_test, a_refused_route_place_is_logged_once_while_it_repeats) {
  log_capture_t log;
  // Forwards from index 1 of 2 the neighbour would be index 2, past the end; from the end, index 0
  // has nothing before it. Both places are refused, but they count as different ones.
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(spawn(1, false, 2));
  EXPECT_FALSE(spawn(0, true, 2));
  EXPECT_FALSE(spawn(1, false, 2));
  std::vector<std::string> said;
  for (const std::string& l : log.lines())
    if (l.find("[traffic] no computer-driven truck") != std::string::npos) said.push_back(l.substr(l.find("route")));
  // Seven refusals leave three lines: the five equal ones give one, the other place gives one, and
  // going back to index 1 is logged anew because only the latest place is remembered.
  EXPECT_EQ(said, (std::vector<std::string>{"route index 1 of 2", "route index 0 of 2", "route index 1 of 2"}));
}

TEST_F(ai_truck_test, freeing_record_0_ends_truck_and_trailer_and_unmarks_the_driver) {
  ASSERT_TRUE(spawn());
  // Counted with the truck on the road; truck and trailer take one block each, so freeing the
  // record lowers the count by two.
  const int blocks = bridge->eblock_count();
  traffic->unlink_car(0, true);
  EXPECT_FALSE(traffic->ai_truck_active);
  EXPECT_EQ(traffic->ai_truck, nullptr);
  EXPECT_EQ(traffic->ai_trailer, nullptr);
  EXPECT_EQ(traffic->ai_truck_driver, nullptr);
  EXPECT_FALSE(driver.route_flags & ROUTE_SPAWNED);
  EXPECT_EQ(bridge->eblock_count(), blocks - 2);
}

// A route place to be refused. Travelling forwards the truck needs index + 1 to be below count;
// travelling from the end it needs an index above 0.
struct refusal_t {
  uint16_t index;
  bool from_end;
  uint16_t count;
};

// Each refusal_t runs as a test of its own with a fresh SetUp, so no case can profit from a truck
// or log state left by another.
class ai_truck_refusal_test : public ai_truck_test, public ::testing::WithParamInterface<refusal_t> {};

TEST_P(ai_truck_refusal_test, a_route_index_without_its_neighbour_is_refused_and_changes_nothing) {
  const refusal_t& p = GetParam();
  EXPECT_FALSE(spawn(p.index, p.from_end, p.count));
  EXPECT_FALSE(traffic->ai_truck_active);
  EXPECT_EQ(traffic->ai_truck_driver, nullptr);
  EXPECT_EQ(traffic->ai_truck, nullptr);
  EXPECT_EQ(traffic->active_count, 0);
  EXPECT_FALSE(driver.route_flags & ROUTE_SPAWNED);
}

// The last place forwards (9 + 1 is not below 10), the first place from the end, an index equal to
// the count for a long and a short route, and an empty route.
INSTANTIATE_TEST_SUITE_P(routes, ai_truck_refusal_test,
                         ::testing::Values(refusal_t{9, false, 10}, refusal_t{0, true, 10}, refusal_t{10, false, 10},
                                           refusal_t{3, false, 3}, refusal_t{0, false, 0}));

TEST_F(ai_truck_test, outside_the_ring_no_truck_is_spawned) {
  // SetUp's viewer is 30,000 to the side and lets the truck spawn; at 60,000 the same request must
  // fail. The points have to be updated after the viewer moves, as in SetUp.
  road->viewer[0] = 60000.0f;
  traffic->update_player_points();
  EXPECT_FALSE(spawn());
  EXPECT_EQ(traffic->ai_truck_driver, nullptr);
  EXPECT_EQ(traffic->ai_truck, nullptr);
}

TEST_F(ai_truck_test, within_5000_it_is_pulled_along_the_ground_and_beyond_it_jumps_with_its_trailer) {
  ASSERT_TRUE(spawn());
  ai_actor_t& t = *truck();
  // Exactly 5000 still belongs to the near case. The pull is three times the distance, 3 * 5000 =
  // 15,000, directed along x only because the heights match.
  record_beside(t, 5000.0f);
  t.follow_traffic_car();
  const orvex::vec_t v = ode_vec(dBodyGetLinearVel(t.chassis));
  EXPECT_NEAR(v.x, 15000.0f, 1.0f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
  // Pulling sets a velocity and does not move the truck itself; no physics step has run, so it is
  // still at x = 0.
  EXPECT_NEAR(t.get_position().x, 0.0f, 1e-3f);

  // Set to a value other than 300, so that the check below proves the jump itself writes the
  // record's target speed.
  traffic->cars[0].target_speed = 1000.0f;
  record_beside(t, 5000.1f);
  t.follow_traffic_car();
  // 180 above the target, which is 100 above the record.
  const orvex::vec_t at = t.get_position();
  EXPECT_NEAR(at.x, 5000.1f, 1e-2f);
  // The record's 300 plus 100 up to the target plus 180 above that makes 580.
  EXPECT_NEAR(at.y, 580.0f, 1e-2f);
  EXPECT_NEAR(at.z, -20000.0f, 1e-2f);
  EXPECT_EQ(ode_vec(dBodyGetLinearVel(t.chassis)).length(), 0.0f);
  EXPECT_EQ(traffic->cars[0].target_speed, 300.0f);
  // Hitched again where the truck now is.
  EXPECT_NE(t.hitch_joint, nullptr);
  // A joint that merely survived the jump is not enough: its second body has to be this truck's
  // chassis.
  EXPECT_EQ(dJointGetBody(t.hitch_joint, 1), t.chassis);
  EXPECT_LT((trailer()->hitch_world_point() - t.hitch_world).length(), 20.0f);
}

TEST_F(ai_truck_test, a_pull_that_is_no_number_leaves_the_truck_standing) {
  ASSERT_TRUE(spawn());
  ai_actor_t& t = *truck();
  record_beside(t, 100.0f);
  // With one coordinate not a number the distance is not a number either, and every ordered
  // comparison with it is false. Neither the near nor the far test can be trusted to catch it by
  // itself.
  t.current.position.x = std::nanf("");
  t.follow_traffic_car();
  const orvex::vec_t v = ode_vec(dBodyGetLinearVel(t.chassis));
  // Also fails if the velocity were not a number, since that never equals 0.
  EXPECT_EQ(v.length(), 0.0f);
}

TEST_F(ai_truck_test, an_overturned_trailer_stops_it_for_good_with_its_hazard_lights) {
  ASSERT_TRUE(spawn());
  ai_actor_t& t = *truck();
  player_at(0.0f, 0.0f, -20000.0f);
  // The flag is set by hand, so a single handler call has to notice it, unhitch both sides and
  // stop the truck.
  trailer()->overturned = true;
  t.handler();
  EXPECT_TRUE(t.stopped);
  EXPECT_EQ(t.hitch_joint, nullptr);
  EXPECT_FALSE(trailer()->hitched);
  EXPECT_TRUE(traffic->ai_truck_stopped());
  // Cleared again so that the frames below show the stop lasting without its cause.
  trailer()->overturned = false;
  // Hazards on in the first half of each second.
  bridge->timer.delta = 0.125f;
  t.hazard_timer = 0.0f;
  // The timer moves on before the lamps are set: the calls at 0.125, 0.25 and 0.375 are lit, those
  // from 0.5 to 1.0 dark, and the ninth begins the next second. Steps of an eighth are exact in
  // binary, so no edge shifts by rounding.
  const bool on[] = {true, true, true, false, false, false, false, false, true, true};
  for (bool lit : on) {
    t.handler();
    EXPECT_EQ(t.light_bits, lit ? (LIGHT_LEFT_BLINKER | LIGHT_RIGHT_BLINKER) : 0) << t.hazard_timer;
  }
  // It never moves or honks again, though its record goes on and the player is near.
  const orvex::vec_t at = t.get_position();
  // At 3000 the record is within pulling range, so a truck that still followed it would be given a
  // speed.
  record_beside(t, 3000.0f);
  const orvex::vec_t placed = t.get_position();
  for (int k = 0; k < 50; ++k) t.handler();
  EXPECT_TRUE(t.stopped);
  EXPECT_EQ(ode_vec(dBodyGetLinearVel(t.chassis)).length(), 0.0f);
  EXPECT_FALSE(vxapi::snd_playing(horn(t)));
  EXPECT_EQ(t.brake_input, 1.0f);
  EXPECT_EQ((t.get_position() - placed).length(), 0.0f);
  (void)at;
}

TEST_F(ai_truck_test, the_horn_sounds_about_4_s_in_35_near_the_player_and_never_8000_away) {
  ASSERT_TRUE(spawn());
  ai_actor_t& t = *truck();
  ASSERT_NE(horn(t), nullptr);
  // Distance 0 gives no pull, so the truck stays put and its distance to the player is the one set
  // by the test.
  record_beside(t, 0.0f);
  bridge->timer.delta = 0.5f;
  player_at(8000.0f, 400.0f, -20000.0f);
  // 100 frames of half a second make 50 s, longer than one 35 s horn cycle, so silence cannot be
  // just the quiet part of a cycle.
  for (int k = 0; k < 100; ++k) {
    t.follow_traffic_car();
    ASSERT_FALSE(vxapi::snd_playing(horn(t))) << k;
  }
  player_at(7999.0f, 400.0f, -20000.0f);
  // Starts the count at the beginning of a cycle, whatever the silent 50 s left in the timer.
  t.horn_timer = 0.0f;
  float sounding = 0.0f;
  for (int k = 0; k < 140; ++k) {  // 70 s: two cycles
    t.follow_traffic_car();
    // Sampled once per half-second frame. Two cycles of about 4 s should add up to 8, and the
    // limits of 7 and 9 leave room for the frames at the start and end of each sounding.
    if (vxapi::snd_playing(horn(t))) sounding += 0.5f;
  }
  EXPECT_GE(sounding, 7.0f);
  EXPECT_LE(sounding, 9.0f);
}

}  // namespace
