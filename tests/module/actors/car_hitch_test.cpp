// The player's truck with a job trailer on the physics-world double: the
// trail of placements and recovery, replacing the truck, the ball joint,
// and the trailer's hints, coupling, braces, damage and abandonment against
// the economy double.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/trailer_actor.h"
#include "base/economy_records.h"
#include "doubles/hitch_economy_double.h"
#include "module/actors/car_fixture.h"

namespace {

// Puts a truck and a job trailer in one physics world and checks how they couple, part and
// recover. SetUp adds two entities to the base fixture's world, finds them among the controller's
// children and stands the trailer 3000 units behind the truck. The tests then move it with
// trailer_at and either call hitch_trailer directly or use attach_frame, where the trailer's
// handler decides. The trailer is given a pointer to the fixture's job, so a test changes the
// job's fields after setup. Reports to the economy collect in its calls list, which already holds
// "card" when a test starts.
class hitch_test : public car_test {
 protected:
  void add_classes() override {
    // Static, because entity_register is handed pointers to these records and they have to outlive
    // this call.
    static const entity_reg_t records[] = {class_record<trailer_actor_t>("test.job_trailer", 0),
                                           class_record<hitch_economy_double_t>("test.hitch_economy", 0)};
    for (const entity_reg_t& r : records) entity_register(&r);
  }
  std::string world_script() override {
    std::string s = car_world_script();
    // The definitions go in front of the script's last closing brace, so they land inside its
    // outermost block. A script without any brace would make insert throw, since rfind then
    // returns npos.
    s.insert(s.rfind('}'), " def test.job_trailer { name:\"job trailer\" }\n def test.hitch_economy { name:\"economy\" }\n");
    return s;
  }
  void SetUp() override {
    car_test::SetUp();
    for (int i = 0; i < ctrl->child_count(); ++i) {
      if (auto* t = dynamic_cast<trailer_actor_t*>(ctrl->child_at(i))) box = t;
      if (auto* e = dynamic_cast<hitch_economy_double_t*>(ctrl->child_at(i))) economy = e;
    }
    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs. That is
    // why TearDown checks box for null.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(economy, nullptr);
    bridge->registry->set_avatar(car->get_item());
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "boxtrailer", "trailer");
    box_model.build("boxtrailer", names, n, 0xFFFFFFFF, "trailer", 0);
    ASSERT_FALSE(box_model.unfit);
    // The prestige cases lean on this number: 20 is refused and 25, exactly the minimum, is
    // accepted.
    job.minimum_prestige = 25;
    box->setup(&box_model, car->get_position() + orvex::vec_t{0.0f, 0.0f, 3000.0f}, {}, &job);
    ctrl->vehicles = {car, box};
    run(10);
  }
  void TearDown() override {
    // The trailer's bodies and the model it stands on go before the engine's items.
    if (box) box->destroy_physics_model();
    box_model.release();
    car_test::TearDown();
  }
  // The trailer's coupling point put d from the truck's, straight behind.
  void trailer_at(float d) {
    // The request is cleared first so that neither handler call below can couple the trailer. The
    // first call brings hitch_world up to date before it is read, the second does so after the
    // move. With the truck's point at z 100, the trailer's at 3000 and d 50, the trailer moves by
    // 100 - 3000 + 50 = -2850, and its point ends at 150.
    car->attach_request = false;
    box->handler();
    const orvex::vec_t h = car->hitch_world_point(), k = box->hitch_world;
    box->place_bodies(box->get_position() + (h - k) + orvex::vec_t{0.0f, 0.0f, d}, box->get_orientation(), true);
    box->handler();
  }
  void attach_frame(bool attach) {
    car->attach_request = attach;
    // Cleared before the handler runs, so a true value read afterwards was set during this call
    // and is not left over from an earlier one.
    car->trailer_nearby = false;
    box->handler();
  }

  trailer_actor_t* box = nullptr;
  hitch_economy_double_t* economy = nullptr;
  truck_model_t box_model;
  job_t job;
};

TEST_F(hitch_test, the_history_advances_every_3500_units_and_wraps_after_15) {
  car->reset_safe_placements();
  const orvex::vec_t start = car->drawn.position;
  const int first = car->get_history_index();
  // 3400 is short of the 3500 step, so nothing is recorded and the last entry stays at start. Had
  // this position been stored, the first move in the loop, to -3600, would be only 200 units from
  // it and would not advance the index.
  car->drawn.position = start + orvex::vec_t{0.0f, 0.0f, -3400.0f};
  car->update_placement_history();
  EXPECT_EQ(car->get_history_index(), first);
  for (int i = 1; i <= 15; ++i) {
    car->drawn.position = start + orvex::vec_t{0.0f, 0.0f, -3600.0f * static_cast<float>(i)};
    car->update_placement_history();
    // Each pass lies 3600 units beyond the last entry and so adds exactly one. After 15 passes the
    // index is back at first, whose entry now holds start.z - 54000.
    EXPECT_EQ(car->get_history_index(), (first + i) % 15);
  }
  orvex::vec_t p;
  car->get_history_entry(first, &p, nullptr);
  EXPECT_FLOAT_EQ(p.z, start.z - 3600.0f * 15.0f) << "the oldest entry is overwritten";
}

TEST_F(hitch_test, a_safe_placement_is_taken_on_odd_entries_upright_on_a_road_surface) {
  // Each later row changes one condition of the first. Index 0 advances to entry 1, which is odd
  // and is taken; index 1 advances to entry 2, which is not.
  const struct {
    int index_before;
    bool overturned;
    uint32_t surface;
    bool taken;
  } cases[] = {{0, false, 0x10, true}, {1, false, 0x10, false}, {0, true, 0x10, false}, {0, false, 0x80, false}};
  for (const auto& c : cases) {
    car->reset_safe_placements();
    car->placement_history_index = c.index_before;
    // A marker: if x is still 1 after the update, no new placement was taken. It is written after
    // reset_safe_placements, so whatever the reset stores there does not matter.
    car->truck_safe.position = {1.0f, 2.0f, 3.0f};
    car->overturned = c.overturned;
    car->rear_category = c.surface;
    // 4000 units exceed the 3500 step, so every case does record an entry and only the conditions
    // in the table decide about truck_safe.
    car->drawn.position = car->placement_history[c.index_before].position + orvex::vec_t{0.0f, 0.0f, -4000.0f};
    car->update_placement_history();
    EXPECT_EQ(car->truck_safe.position.x != 1.0f, c.taken) << c.index_before << c.overturned << c.surface;
  }
}

TEST_F(hitch_test, recovery_fills_to_half_a_tank_caps_damage_and_returns_to_the_safe_place) {
  const struct {
    float fuel, damage, fuel_after, damage_after;
  } cases[] = {{0.9f, 0.9f, 0.9f, 0.75f}, {0.1f, 0.2f, 0.5f, 0.2f}};
  for (const auto& c : cases) {
    const float tank = car->model->fuel_tank;
    const orvex::vec_t safe = car->get_position() + orvex::vec_t{0.0f, 0.0f, -500.0f};
    car->truck_safe = {safe, {}};
    car->fuel = c.fuel * tank;
    car->damage = c.damage;
    car->overturned = car->cruise_control = true;
    car->recover();
    EXPECT_NEAR(car->fuel / tank, c.fuel_after, 1e-5f);
    EXPECT_FLOAT_EQ(car->damage, c.damage_after);
    EXPECT_FALSE(car->overturned);
    EXPECT_FALSE(car->cruise_control);
    EXPECT_NEAR(car->get_position().z, safe.z, 0.01f);
  }
}

TEST_F(hitch_test, a_second_hitch_refreshes_the_hitch_point_only) {
  trailer_at(50.0f);
  car->hitch_trailer(box->get_item());
  ASSERT_TRUE(car->is_trailer_hitched());
  // Kept to show that the second call neither makes a new joint nor moves the trailer. The
  // economy's list must not grow either: "card" was there before the test and "hitched" comes from
  // the first call alone.
  dJointID joint = car->hitch_joint;
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(dJointGetBody(joint, 0), box->get_chassis_body());
  EXPECT_EQ(dJointGetBody(joint, 1), car->get_chassis_body());
  const orvex::vec_t at = box->get_position();
  car->hitch_trailer(box->get_item());
  EXPECT_EQ(car->hitch_joint, joint);
  EXPECT_EQ(box->get_position().z, at.z);
  EXPECT_TRUE(box->hitched);
  EXPECT_EQ(economy->calls, std::vector<std::string>({"card", "hitched"}));
}

TEST_F(hitch_test, replacing_the_truck_keeps_the_trailer_and_an_unknown_make_keeps_the_old_truck) {
  trailer_at(50.0f);
  car->hitch_trailer(box->get_item());
  make_name_t names[MAKE_NAMES];
  const int n = get_make_accessories(names, "p351", "truck");
  const truck_model_t* old = car->model;
  car->replace_truck("p351", names, n, 0xFFFFFFFF);
  EXPECT_NE(car->model, old);
  EXPECT_STREQ(car->model->make, "p351");
  EXPECT_TRUE(car->is_trailer_hitched());
  ASSERT_NE(car->hitch_joint, nullptr);
  // An ODE joint refers to particular bodies, so after the swap it has to hold the new truck's
  // chassis. Checking only that a joint exists would miss one still tied to the old body.
  EXPECT_EQ(dJointGetBody(car->hitch_joint, 1), car->get_chassis_body());
  EXPECT_EQ(car->damage, 0.0f);
  EXPECT_EQ(car->fuel, car->model->fuel_tank);

  const truck_model_t* kept = car->model;
  dBodyID body = car->get_chassis_body();
  // Both ways of changing the make are tried with an unknown name. The model and the chassis body
  // must be the same pointers as before, which shows that nothing was torn down and rebuilt.
  car->replace_truck("nosuch", names, 0, 0xFFFFFFFF);
  car->respawn_as_make("nosuch");
  EXPECT_EQ(car->model, kept);
  EXPECT_EQ(car->get_chassis_body(), body);
  EXPECT_TRUE(car->is_trailer_hitched());
}

TEST_F(hitch_test, respawning_as_a_make_stands_the_truck_upright_where_it_stood) {
  car->place_bodies(car->get_position(), yaw(30.0f) * orvex::quat_t{0.9f, 0.3f, 0.0f, 0.0f}, true);
  const orvex::vec_t at = car->get_position();
  car->respawn_as_make("kt2000");
  ASSERT_TRUE(car->has_bodies());
  EXPECT_NEAR((car->get_position() - at).length(), 0.0f, 0.01f);
  const orvex::quat_t q = car->get_orientation();
  // The w of a unit quaternion is the cosine of half the angle, so 1 means no rotation left: the
  // heading goes along with the tilt. A remaining 30 degree yaw would give cos 15 = 0.966. The
  // absolute value is taken because q and -q are the same rotation.
  EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
}

TEST_F(hitch_test, coupling_takes_110_units_and_the_attach_key) {
  const struct {
    float distance;
    bool hint, couples;
  } cases[] = {{109.0f, true, true}, {111.0f, false, false}};
  for (const auto& c : cases) {
    trailer_at(c.distance);
    // The same distance is tried first without the key, which may only set the hint, and then with
    // it. hitch_hint stays 0 even at 111 units, because being out of range is not a refusal.
    attach_frame(false);
    EXPECT_EQ(car->trailer_nearby, c.hint) << c.distance;
    EXPECT_EQ(car->hitch_hint, 0) << c.distance;
    attach_frame(true);
    EXPECT_EQ(car->is_trailer_hitched(), c.couples) << c.distance;
    if (car->is_trailer_hitched()) car->release_hitch();
  }
}

TEST_F(hitch_test, the_job_and_the_prestige_decide_who_may_couple) {
  const struct {
    int32_t mode;
    bool allowed;
    int32_t prestige;
    const char* message;
    uint8_t hint;
  } cases[] = {
      {1, true, 0, nullptr, 0},                                // employee, own driver's job: prestige does not count
      {1, false, 100, "@@ui_job_is_not_for_you@@", 2},         // employee, another driver's job
      {2, true, 20, "@@ui_prestige_too_low@@", 1},             // owner-operator below the minimum of 25
      {2, true, 25, nullptr, 0},
  };
  for (const auto& c : cases) {
    economy->career_mode = c.mode;
    economy->allowed = c.allowed;
    economy->prestige = c.prestige;
    car->messages.clear();
    // 300 units is outside the 110 needed to couple, yet near enough for a refusal to show its
    // hint.
    trailer_at(300.0f);
    attach_frame(false);
    EXPECT_EQ(car->trailer_nearby, c.hint != 0) << "near, not in range: only the refusals hint";
    trailer_at(100.0f);
    attach_frame(false);
    EXPECT_EQ(car->hitch_hint, c.hint) << c.mode << c.allowed << c.prestige;
    attach_frame(true);
    EXPECT_EQ(car->is_trailer_hitched(), c.message == nullptr);
    if (c.message) {
      // Exactly one message: the frames without a request must not post the refusal, only the
      // attempt does.
      ASSERT_EQ(car->messages.size(), 1u);
      EXPECT_EQ(car->messages[0], c.message);
    }
    if (car->is_trailer_hitched()) car->release_hitch();
  }
}

TEST_F(hitch_test, the_braces_go_down_once_and_tell_the_economy_of_any_job_it_heard_hitched) {
  box->light_bits = 8;
  box->set_braces();
  EXPECT_EQ(box->light_bits, 8) << "not hitched: nothing changes";
  EXPECT_EQ(economy->calls, std::vector<std::string>({"card"}));
  driver_t other;  // another driver's job, as an owner-operator hauls it
  job.driver = &other;
  trailer_at(50.0f);
  car->hitch_trailer(box->get_item());
  car->release_hitch();
  EXPECT_FALSE(box->hitched);
  EXPECT_EQ(box->light_bits, 0);
  EXPECT_EQ(economy->calls, std::vector<std::string>({"card", "hitched", "unhitched"}));
  EXPECT_FALSE(car->is_trailer_hitched());
  EXPECT_EQ(car->remembered_trailer, box->get_item());
}

TEST_F(hitch_test, fragile_cargo_takes_five_times_the_damage_into_the_job) {
  for (uint32_t flags : {0u, static_cast<uint32_t>(JOB_FRAGILE)}) {
    job.flags = flags;
    box->damage = 0.0f;
    box->add_damage(0.01f);
    EXPECT_FLOAT_EQ(box->damage, flags ? 0.05f : 0.01f);
    // The job takes over the trailer's total instead of adding to it. In the second round
    // job.damage still holds 0.01 from the first, so adding 0.05 would give 0.06 and not match.
    EXPECT_FLOAT_EQ(job.damage, box->damage);
  }
}

TEST_F(hitch_test, a_cargo_trailer_left_80000_units_behind_is_abandoned_for_good) {
  job.flags = JOB_PICKED_UP;
  const orvex::vec_t near = box->get_position();
  // One unit past the limit, measured from the truck's hitch point. The trailer keeps its own
  // height when it is put there.
  const orvex::vec_t far = car->hitch_world_point() + orvex::vec_t{0.0f, 0.0f, 80001.0f};
  box->place_bodies({far.x, box->get_position().y, far.z}, box->get_orientation(), true);
  box->handler();
  EXPECT_TRUE(box->has_left_start());
  box->place_bodies(near, box->get_orientation(), true);
  box->handler();
  // Back at its old place the trailer still counts as having left: the state is kept, not worked
  // out again from the distance.
  EXPECT_TRUE(box->has_left_start());
}

TEST_F(hitch_test, a_hitched_trailer_follows_the_truck_through_a_right_angle) {
  trailer_at(50.0f);
  car->hitch_trailer(box->get_item());
  ASSERT_TRUE(car->is_trailer_hitched());
  car->gear = 1;
  car->gear_ratio = car->model->gear_ratio(1);
  hold(FORWARD);
  frames(90);
  release_all();
  hold(FORWARD, 0.3f);
  hold(RIGHT);
  float heading = 0.0f;
  // Ends at a quarter turn or after 600 frames, whichever comes first. The heading is 0 while the
  // truck faces -z and 90 once its forward vector is (1, 0, 0); the factor turns radians into
  // degrees.
  for (int i = 0; i < 600 && heading < 90.0f; ++i) {
    frames(1);
    const orvex::vec_t f = car->get_forward();
    heading = std::fabs(std::atan2(f.x, -f.z)) * 57.29578f;
  }
  release_all();
  hold(FORWARD);
  // Driving straight on gives the trailer time to swing in behind the truck before the distance is
  // measured.
  frames(100);
  const orvex::vec_t t = box->get_position(), c = car->get_position();
  EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
  EXPECT_GE(heading, 80.0f) << "the truck turned";
  EXPECT_TRUE(car->is_trailer_hitched()) << "not lost in the turn";
  EXPECT_LT((t - c).length(), 2500.0f) << "the trailer stays at the coupling";
}

}  // namespace
