// The game controller gives the resource server's live signs, traffic
// lights and hinges their bodies, follows the awake ones after each step
// and takes every body back before its world goes.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/geom_category.h"
#include "base/ode_runtime.h"
#include "doubles/world_fixture.h"
#include "game/game_ctrl.h"
#include "road/map/map_records.h"
#include "road/resources/instances.h"
#include "road/resources/model_records.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"

namespace {

// The controller borrows the resource server through a raw pointer, and the instances hold raw ODE
// handles. Both facts set the order in TearDown: bodies first, while instances and world still
// exist, then the instances, the borrowed pointer, the world and at last the two owners.
class world_objects_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    owned = std::make_unique<game_ctrl_t>();
    ctrl = owned.get();
    ASSERT_TRUE(ctrl->create_physics_world());
    server = std::make_unique<resource_server_t>();
    // The counts size the tables, so they are set before carve_tables, and the rows are filled
    // only after it.
    server->counts[RS_SIGN_MODELS] = 2;
    server->counts[RS_SIGNS] = 2;
    server->counts[RS_TRAFFIC_LIGHT_MODELS] = 1;
    server->counts[RS_HINGES] = 1;
    ASSERT_TRUE(server->carve_tables(0));
    // Sign 0: a movable box; sign 1: a fixed sign of two boxes.
    sign_model_t& box = server->sign_models[0];
    box.kind = 1, box.box_count = 1, box.flare = -1;
    set3(box.box_sizes[0], 100, 200, 300);
    set3(box.box_centres[0], 0, 150, 0);
    sign_model_t& fixed = server->sign_models[1];
    fixed.kind = 0, fixed.box_count = 2, fixed.flare = -1;
    set3(fixed.box_sizes[0], 5, 5, 5);
    set3(fixed.box_sizes[1], 40, 40, 40);
    set3(fixed.box_centres[1], 0, 500, 0);
    server->signs[0].model = 0;
    server->signs[1].model = 1;
    traffic_light_model_t& light = server->traffic_light_models[0];
    light.physics = true;
    set3(light.box_sizes[0], 100, 600, 100);
    set3(light.box_sizes[1], 300, 100, 100);
    set3(light.box_centres[0], 0, 300, 0);
    set3(light.box_centres[1], 150, 600, 0);
    hinge_def_t& gate = server->hinges[0];
    set3(gate.box_size, 400, 100, 50);
    set3(gate.box_centre, 200, 50, 0);
    // One pool for the one light model; the last test walks it to find the spawned light.
    server->traffic_light_pools.resize(1);
    ctrl->resource_server = server.get();
  }
  void TearDown() override {
    ctrl->destroy_all_object_physics();
    server->clear_instances();
    for (auto& pool : server->traffic_light_pools) pool.remove_all();
    ctrl->resource_server = nullptr;
    ctrl->destroy_physics_world();
    owned.reset();
    server.reset();
    world_test::TearDown();
  }
  static void set3(float v[3], float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }
  static dReal mass_of(dBodyID b) {
    dMass m;
    dBodyGetMass(b, &m);
    return m.mass;
  }
  // Builds the map item that a hinge's physics are made from: parameter 2 is the mass, 3 the upper
  // and 4 the lower limit in degrees. A negative limit keeps its bits through the unsigned cast,
  // so -90 is stored as 0xFFFFFFA6. The instance is spawned last, from the filled item, and hung
  // on it for create_hinge_physics to find.
  misc_item_t hinge_item(int32_t mass, int32_t high, int32_t low, bool horizontal) {
    misc_item_t item{};
    item.type = ITEM_HINGE;
    set3(item.points[0], 1000, 0, 2000);
    set3(item.directions[0], 0, 0, 1);
    item_param(item, 1) = 0;
    item_param(item, 2) = static_cast<uint32_t>(mass);
    item_param(item, 3) = static_cast<uint32_t>(high);
    item_param(item, 4) = static_cast<uint32_t>(low);
    item.flags = horizontal ? static_cast<uint32_t>(HINGE_HORIZONTAL) : 0u;
    item.instance = server->spawn_hinge(item);
    return item;
  }

  std::unique_ptr<game_ctrl_t> owned;
  game_ctrl_t* ctrl = nullptr;

  std::unique_ptr<resource_server_t> server;
  const float at[3] = {1000, 0, 2000};
  orvex::quat_t q;
};

TEST_F(world_objects_test, signs_get_a_sleeping_body_or_fixed_boxes_by_their_model) {
  sign_instance_t* box = server->spawn_sign(0, at, q);
  ASSERT_NE(box, nullptr);
  ctrl->create_sign_physics(box);
  ASSERT_NE(box->geom, nullptr);
  // The same untyped field holds a dBodyID for a movable sign and, for a fixed one, the second
  // box's dGeomID, so the sign's model must be known before it is cast.
  auto* body = static_cast<dBodyID>(box->body);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(dBodyIsEnabled(body));
  EXPECT_EQ(dGeomGetBody(box->geom), body);
  EXPECT_EQ(dGeomGetCategoryBits(box->geom), GEOM_MOVABLE);
  EXPECT_NEAR(mass_of(body), 20, 1e-6);
  // Both stored positions start alike, at the sign's height of 0 plus the box centre's 150.
  for (int s = 0; s < 2; ++s) EXPECT_FLOAT_EQ(box->physics_position[s][1], 150);  // the turned centre offset

  sign_instance_t* fixed = server->spawn_sign(1, at, q);
  ASSERT_NE(fixed, nullptr);
  ctrl->create_sign_physics(fixed);
  ASSERT_NE(fixed->geom, nullptr);
  auto* second = static_cast<dGeomID>(fixed->body);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(dGeomGetBody(fixed->geom), nullptr);
  dVector3 sides;
  dGeomBoxGetLengths(fixed->geom, sides);
  EXPECT_EQ(sides[0], 15);
  EXPECT_EQ(dGeomGetCategoryBits(fixed->geom), GEOM_STATIC);
  EXPECT_EQ(dGeomGetCategoryBits(second), GEOM_STATIC);
  EXPECT_FLOAT_EQ(dGeomGetPosition(second)[1], 500);

  for (sign_instance_t* s : {box, fixed}) {
    // Marked awake by hand, so that the release is seen to clear the flag along with both handles.
    s->flags |= INSTANCE_AWAKE;
    ctrl->destroy_sign_physics(s);
    EXPECT_EQ(s->body, nullptr);
    EXPECT_EQ(s->geom, nullptr);
    EXPECT_EQ(s->flags & INSTANCE_AWAKE, 0);
    ctrl->destroy_sign_physics(s);  // a second release finds nothing
  }
}

TEST_F(world_objects_test, an_awake_traffic_light_follows_its_body_and_a_sleeping_one_stays) {
  traffic_light_instance_t* light = server->spawn_traffic_light(0, at, q, 0, 0);
  ASSERT_NE(light, nullptr);
  ctrl->create_traffic_light_physics(light);
  ASSERT_NE(light->body, nullptr);
  ASSERT_NE(light->geoms[0], nullptr);
  ASSERT_NE(light->geoms[1], nullptr);
  // The body's offset is the second box's centre, 150 along x, with 100 added along z.
  EXPECT_FLOAT_EQ(light->centre_offset[0], 150);
  EXPECT_FLOAT_EQ(light->centre_offset[2], 100);
  EXPECT_GE(mass_of(light->body), 80 - 1e-6);
  const float start = light->physics_position[1][0];
  // The body is moved by hand in place of a simulated step. The instance is not flagged awake yet,
  // so the first update leaves its stored position alone.
  dBodySetPosition(light->body, start + 300, 600, 2100);
  ctrl->physics_step_update();
  EXPECT_FLOAT_EQ(light->physics_position[1][0], start);  // asleep: not followed
  light->flags |= INSTANCE_AWAKE;
  ctrl->physics_step_update();
  // Following shifts the last position into slot 0 and writes the body's into slot 1, so the pair
  // holds start and start + 300 after one update.
  EXPECT_FLOAT_EQ(light->physics_position[0][0], start);
  EXPECT_FLOAT_EQ(light->physics_position[1][0], start + 300);
  // The boxes ride on the body.
  EXPECT_NEAR(dGeomGetPosition(light->geoms[1])[0], dBodyGetPosition(light->body)[0] + 0.0, 1e-3);
}

TEST_F(world_objects_test, hinges_take_weight_and_limits_from_their_item) {
  // A mass of 0 in the item gives the box's volume as its weight, 400 * 100 * 50 = 2000000, and a
  // limit of 400 degrees is held to 180, which is pi.
  const struct {
    int32_t mass, high, low;
    bool horizontal;
    dReal expected_mass, hi_stop;
    uint32_t category;
  } cases[] = {{80, 90, 0, true, 80, 1.5707963, GEOM_MOVABLE},
               {0, 400, -90, false, 400 * 100 * 50, M_PI, GEOM_DOOR}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mass);
    misc_item_t item = hinge_item(k.mass, k.high, k.low, k.horizontal);
    auto* hinge = static_cast<hinge_instance_t*>(item.instance);
    ASSERT_NE(hinge, nullptr);
    ctrl->create_hinge_physics(&item);
    ASSERT_NE(hinge->body, nullptr);
    EXPECT_NEAR(mass_of(hinge->body), k.expected_mass, 1e-3);
    EXPECT_EQ(dGeomGetCategoryBits(hinge->geom), k.category);
    ASSERT_NE(hinge->joints[0], nullptr);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joints[0], dParamHiStop), k.hi_stop, 1e-6);
    EXPECT_FLOAT_EQ(hinge->pivot[1][0], dBodyGetPosition(hinge->body)[0]);
    EXPECT_NE(hinge->pivot[1][0], 1000);  // the box's centre, away from the item's point
    // The physics go before the instance is released, as the instance holds the handles needed to
    // destroy them.
    ctrl->destroy_hinge_physics(hinge);
    EXPECT_EQ(hinge->body, nullptr);
    EXPECT_EQ(hinge->joints[0], nullptr);
    server->release_hinge(hinge);
  }
  misc_item_t bare{};
  ctrl->create_hinge_physics(&bare);  // no instance: nothing
}

TEST_F(world_objects_test, without_a_world_or_a_definition_only_the_flags_change) {
  sign_instance_t* box = server->spawn_sign(0, at, q);
  ASSERT_NE(box, nullptr);
  box->sign_def = 7;  // no such definition
  // Set first to show that the call clears it even when it makes nothing.
  box->flags |= INSTANCE_AWAKE;
  ctrl->create_sign_physics(box);
  EXPECT_EQ(box->body, nullptr);
  EXPECT_EQ(box->geom, nullptr);
  EXPECT_EQ(box->flags & INSTANCE_AWAKE, 0);

  game_ctrl_t bare;  // never made its physics world
  bare.resource_server = server.get();
  // A valid definition again, so the missing world is the one reason left for making no body.
  box->sign_def = 0;
  bare.create_sign_physics(box);
  EXPECT_EQ(box->body, nullptr);
  bare.resource_server = nullptr;
}

TEST_F(world_objects_test, every_body_goes_before_the_world) {
  // Models 0, 1 and 0: two movable signs and one fixed. A fixed sign has no body, so the check
  // below reads the geom, which both kinds have.
  for (int i = 0; i < 3; ++i) ctrl->create_sign_physics(server->spawn_sign(i % 2, at, q));
  ctrl->create_traffic_light_physics(server->spawn_traffic_light(0, at, q, 0, 0));
  misc_item_t item = hinge_item(50, 45, -45, true);
  ctrl->create_hinge_physics(&item);
  // TearDown calls this again, so a second pass over emptied instances has to do nothing.
  ctrl->destroy_all_object_physics();
  for (sign_instance_t& s : server->sign_pool) EXPECT_EQ(s.geom, nullptr);
  for (traffic_light_instance_t& l : server->traffic_light_pools[0]) EXPECT_EQ(l.body, nullptr);
  for (hinge_instance_t& h : server->hinge_pool) EXPECT_EQ(h.body, nullptr);
}

}  // namespace
