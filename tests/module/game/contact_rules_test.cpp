// The contact rules on small ODE scenes: two overlapping geoms of given
// categories and shapes, with or without bodies, through the near callback
// in both pair orders.
#include "game/contact_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/geom_category.h"
#include "base/ode_runtime.h"
#include "game_fixture.h"

namespace {

enum shape_t { BOX, SPHERE, CAPSULE };

// One geom of a pair. Without a body it is fixed scenery to ODE.
struct side_t {
  uint32_t category;
  bool body;
  shape_t shape;
};

// A rule of -1 marks a pair for which a contact is chosen but no joint may follow.
struct scene_t {
  const char* what;
  side_t a, b;
  int rule;  // 0: no contact
  dReal mu;
  dReal bounce;
  int stops;  // traffic cars stopped
};

class contact_rules_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    ASSERT_TRUE(hold.held());
    where.world = dWorldCreate();
    where.group = dJointGroupCreate(0);
    traffic = static_cast<test_traffic_t*>(entity_create("traffic"));
    ASSERT_NE(traffic, nullptr);
  }
  // The scene is cleared first: it needs the traffic entity, and its bodies must be destroyed
  // while their world still exists, since destroying the world frees them too.
  void TearDown() override {
    clear();
    dJointGroupDestroy(where.group);
    dWorldDestroy(where.world);
    entity_delete(traffic);
    game_world_test::TearDown();
  }
  // The sizes make any two shapes overlap at x = 0 and x = 50: a box reaches 50 to each side, the
  // sphere 60 and the capsule 40.
  dGeomID make(const side_t& s, dReal x) {
    dGeomID g = s.shape == SPHERE    ? dCreateSphere(nullptr, 60)
                : s.shape == CAPSULE ? dCreateCapsule(nullptr, 40, 100)
                                     : dCreateBox(nullptr, 100, 100, 100);
    dGeomSetCategoryBits(g, s.category);
    if (s.body) {
      dBodyID b = dBodyCreate(where.world);
      dGeomSetBody(g, b);
      bodies.push_back(b);
    }
    // Set after the body is attached, so ODE moves the body along with the geom. In the other
    // order the geom would jump to the body's own position.
    dGeomSetPosition(g, x, 0, 0);
    if (s.category == GEOM_TRAFFIC_CAR) {
      // The geom keeps a pointer into this vector, so it must not reallocate while geoms exist.
      // clear() reserves room for four, and a scene uses two at most.
      cars.push_back({traffic->get_item(), static_cast<int32_t>(cars.size()) + 1});
      dGeomSetData(g, &cars.back());
    }
    geoms.push_back(g);
    return g;
  }
  // Joints go before the geoms and bodies they came from. The recorded calls are emptied too, so
  // each scene counts only its own stops.
  void clear() {
    dJointGroupEmpty(where.group);
    for (dGeomID g : geoms) dGeomDestroy(g);
    for (dBodyID b : bodies) dBodyDestroy(b);
    geoms.clear();
    bodies.clear();
    cars.clear();
    cars.reserve(4);
    traffic->calls.clear();
  }
  // Contact joints the last callback made.
  int joints() const {
    // The first body is enough, because a contact joint is attached to each body of the pair. Any
    // other joint on that body, such as a hinge, is counted as well.
    for (dBodyID b : bodies) return dBodyGetNumJoints(b);
    return 0;
  }

  ode_hold_t hold;
  contact_world_t where;
  test_traffic_t* traffic = nullptr;
  std::vector<dGeomID> geoms;
  std::vector<dBodyID> bodies;
  std::vector<traffic_car_geom_t> cars;
};

const side_t wheel = {GEOM_WHEEL, true, SPHERE};
const side_t chassis = {GEOM_CHASSIS, true, BOX};
const side_t chassis2 = {GEOM_CHASSIS_2, true, BOX};
const side_t traffic_car = {GEOM_TRAFFIC_CAR, true, BOX};
// Not the bare GEOM_ROAD_SURFACE value, so the wheel rule has to accept a road category with a
// number added to it.
const side_t road = {GEOM_ROAD_SURFACE + 3, false, BOX};

TEST_F(contact_rules_test, each_pair_takes_the_first_matching_rule_in_either_order) {
  // The columns after the two sides are rule, friction, bounce and stopped cars. Rule 6 depends on
  // the shape: a round sign gets a friction of 100000, a box only 1500. A traffic car is stopped
  // by a chassis or by another traffic car, and in the latter case both are.
  const scene_t scenes[] = {
      {"wheel on a road surface", wheel, road, 1, dInfinity, 0.1, 0},
      {"wheel on a terrain grid", wheel, {0x8003, false, BOX}, 1, dInfinity, 0.1, 0},
      {"wheel against a hull", wheel, {GEOM_STATIC, false, BOX}, 0, 0, 0, 0},
      {"wheel against a traffic car", wheel, traffic_car, 0, 0, 0, 0},
      {"wheel against an obstacle", wheel, {GEOM_OBSTACLE, false, BOX}, 0, 0, 0, 0},
      {"chassis against a vehicle part", chassis, {GEOM_VEHICLE_PART, true, BOX}, 0, 0, 0, 0},
      {"chassis against a traffic car", chassis, traffic_car, 3, 150000, 1.0, 1},
      {"second chassis bit against a traffic car", chassis2, traffic_car, 3, 150000, 1.0, 1},
      {"two traffic cars", traffic_car, traffic_car, 4, 80000, 1.0, 2},
      {"traffic car against a traffic light", traffic_car, {GEOM_MOVABLE, true, BOX}, 5, 20000, 1.0, 0},
      {"round sign hit by a chassis", {GEOM_MOVABLE, true, SPHERE}, chassis, 6, 100000, 1.0, 0},
      {"capsule sign hit by a chassis", {GEOM_MOVABLE, true, CAPSULE}, chassis, 6, 100000, 1.0, 0},
      {"box sign hit by a chassis (bounce held at 1)", {GEOM_MOVABLE, true, BOX}, chassis, 6, 1500, 1.0, 0},
      {"chassis against the static world", chassis, {GEOM_STATIC, false, BOX}, 8, 30000, 0, 0},
      {"a door against a hull", {GEOM_DOOR, true, BOX}, {GEOM_STATIC, false, BOX}, 9, 2e8, 1e-8, 0},
      {"two bodiless geoms", {GEOM_STATIC, false, BOX}, {GEOM_MOVABLE, false, BOX}, -1, 0, 0, 0},
  };
  // Indexed by rule number. Entries 0, 2 and 7 are fillers, as no scene above expects those rules.
  const int modes[10] = {0,
                         dContactBounce | dContactSlip1 | dContactSlip2 | dContactApprox1_1 | dContactApprox1_2,
                         0,
                         dContactBounce | dContactSoftERP | dContactSoftCFM,
                         dContactBounce | dContactSoftERP | dContactSoftCFM,
                         dContactBounce | dContactSoftERP | dContactSoftCFM,
                         dContactBounce | dContactSoftERP | dContactSoftCFM,
                         0,
                         dContactSoftERP | dContactSoftCFM,
                         dContactBounce};
  // The most contacts each rule may ask for, with the same index. How many joints really arise
  // depends on the shapes, so the joint count is only checked against this as an upper bound.
  const int caps[10] = {0, 9, 0, 9, 9, 16, 8, 0, 8, 10};
  for (const scene_t& s : scenes) {
    for (int order = 0; order < 2; ++order) {
      SCOPED_TRACE(std::string(s.what) + (order ? " (reversed)" : ""));
      dGeomID g1 = make(s.a, 0), g2 = make(s.b, 50);
      // Only the arguments change places; positions and creation order stay the same, so a
      // difference can only come from the order of the pair.
      if (order) std::swap(g1, g2);
      contact_choice_t choice{};
      const bool chosen = choose_contact(g1, g2, &choice);
      world_near_callback(&where, g1, g2);
      if (s.rule <= 0) {
        // Rule 0 means that nothing is chosen. For -1 the choice succeeds, but neither geom has a
        // body that a joint could hold.
        EXPECT_EQ(chosen, s.rule < 0);
        EXPECT_EQ(joints(), 0);
      } else {
        ASSERT_TRUE(chosen);
        EXPECT_EQ(choice.rule, s.rule);
        EXPECT_EQ(choice.surface.mode, modes[s.rule]);
        EXPECT_EQ(choice.contacts, caps[s.rule]);
        EXPECT_EQ(choice.surface.mu, s.mu);
        EXPECT_EQ(choice.surface.bounce, s.bounce);
        EXPECT_LE(choice.surface.bounce, 1.0);
        EXPECT_GT(joints(), 0);
        EXPECT_LE(joints(), caps[s.rule]);
      }
      EXPECT_EQ(static_cast<int>(traffic->calls.size()), s.stops);
      clear();
    }
  }
}

// A chassis running into an obstacle keeps 1/100000 of its speed above
// 632 cm/s; slower, only a rise is taken away.
TEST_F(contact_rules_test, a_chassis_that_hits_the_static_world_is_braked_in_either_order) {
  // 1000 and 500 lie on either side of the limit. At 1000 an obstacle leaves 0.01 and the static
  // world leaves 1. At 500 the forward speed stays; a rise of 100 becomes 0, while a fall of -100
  // is kept. A road surface changes nothing.
  struct {
    uint32_t other;
    dReal vx, vy;
    dReal want_x, want_y;
  } cases[] = {{GEOM_OBSTACLE, 1000, 0, 1000 * 1e-5, 0},
               {GEOM_STATIC, 1000, 0, 1000 * 0.001, 0},
               {GEOM_OBSTACLE, 500, 100, 500, 0},
               {GEOM_OBSTACLE, 500, -100, 500, -100},
               {GEOM_ROAD_SURFACE, 1000, 0, 1000, 0}};
  for (const auto& k : cases) {
    for (int order = 0; order < 2; ++order) {
      SCOPED_TRACE(std::to_string(k.other) + " " + std::to_string(k.vx) + (order ? " reversed" : ""));
      dGeomID c = make(chassis, 0), o = make({k.other, false, BOX}, 50);
      dBodySetLinearVel(dGeomGetBody(c), k.vx, k.vy, 0);
      if (order)
        world_near_callback(&where, c, o);
      else
        world_near_callback(&where, o, c);
      // Points into the body, so it has to be read before clear() destroys it.
      const dReal* v = dBodyGetLinearVel(dGeomGetBody(c));
      EXPECT_NEAR(v[0], k.want_x, 1e-9);
      EXPECT_NEAR(v[1], k.want_y, 1e-9);
      clear();
    }
  }
}

TEST_F(contact_rules_test, bodies_joined_by_a_hinge_make_no_contact) {
  dGeomID a = make({GEOM_DOOR, true, BOX}, 0), b = make({GEOM_DOOR, true, BOX}, 50);
  // Made outside the joint group, so emptying the group does not remove it and the test destroys
  // it itself.
  dJointID hinge = dJointCreateHinge(where.world, nullptr);
  dJointAttach(hinge, dGeomGetBody(a), dGeomGetBody(b));
  world_near_callback(&where, a, b);
  EXPECT_EQ(joints(), 1);  // the hinge alone
  dJointDestroy(hinge);
  clear();
}

// The road space nested in the main space is opened by the callback.
TEST_F(contact_rules_test, a_nested_space_is_reached_through_the_callback) {
  dSpaceID main = dHashSpaceCreate(nullptr);
  dSpaceID roads = dHashSpaceCreate(main);
  // With cleanup off, a space does not destroy its geoms. They belong to the fixture, and clear()
  // would otherwise destroy them a second time.
  dSpaceSetCleanup(main, 0);
  dSpaceSetCleanup(roads, 0);
  dGeomID w = make(wheel, 0), r = make(road, 50);
  dSpaceAdd(main, w);
  dSpaceAdd(roads, r);
  // ODE treats the inner space as one geom and passes it to the callback together with the wheel.
  // The road inside is reached only if the callback collides that space in turn.
  dSpaceCollide(main, &where, world_near_callback);
  EXPECT_GT(joints(), 0);
  dSpaceRemove(main, w);
  dSpaceRemove(roads, r);
  // The inner space goes first, while the outer one that holds it still exists.
  dSpaceDestroy(roads);
  dSpaceDestroy(main);
  clear();
}

}  // namespace
