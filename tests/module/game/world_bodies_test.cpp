// Bodies of world objects: sign boards, traffic-light posts and hinges.
#include "game/world_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/geom_category.h"
#include "base/ode_runtime.h"
#include "road/resources/model_records.h"
#include "road/resources/resource_records.h"

namespace {

// One object_body_t, b, serves a whole test. A loop that makes several bodies destroys b after
// each, since the next create call fills the same b, and TearDown then destroys it once more, so
// destroying an emptied b has to be harmless.
class world_bodies_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hold.held());
    world = dWorldCreate();
  }
  void TearDown() override {
    destroy_object_body(&b);
    dWorldDestroy(world);
  }
  static sign_model_t sign(int32_t kind, float x, float y, float z) {
    sign_model_t m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.box_count = 1;
    m.box_sizes[0][0] = x, m.box_sizes[0][1] = y, m.box_sizes[0][2] = z;
    return m;
  }
  dReal mass() const {
    dMass m;
    dBodyGetMass(b.body, &m);
    return m.mass;
  }

  ode_hold_t hold;
  dWorldID world = nullptr;
  object_body_t b;
  const float at[3] = {1000, 0, 2000};
  orvex::quat_t q;
};

TEST_F(world_bodies_test, sign_masses_by_size_and_shape) {
  struct {
    int32_t kind;
    float x, y, z;
    dReal mass;
    // A box of 100 x 200 x 300 weighs 20 and one of side 1000 weighs 60, as does the sphere of
    // that size; a capsule weighs 15 at both sizes tried, even with no size at all.
    int geom_class;
  } cases[] = {{SIGN_BOX, 100, 200, 300, 20, dBoxClass},
               {SIGN_BOX, 1000, 1000, 1000, 60, dBoxClass},
               {SIGN_SPHERE, 1000, 1000, 1000, 60, dSphereClass},
               {SIGN_CAPSULE, 100, 900, 100, 15, dCapsuleClass},
               {SIGN_CAPSULE, 0, 0, 0, 15, dCapsuleClass}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    create_sign_body(world, sign(k.kind, k.x, k.y, k.z), at, q, &b);
    ASSERT_NE(b.body, nullptr);
    EXPECT_NEAR(mass(), k.mass, 1e-9);
    // A sign starts disabled, so the world's steps leave it standing until something enables it.
    EXPECT_FALSE(dBodyIsEnabled(b.body));
    EXPECT_EQ(dGeomGetClass(b.geoms[0]), k.geom_class);
    EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), 0x100u);
    EXPECT_EQ(dGeomGetBody(b.geoms[0]), b.body);
    destroy_object_body(&b);
  }
}

TEST_F(world_bodies_test, a_capsule_sign_lies_along_y_as_its_mass_does) {
  create_sign_body(world, sign(SIGN_CAPSULE, 100, 900, 100), at, q, &b);
  dReal radius, length;
  dGeomCapsuleGetParams(b.geoms[0], &radius, &length);
  EXPECT_DOUBLE_EQ(radius, 50);
  EXPECT_DOUBLE_EQ(length, 900);
  dReal aabb[6];
  dGeomGetAABB(b.geoms[0], aabb);
  // ODE's capsule length leaves out the round caps, so 900 grows by a radius of 50 at each end to
  // 1000. ODE lays a capsule along its own z axis, so this extent along y shows that the geom was
  // turned.
  EXPECT_NEAR(aabb[3] - aabb[2], 900 + 2 * 50, 1e-6);  // y extent
  EXPECT_NEAR(aabb[1] - aabb[0], 100, 1e-6);
}

TEST_F(world_bodies_test, a_small_fixed_sign_gets_a_15_cube_of_the_static_world_and_no_body) {
  create_sign_body(world, sign(SIGN_FIXED_BOX, 5, 5, 5), at, q, &b);
  EXPECT_EQ(b.body, nullptr);
  ASSERT_NE(b.geoms[0], nullptr);
  EXPECT_EQ(b.geoms[1], nullptr);
  dVector3 l;
  dGeomBoxGetLengths(b.geoms[0], l);
  EXPECT_DOUBLE_EQ(l[0], 15);
  EXPECT_DOUBLE_EQ(l[1], 15);
  EXPECT_DOUBLE_EQ(l[2], 15);
  EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), 0x80u);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[0])[0], 1000);
}

TEST_F(world_bodies_test, a_traffic_light_weighs_80_and_its_boxes_follow_its_body) {
  traffic_light_model_t m;
  std::memset(&m, 0, sizeof m);
  m.physics = true;
  m.box_count = 2;
  const float sizes[2][3] = {{100, 1800, 100}, {200, 100, 300}};
  const float centres[2][3] = {{0, 900, 0}, {0, 1700, 400}};
  std::memcpy(m.box_sizes, sizes, sizeof sizes);
  std::memcpy(m.box_centres, centres, sizeof centres);
  create_traffic_light_body(world, m, at, q, &b);
  ASSERT_NE(b.body, nullptr);
  EXPECT_NEAR(mass(), 80, 1e-9);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[1])[1], 1700);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[0])[1], 900);
  EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), 0x100u);
  // Moved as a body, both boxes go with it.
  dBodySetPosition(b.body, 1000, 5000, 2500);
  // The body stands at the second box's centre with 100 more along z: y 1700 and z 2000 + 400 +
  // 100 = 2500. With the body at y 5000 the first box is 900 - 1700 = -800 from it, at 4200, and
  // with z still 2500 the second box stays at 2400.
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[0])[1], 5000 + 900 - 1700);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[1])[2], 2500 + 400 - 500);
  destroy_object_body(&b);

  // Without a body each box stands at its own place.
  m.physics = false;
  create_traffic_light_body(world, m, at, q, &b);
  EXPECT_EQ(b.body, nullptr);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[0])[1], 900);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(b.geoms[1])[2], 2400);
}

TEST_F(world_bodies_test, hinge_stops_in_radians_held_to_a_half_turn_and_masses_positive) {
  hinge_def_t def;
  std::memset(&def, 0, sizeof def);
  def.box_size[0] = 400, def.box_size[1] = 100, def.box_size[2] = 20;
  // Limits come in degrees: 90 becomes 1.5707963, and 400 is held to 180 and so to pi. The
  // horizontal hinge takes category 0x100, the others 0x2000.
  struct {
    bool horizontal;
    float high, low;
    dReal want_high, want_low;
    float mass;
    uint32_t category;
  } cases[] = {{true, 90, 0, 1.5707963, 0, 50, 0x100},
               {false, 400, -400, M_PI, -M_PI, 0, 0x2000},
               {false, 45, -45, 0.78539815, -0.78539815, -5, 0x2000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.high);
    create_hinge_body(world, def, at, q, k.mass, k.high, k.low, k.horizontal, &b);
    ASSERT_NE(b.joints[1], nullptr);
    // Both joints carry the same stops and have the body as their first one; a stop ERP of 1 asks
    // for the whole overshoot to be corrected in one step.
    for (dJointID j : b.joints) {
      EXPECT_NEAR(dJointGetHingeParam(j, dParamHiStop), k.want_high, 1e-6);
      EXPECT_NEAR(dJointGetHingeParam(j, dParamLoStop), k.want_low, 1e-6);
      EXPECT_DOUBLE_EQ(dJointGetHingeParam(j, dParamStopERP), 1.0);
      EXPECT_EQ(dJointGetBody(j, 0), b.body);
    }
    EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), k.category);
    EXPECT_GT(mass(), 0);
    // For masses of 0 and -5 only a positive result is asked for, since ODE accepts no body mass
    // of zero or less.
    if (k.mass > 0) {
      EXPECT_NEAR(mass(), k.mass, 1e-9);
    }
    destroy_object_body(&b);
  }
}

TEST_F(world_bodies_test, each_step_damps_a_body_by_its_kind) {
  create_sign_body(world, sign(SIGN_BOX, 100, 100, 100), at, q, &b);
  dBodySetLinearVel(b.body, 10, 0, 0);
  dBodySetAngularVel(b.body, 1, 0, 0);
  EXPECT_TRUE(damp_object_body(OBJECT_SIGN, b));
  EXPECT_NEAR(dBodyGetLinearVel(b.body)[0], 9, 1e-9);
  EXPECT_NEAR(dBodyGetAngularVel(b.body)[0], 0.9, 1e-9);
  dBodySetLinearVel(b.body, 0.5, 0, 0);
  // The spin is still 0.9 here, yet with the speed down to 0.5 the call reports false; at 10 it
  // reported true.
  EXPECT_FALSE(damp_object_body(OBJECT_SIGN, b));
  dBodySetLinearVel(b.body, 10, 0, 0);
  // The kind passed in picks the damping, not how the body was made: the sign's body now keeps
  // 0.999 of its speed instead of 0.9.
  damp_object_body(OBJECT_TRAFFIC_LIGHT, b);
  EXPECT_NEAR(dBodyGetLinearVel(b.body)[0], 9.99, 1e-9);
  // For a hinge the geom's category decides as well. With 0x100 the speed stays 10 and the spin
  // falls to 0.97; with 0x2000 that same 10 falls by a factor of 0.93 to 9.3.
  dGeomSetCategoryBits(b.geoms[0], 0x100);
  dBodySetLinearVel(b.body, 10, 0, 0);
  dBodySetAngularVel(b.body, 1, 0, 0);
  damp_object_body(OBJECT_HINGE, b);
  EXPECT_NEAR(dBodyGetLinearVel(b.body)[0], 10, 1e-9);
  EXPECT_NEAR(dBodyGetAngularVel(b.body)[0], 0.97, 1e-9);
  dGeomSetCategoryBits(b.geoms[0], 0x2000);
  damp_object_body(OBJECT_HINGE, b);
  EXPECT_NEAR(dBodyGetLinearVel(b.body)[0], 9.3, 1e-9);
}

}  // namespace
