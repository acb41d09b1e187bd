// The police car and the truck's side of it: posting at a roadside spot,
// the radar detector, speeding and wrong-way offences, the chase with its
// backing up, the catch with its ticket scene and ramming; nothing of it
// with the police option off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "actors/police_actor.h"
#include "base/save_calls.h"
#include "doubles/police_world_double.h"
#include "frame/game_bridge.h"
#include "module/actors/car_fixture.h"
#include "road/map/map_records.h"
#include "vx/snd.h"

namespace {

// cm/s of a speed in mph.
float cm_per_s(float mph) { return mph / (0.01f * 0.0006213711f * 3600.0f); }

// Fixture that puts a police car, a traffic double and a fine economy double into the world of the
// truck tests. The tests call handler(), drive() or police_check() by hand and write fields
// directly, so time passes only as far as bridge->timer.delta says, except where run() steps the
// world.
class police_test : public car_test {
 protected:
  void add_classes() override {
    // Static, so the addresses handed to entity_register stay valid after this function returns.
    static const entity_reg_t records[] = {
        class_record<police_world_double_t>("test.police_world", 0),
        class_record<police_actor_t>("test.police_car", 0),
        class_record<police_traffic_double_t>("test.police_traffic", 0),
        class_record<fine_economy_double_t>("test.fine_economy", 0),
    };
    for (const entity_reg_t& r : records) entity_register(&r);
  }
  std::string world_script() override {
    // The base script must name test.physics_world and hold a closing brace. If either is absent,
    // find or rfind gives npos and the string call throws std::out_of_range. The new entities go
    // in before the last brace, which makes them children of the world.
    std::string s = car_world_script();
    s.replace(s.find("test.physics_world"), std::strlen("test.physics_world"), "test.police_world");
    s.insert(s.rfind('}'), " def test.police_car { name:\"patrol\" }\n def test.police_traffic { name:\"traffic\" }\n"
                           " def test.fine_economy { name:\"economy\" }\n");
    return s;
  }
  void SetUp() override {
    // Set before the world is built, and global, so TearDown sets it again after the test that
    // turns it off.
    game_opt_police = true;
    // The sirens are made with the car, from the sample's sounds.
    std::filesystem::create_directories(tree.base() + "/sounds/environment");
    for (const char* f : {"sirene_1.ogg", "sirene_5.ogg"})
      std::filesystem::copy_file(KV_SOURCE_DIR "/data/sounds/environment/" + std::string(f),
                                 tree.base() + "/sounds/environment/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    // Builds the world from world_script(), so the classes, the option and the siren files have to
    // be in place by now. ctrl and car can be used from here on.
    car_test::SetUp();
    world = dynamic_cast<police_world_double_t*>(ctrl);
    ASSERT_NE(world, nullptr);
    // The children are told apart by their type, not by the names in the script. With two of one
    // type the later one would be kept.
    for (int i = 0; i < ctrl->child_count(); ++i) {
      if (auto* p = dynamic_cast<police_actor_t*>(ctrl->child_at(i))) patrol = p;
      if (auto* t = dynamic_cast<police_traffic_double_t*>(ctrl->child_at(i))) traffic = t;
      if (auto* e = dynamic_cast<fine_economy_double_t*>(ctrl->child_at(i))) economy = e;
    }
    // A fatal failure here ends SetUp and gtest skips the test body, so the tests can use these
    // pointers unchecked.
    ASSERT_NE(patrol, nullptr);
    ASSERT_NE(traffic, nullptr);
    ASSERT_NE(economy, nullptr);
    bridge_registry_t* r = bridge->registry;
    // The truck is the avatar. Police, traffic and economy are registered as well, since the tests
    // expect the truck and the police car to reach them without being handed a pointer.
    r->set_avatar(car->get_item());
    ASSERT_TRUE(r->register_police(patrol->get_item()));
    ASSERT_TRUE(r->register_traffic(traffic->get_item()));
    ASSERT_TRUE(r->register_economy(economy->get_item()));
    ASSERT_TRUE(patrol->create_from_desc("/makes/police/police/description.def", {0.0f, 1000.0f, 0.0f}, {}));
    ctrl->vehicles = {car, patrol};
    // A zeroed edge serves as the road under the police car and as the edge the traffic double
    // deals out. It has no flags set.
    std::memset(&edge, 0, sizeof edge);
    // Read after the build. The distances in the tests are measured from this spot, and ahead of
    // the truck means a smaller z.
    truck_at = car->get_position();
    bridge->timer.delta = 0.033f;
  }
  void TearDown() override {
    game_opt_police = true;
    car_test::TearDown();
  }
  // Waiting that far ahead of the truck, along the road.
  void post_ahead(float distance) {
    const float spot[3] = {truck_at.x, 0.0f, truck_at.z - distance};
    // Posting makes the car wait again, so a test can call this repeatedly in a loop. The road
    // record is written after post_at, so the handler finds the edge there whatever the posting
    // left in it.
    patrol->post_at(spot, orvex::quat_t{});
    patrol->last_road_data = &edge;
  }
  void pursue_from(float distance, int32_t offence = 2, int32_t fine = 1000) {
    // The pursuit has to begin first, because beginning one from idle puts the car on the truck's
    // trail. Placing the bodies afterwards overrides that and gives the wanted distance. The
    // ASSERT leaves this helper only; the calling test goes on.
    patrol->begin_pursuit(offence, fine, 0, -1);
    ASSERT_TRUE(patrol->pursuing);
    patrol->place_bodies({truck_at.x, truck_at.y, truck_at.z - distance}, orvex::quat_t{}, true);
  }
  int ticket_frames_until_end(float dt) {
    int n = 0;
    // The limit of 1000 frames ends the loop if the ticket does not close. The frame time is
    // passed to the bridge before update_ticket(), as the caller has set the timer's own delta to
    // 0.
    while (car->ticket_message != -1 && n < 1000) {
      bridge->pass_paused_frame_time(dt);
      car->update_ticket();
      ++n;
    }
    return n;
  }

  police_world_double_t* world = nullptr;
  police_actor_t* patrol = nullptr;
  police_traffic_double_t* traffic = nullptr;
  fine_economy_double_t* economy = nullptr;
  edge_t edge;
  orvex::vec_t truck_at;
};

// The limit lies between 69.9 and 71 mph on a normal road and between 42 and 44 on a slow one. 71
// mph comes to about 3174 cm/s.
TEST_F(police_test, passing_a_waiting_car_too_fast_starts_a_direct_chase) {
  const struct {
    float mph;
    bool slow_road;
    bool pursues;
  } cases[] = {{71, false, true}, {60, false, false}, {69.9f, false, false}, {44, true, true}, {42, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mph << " mph, slow road " << c.slow_road);
    // The state of the case before is cleared. Otherwise a chase already running, or its message,
    // would let the next case pass for the wrong reason. Waiting is set anew by post_ahead.
    patrol->pursuing = false;
    car->messages.clear();
    world->slow_road = c.slow_road;
    // 3000 is within the 4000 at which a waiting car takes notice of speed.
    post_ahead(3000.0f);
    car->speed = cm_per_s(c.mph);
    patrol->handler();
    EXPECT_EQ(patrol->pursuing, c.pursues);
    // The two states exclude each other: starting the chase ends the wait, and a truck that is
    // slow enough leaves the car waiting.
    EXPECT_EQ(patrol->waiting, !c.pursues);
    if (!c.pursues) continue;
    EXPECT_TRUE(patrol->direct_chase);
    EXPECT_EQ(patrol->offence, 3);
    EXPECT_EQ(patrol->fine, 1000);
    // Fatal, because front() of an empty container is undefined.
    ASSERT_FALSE(car->messages.empty());
    EXPECT_EQ(car->messages.front(), "@@ui_begin_pursuit@@");
  }
}

TEST_F(police_test, beyond_4000_even_a_fast_truck_is_not_pursued) {
  post_ahead(4100.0f);
  // 90 mph is well over the limit, so only the distance can hold the chase back.
  car->speed = cm_per_s(90.0f);
  patrol->handler();
  EXPECT_FALSE(patrol->pursuing);
  EXPECT_TRUE(patrol->waiting);
}

TEST_F(police_test, the_detector_blinks_faster_as_the_truck_approaches_a_waiting_car) {
  // The truck stands still, so no speeding offence ends the wait while the distances are tried.
  car->speed = 0.0f;
  // Above the longest period of 5 s, so the first comparison with it holds.
  float last = 10.0f;
  for (float d = 29999.0f; d >= 6000.0f; d -= 1000.0f) {
    post_ahead(d);
    patrol->handler();
    const float p = car->detector_period;
    const float dist2 = (patrol->get_position() - truck_at).length_sq();
    // The period is the squared distance over 15,000 squared: 4 s at 30,000, 1 s at 15,000. It
    // reaches the floor of 0.4 s at about 9,490 and stays there for the nearer steps. The 5 s
    // ceiling is not reached within 30,000.
    EXPECT_NEAR(p, std::clamp(dist2 * 4.4444444e-09f, 0.4f, 5.0f), 1e-3f) << d;
    EXPECT_LE(p, last) << d;
    if (d == 29999.0f) {
      EXPECT_NEAR(p, 4.0f, 0.01f);
    }
    last = p;
  }
  // The last step is at 6999, where the formula alone would give about 0.22 s.
  EXPECT_FLOAT_EQ(last, 0.4f);
  post_ahead(31000.0f);
  patrol->handler();
  EXPECT_EQ(car->detector_period, 0.0f) << "off beyond 30,000";
}

TEST_F(police_test, a_waiting_car_gives_up_beyond_70000_and_switches_the_detector_off) {
  post_ahead(71000.0f);
  // A value other than 0, so the 0 at the end must have been written by the handler.
  car->detector_period = 2.0f;
  patrol->handler();
  EXPECT_FALSE(patrol->waiting);
  // The first call ends the wait. The detector is checked after a second call, made with the car
  // neither waiting nor pursuing.
  patrol->handler();
  EXPECT_EQ(car->detector_period, 0.0f);
}

// The chase runs 400 frames of 0.05 s, 20 s in all. With 5 s stuck and 2 s of backing up in turn,
// the spells begin near 5, 12 and 19 s.
TEST_F(police_test, a_stuck_car_backs_up_2_s_and_again_only_5_s_later) {
  pursue_from(20000.0f);
  // Against a wall: it never gets going.
  struct spell_t {
    // Times of the first and the last frame seen reversing in one spell.
    float from, to;
  };
  std::vector<spell_t> spells;
  const float dt = 0.05f;
  bridge->timer.delta = dt;
  float t = 0.0f;
  bool was = false;
  for (int i = 0; i < 400; ++i, t += dt) {
    // Written anew before each call, so that whatever the handler does with the throttle, the car
    // counts as standing still.
    patrol->speed = 0.0f;
    patrol->handler();
    if (patrol->reversing && !was) {
      spells.push_back({t, t});
      // The steering for a spell may be any value up to 15 to either side, so the range is checked
      // and not a number.
      EXPECT_GE(patrol->reverse_steering, -15.0f);
      EXPECT_LE(patrol->reverse_steering, 15.0f);
    }
    if (patrol->reversing) {
      spells.back().to = t;
      // Steering and throttle are compared from the second frame of a spell on. The frame that
      // starts it is left out.
      if (was) {
        EXPECT_EQ(patrol->steering_angle, patrol->reverse_steering);
        EXPECT_EQ(patrol->throttle_input, -1.0f);
      }
    }
    was = patrol->reversing;
  }
  ASSERT_GE(spells.size(), 2u);
  EXPECT_NEAR(spells[0].from, 5.0f, 2 * dt);
  for (size_t i = 0; i < spells.size(); ++i) {
    // A spell still running when the loop ends has no full length to check. The one begun near 19
    // s is cut off at 20 s this way.
    if (spells[i].to + dt >= t) break;
    // Two frames of tolerance, 0.1 s, cover the rounding of the start and the end to whole frames.
    EXPECT_NEAR(spells[i].to - spells[i].from, 2.0f, 2 * dt) << i;
    if (i + 1 < spells.size()) {
      EXPECT_NEAR(spells[i + 1].from - spells[i].to, 5.0f, 2 * dt) << i;
    }
  }
}

TEST_F(police_test, a_catch_fines_once_pauses_5_s_and_restores_the_camera) {
  // A mode other than the ticket scene's 15, so that its return at the end can be told from a
  // camera left alone.
  car->set_camera_mode(2);
  pursue_from(2000.0f, 2, 1000);
  // Drops the message from the start of the pursuit, so the count of one below is the ticket's
  // alone.
  car->messages.clear();
  // Three frames within catching distance: the first may fine and the others must not fine again.
  for (int i = 0; i < 3; ++i) patrol->handler();
  ASSERT_EQ(economy->fines.size(), 1u);
  EXPECT_EQ(economy->fines[0].money, 1000);
  EXPECT_EQ(economy->fines[0].prestige, 2);
  EXPECT_TRUE(patrol->ticket_scene);
  EXPECT_TRUE(patrol->hold) << "the police car's own hold";
  // The ticket's message number is the offence number given to the pursuit, here 2.
  EXPECT_EQ(car->ticket_message, 2);
  EXPECT_EQ(car->camera_mode, 15);
  ASSERT_EQ(world->tickets.size(), 1u);
  EXPECT_EQ(world->tickets[0].message, 2);
  EXPECT_EQ(world->tickets[0].fine, 1000);
  ASSERT_EQ(car->messages.size(), 1u);
  // The text is made of localisation keys, the word between money and prestige included. A literal
  // " and " would stay English in other languages.
  EXPECT_NE(car->messages[0].find("@@ui_prestige@@: -2"), std::string::npos) << car->messages[0];
  EXPECT_NE(car->messages[0].find("@@ui_and@@"), std::string::npos) << car->messages[0];
  EXPECT_EQ(car->messages[0].find(" and "), std::string::npos) << "no literal text: " << car->messages[0];
  EXPECT_EQ(bridge->pause_count, 1);

  // Paused, with the engine's frame time stopped at 0: the bridge passes each frame's.
  bridge->timer.delta = 0.0f;
  const int frames = ticket_frames_until_end(0.1f);
  // 5 s in frames of 0.1 s are 50. The two extra allow for float rounding and for the frame that
  // notices the end.
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 52);
  EXPECT_EQ(car->ticket_message, -1);
  EXPECT_EQ(car->camera_mode, 2);
  EXPECT_EQ(bridge->pause_count, 0);
  EXPECT_FALSE(car->hold);
  EXPECT_FALSE(patrol->pursuing);
  EXPECT_FALSE(patrol->ticket_scene);
  EXPECT_FALSE(patrol->hold);
  // The second entry, with message -1, takes the ticket off the screen again.
  ASSERT_EQ(world->tickets.size(), 2u);
  EXPECT_EQ(world->tickets[1].message, -1);
  EXPECT_EQ(economy->fines.size(), 1u);
  EXPECT_NEAR(patrol->get_position().y, 1000.0f, 1.0f) << "parked out of sight";
}

// While running, the bridge must ignore the 0.5 s passed in and keep 0.02. While paused it takes
// the value over, which is what lets a ticket count down.
TEST_F(police_test, a_paused_bridge_keeps_its_frame_time_only_while_paused) {
  bridge->timer.delta = 0.02f;
  bridge->pass_paused_frame_time(0.5f);
  EXPECT_EQ(bridge->timer.delta, 0.02f) << "running: the engine's own";
  bridge->set_paused(true, false);
  bridge->timer.delta = 0.0f;
  bridge->pass_paused_frame_time(0.5f);
  EXPECT_EQ(bridge->timer.delta, 0.5f);
  // Undoes the pause so the base TearDown meets a running bridge.
  bridge->set_paused(false, false);
}

// An escape leads back to idle, not to waiting, and costs no fine.
TEST_F(police_test, an_escape_beyond_200000_ends_the_pursuit) {
  pursue_from(201000.0f);
  patrol->handler();
  EXPECT_FALSE(patrol->pursuing);
  EXPECT_FALSE(patrol->waiting);
  EXPECT_TRUE(economy->fines.empty());
}

// Ramming needs no pursuit: none is begun here and the first impact still fines. The time since
// the last fine is set by hand, since no handler runs to advance it.
TEST_F(police_test, ramming_twice_within_60_s_fines_once) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  patrol->since_last_fine = 61.0f;
  patrol->on_impact(at, CAT_PLAYER_CHASSIS | CAT_CHASSIS);
  ASSERT_EQ(economy->fines.size(), 1u);
  EXPECT_EQ(economy->fines[0].money, 5000);
  EXPECT_EQ(car->ticket_message, 4);
  patrol->since_last_fine = 59.0f;
  patrol->on_impact(at, CAT_PLAYER_CHASSIS | CAT_CHASSIS);
  EXPECT_EQ(economy->fines.size(), 1u);
  // Back above 60 s, so the time limit cannot be what refuses the next impact; its category lacks
  // the player's bit.
  patrol->since_last_fine = 61.0f;
  patrol->on_impact(at, CAT_CHASSIS);
  EXPECT_EQ(economy->fines.size(), 1u) << "only the player's chassis";
}

TEST_F(police_test, the_police_is_posted_after_240_s_at_a_spot_beyond_20000) {
  traffic->edge = &edge;
  world->spot[0] = truck_at.x;
  world->spot[2] = truck_at.z - 25000.0f;
  car->police_activation_timer = 0.0f;
  bridge->timer.delta = 1.0f;
  // At 1 s a check the timer stands at 240 after this loop, which is not yet enough. The next
  // check takes it past 240 and draws an edge.
  for (int s = 0; s < 240; ++s) car->police_check();
  EXPECT_EQ(traffic->edges_drawn, 0);
  car->police_check();
  EXPECT_EQ(traffic->edges_drawn, 1);
  EXPECT_TRUE(patrol->waiting);
  EXPECT_EQ(car->police_activation_timer, 0.0f);
  EXPECT_NEAR(patrol->get_position().z, truck_at.z - 25000.0f, 400.0f);
}

// The first case meets all the conditions and each of the others breaks one. A spot that is too
// near sets the timer back to 0, so the wait starts over, while the other refusals do not reset
// it.
TEST_F(police_test, posting_needs_a_road_of_two_lanes_without_railings_and_a_distant_spot) {
  const struct {
    bool edge, road, railings;
    int lanes;
    float distance;
    bool posted, timer_reset;
  } cases[] = {
      {true, true, false, 2, 25000, true, true},   {false, true, false, 2, 25000, false, false},
      {true, false, false, 2, 25000, false, false}, {true, true, true, 2, 25000, false, false},
      {true, true, false, 1, 25000, false, false}, {true, true, false, 2, 15000, false, true},
  };
  bridge->timer.delta = 1.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edge << c.road << c.railings << c.lanes << " " << c.distance);
    // The first case leaves the car waiting, which would keep the later ones from being posted or
    // make them look posted.
    patrol->waiting = false;
    traffic->edge = c.edge ? &edge : nullptr;
    world->road = c.road;
    world->side_indexed = c.railings;
    world->lanes = c.lanes;
    world->spot[0] = truck_at.x;
    world->spot[2] = truck_at.z - c.distance;
    // Already past the 240 s, so a single check decides the case.
    car->police_activation_timer = 240.5f;
    car->police_check();
    EXPECT_EQ(patrol->waiting, c.posted);
    EXPECT_EQ(car->police_activation_timer == 0.0f, c.timer_reset);
  }
}

// The time on the wrong side must be unbroken. The 100 s before leaving the road and the 155 s
// after it would together be well past the limit, yet no pursuit has begun.
TEST_F(police_test, driving_155_s_on_the_wrong_side_starts_a_pursuit_and_leaving_the_road_resets_it) {
  world->heading_matches = false;
  car->rear_category = 0x10;
  bridge->timer.delta = 1.0f;
  // A pursuit or a wait keeps the posting out of the way.
  patrol->waiting = true;
  for (int s = 0; s < 100; ++s) car->police_check();
  car->rear_category = 0;
  car->police_check();
  EXPECT_EQ(car->wrong_way_timer, 0.0f) << "off the road surface";
  car->rear_category = 0x10;
  for (int s = 0; s < 155; ++s) car->police_check();
  EXPECT_FALSE(patrol->pursuing);
  patrol->waiting = false;
  patrol->pursuing = false;
  // The checks above may have carried this timer past 240 s. At 0 no posting can fall into the
  // check that starts the pursuit.
  car->police_activation_timer = 0.0f;
  car->police_check();
  EXPECT_TRUE(patrol->pursuing);
  EXPECT_EQ(patrol->offence, 2);
  EXPECT_EQ(patrol->fine, 1000);
  // A wrong-way pursuit first follows the truck's trail, unlike one for speeding, which goes for
  // the truck at once.
  EXPECT_FALSE(patrol->direct_chase);
  EXPECT_EQ(car->wrong_way_timer, 0.0f);
}

// Conditions for a posting and for a wrong-way pursuit are both set up, and 300 s pass both time
// limits. The pursuit and the ramming are then also tried by direct calls, so the option must be
// heeded there too.
TEST_F(police_test, with_the_option_off_nothing_happens) {
  game_opt_police = false;
  traffic->edge = &edge;
  world->spot[2] = truck_at.z - 25000.0f;
  world->heading_matches = false;
  car->rear_category = 0x10;
  car->police_activation_timer = 0.0f;
  bridge->timer.delta = 1.0f;
  for (int s = 0; s < 300; ++s) car->police_check();
  EXPECT_EQ(traffic->edges_drawn, 0);
  EXPECT_FALSE(patrol->waiting);
  EXPECT_EQ(car->wrong_way_timer, 0.0f);
  patrol->begin_pursuit(2, 1000, 0, -1);
  EXPECT_FALSE(patrol->pursuing);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  patrol->since_last_fine = 100.0f;
  patrol->on_impact(at, CAT_PLAYER_CHASSIS);
  EXPECT_TRUE(economy->fines.empty());
  EXPECT_EQ(car->ticket_message, -1);
}

TEST_F(police_test, the_chase_swerves_round_a_near_traffic_car) {
  pursue_from(10000.0f);
  // begin_pursuit leaves a wrong-way chase on the trail, so the direct chase is switched on by
  // hand.
  patrol->direct_chase = true;
  patrol->chassis_heading = {0.0f, 0.0f, 1.0f};  // facing the truck, which is at +z
  const orvex::vec_t here = patrol->get_position();
  const struct {
    // Offset of the traffic car from the police car. The swerve takes the opposite sign of dx: a
    // car at -300 gives +50, one at +300 gives -50.
    float dx, dz;
    float steering;
  } cases[] = {{-300.0f, 2000.0f, 50.0f}, {300.0f, 2000.0f, -50.0f}};
  for (const auto& c : cases) {
    traffic->cars = {{here.x + c.dx, here.y, here.z + c.dz}};
    // Backing up sets a steering angle of its own, so it is cleared to leave the swerve in charge.
    patrol->reversing = false;
    patrol->pursuit_timer = 0.0f;
    patrol->drive();
    EXPECT_EQ(patrol->steering_angle, c.steering) << c.dx;
  }
  // The same side offset as before but 4000 ahead. The angle then stays within 25, half of the
  // swerve's 50.
  traffic->cars = {{here.x + 300.0f, here.y, here.z + 4000.0f}};
  patrol->drive();
  EXPECT_LE(std::fabs(patrol->steering_angle), 25.0f) << "beyond 3000 it steers for the truck";
}

}  // namespace

namespace {

TEST_F(police_test, an_idle_police_car_stands_parked_out_of_the_world_until_posted) {
  // Built where the economy builds it: at the truck's own placement.
  ASSERT_TRUE(patrol->create_from_desc("/makes/police/police/description.def", truck_at, {}));
  // One idle frame is enough to move the car off the truck and to disable its body and box.
  patrol->handler();
  EXPECT_FALSE(dBodyIsEnabled(patrol->chassis));
  EXPECT_FALSE(dGeomIsEnabled(patrol->boxes[0]));
  const orvex::vec_t parked = patrol->get_position();
  const orvex::vec_t truck = car->get_position();
  // A disabled ODE body is not moved by the world step, so the height must stay exactly equal.
  // Boxes left enabled inside the truck would have pushed it away.
  run(30);
  EXPECT_EQ(patrol->get_position().y, parked.y) << "not falling";
  EXPECT_NEAR((car->get_position() - truck).length(), 0.0f, 5.0f) << "the truck is left alone";
  // Posting has to enable both again, or the car would stand there without collision.
  post_ahead(8000.0f);
  EXPECT_TRUE(dBodyIsEnabled(patrol->chassis));
  EXPECT_TRUE(dGeomIsEnabled(patrol->boxes[0]));
}

}  // namespace

namespace {

// The light bar: its right half lights only in the last twentieth of each
// 0.6 s cycle, never in the first half of it.
TEST_F(police_test, the_light_bar_lights_its_right_half_late_in_each_cycle) {
  pursue_from(20000.0f);
  bridge->timer.delta = 0.04f;
  // Starts the cycle at 0 so that t below is the time within it.
  patrol->light_bar_timer = 0.0f;
  float t = 0.0f;
  for (int i = 0; i < 14; ++i) {
    patrol->handler();
    t += 0.04f;
    const bool right = (patrol->light_bits & LIGHT_RIGHT_BLINKER) != 0;
    // The frames fall at 0.04, 0.08 and so on up to 0.56. The first thirteen, up to 0.52, must be
    // dark and the fourteenth must be lit; the span between the two bounds is left unchecked.
    if (t < 0.53f) {
      EXPECT_FALSE(right) << t;
    } else if (t > 0.555f && t < 0.595f) {
      EXPECT_TRUE(right) << t;
    }
  }
}

// The siren follows the ground under the chase: the road siren on a road,
// the field siren off it, never both, and neither once the chase is over.
TEST_F(police_test, the_chase_sounds_the_road_siren_on_a_road_and_the_field_siren_off_it) {
  ASSERT_NE(patrol->road_siren, nullptr);
  ASSERT_NE(patrol->field_siren, nullptr);
  vx_snd_info_t info{};
  ASSERT_TRUE(vx_snd_get_info(patrol->road_siren, &info));
  EXPECT_STREQ(info.file, "/sounds/environment/sirene_5.ogg");
  ASSERT_TRUE(vx_snd_get_info(patrol->field_siren, &info));
  EXPECT_STREQ(info.file, "/sounds/environment/sirene_1.ogg");
  pursue_from(20000.0f);
  // On, off and on the road again, so the change of siren is seen in both directions.
  for (const bool road : {true, false, true}) {
    world->road = road;
    // Given again in each round, so that a round starts with a road record whatever the one before
    // left.
    patrol->last_road_data = &edge;
    patrol->handler();
    EXPECT_EQ(vxapi::snd_playing(patrol->road_siren), road) << road;
    EXPECT_EQ(vxapi::snd_playing(patrol->field_siren), !road) << road;
  }
  patrol->pursuing = false;
  patrol->handler();
  EXPECT_FALSE(vxapi::snd_playing(patrol->road_siren));
  EXPECT_FALSE(vxapi::snd_playing(patrol->field_siren));
}

// From idle a pursuit starts ten placements behind the truck: five entries
// on from its current one in the placement history.
TEST_F(police_test, a_pursuit_from_idle_starts_five_history_entries_on) {
  // The history is a ring of 15 entries: from 0 the start is entry 5, from 12 it wraps round to 2.
  for (int current : {0, 12}) {
    patrol->pursuing = false;
    car->placement_history_index = current;
    patrol->begin_pursuit(2, 1000, 0, -1);
    ASSERT_TRUE(patrol->pursuing);
    EXPECT_EQ(patrol->trail_index, (current + 5) % 15) << current;
  }
}

// A waiting car far from every placement of the truck's trail is put onto
// the trail, at the entry after the current one.
TEST_F(police_test, a_waiting_car_far_from_the_trail_is_put_onto_it) {
  // With all entries at the truck, the post 60,000 ahead is equally far from the whole trail, yet
  // still within the 70,000 at which a waiting car gives up.
  for (vehicle_placement_t& p : car->placement_history) p.position = truck_at;
  car->placement_history_index = 4;
  post_ahead(60000.0f);
  patrol->begin_pursuit(2, 1000, 0, -1);
  ASSERT_TRUE(patrol->pursuing);
  EXPECT_EQ(patrol->trail_index, 5);
  EXPECT_LT((patrol->get_position() - truck_at).length(), 2500.0f) << "on the trail";
}

// Following the trail: reaching an entry moves on to the next; reaching the
// truck's current entry turns the chase onto the truck itself.
TEST_F(police_test, reaching_the_trucks_current_trail_entry_starts_the_direct_chase) {
  // The same point at which pursue_from(20000) places the car, so whichever entry it is heading
  // for counts as reached.
  const orvex::vec_t ahead = truck_at + orvex::vec_t(0.0f, 0.0f, -20000.0f);
  for (vehicle_placement_t& p : car->placement_history) p.position = ahead;
  car->placement_history_index = 3;
  for (const int index : {2, 3}) {
    pursue_from(20000.0f);
    // Set after pursue_from, since beginning the pursuit picks a trail entry itself.
    patrol->direct_chase = false;
    patrol->trail_index = index;
    patrol->drive();
    EXPECT_EQ(patrol->direct_chase, index == 3) << index;
    if (index == 2) {
      EXPECT_EQ(patrol->trail_index, 3);
    }
    // Lets the next round begin its pursuit from idle.
    patrol->pursuing = false;
  }
}

}  // namespace
